#include "fake_ui.h"

#include <cstdlib>
#include <cstring>

#include "i_globals.h"
#include "i_gui.h"

namespace {

FakeUi *current = nullptr;

int message_box(const char *text) {
  current->messages.emplace_back(text ? text : "");
  return 1;
}
int yesno_box(const char *, const char *, const char *) { return 1; }
int status(const char *text, int percent) {
  current->statuses.emplace_back(text ? text : "", percent);
  return 1;
}
int destroy_status() { return 1; }
char *directory_browser(const char *, const char *, int) {
  ++current->browser_calls;
  return current->browser_answer.empty() ? nullptr : strdup(current->browser_answer.c_str());
}
int show_eula(const char *text) {
  current->eulas_shown.emplace_back(text ? text : "");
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
  t.init_statusbar = status;
  t.update_statusbar = status;
  t.destroy_statusbar = destroy_status;
  t.directory_browser = directory_browser;
  t.show_eula = show_eula;
  t.show_readme = show_readme;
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
