// Starting a copy of the program with administrator rights.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// The tool that grants the rights: sudo when standard input is a terminal
// (it asks for the password there), pkexec otherwise (it asks through the
// desktop's agent). Found in PATH; empty when it is not there.
std::string elevation_tool(bool terminal);

// Runs `program` with `args` (argv[0] not among them) through the tool, by
// argv vector and without a shell, waits for it and answers its exit status
// (128 + signal for a killed one). -1 with `err` set when it could not be
// started.
int run_elevated(const std::string &tool, const std::string &program,
                 const std::vector<std::string> &args, std::string &err);

}  // namespace korvane
