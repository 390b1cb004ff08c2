// Users and groups that a package asks for: existence checks, the lowest free
// id above a floor, the account created setting by setting, its home folder,
// and group membership. The account tools run through account_backend().
#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/c_boundary.h"
#include "installer/users/account_backend.h"
#include "installer_common.h"
#include "installer_users.h"
#include "platform/paths.h"

namespace korvane {
namespace {

// The lowest ids tried for new groups and users; lowest_free_id climbs from here past every taken
// id.
constexpr long kGroupIdFloor = 81;
constexpr long kUserIdFloor = 70;
constexpr const char *kGroupAdd = "/usr/sbin/groupadd";
constexpr const char *kUserAdd = "/usr/sbin/useradd";
constexpr const char *kUserMod = "/usr/sbin/usermod";
// Becomes the new user's primary group only when a group of this name exists.
constexpr const char *kPrimaryGroup = "users";

// snprintf cuts the text to errlen-1 bytes and ends it with NUL; a null or zero-length buffer is
// skipped.
void put_message(char *err, size_t errlen, const std::string &text) {
  if (err && errlen > 0) std::snprintf(err, errlen, "%s", text.c_str());
}

// The set merges duplicate ids, and ids below the floor never matter. Example: taken {70, 71, 73},
// floor 70 → 72.
long lowest_free_id(const std::vector<Account> &taken, long floor) {
  std::set<long> ids;
  for (const auto &a : taken) ids.insert(a.id);
  long id = floor;
  while (ids.count(id)) ++id;
  return id;
}

bool listed(const std::vector<Account> &list, const std::string &name) {
  return std::any_of(list.begin(), list.end(), [&](const Account &a) { return a.name == name; });
}

// Runs the steps in order; the first failure names its command.
bool run_steps(AccountBackend &backend, const std::vector<std::vector<std::string>> &steps,
               char *err, size_t errlen) {
  for (const auto &argv : steps) {
    // The first failing step stops the rest; steps already run stay done and are not undone.
    if (!backend.run(argv)) {
      put_message(err, errlen, command_text(argv) + "  failed");
      return false;
    }
  }
  return true;
}

// 1 when the group was created, 2 when it already exists, 0 with a message otherwise. The name is
// checked before any tool runs.
int add_group(const char *name_in, char *err, size_t errlen) {
  std::string name = name_in ? name_in : "";
  if (!is_valid_account_name(name)) {
    put_message(err, errlen, "invalid group name: " + name);
    return 0;
  }
  AccountBackend &backend = account_backend();
  auto groups = backend.groups();
  if (!groups) {
    put_message(err, errlen, "list groups  failed");
    return 0;
  }
  // An existing group answers 2 and root is not added to it.
  if (listed(*groups, name)) return 2;
  // After groupadd, root is added to the group with usermod -a -G; if that step fails, the answer
  // is 0 even though the group now exists.
  std::string gid = std::to_string(lowest_free_id(*groups, kGroupIdFloor));
  // The group gets its id at creation (the tool would pick one otherwise);
  // the password stays locked, as groupadd leaves it.
  return run_steps(backend,
                   {{kGroupAdd, "-g", gid, name}, {kUserMod, "-a", "-G", name, "root"}},
                   err, errlen)
             ? 1
             : 0;
}

// 1 when the user was created, 2 when it already exists, 0 with a message otherwise.
int add_user(const char *name_in, char *err, size_t errlen) {
  std::string name = name_in ? name_in : "";
  if (!is_valid_account_name(name)) {
    put_message(err, errlen, "invalid user name: " + name);
    return 0;
  }
  AccountBackend &backend = account_backend();
  auto users = backend.users();
  if (!users) {
    put_message(err, errlen, "list users  failed");
    return 0;
  }
  if (listed(*users, name)) return 2;
  long uid = lowest_free_id(*users, kUserIdFloor);
  long gid = -1;
  // A failed group listing does not fail the user; gid stays -1 and no -g step is added.
  if (auto groups = backend.groups()) {
    auto it = std::find_if(groups->begin(), groups->end(),
                           [](const Account &a) { return a.name == kPrimaryGroup; });
    if (it != groups->end()) gid = it->id;
  }
  const std::string home = "/home/" + name;
  // useradd creates no home (-M) and no group of the user's own (-N). Each later setting (comment,
  // locked password "*", shell, home) is its own usermod call, so a failure message names the
  // setting that failed.
  std::vector<std::vector<std::string>> steps{
      {kUserAdd, "-M", "-N", "-u", std::to_string(uid), name},
      {kUserMod, "-c", name, name},
      {kUserMod, "-p", "*", name},
      {kUserMod, "-s", "/bin/sh", name},
      {kUserMod, "-d", home, name},
  };
  // Runs only when the "users" group was found.
  if (gid != -1) steps.push_back({kUserMod, "-g", std::to_string(gid), name});
  if (!run_steps(backend, steps, err, errlen)) return 0;

  // The home folder is a convenience: failures here do not fail the user.
  const std::string home_path = rooted_path(home);
  i_mkdir(home_path.c_str());
  // gid is still -1 here when no "users" group was found.
  i_chown(home_path.c_str(), uid_t(uid), gid_t(gid));
  return 1;
}

int add_user_to_group(const char *user_in, const char *group_in, char *err, size_t errlen) {
  std::string user = user_in ? user_in : "";
  std::string group = group_in ? group_in : "";
  if (!is_valid_account_name(user)) {
    put_message(err, errlen, "invalid user name: " + user);
    return 0;
  }
  if (!is_valid_account_name(group)) {
    put_message(err, errlen, "invalid group name: " + group);
    return 0;
  }
  AccountBackend &backend = account_backend();
  // A group that is missing or unreadable gives an empty list, so usermod still runs and its
  // failure is reported.
  auto members = backend.members(group).value_or(std::vector<std::string>{});
  // gr_mem lists supplementary members only; a user whose primary group this is still goes through
  // usermod.
  if (std::find(members.begin(), members.end(), user) != members.end()) return 2;
  return run_steps(backend, {{kUserMod, "-a", "-G", group, user}}, err, errlen) ? 1 : 0;
}

}  // namespace
}  // namespace korvane

// -1 for a null, empty or unknown name. The lookup uses the system database and ignores any prefix
// the backend has.
extern "C" int i_getuid(const char *name) {
  if (!name || !*name) return -1;
  const passwd *p = getpwnam(name);
  return p ? int(p->pw_uid) : -1;
}

extern "C" int i_getgid(const char *name) {
  if (!name || !*name) return -1;
  const group *g = getgrnam(name);
  return g ? int(g->gr_gid) : -1;
}

extern "C" int i_addgroup(const char *name, char *err, size_t errlen) {
  // Any exception becomes 0, with its reason copied into err.
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    return korvane::add_group(name, err, errlen);
  });
}

extern "C" int i_adduser(const char *name, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    return korvane::add_user(name, err, errlen);
  });
}

extern "C" int i_adduser_togroup(const char *user, const char *group, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    return korvane::add_user_to_group(user, group, err, errlen);
  });
}
