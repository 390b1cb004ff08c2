/*
 * Decides with one stat call whether a path may be loaded as code, stopping at the first failed
 * rule and leaving its reason in why.
 */
#include "installer/gui/module_file_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

bool is_trusted_module_file(const std::string &path, std::string &why) {
  struct stat st {};
  // stat follows links, so the checks judge the target.
  if (stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    why = "not owned by root or the effective user";
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    why = "writable by group or others";
    return false;
  }
  return true;
}

}  // namespace korvane
