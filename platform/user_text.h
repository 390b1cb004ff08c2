// How messages name a user.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvane {

// "NAME (uid N)", or "uid N" for an id without an account.
std::string user_text(uid_t uid);

}  // namespace korvane
