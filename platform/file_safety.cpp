/*
 * Judges one file status against a SafetyRule, checking link, kind, owner and writers in that
 * order and answering the first fault found. check_path feeds it an lstat of the path, and the
 * fault then maps to words or to an errno for a refused open.
 */
#include "platform/file_safety.h"

#include <unistd.h>

#include <cerrno>

namespace korvane {

SafetyFault check_status(const struct stat &st, const SafetyRule &rule) {
  // A status taken without following a link is neither regular nor a folder, so a link is told
  // apart here before the kind test would call it kKind.
  if (S_ISLNK(st.st_mode)) return SafetyFault::kLink;
  const bool kind_ok = rule.kind == FileKind::kRegular ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
  if (!kind_ok) return SafetyFault::kKind;
  const uid_t us = ::geteuid();
  switch (rule.owner) {
    case FileOwner::kAnyone: break;
    case FileOwner::kUs:
      if (st.st_uid != us) return SafetyFault::kOwner;
      break;
    case FileOwner::kRootOrUs:
      if (st.st_uid != 0 && st.st_uid != us) return SafetyFault::kOwner;
      break;
  }
  if (rule.only_owner_writes && (st.st_mode & (S_IWGRP | S_IWOTH))) return SafetyFault::kWritable;
  return SafetyFault::kNone;
}

SafetyFault check_path(const std::string &path, const SafetyRule &rule) {
  struct stat st {};
  // A failed lstat, such as a missing path or an unreadable folder, gives kKind, so fault_text
  // says the path is not of the wanted kind.
  if (::lstat(path.c_str(), &st) != 0) return SafetyFault::kKind;
  return check_status(st, rule);
}

std::string fault_text(SafetyFault fault, const SafetyRule &rule) {
  switch (fault) {
    case SafetyFault::kNone: return {};
    case SafetyFault::kLink:
    case SafetyFault::kKind:
      return rule.kind == FileKind::kRegular ? "not a regular file" : "not a directory";
    case SafetyFault::kOwner:
      return rule.owner == FileOwner::kUs ? "not owned by the effective user"
                                          : "not owned by root or the effective user";
    case SafetyFault::kWritable: return "writable by group or others";
  }
  return {};
}

int fault_errno(SafetyFault fault) {
  switch (fault) {
    case SafetyFault::kNone: return 0;
    case SafetyFault::kLink: return ELOOP;
    case SafetyFault::kKind: return EINVAL;
    case SafetyFault::kOwner:
    case SafetyFault::kWritable: return EPERM;
  }
  return EINVAL;
}

}  // namespace korvane
