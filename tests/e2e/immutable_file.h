// chattr +i for the length of a scope: taken off again also when the test
// fails, or nothing could remove the test's folder.
#pragma once

#include <string>
#include <utility>

#include "tests/e2e/program_run.h"

namespace korvane::e2e {

class Immutable {
 public:
  explicit Immutable(std::string path) : path_(std::move(path)) {
    ok_ = run("/usr/bin/chattr", {"+i", path_}, RunOptions{}).status == 0;
  }
  ~Immutable() { run("/usr/bin/chattr", {"-i", path_}, RunOptions{}); }
  Immutable(const Immutable &) = delete;
  Immutable &operator=(const Immutable &) = delete;
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace korvane::e2e
