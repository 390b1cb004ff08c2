// The one fake user-interface table of the engine tests: answers the
// agreement and the directory browser, records status texts and messages.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct FakeUi {
  std::vector<std::pair<std::string, int>> statuses;
  std::vector<std::string> messages;
  std::vector<std::string> eulas_shown;
  std::vector<std::pair<std::string, std::string>> readmes;
  int eula_answer = 1;
  std::string browser_answer;  // empty: the browser is cancelled
  int browser_calls = 0;

  // Installs the table as the loaded module's; the destructor takes it away.
  FakeUi();
  ~FakeUi();
  FakeUi(const FakeUi &) = delete;
  FakeUi &operator=(const FakeUi &) = delete;

  // The percentages of the status texts that start with prefix.
  std::vector<int> percents(const std::string &prefix) const;
  std::vector<std::string> texts(const std::string &prefix) const;
};
