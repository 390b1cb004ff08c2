// The steps of the start-up checks, each in a file of its own.
#pragma once

#include <string>

namespace korvane::startup {

// The program path that the checks and the self-installation use: argv[0]
// as started, or the running executable when argv[0] names no folder
// (started through PATH).
std::string program_path(const char *argv0);

// Ignores interrupt, quit, terminate, pipe, child and the two user signals;
// SIGCHLD goes back to its default wherever the program waits for a child.
void ignore_signals();

// Makes the process root: takes root as the real user when it is the
// effective one, else starts a privileged copy with the same arguments,
// waits for it and ends this process with its status. Returns only as root.
void ensure_administrator(int argc, char **argv);

// Takes the run lock (the file "installer.lock" beside installer.xml) for the
// rest of the process; false with the message when another run holds it or
// it cannot be taken.
bool take_run_lock(std::string &message);

// The question about an EGD socket when the generator counts as unseeded.
void check_random_generator();

// Reads up to 255 bytes of entropy from an EGD socket and adds them to the
// generator; the number of bytes, or -1 when the socket gave none.
int egd_seed(const std::string &socket_path);

// Seam for tests: whether the generator counts as seeded (RAND_status).
using SeededFn = int (*)();
extern SeededFn generator_seeded;

}  // namespace korvane::startup
