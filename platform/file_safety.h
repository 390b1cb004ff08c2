// The one check of a file or folder that the program writes into or loads
// from: what kind it must be, who may own it and whether others may write to
// it. Every caller states its rule; the differences between callers are the
// fields of that rule, nothing else.
#pragma once

#include <sys/stat.h>

#include <string>

namespace korvane {

// Who may own it. Root may change anything anyway, so kRootOrUs is as safe
// as kUs; kAnyone is for input read from outside, where only the kind matters.
enum class FileOwner { kAnyone, kUs, kRootOrUs };

enum class FileKind { kRegular, kDirectory };

struct SafetyRule {
  FileKind kind;
  FileOwner owner;
  // Refuse it when group or others may write to it: they could change what
  // is loaded, or plant names in a folder.
  bool only_owner_writes;
};

// What the rule found wrong, if anything.
enum class SafetyFault { kNone, kLink, kKind, kOwner, kWritable };

// The check of a status taken without following a link (lstat, or fstat of a
// descriptor opened with O_NOFOLLOW).
SafetyFault check_status(const struct stat &st, const SafetyRule &rule);

// The check of the path itself (never what a link there points to). A path
// that cannot be examined gives kKind with errno set by lstat.
SafetyFault check_path(const std::string &path, const SafetyRule &rule);

// The fault in words: "not a regular file" or "not a directory" (a link is
// neither), "not owned by root or the effective user", "not owned by the
// effective user", "writable by group or others".
std::string fault_text(SafetyFault fault, const SafetyRule &rule);

// The errno a refused open answers: ELOOP for a link, EINVAL for the wrong
// kind, EPERM for the wrong owner or writers.
int fault_errno(SafetyFault fault);

}  // namespace korvane
