// A power cut made from a kill: what a file system that allocates blocks
// late (ext4's default) may leave of a run killed at some call.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace korvane::e2e {

// The strace options that record what cut_power() reads; the killed run's
// trace goes to `trace`.
inline std::vector<std::string> power_cut_trace(const std::string &trace) {
  return {"-f", "-qq", "-yy", "-o", trace, "-e",
          "trace=write,pwrite64,copy_file_range,fsync,fdatasync,syncfs,renameat,renameat2"};
}

// Empties each file that the traced run renamed into place with data it had
// not synced (no fsync, fdatasync or syncfs since its last write), keeping
// its inode and times; answers how many. Renames themselves are kept.
inline int cut_power(const std::string &trace) {
  enum State { kClean, kDirty, kRenamedDirty };
  const std::regex call(R"(^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+))");
  const std::regex fd(R"(-?\d+<([^>]*)>)");
  const std::regex name(R"re("((?:[^"\\]|\\.)*)")re");
  std::map<std::string, State> files;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call) || m[3] == "-1") continue;
    const std::string what = m[1], args = m[2];
    std::vector<std::string> paths, names;
    for (auto it = std::sregex_iterator(args.begin(), args.end(), fd); it != std::sregex_iterator(); ++it)
      paths.push_back((*it)[1]);
    for (auto it = std::sregex_iterator(args.begin(), args.end(), name); it != std::sregex_iterator(); ++it)
      names.push_back((*it)[1]);
    if ((what == "write" || what == "pwrite64") && !paths.empty()) {
      if (files[paths[0]] != kRenamedDirty) files[paths[0]] = kDirty;
    } else if (what == "copy_file_range" && paths.size() >= 2) {
      if (files[paths[1]] != kRenamedDirty) files[paths[1]] = kDirty;
    } else if ((what == "fsync" || what == "fdatasync") && !paths.empty()) {
      files[paths[0]] = kClean;
    } else if (what == "syncfs") {
      for (auto &[path, state] : files) state = kClean;
    } else if ((what == "renameat" || what == "renameat2") && paths.size() >= 2 && names.size() >= 2) {
      const auto joined = [](const std::string &dir, const std::string &n) {
        return n.rfind('/', 0) == 0 ? n : dir + "/" + n;
      };
      const std::string from = joined(paths[0], names[0]);
      const auto found = files.find(from);
      const bool dirty = found != files.end() && found->second != kClean;
      if (found != files.end()) files.erase(found);
      if (dirty) files[joined(paths[1], names[1])] = kRenamedDirty;
    }
  }
  int emptied = 0;
  for (const auto &[path, state] : files) {
    struct stat st {};
    if (state != kRenamedDirty || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (truncate(path.c_str(), 0) == 0 && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0)
      ++emptied;
  }
  return emptied;
}

}  // namespace korvane::e2e
