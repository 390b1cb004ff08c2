// The record of a package operation in installer.xml. An operation whose
// record cannot be written leaves the product unknown to the installer (it
// can then not be upgraded or removed), so that is the operation's failure,
// and the write is tried before anything is changed.
#include <string>

#include "installer/common/debug_log_path.h"
#include "installer/db/installer_xml.h"
#include "installer/operations/operations_internal.h"

namespace korvane::ops {
namespace {

std::string unwritable(const std::string &reason) {
  return "unable to write " + db::installer_xml_path() + ": " + reason_or_log(reason);
}

}  // namespace

std::string reason_or_log(const std::string &reason) {
  if (!reason.empty()) return reason;
  const auto log = debug_log_location();
  return "no reason was given; the debug log " + (log ? log->file : std::string("file")) +
         " shows the failing step";
}

bool record_writable(std::string &message) {
  char err[256] = "";
  if (db::edit_installer_xml(err, sizeof err, [](MXML_NODE *, db::Failure &) { return true; }))
    return true;
  message = unwritable(err);
  return false;
}

std::string record_failure(const std::string &what, const char *db_message) {
  return what + ", but " + unwritable(db_message ? db_message : "");
}

}  // namespace korvane::ops
