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

}  // namespace
