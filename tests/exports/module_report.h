// What the exports test module writes from its pre-install callback
// (modules/exports_module.c) when installed into install_path.
#pragma once

#include <string>

inline std::string expected_module_report(const std::string &install_path) {
  return "message=one\ntwo\\|\n"
         "strlen=" + std::to_string(install_path.size()) + "\n"
         "connect=0\n"
         "error=Must set connectivity method before calling K_Connect\n"
         "keyval=1\n"
         "status=-1\n"
         "deleted=1\n"
         "handle=cleared\n"
         "uwait=1\n";
}
