#include <chrono>

#include "console_fixture.h"

namespace {

const std::string kErase = "\x1b[2K\x1b[1A";

std::string bar(int stars, int dashes, int percent) {
  return "[" + std::string(stars, '*') + std::string(dashes, '-') + "] " + std::to_string(percent) +
         " %\r\n";
}

TEST_F(ConsoleTest, BarWidths) {
  struct Case { int percent; int stars; int dashes; } cases[] = {
      {0, 0, 50}, {50, 25, 25}, {100, 50, 0}, {101, 50, 0}, {150, 75, 0}, {-3, 0, 51}, {7, 3, 47},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(over_pipes("", [&] { gui->init_statusbar(nullptr, c.percent); }),
              bar(c.stars, c.dashes, c.percent))
        << c.percent;
  }
}

TEST_F(ConsoleTest, RedrawInPlace) {
  std::string out = over_pipes("", [&] {
    EXPECT_EQ(gui->init_statusbar("one\ntwo", 10), 1);
    EXPECT_EQ(gui->update_statusbar("three", 20), 1);
    EXPECT_EQ(gui->update_statusbar(nullptr, 30), 1);
    EXPECT_EQ(gui->update_statusbar("", 40), 1);
  });
  EXPECT_EQ(out, "\r\none\ntwo\n" + bar(5, 45, 10) +  //
                     kErase + kErase + kErase + kErase + "\r\nthree\n" + bar(10, 40, 20) +
                     kErase + bar(15, 35, 30) + kErase + bar(20, 30, 40));
  // After destroy, or any box, nothing above the next bar is erased.
  out = over_pipes("\n", [&] {
    gui->destroy_statusbar();
    gui->update_statusbar("a", 1);
    gui->message_box("m");
    gui->update_statusbar("b", 2);
  });
  EXPECT_EQ(out, "\r\na\n" + bar(0, 50, 1) + "\r\n\r\nm\r\nPress enter to continue...\r\n\r\nb\n" +
                     bar(1, 49, 2));
  // No bar known and no text: each bar on a line of its own.
  out = over_pipes("", [&] {
    gui->init_statusbar(nullptr, 0);
    gui->update_statusbar(nullptr, 2);
  });
  EXPECT_EQ(out, bar(0, 50, 0) + bar(1, 49, 2));
}

// A download reports every few kilobytes, and without a known length its
// percentage stays put: the bar must not be redrawn for each report.
TEST_F(ConsoleTest, ReportsAtOnePercentageAreRedrawnAFewTimesASecond) {
  std::string last;
  const auto start = std::chrono::steady_clock::now();
  const std::string out = over_pipes("", [&] {
    gui->init_statusbar("start", 0);
    for (int i = 0; i < 20000; ++i) {
      last = "Download: " + std::to_string(i) + " of 0 bytes\r\n1.0KB/s";
      gui->update_statusbar(last.c_str(), 0);
    }
    gui->update_statusbar(nullptr, 0);  // no text: the last text stays
    gui->destroy_statusbar();           // the bar ends on the last report
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t bars = 0;
  for (size_t at = out.find("] 0 %"); at != std::string::npos; at = out.find("] 0 %", at + 1)) ++bars;
  EXPECT_LE(bars, 2 + static_cast<size_t>(seconds * 5) + 1) << seconds << " s";
  const std::string tail = "\r\n" + last + "\n" + bar(0, 50, 0);
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);

  // Every change of the percentage is drawn at once.
  const std::string steps = over_pipes("", [&] {
    gui->init_statusbar(nullptr, 0);
    for (int p = 1; p <= 100; ++p) gui->update_statusbar(nullptr, p);
    gui->destroy_statusbar();
  });
  EXPECT_NE(steps.find(bar(50, 0, 100)), std::string::npos);
  size_t drawn = 0;
  for (size_t at = steps.find(" %\r\n"); at != std::string::npos; at = steps.find(" %\r\n", at + 1)) ++drawn;
  EXPECT_EQ(drawn, 101u);
}

}  // namespace
