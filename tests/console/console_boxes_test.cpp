/*
 * Tests the console front end's dialogs by feeding typed input through pipes and comparing the
 * exact CR LF text each one writes. The test relies on the fixture's helpers over_pipes, take and
 * count_of, its gui object and its folder dir_. A null answer is expected as "(null)". The cases
 * cover answer parsing, defaults, confirmation, over-long lines, end of input and missing files.
 */
#include <fstream>
#include <sstream>

#include "console_fixture.h"

namespace {

TEST_F(ConsoleTest, MessageBox) {
  int rc = 0;
  // The message box prints two blank lines, the text and a prompt, then returns 1 whatever is
  // typed; a null text prints an empty line.
  EXPECT_EQ(over_pipes("anything\n", [&] { rc = gui->message_box("hello"); }),
            "\r\n\r\nhello\r\nPress enter to continue...\r\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(over_pipes("", [&] { rc = gui->message_box(nullptr); }),
            "\r\n\r\n\r\nPress enter to continue...\r\n");
  EXPECT_EQ(gui->init_application(nullptr, nullptr), 1);
}

TEST_F(ConsoleTest, YesNoAnswers) {
  // With the default labels, a line starting with y or n answers, without case, so "yellow" is
  // yes. Empty or unmatched lines count as invalid and repeat the question. With custom labels,
  // "i" alone is refused, as both labels start with it.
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
    // The default labels are Yes and No. Each invalid entry adds the message and repeats the whole
    // question.
    const std::string question = std::string("\r\n\r\nGo?\r\n? [") + (c.yes ? c.yes : "Yes") + "|" +
                                 (c.no ? c.no : "No") + "] :";
    std::string want = question;
    for (int i = 0; i < c.invalid; ++i) want += "invalid entry!\r\n" + question;
    EXPECT_EQ(out, want) << c.input;
  }
}

TEST_F(ConsoleTest, TextEntry) {
  // An empty line or end of input takes the default, a single space is kept as the answer, and the
  // CR before LF is dropped. With confirmation, two equal lines are needed; a mismatch reports it
  // and asks from the start.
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
  // Seven characters are shown as eight stars, so the mask does not follow the password's length.
  EXPECT_EQ(over_pipes("\n", [&] { answer = take(gui->textentry_box("Password", "hunter2", 1, 0)); }),
            "\r\n\r\nPassword\r\n[********]: ");
  EXPECT_EQ(answer, "hunter2");
}

// A line is one answer whatever its length: one that does not fit is refused
// whole and asked again, never cut into pieces that answer the next questions.
TEST_F(ConsoleTest, LongLines) {
  // 1022 characters fit and 1023 are refused, and the refusal message states that limit.
  const std::string fits(1022, 'L');
  const std::string too_long = std::string(1023, 'L');
  const std::string refused = "Entry too long (at most 1022 characters)!\r\n";
  struct Case {
    std::string input;
    std::string want;
    int refusals;
  } cases[] = {
      {fits + "\n", fits, 0},
      {fits + "\r\n", fits, 0},  // the line end does not count
      {too_long + "\nok\n", "ok", 1},
      {std::string(5000, 'x') + "\nok\n", "ok", 1},
      {std::string(5000, 'x') + "\n", "dflt", 1},  // then the end of input
  };
  // The second prompt must get an empty answer, which proves the rest of a refused line was thrown
  // away rather than read as the next answer.
  for (const auto &c : cases) {
    std::string first, second;
    const std::string out = over_pipes(c.input, [&] {
      first = take(gui->textentry_box("p", "dflt", 0, 0));
      second = take(gui->textentry_box("p", "", 0, 0));
    });
    EXPECT_EQ(first, c.want) << c.input.size();
    EXPECT_EQ(second, "") << "the rest of a long line answered the next question";
    EXPECT_EQ(count_of(out, refused), c.refusals) << out.substr(0, 200);
  }
  // With confirmation either line may be the one that is too long.
  std::string answer;
  // With confirmation, the over-long line is refused on its own and does not count as a mismatch.
  const std::string out = over_pipes("a\n" + too_long + "\nb\nb\n",
                                     [&] { answer = take(gui->textentry_box("p", "", 0, 1)); });
  EXPECT_EQ(answer, "b");
  EXPECT_EQ(count_of(out, refused), 1);
  EXPECT_EQ(count_of(out, "Entries do not match!"), 0);
  // The yes/no box and the message box read the whole line too.
  int rc = -1;
  // "y" followed by 200 spaces is read as one line and refused once, so the answer comes from the
  // following "n".
  std::string yes_out = over_pipes("y" + std::string(200, ' ') + "\nn\n", [&] {
    rc = gui->yesno_box("Go?", nullptr, nullptr);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(count_of(yes_out, "invalid entry!"), 1) << yes_out;
  // The message box consumes the whole 300-character line, so the yes/no box reads "n" next.
  over_pipes(std::string(300, 'y') + "\nn\n", [&] {
    gui->message_box("m");
    rc = gui->yesno_box("Go?", nullptr, nullptr);
  });
  EXPECT_EQ(rc, 0) << "the rest of the line after Enter was taken as the answer";
}

TEST_F(ConsoleTest, DirectoryAndFilePrompts) {
  const std::string missing = dir_ + "/missing";
  std::string answer;
  // A directory that does not exist is reported and the question is asked again.
  EXPECT_EQ(over_pipes(missing + "\n" + dir_ + "\n",
                       [&] { answer = take(gui->directory_browser("Dir", "", 1)); }),
            "\r\n\r\nDir\r\n[]: " + missing + " does not exist\r\n\r\n\r\nDir\r\n[]: ");
  EXPECT_EQ(answer, dir_);
  // End of input is no answer: not asked for ever, and no default taken
  // (an install path nobody confirmed).
  for (const std::string &input : {std::string(), missing + "\n", missing}) {
    const std::string out = over_pipes(input, [&] { answer = take(gui->directory_browser("Dir", "", 1)); });
    EXPECT_EQ(answer, "(null)") << input;
    // At most two prompts are allowed, which shows that end of input stops the questions instead
    // of looping.
    EXPECT_LE(count_of(out, "Dir\r\n"), 2) << out;
  }
  // End of input gives null even when there is a default, while a plain Enter takes the default.
  over_pipes("", [&] { answer = take(gui->directory_browser("Dir", "/opt/default", 0)); });
  EXPECT_EQ(answer, "(null)");
  over_pipes("\n", [&] { answer = take(gui->directory_browser("Dir", "/opt/default", 0)); });
  EXPECT_EQ(answer, "/opt/default") << "Enter takes the default";
  // The file prompt takes any existing path, a directory included.
  over_pipes(dir_ + "\n", [&] { answer = take(gui->file_browser("File", "", "*.txt", 1)); });
  EXPECT_EQ(answer, dir_);
  // The free function with a null filter behaves the same way at end of input.
  over_pipes("", [&] { answer = take(i_file_browser("File", "", nullptr, 1)); });
  EXPECT_EQ(answer, "(null)");
}

TEST_F(ConsoleTest, EulaAndReadme) {
  int rc = -1;
  // The first Enter dismisses the notice, and then acceptance is asked as a yes/no question. With
  // only one Enter in the input, end of input answers no.
  EXPECT_EQ(over_pipes("\ny\n", [&] { rc = gui->show_eula("TERMS"); }),
            "\r\n\r\nThe EULA will be output below\r\nPress enter to continue...\r\n"
            "\r\n\r\nTERMS\r\n\r\nDo you accept this license?\r\n? [Yes|No] :");
  EXPECT_EQ(rc, 1);
  over_pipes("\n", [&] { rc = gui->show_eula("TERMS"); });
  EXPECT_EQ(rc, 0);

  // A null or empty readme path returns 0.
  EXPECT_EQ(gui->show_readme(nullptr, "x.html"), 0);
  EXPECT_EQ(gui->show_readme("", nullptr), 0);
  const std::string missing = dir_ + "/nope.txt";
  EXPECT_EQ(over_pipes("", [&] { rc = gui->show_readme(missing.c_str(), nullptr); }), "");
  EXPECT_EQ(rc, 0);
  // A readme that cannot be read prints nothing, and the failure is looked for in the debug log
  // inside dir_.
  std::ifstream in(dir_ + "/installdebug.txt");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("../common/c/installer/console_gui(): could not read readme file " + missing + "\r\n"),
            std::string::npos);
  const std::string readme = dir_ + "/README";
  std::ofstream(readme) << "Read me";
  // The readme text is printed, followed by the Enter prompt, and the call returns 1.
  EXPECT_EQ(over_pipes("\n", [&] { rc = gui->show_readme(readme.c_str(), nullptr); }),
            "Read me\r\n\r\n\r\nPress enter to continue...\r\n");
  EXPECT_EQ(rc, 1);
}

}  // namespace
