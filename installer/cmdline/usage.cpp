// The usage text shown by --help and after a command-line error.
#include <string>

#include "i_globals.h"
#include "i_gui.h"

namespace {

// Every line of the table ends in "\r\n", matching the header line that i_installer_usage builds.
// The letters before "=" in that header (L P u p d D x b f A) are exactly the options whose long
// forms end in "=" here and take a value.
constexpr const char *kUsageBody =
    "\r\n"
    "-q|--quiet                 Perform tasks quietly (specify multiple times for more quiet)\r\n"
    "-e|--accept-eulas          Accept all EULAs\r\n"
    "-l|--accept-paths          Accept default install paths\r\n"
    "-i|--accept-install        Accept install all packages\r\n"
    "-r|--skip-readme           Skip display of README files after installation\r\n"
    "-n|--use-internet          Use internet for license information\r\n"
    "-o|--use-offline           Use offline license directory\r\n"
    "-U|--uninstall             Uninstall a product (requires -P or -L)\r\n"
    "-I|--install               Install a product (requires -P or -L and -n or -o)\r\n"
    "-G|--upgrade               Upgrade a product (requires -P or -L and -n or -o)\r\n"
    "-s|--use-saved-credentials Use login credentials saved in installer.xml\r\n"
    "-V|--latest-version        Used with -I or -G to install/upgrade latest non-beta\r\n"
    "-B|--latest-beta           Used with -I or -G to install/upgrade latest, even beta\r\n"
    "-S|--install-self-only     Perform a self-install only. (ret 2=already inst)\r\n"
    "-K|--install-package       Install all licenses if in package and exit\r\n"
    "-v|--version               Print installer version\r\n"
    "-h|--help                  Help (this menu)\r\n"
    "-L|--license=              License number\r\n"
    "-P|--product=              Product name\r\n"
    "-u|--username=             Username/Email address\r\n"
    "-p|--password=             Password\r\n"
    "-d|--offline-dir=          Offline licenses directory\r\n"
    "-D|--offline-prefix=       Prefix for offline_licenses.xml file. Only used if there is\r\n"
    "                           more than one set of licenses on a single image on offline installs\r\n"
    "-x|--exec-after=*          Execute this command after all tasks are complete\r\n"
    "-b|--begin-prompt=         Yes/No Prompt to display before starting tasks, read from file specified\r\n"
    "-f|--finish-notice=        Message to display when all tasks are complete, read from file specified\r\n"
    "-A|--install-path=         Installation Path (cannot be used with -i or -l)\r\n"
    "* = NOT YET IMPLEMENTED\r\n"
    "\r\n"
    "Exit Status: Always returns 0 on success, and 1 on error.  Some other\r\n"
    "             commands may return additional values\r\n"
    "\r\n";

}  // namespace

// Always returns 1, the exit status the text itself gives for an error, whether it runs for --help
// or after a bad option. The program name may be null.
extern "C" int i_installer_usage(const char *program) {
  std::string text = "Usage: ";
  // A null program leaves the name out, so the line reads "Usage:  [-qelirnoUIsh] ..." with two
  // spaces.
  text += program ? program : "";
  text += " [-qelirnoUIsh] [-LPupdDxbfA=] \r\n";
  text += kUsageBody;
  // The header and the table go out in one i_message_box call, so they are shown together as a
  // single message.
  i_message_box(text.c_str());
  return 1;
}
