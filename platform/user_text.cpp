#include "platform/user_text.h"

#include <pwd.h>

namespace korvane {

// getpwuid's record is copied at once; uid 1000 with no account gives "uid 1000".
std::string user_text(uid_t uid) {
  const passwd *pw = ::getpwuid(uid);
  const std::string id = "uid " + std::to_string(uid);
  return pw && pw->pw_name ? std::string(pw->pw_name) + " (" + id + ")" : id;
}

}  // namespace korvane
