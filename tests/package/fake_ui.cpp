/*
 * A test double for the installer's GUI function table. A fixed table of free functions forwards
 * every slot call to whichever FakeUi is alive. That object records the texts, counts and times it
 * receives and replies with scripted answers. Constructing a FakeUi points the file-level pointer
 * at it and installs the table as global_gui, and destroying it clears both. Optional hooks let a
 * test run code from inside a slot call.
 */
#include "fake_ui.h"

#include <cstdlib>
#include <cstring>

#include "i_globals.h"
#include "i_gui.h"

namespace {

// Every slot reads through this pointer, so slots may only be called while a FakeUi is alive.
FakeUi *current = nullptr;

int message_box(const char *text) {
  current->messages.emplace_back(text ? text : "");
  return 1;
}
int yesno_box(const char *text, const char *, const char *) {
  current->questions.emplace_back(text ? text : "");
  // Once the script runs out, every question is answered 1; with {0} queued, the first answer is 0
  // and later ones are 1.
  if (current->yesno_answers.empty()) return 1;
  const int answer = current->yesno_answers.front();
  current->yesno_answers.pop_front();
  return answer;
}
int select_version(const char **versions, int count) {
  current->version_lists.emplace_back(versions, versions + count);
  // The hook runs after the list is recorded but before version_answer is read, so it can change
  // the answer or re-enter the engine.
  if (current->on_select_version) current->on_select_version();
  return current->version_answer;
}
int window(const char *name) {
  // operator[] starts an unseen name at 0, so the first call records 1.
  ++current->windows[name];
  auto hook = current->on_window.find(name);
  if (hook != current->on_window.end() && hook->second) hook->second();
  return 1;
}
int welcome_window() { return window("welcome"); }
int login_window() { return window("login"); }
int havedisk_window() { return window("havedisk"); }
int advanced_window() { return window("advanced"); }
int main_window(i_license_list *rows, int count) {
  std::vector<std::string> products;
  for (int i = 0; i < count; ++i) products.emplace_back(rows[i].product ? rows[i].product : "");
  current->lists_shown.push_back(products);
  return 1;
}
int status(const char *text, int percent) {
  current->statuses.emplace_back(text ? text : "", percent);
  current->status_times.push_back(std::chrono::steady_clock::now());
  return 1;
}
int destroy_status() {
  ++current->status_closes;
  return 1;
}
char *directory_browser(const char *, const char *, int) {
  ++current->browser_calls;
  // An empty browser_answer means cancel and gives null; otherwise the caller gets a fresh strdup
  // copy.
  return current->browser_answer.empty() ? nullptr : strdup(current->browser_answer.c_str());
}
// The file browser answers like the directory browser.
char *file_browser(const char *, const char *def, const char *, int) {
  // Counts as a browser call and returns browser_answer as well.
  return directory_browser(nullptr, def, 1);
}
int show_eula(const char *text) {
  current->eulas_shown.emplace_back(text ? text : "");
  if (current->on_eula) current->on_eula();
  return current->eula_answer;
}
int show_readme(const char *text, const char *html) {
  current->readmes.emplace_back(text ? text : "(none)", html ? html : "(none)");
  return 1;
}

i_gui_functions table = [] {
  i_gui_functions t{};
  t.message_box = message_box;
  t.yesno_box = yesno_box;
  // Opening and updating both go to status, so they land in one list.
  t.init_statusbar = status;
  t.update_statusbar = status;
  t.destroy_statusbar = destroy_status;
  t.directory_browser = directory_browser;
  t.file_browser = file_browser;
  t.show_eula = show_eula;
  t.show_readme = show_readme;
  t.select_version = select_version;
  t.welcome_window = welcome_window;
  t.login_window = login_window;
  t.havedisk_window = havedisk_window;
  t.advanced_window = advanced_window;
  t.main_window = main_window;
  return t;
}();

}  // namespace

FakeUi::FakeUi() {
  current = this;
  global_gui = &table;
}

FakeUi::~FakeUi() {
  global_gui = nullptr;
  current = nullptr;
}

std::vector<int> FakeUi::percents(const std::string &prefix) const {
  std::vector<int> out;
  for (const auto &[text, p] : statuses)
    if (text.rfind(prefix, 0) == 0) out.push_back(p);
  return out;
}

std::vector<std::string> FakeUi::texts(const std::string &prefix) const {
  std::vector<std::string> out;
  for (const auto &[text, p] : statuses)
    if (text.rfind(prefix, 0) == 0) out.push_back(text);
  return out;
}

std::vector<std::pair<std::string, int>> FakeUi::steps() const {
  std::vector<std::pair<std::string, int>> out;
  for (const auto &status : statuses)
    if (status.first.rfind("Waiting for the account server", 0) != 0) out.push_back(status);
  return out;
}
