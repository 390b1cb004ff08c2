/*
 * Checks install paths and builds the refusal message. absolute_install_path only asks for a
 * leading '/'. new_install_path also scans the text with the printable_text classifiers and names
 * the first kind of refused character. The message shows the path with each refused character
 * replaced over the length that refused_length gives.
 */
#include "installer/package/install_path_check.h"

#include <string_view>

#include "platform/printable_text.h"

namespace korvane::pkg {
namespace {

// What a new install's path may not hold, in the order the message names it.
enum class Fault { none, not_utf8, control, direction_mark, format_character, noncharacter };

// A direction mark or format character is named before a control character. A byte that starts no
// valid sequence counts as not_utf8 only when it is 0x80 or above, so ASCII passes.
Fault fault_at(std::string_view path, std::size_t at) {
  if (direction_mark_length(path, at)) return Fault::direction_mark;
  if (format_character_length(path, at)) return Fault::format_character;
  if (control_length(path, at)) return Fault::control;
  const std::size_t sequence = utf8_sequence_length(path, at);
  if (sequence == 0) return static_cast<unsigned char>(path[at]) >= 0x80 ? Fault::not_utf8 : Fault::none;
  return is_noncharacter(code_point_at(path, at, sequence)) ? Fault::noncharacter : Fault::none;
}

// The bytes of the refused character at `at`, or 0.
std::size_t refused_length(std::string_view path, std::size_t at) {
  if (fault_at(path, at) == Fault::none) return 0;
  // A control character is replaced over its control length, and any other refused character over
  // one whole character.
  if (const std::size_t control = control_length(path, at)) return control;
  return character_length(path, at);
}

// A stray byte is named before anything else: the rest of such a path is
// not read as UTF-8 with certainty.
Fault first_fault(std::string_view path) {
  // The whole path is tested first, so a path with a control character followed later by a stray
  // byte reports the stray byte.
  if (!is_utf8(path)) return Fault::not_utf8;
  for (std::size_t at = 0; at < path.size(); at += character_length(path, at))
    if (const Fault fault = fault_at(path, at); fault != Fault::none) return fault;
  return Fault::none;
}

const char *what_is_wrong(Fault fault) {
  switch (fault) {
    case Fault::not_utf8: return "is not valid UTF-8";
    case Fault::control: return "holds a control character";
    case Fault::direction_mark: return "holds a direction or separator mark";
    case Fault::format_character: return "holds an invisible format character";
    case Fault::noncharacter: return "holds a non-character";
    case Fault::none: break;
  }
  return "";
}

// Always returns false, so that callers can return its result directly.
bool refused(std::string_view path, const char *fault, std::string &message) {
  const std::string shown =
      replace_characters(path, [&](std::size_t at) { return refused_length(path, at); });
  message = "install path '" + shown + "' " + fault;
  return false;
}

}  // namespace

bool absolute_install_path(const char *path, std::string &message) {
  const std::string given = path ? path : "";
  // A null path reads as empty and is refused, which also keeps null away from first_fault in
  // new_install_path. For example, "opt" gives "install path 'opt' is not absolute".
  if (given.empty() || given[0] != '/') return refused(given, "is not absolute", message);
  return true;
}

bool new_install_path(const char *path, std::string &message) {
  if (!absolute_install_path(path, message)) return false;
  if (const Fault fault = first_fault(path); fault != Fault::none)
    return refused(path, what_is_wrong(fault), message);
  return true;
}

}  // namespace korvane::pkg
