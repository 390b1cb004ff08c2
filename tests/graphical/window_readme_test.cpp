// Readmes and dark buttons in the real program's window, on Xvfb with a
// window manager, worked by keys through xdotool: a package whose readme is
// a device or a FIFO neither exhausts nor blocks the window; readmes in a
// row each show their own folder; the underlined letter of a dark button
// types nothing. The preloaded driver only watches and logs what the window
// shows; the screenshots stay in the build folder.
#include <signal.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/graphical/window_session.h"

namespace korvane::e2e {
namespace {

// A product of one version, 1.0.0, in the offline folder `offline`: its
// files (name, text; a name ending in '/' is a folder) and the readme
// element of its package.xml.
struct DocsProduct {
  std::string product;
  std::string display;
  int id;
  std::vector<std::pair<std::string, std::string>> files;
  std::string readme;
};

class WindowReadme : public WindowSession {
 protected:
  void SetUp() override {
    WindowSession::SetUp();
    if (IsSkipped()) return;
    shots_ = KORVANE_SCREENSHOT_DIR;
    prefix_ = "readme-";
    self_install();
  }
  void TearDown() override {
    // A window that hangs in a read ignores everything but SIGKILL.
    if (program_ > 0) {
      kill(program_, SIGKILL);
      reap(program_);
    }
  }

  std::string docs() const { return root() + "/docs"; }
  std::string log() const { return root() + "/watch/driver.log"; }

  void make_offline(const std::vector<DocsProduct> &products) {
    std::filesystem::create_directories(docs());
    std::string list = "<?xml version=\"1.0\"?>\n<LicenseList>";
    for (const DocsProduct &p : products) {
      const std::string dir = root() + "/src/" + p.product;
      std::filesystem::create_directories(dir);
      std::string files;
      for (const auto &[name, text] : p.files) {
        const bool folder = name.back() == '/';
        const std::string bare = folder ? name.substr(0, name.size() - 1) : name;
        const std::size_t slash = bare.rfind('/');
        const std::string under = slash == std::string::npos ? "" : "/" + bare.substr(0, slash);
        if (folder) {
          std::filesystem::create_directories(dir + "/" + bare);
        } else {
          ASSERT_TRUE(write_text(dir + "/" + bare, text));
        }
        files += "<File><Name>" + bare + "</Name>" + (folder ? "<Type>Dir</Type>" : "") +
                 "<DefaultInstallPath>$install_path$" + under + "</DefaultInstallPath></File>";
      }
      ASSERT_TRUE(write_text(dir + "/package.xml",
          "<?xml version=\"1.0\"?>\n<InstallPackage><product>" + p.product + "</product>"
          "<ver_major>1</ver_major><ver_minor>0</ver_minor><ver_release>0</ver_release>"
          "<DefaultInstallPath>" + root() + "/opt/" + p.product + "</DefaultInstallPath>" +
          p.readme + "<Files><DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>"
          "<DefaultDirPerms>0755</DefaultDirPerms><DefaultFilePerms>0644</DefaultFilePerms>" +
          files + "</Files></InstallPackage>\n"));
      ASSERT_EQ(run(out_dir() + "/korvane_make_archive",
                    {docs() + "/" + p.product + "-1.0.0.marc", dir}, RunOptions{}).status, 0);
      list += "<License><id>" + std::to_string(p.id) + "</id><group_id>0</group_id><ts>0</ts>"
              "<product>" + p.product + "</product><display_name>" + p.display +
              "</display_name><opsys>MacOSX-ppc</opsys><compname></compname>"
              "<max_release_version>1.0.0</max_release_version>"
              "<max_beta_version>1.0.0</max_beta_version>"
              "<official_release_version>1.0.0</official_release_version>"
              "<install_dep></install_dep><osexts></osexts><files><file version=\"1.0.0\">" +
              p.product + "-1.0.0.marc</file></files></License>";
    }
    ASSERT_TRUE(write_text(docs() + "/offline_licenses.xml", list + "</LicenseList>\n"));
  }

  // Xvfb with the window manager, and the program on it under the watching
  // driver, at the welcome page.
  void open_window(int memory_mb = 0) {
    display = std::make_unique<VirtualDisplay>("1280x1024x24");
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(display->managed()) << "the window manager did not start";
    display_ = display->name();
    std::filesystem::create_directories(root() + "/watch");
    program_ = start_window(root() + "/watch", memory_mb);
    ASSERT_TRUE(shown("Korvane Installer"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  // Next, Have Disk, the offline folder typed into the chooser; the
  // question whether to install every product answered No.
  void load_products() {
    keys("alt+n");
    keys("alt+h");
    ASSERT_TRUE(shown("Select directory"));
    xdotool({"type", "--delay", "60", docs()});  // a loaded X server drops faster keys
    keys("Return");
    ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?")) << read_file(log());
    keys("Tab Return");
    ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?", false));
  }
  // Installs the product shown as `display` by keys: its row, Install, and
  // the default answer of each question (`at_path` runs first when the
  // install-path dialog shows), until a box informs.
  void install(const std::string &display_name, const std::function<void()> &at_path = {}) {
    const std::string row = "licTable at " + display_name;
    // The keys back on the main window, from a readme shown before.
    const std::vector<unsigned long> main = windows("Korvane Installer");
    ASSERT_EQ(main.size(), 1u);
    xdotool({"windowactivate", "--sync", std::to_string(main[0])});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys("ctrl+Home");
    for (int i = 0; i < 8 && focus_on(log(), row) != row; ++i) keys("Down");
    ASSERT_EQ(focus_on(log(), row), row) << read_file(log());
    keys("space Tab Return");
    bool path_seen = false;
    for (int i = 0; i < 40 && windows("Korvane Installer: Information Message").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!windows("Please choose an installation path").empty() && !path_seen) {
        path_seen = true;
        if (at_path) at_path();
        if (::testing::Test::HasFatalFailure()) return;
      }
      if (!windows("Select Version").empty() ||
          !windows("Please choose an installation path").empty() ||
          !windows("Korvane Installer: Question Yes/No?").empty())
        keys("Return");
    }
    ASSERT_TRUE(shown("Korvane Installer: Information Message")) << read_file(log());
  }
  // The box's text the driver logged last, waited for.
  std::string box_says(const std::string &wanted) {
    return last_logged(log(), "box: Korvane Installer: Information Message | ", wanted);
  }

  std::unique_ptr<VirtualDisplay> display;
  pid_t program_ = -1;
};

// A readme that names a device or a FIFO: refused with the console's words,
// and the install goes on to its end, within 1.2 GB.
TEST_F(WindowReadme, DeviceOrFifoReadmeIsRefusedAndTheWindowGoesOn) {
  const std::string fifo = root() + "/readme.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  make_offline({{"zero-docs", "Zero Docs", 301, {{"notes.txt", "zero\n"}},
                 "<DefaultReadme><Text>/dev/zero</Text></DefaultReadme>"},
                {"fifo-docs", "Fifo Docs", 302, {{"notes.txt", "fifo\n"}},
                 "<DefaultReadme><Text>" + fifo + "</Text></DefaultReadme>"}});
  open_window(1200);
  load_products();

  for (const auto &[display_name, path, shot] :
       {std::tuple{"Zero Docs", std::string("/dev/zero"), "zero"},
        std::tuple{"Fifo Docs", fifo, "fifo"}}) {
    const auto started = std::chrono::steady_clock::now();
    install(display_name);
    ASSERT_EQ(box_says("could not read readme file " + path), "could not read readme file " + path)
        << read_file(log());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    shoot(std::string(shot) + "-refused");
    keys("Return");
    // The engine's own closing box follows: the window still answers.
    EXPECT_EQ(box_says("package successfully installed"), "package successfully installed")
        << read_file(log());
    keys("Return");
    ASSERT_TRUE(shown("Korvane Installer: Information Message", false));
    EXPECT_TRUE(windows("Korvane Help").empty()) << display_name;
  }
  EXPECT_EQ(count(installer_xml(), "<product>zero-docs</product>"), 1) << installer_xml();
  EXPECT_EQ(count(installer_xml(), "<product>fifo-docs</product>"), 1) << installer_xml();
  const std::string debug = read_file(root() + "/var/log/korvaneinstaller/installdebug.txt");
  EXPECT_NE(debug.find("qt_show_readme(): could not read readme file /dev/zero: not a regular file"),
            std::string::npos);
  quit_by_keys(program_);
  program_ = -1;
}

// Two readmes in a row in the one readme window: the second, a folder,
// shows its own index.html with its image, and its link leads to its own
// next page.
TEST_F(WindowReadme, EachReadmeInTheWindowShowsItsOwnFolder) {
  QImage logo(60, 60, QImage::Format_RGB32);
  logo.fill(QColor(230, 20, 140));
  std::filesystem::create_directories(root() + "/logo");
  ASSERT_TRUE(logo.save(QString::fromStdString(root() + "/logo/logo.png")));
  const std::string png = read_file(root() + "/logo/logo.png");
  make_offline(
      {{"first-docs", "First Docs", 311,
        {{"guide/", ""}, {"guide/index.html", "<html><body><p>First guide</p></body></html>"}},
        "<DefaultReadme><HTML>$install_path$/guide</HTML></DefaultReadme>"},
       {"second-docs", "Second Docs", 312,
        {{"manual/", ""},
         {"manual/index.html",
          "<html><body><p>Second manual</p><p><img src=\"logo.png\"></p>"
          "<p><a href=\"more.html\">More</a></p></body></html>"},
         {"manual/more.html", "<html><body><p>More of the second manual</p></body></html>"},
         {"manual/logo.png", png}},
        "<DefaultReadme><HTML>$install_path$/manual</HTML></DefaultReadme>"}});
  open_window();
  load_products();

  install("First Docs");
  keys("Return");  // the closing box
  EXPECT_EQ(last_logged(log(), "readme: ", "First guide"), "First guide") << read_file(log());

  install("Second Docs");
  keys("Return");
  ASSERT_EQ(last_logged(log(), "readme: ", "Second manual | \xef\xbf\xbc | More"),
            "Second manual | \xef\xbf\xbc | More")
      << read_file(log());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  shoot("second");
  // The image came from the second readme's folder.
  const QImage screen(QString::fromStdString(shots_ + "/readme-scale1-second.png"));
  ASSERT_FALSE(screen.isNull());
  int logo_pixels = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if ((screen.pixel(x, y) & 0xffffff) == (QColor(230, 20, 140).rgb() & 0xffffff)) ++logo_pixels;
  EXPECT_GE(logo_pixels, 50 * 50);

  // Its link, followed by keys, leads to its own next page.
  ASSERT_EQ(windows("Korvane Help").size(), 1u);
  xdotool({"windowactivate", "--sync", std::to_string(windows("Korvane Help")[0])});
  keys("Tab Return");
  EXPECT_EQ(last_logged(log(), "readme: ", "More of the second manual"), "More of the second manual")
      << read_file(log());
  shoot("second-more");
  keys("Escape");
  EXPECT_TRUE(shown("Korvane Help", false));
  quit_by_keys(program_);
  program_ = -1;
}

// Alt+O while Ok or Choose is dark: nothing typed, nothing done, the
// dialog open; the letter acts once the button lights.
TEST_F(WindowReadme, LetterOfADarkButtonTypesNothing) {
  make_offline({{"plain-docs", "Plain Docs", 321, {{"README.txt", "Plain readme\n"}},
                 "<DefaultReadme><Text>$install_path$/README.txt</Text></DefaultReadme>"}});
  open_window();
  keys("alt+n");
  // The login page: Next is dark while the address is empty.
  keys("alt+n");
  EXPECT_EQ(last_logged(log(), "field: ", "emailEdit = ''", 20), "emailEdit = ''") << read_file(log());

  // The chooser on a folder that does not exist: Choose is dark.
  keys("alt+h");
  ASSERT_TRUE(shown("Select directory"));
  const std::string missing = root() + "/no-such-folder";
  xdotool({"type", "--delay", "60", missing});
  ASSERT_EQ(last_logged(log(), "field: ", "fileNameEdit = '" + missing + "'"),
            "fileNameEdit = '" + missing + "'") << read_file(log());
  keys("alt+o");
  shoot("chooser-dark-choose");
  EXPECT_EQ(last_logged(log(), "field: ", "fileNameEdit = '" + missing + "'", 10),
            "fileNameEdit = '" + missing + "'") << read_file(log());
  EXPECT_TRUE(shown("Select directory")) << "the chooser closed";
  keys("ctrl+a BackSpace");
  xdotool({"type", "--delay", "60", docs()});
  keys("alt+o");  // Choose lights for a folder that is there
  ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?")) << read_file(log());
  keys("Tab Return");
  ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?", false));

  // The install path emptied: Ok is dark, and the path typed after Alt+O
  // is the path installed to.
  const std::string path = root() + "/opt/chosen";
  install("Plain Docs", [&] {
    keys("ctrl+a BackSpace");
    ASSERT_EQ(last_logged(log(), "field: ", "dirEdit = ''"), "dirEdit = ''") << read_file(log());
    keys("alt+o");
    shoot("path-dark-ok");
    EXPECT_EQ(last_logged(log(), "field: ", "dirEdit = ''", 10), "dirEdit = ''") << read_file(log());
    ASSERT_TRUE(shown("Please choose an installation path")) << "the dialog closed";
    xdotool({"type", "--delay", "60", path});
  });
  EXPECT_EQ(box_says("package successfully installed"), "package successfully installed")
      << read_file(log());
  keys("Return");
  EXPECT_NE(installer_xml().find("<InstallPath>" + path + "</InstallPath>"), std::string::npos)
      << installer_xml();
  EXPECT_TRUE(std::filesystem::is_regular_file(path + "/README.txt"));
  EXPECT_EQ(last_logged(log(), "readme: ", "Plain readme"), "Plain readme") << read_file(log());
  keys("Escape");  // the readme has the keys
  EXPECT_TRUE(shown("Korvane Help", false));
  quit_by_keys(program_);
  program_ = -1;
}

}  // namespace
}  // namespace korvane::e2e
