#include <dlfcn.h>

#include <gtest/gtest.h>

// Package modules and the user-interface modules bind to the engine by name;
// a name that is declared but not exported would fail them only at load time.
TEST(Exports, EveryDeclaredNameBindsAtLoad) {
  void *module = dlopen(ALL_NAMES_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_NE(dlsym(module, "korvane_all_names"), nullptr);
  dlclose(module);
}
