// Starting a copy of the program with administrator rights.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The tool that grants the rights: sudo when standard input is a terminal
// (it asks for the password there), pkexec otherwise (it asks through the
// desktop's agent). Found in PATH; empty when it is not there.
std::string elevation_tool(bool terminal);

// Whether the tool can hand the copy a secret outside its argv, which every
// user sees (ps, /proc) and sudo writes to the auth log. sudo keeps one named
// variable of the environment when asked; pkexec clears the environment and
// hands over nothing else the copy could rely on.
bool can_hand_over_secret(const std::string &tool);

// Runs `program` with `args` (argv[0] not among them) through the tool, by
// argv vector and without a shell, waits for it and answers its exit status
// (128 + signal for a killed one). A `password` goes to the copy in its
// environment only (see take_handed_password), never in its argv; the tool
// must be able to hand it over. -1 with `err` set when it could not be
// started.
int run_elevated(const std::string &tool, const std::string &program,
                 const std::vector<std::string> &args, const std::string *password,
                 std::string &err);

// In the copy: the password that run_elevated handed over, read once and
// wiped from the environment, so that nothing the copy starts inherits it;
// nothing when none was handed over.
std::optional<std::string> take_handed_password();

}  // namespace korvane
