// The one fake user-interface table of the engine tests: answers the
// agreement and the directory browser, records status texts and messages.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct FakeUi {
  std::vector<std::pair<std::string, int>> statuses;
  std::vector<std::chrono::steady_clock::time_point> status_times;  // when each status came
  std::vector<std::string> messages;
  std::vector<std::string> eulas_shown;
  std::vector<std::pair<std::string, std::string>> readmes;
  int eula_answer = 1;
  std::string browser_answer;  // empty: the browser is cancelled
  int browser_calls = 0;

  // Yes/no questions asked, and the answers to give in order (1 once the
  // script is used up).
  std::vector<std::string> questions;
  std::deque<int> yesno_answers;
  // Version choice: the candidate lists offered and the index to answer.
  std::vector<std::vector<std::string>> version_lists;
  int version_answer = 0;
  // Window slots shown ("welcome", "login", "havedisk", "advanced") and the
  // product lists shown by main_window, as product names.
  std::map<std::string, int> windows;
  std::vector<std::vector<std::string>> lists_shown;
  int status_closes = 0;
  // Run inside a slot, as a module that re-enters the engine would.
  std::function<void()> on_select_version;
  std::function<void()> on_eula;
  std::map<std::string, std::function<void()>> on_window;

  // Installs the table as the loaded module's; the destructor takes it away.
  FakeUi();
  ~FakeUi();
  FakeUi(const FakeUi &) = delete;
  FakeUi &operator=(const FakeUi &) = delete;

  // The percentages of the status texts that start with prefix.
  std::vector<int> percents(const std::string &prefix) const;
  std::vector<std::string> texts(const std::string &prefix) const;
  // The statuses without the lines a slow network wait adds (how many there
  // are depends on the machine's load).
  std::vector<std::pair<std::string, int>> steps() const;
};
