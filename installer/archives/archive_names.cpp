// Checks on archive names and the download's user agent.
#include "installer/archives/archive_names.h"

#include <cstdio>

#include "i_globals.h"

namespace korvane::archives {

namespace {

// Bytes below 0x20 and DEL count as controls; the unsigned cast keeps bytes of 0x80 and up, such
// as UTF-8 sequences, out of that range.
bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// A null text gives an empty string, so a missing user or computer name shows as empty in the
// agent.
std::string without_controls(const char *text) {
  std::string out;
  for (const char *p = text ? text : ""; *p; ++p)
    if (!is_control(*p)) out += *p;
  return out;
}

}  // namespace

std::string user_agent(int id, const char *user, const char *compname) {
  const std::string u = without_controls(user);
  const std::string c = without_controls(compname);
  // The first pass only measures: with a null buffer snprintf returns the length it would write,
  // and the second pass fills exactly that many chars plus the string's terminator.
  const int n = std::snprintf(nullptr, 0, "Korvane%s/%d.%d.%d (License %d; Username %s; Compname %s)",
                              "Installer", I_INSTALLER_VERSION_MAJOR, I_INSTALLER_VERSION_MINOR,
                              I_INSTALLER_VERSION_RELEASE, id, u.c_str(), c.c_str());
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "Korvane%s/%d.%d.%d (License %d; Username %s; Compname %s)",
                "Installer", I_INSTALLER_VERSION_MAJOR, I_INSTALLER_VERSION_MINOR,
                I_INSTALLER_VERSION_RELEASE, id, u.c_str(), c.c_str());
  return out;
}

}  // namespace korvane::archives
