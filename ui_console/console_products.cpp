// The product table, the main window with its per-row menu, and the choice
// of a version.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console_ask.h"
#include "console_event.h"
#include "console_private.h"
#include "i_actions.h"
#include "installer_common.h"
#include "installer_licenses.h"
#include "platform/installer_product.h"
#include "platform/printable_text.h"

namespace {

constexpr std::size_t kCellSize = 255;  // a cell holds at most 254 characters

// Names come from product lists: a control character in one would reach the
// terminal as it is.
std::string cell(const char *text) {
  std::string s = korvane::printable(text ? text : "");
  if (s.size() > kCellSize - 1) s.resize(kCellSize - 1);
  return s;
}

// Formats the three parts as major.minor.patch, so {2, 10, 0} gives "2.10.0"; three ints never
// come near the 255-byte buffer.
std::string version_text(const int (&v)[3]) {
  char buf[kCellSize];
  std::snprintf(buf, sizeof buf, "%d.%d.%d", v[0], v[1], v[2]);
  return buf;
}

// A version counts only when no part is negative and not every part is zero: {0, 0, 1} is valid,
// {0, 0, 0} is not.
bool valid(const int (&v)[3]) {
  return v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && (v[0] || v[1] || v[2]);
}

// Compares part by part and the first part that differs decides; equal versions give false. For
// example, {1, 2, 10} against {1, 3, 0} stops at the second part, and 2 > 3 is false.
bool newer(const int (&a)[3], const int (&b)[3]) {
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

// Any status other than these four leaves the STATUS cell empty.
const char *status_text(int status) {
  switch (status) {
    case I_STATUS_UPGRADE: return "upg avail";
    case I_STATUS_NOT_INSTALLED: return "-";
    case I_STATUS_CURRENT: return "inst";
    case I_STATUS_OTHER_OS: return "N/A";
    default: return "";
  }
}

// Builds one row of the six columns in the order of the header row. The name falls back to the
// product code when the display name is null or empty. LATEST shows the beta only when it is valid
// and strictly newer than the official release: beta {2, 1, 0} over official {2, 0, 5} shows
// "2.1.0". INST stays empty while install_state is 0.
std::vector<std::string> table_row(i_license_list *rows, int i) {
  const i_license_list &r = rows[i];
  const char *name = r.display_name && *r.display_name ? r.display_name : r.product;
  const int(&latest)[3] =
      valid(r.max_beta) && newer(r.max_beta, r.official_release) ? r.max_beta : r.official_release;
  return {cell(std::to_string(r.id).c_str()),
          cell(name),
          cell(r.opsys),
          status_text(i_determine_status(rows, i)),
          r.install_state != 0 ? version_text(r.installed_version) : "",
          version_text(latest)};
}

// Needs at least the header row, since widths are sized from table[0]; each row has as many cells
// as the header. A column's width is its longest cell in bytes, header included.
void write_table(const std::vector<std::vector<std::string>> &table) {
  std::vector<std::size_t> width(table[0].size(), 0);
  for (const auto &row : table)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  std::string rule = "|";
  for (std::size_t c = 0; c < width.size(); ++c) {
    // The extra '-' before each later column stands for the '|' between cells. With widths 2 and
    // 7, both the rule and "|ID|PRODUCT|" are 12 characters long.
    if (c) rule += '-';
    rule.append(width[c], '-');
  }
  rule += "|\r";
  auto text_line = [&](const std::vector<std::string> &row) {
    std::string out = "|";
    for (std::size_t c = 0; c < row.size(); ++c) {
      out += row[c];
      // Cannot go negative: width[c] is already the largest size in its column.
      out.append(width[c] - row[c].size(), ' ');
      out += '|';
    }
    return out + "\r";
  };
  console::line(rule.c_str());
  console::line(text_line(table[0]).c_str());
  console::line(rule.c_str());
  for (std::size_t r = 1; r < table.size(); ++r) console::line(text_line(table[r]).c_str());
  console::line(rule.c_str());
}

// What the row menu answered: an action, X (back to the table), or the end
// of input (the run ends; the table is not shown again).
struct RowChoice {
  // Empty with ended false is the X answer: the main window shows the table again.
  std::optional<int> action;
  bool ended = false;
};

// The installer's own row offers no uninstall: the engine refuses it.
RowChoice row_menu(int status, bool offers_uninstall) {
  // Any answer not offered for this status is ignored and the menu is shown again. For example, U
  // is ignored unless an upgrade is available, and N is ignored when uninstall is not offered.
  for (;;) {
    if (status != I_STATUS_NOT_INSTALLED) {
      if (offers_uninstall) console::line("(N) : Uninstall\r");
      console::line("(R) : Reinstall\r");
      if (status == I_STATUS_UPGRADE) console::line("(U) : Upgrade\r");
    } else {
      console::line("(I) : Install\r");
    }
    const std::optional<std::string> answer = console::ask("Please choose a function to perform (or X to exit)");
    if (!answer) return {std::nullopt, true};
    const char *a = answer->c_str();
    // X is taken whatever the status.
    if (i_strcasecmp(a, "X") == 0) return {};
    if (status != I_STATUS_NOT_INSTALLED) {
      if (i_strcasecmp(a, "R") == 0) return {I_GUI_ACTION_REINSTALL};
      if (offers_uninstall && i_strcasecmp(a, "N") == 0) return {I_GUI_ACTION_UNINSTALL};
      if (status == I_STATUS_UPGRADE && i_strcasecmp(a, "U") == 0) return {I_GUI_ACTION_UPGRADE};
    } else if (i_strcasecmp(a, "I") == 0) {
      return {I_GUI_ACTION_INSTALL};
    }
  }
}

}  // namespace

extern "C" {

// Returns the index into rows of the first row whose id equals the number typed, not the id
// itself, or -1 on Q or the end of input. A number that matches no id asks again.
int console_select_license(const char *title, i_license_list *rows, int count) {
  std::printf("\r\n\r\n%s\r\n", title ? title : "");
  std::vector<std::vector<std::string>> table{{"ID", "PRODUCT", "OS", "STATUS", "INST", "LATEST"}};
  for (int i = 0; i < count; ++i) table.push_back(table_row(rows, i));
  write_table(table);
  for (;;) {
    // The end of input is Q.
    const std::string answer = console::ask("Please choose a license (ID) (or Q to Quit)").value_or("Q");
    if (i_strcasecmp(answer.c_str(), "Q") == 0) return -1;
    const int id = i_atoi(answer.c_str());
    for (int i = 0; i < count; ++i)
      if (rows[i].id == id) return i;
    console::line("**Invalid Choice!**\r");
  }
}

// Every way out sets an event and returns 1. Declining the row menu with X, or picking a row for
// another OS, shows the table again.
int console_main_window(i_license_list *rows, int count) {
  char title[64];
  std::snprintf(title, sizeof title, "%d licenses", count);
  for (;;) {
    const int index = console_select_license(title, rows, count);
    if (index < 0) {
      console::set_event(I_GUI_ACTION_EXIT);
      return 1;
    }
    const int status = i_determine_status(rows, index);
    if (status == I_STATUS_OTHER_OS) {
      console::line("License not available on your OS/ARCH\r");
      continue;
    }
    // Uninstall is offered unless the row's product is the installer itself.
    const RowChoice choice = row_menu(status, !korvane::is_installer_product(rows[index].product));
    if (choice.ended) {
      console::set_event(I_GUI_ACTION_EXIT);
      return 1;
    }
    if (choice.action) {
      console::set_event(*choice.action, index);
      return 1;
    }
  }
}

// Returns the index of the first listed version equal to the answer, or -1 on C or the end of
// input. Versions are compared by the three numbers i_parse_version fills in, not as text. Each
// number starts at zero, so any part the parser leaves unset compares as zero.
int console_select_version(const char **versions, int count) {
  console::line("\r\n\r\nVersions available:\r");
  for (int i = 0; i < count; ++i) std::printf("%s\r\n", versions[i] ? versions[i] : "");
  for (;;) {
    // The end of input is C.
    const std::string answer = console::ask("Please choose a version (or C to cancel)").value_or("C");
    if (i_strcasecmp(answer.c_str(), "C") == 0) return -1;
    int want[3] = {0, 0, 0};
    i_parse_version(answer.c_str(), &want[0], &want[1], &want[2]);
    for (int i = 0; i < count; ++i) {
      int v[3] = {0, 0, 0};
      i_parse_version(versions[i], &v[0], &v[1], &v[2]);
      if (v[0] == want[0] && v[1] == want[1] && v[2] == want[2]) return i;
    }
    console::line("**Invalid Choice!**\r");
  }
}

}  // extern "C"
