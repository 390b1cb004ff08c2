// A package's own module held open for one sequence run, and the calls into
// its callbacks.
#pragma once

#include <cstddef>
#include <string>

#include "i_package_module.h"

namespace korvane::pkg {

// Closes the library when the run ends, after its last undo step.
class LoadedModule {
 public:
  LoadedModule() = default;
  ~LoadedModule() { close(); }
  LoadedModule(const LoadedModule &) = delete;
  LoadedModule &operator=(const LoadedModule &) = delete;

  // i_loadmodule into this holder.
  bool load(const char *pkgdir, char *err, std::size_t errlen);
  void close();
  i_package_module *table() const { return table_; }

 private:
  void *handle_ = nullptr;
  i_package_module *table_ = nullptr;
};

}  // namespace korvane::pkg
