#include <fstream>
#include <sstream>

#include "console_fixture.h"

namespace {

TEST_F(ConsoleTest, MessageBox) {
  int rc = 0;
  EXPECT_EQ(over_pipes("anything\n", [&] { rc = gui->message_box("hello"); }),
            "\r\n\r\nhello\r\nPress enter to continue...\r\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(over_pipes("", [&] { rc = gui->message_box(nullptr); }),
            "\r\n\r\n\r\nPress enter to continue...\r\n");
  EXPECT_EQ(gui->init_application(nullptr, nullptr), 1);
}

TEST_F(ConsoleTest, YesNoAnswers) {
  struct Case { const char *yes; const char *no; std::string input; int want; int invalid; } cases[] = {
      {nullptr, nullptr, "y\n", 1, 0},       {nullptr, nullptr, "Y\n", 1, 0},
      {nullptr, nullptr, "yes\n", 1, 0},     {nullptr, nullptr, "yellow\n", 1, 0},
      {nullptr, nullptr, "n\n", 0, 0},       {nullptr, nullptr, "No\n", 0, 0},
      {nullptr, nullptr, "never\n", 0, 0},   {nullptr, nullptr, "\nx\ny\n", 1, 2},
      {"Install", "Ignore", "ignore it\n", 0, 0}, {"Install", "Ignore", "install\n", 1, 0},
      {"Install", "Ignore", "i\nINSTALL\n", 1, 1},
      // End of input is the no label, never an endless loop.
      {nullptr, nullptr, "", 0, 0},          {"Install", "Ignore", "i\n", 0, 1},
  };
  for (const auto &c : cases) {
    int rc = -1;
    const std::string out = over_pipes(c.input, [&] { rc = gui->yesno_box("Go?", c.yes, c.no); });
    EXPECT_EQ(rc, c.want) << c.input;
    const std::string question = std::string("\r\n\r\nGo?\r\n? [") + (c.yes ? c.yes : "Yes") + "|" +
                                 (c.no ? c.no : "No") + "] :";
    std::string want = question;
    for (int i = 0; i < c.invalid; ++i) want += "invalid entry!\r\n" + question;
    EXPECT_EQ(out, want) << c.input;
  }
}

TEST_F(ConsoleTest, TextEntry) {
  struct Case { std::string input; const char *def; int confirm; std::string want; std::string out; } cases[] = {
      {"\n", "abc", 0, "abc", "\r\n\r\nName\r\n[abc]: "},
      {" \n", "abc", 0, " ", "\r\n\r\nName\r\n[abc]: "},
      {"x\n", "abc", 0, "x", "\r\n\r\nName\r\n[abc]: "},
      {"val\r\n", nullptr, 0, "val", "\r\n\r\nName\r\n[]: "},
      {"", "abc", 0, "abc", "\r\n\r\nName\r\n[abc]: "},
      {"a\nb\nc\nc\n", "d", 1, "c",
       "\r\n\r\nName\r\n[d]: Please enter again...\r\n[d]: Entries do not match!\r\n"
       "\r\n\r\nName\r\n[d]: Please enter again...\r\n[d]: "},
      {"\n\n", "d", 1, "d", "\r\n\r\nName\r\n[d]: Please enter again...\r\n[d]: "},
  };
  for (const auto &c : cases) {
    std::string answer;
    EXPECT_EQ(over_pipes(c.input, [&] { answer = take(gui->textentry_box("Name", c.def, 0, c.confirm)); }), c.out);
    EXPECT_EQ(answer, c.want) << c.input;
  }
  // A stored password is not shown in the brackets.
  std::string answer;
  EXPECT_EQ(over_pipes("\n", [&] { answer = take(gui->textentry_box("Password", "hunter2", 1, 0)); }),
            "\r\n\r\nPassword\r\n[********]: ");
  EXPECT_EQ(answer, "hunter2");
  // A long line: the first 1022 characters, the rest is the next read.
  const std::string line(1030, 'L');
  std::string first, second;
  over_pipes(line + "\n", [&] {
    first = take(gui->textentry_box("p", "", 0, 0));
    second = take(gui->textentry_box("p", "", 0, 0));
  });
  EXPECT_EQ(first, std::string(1022, 'L'));
  EXPECT_EQ(second, std::string(8, 'L'));
}

TEST_F(ConsoleTest, DirectoryAndFilePrompts) {
  const std::string missing = dir_ + "/missing";
  std::string answer;
  EXPECT_EQ(over_pipes(missing + "\n" + dir_ + "\n",
                       [&] { answer = take(gui->directory_browser("Dir", "", 1)); }),
            "\r\n\r\nDir\r\n[]: " + missing + " does not exist\r\n\r\n\r\nDir\r\n[]: ");
  EXPECT_EQ(answer, dir_);
  // End of input: no answer instead of asking for ever.
  over_pipes(missing + "\n", [&] { answer = take(gui->directory_browser("Dir", "", 1)); });
  EXPECT_EQ(answer, "(null)");
  over_pipes("", [&] { answer = take(gui->directory_browser("Dir", "", 0)); });
  EXPECT_EQ(answer, "");
  // The file prompt takes any existing path, a directory included.
  over_pipes(dir_ + "\n", [&] { answer = take(gui->file_browser("File", "", "*.txt", 1)); });
  EXPECT_EQ(answer, dir_);
  over_pipes("", [&] { answer = take(i_file_browser("File", "", nullptr, 1)); });
  EXPECT_EQ(answer, "(null)");
}

TEST_F(ConsoleTest, EulaAndReadme) {
  int rc = -1;
  EXPECT_EQ(over_pipes("\ny\n", [&] { rc = gui->show_eula("TERMS"); }),
            "\r\n\r\nThe EULA will be output below\r\nPress enter to continue...\r\n"
            "\r\n\r\nTERMS\r\n\r\nDo you accept this license?\r\n? [Yes|No] :");
  EXPECT_EQ(rc, 1);
  over_pipes("\n", [&] { rc = gui->show_eula("TERMS"); });
  EXPECT_EQ(rc, 0);

  EXPECT_EQ(gui->show_readme(nullptr, "x.html"), 0);
  EXPECT_EQ(gui->show_readme("", nullptr), 0);
  const std::string missing = dir_ + "/nope.txt";
  EXPECT_EQ(over_pipes("", [&] { rc = gui->show_readme(missing.c_str(), nullptr); }), "");
  EXPECT_EQ(rc, 0);
  std::ifstream in(dir_ + "/installdebug.txt");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("../common/c/installer/console_gui(): could not read readme file " + missing + "\r\n"),
            std::string::npos);
  const std::string readme = dir_ + "/README";
  std::ofstream(readme) << "Read me";
  EXPECT_EQ(over_pipes("\n", [&] { rc = gui->show_readme(readme.c_str(), nullptr); }),
            "Read me\r\n\r\n\r\nPress enter to continue...\r\n");
  EXPECT_EQ(rc, 1);
}

}  // namespace
