#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "../common/temp_folder.h"
#include "platform/copy_bytes.h"
#include "platform/unique_fd.h"

using korvane::UniqueFd;

// File to file goes through the kernel, file to pipe through read and
// write; both copy exactly `size` bytes from where each descriptor stands.
TEST(CopyBytes, CopiesFromTheCurrentPositions) {
  TempFolder tmp;
  std::string data;
  for (int i = 0; data.size() < 600 * 1024; ++i) data += std::to_string(i) + ",";
  write_text(tmp / "src", data);
  for (bool to_pipe : {false, true}) {
    SCOPED_TRACE(to_pipe ? "pipe" : "file");
    UniqueFd in(open((tmp / "src").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(lseek(in.get(), 10, SEEK_SET), 10);
    const off_t size = off_t(data.size()) - 20;
    std::string got;
    if (to_pipe) {
      // The copy runs beside a reader, as a pipe holds only 64 KiB.
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      UniqueFd r(ends[0]), w(ends[1]);
      pid_t pid = fork();
      if (pid == 0) _exit(korvane::copy_bytes(in.get(), w.get(), size) ? 1 : 0);
      w.reset();
      char buf[8192];
      for (ssize_t n; (n = read(r.get(), buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_EQ(status, 0);
    } else {
      UniqueFd out(open((tmp / "dst").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      ASSERT_EQ(write(out.get(), "head", 4), 4);
      EXPECT_EQ(korvane::copy_bytes(in.get(), out.get(), size), std::nullopt);
      got = read_text(tmp / "dst").substr(4);
    }
    EXPECT_EQ(got, data.substr(10, size_t(size)));
  }
}

// A fault says which side it was on, with the system's text or how far the
// copy came.
TEST(CopyBytes, FaultsTellTheSideAndTheReason) {
  TempFolder tmp;
  write_text(tmp / "src", "0123456789");
  UniqueFd in(open((tmp / "src").c_str(), O_RDONLY | O_CLOEXEC));
  UniqueFd out(open((tmp / "dst").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  UniqueFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  UniqueFd write_only(open((tmp / "src").c_str(), O_WRONLY | O_CLOEXEC));
  struct Case {
    const char *what;
    int in, out;
    off_t size;
    bool reading;
    std::string message;
  } cases[] = {
      {"source shorter than asked", in.get(), out.get(), 25, true, "short read: 10 of 25 bytes"},
      {"disk full", in.get(), full.get(), 5, false, "No space left on device"},
      {"source not readable", write_only.get(), out.get(), 5, true, "Bad file descriptor"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(lseek(in.get(), 0, SEEK_SET), 0);
    auto fault = korvane::copy_bytes(c.in, c.out, c.size);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->reading, c.reading);
    EXPECT_EQ(fault->message, c.message);
  }
  EXPECT_EQ(korvane::copy_bytes(in.get(), out.get(), 0), std::nullopt);
}
