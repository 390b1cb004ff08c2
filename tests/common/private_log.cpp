// Points the debug log of the utilities under test at a private folder, so
// that the test never writes into the machine's /var/tmp.
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

class PrivateLog : public ::testing::Environment {
 public:
  void SetUp() override {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("KORVANE_ROOT", root_.c_str(), 1);
    setenv("TEMP", root_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

 private:
  std::string root_;
};

[[maybe_unused]] auto *const environment = ::testing::AddGlobalTestEnvironment(new PrivateLog);

}  // namespace
