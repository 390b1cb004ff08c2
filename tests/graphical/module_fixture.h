// The graphical module loaded through its table, as the program loads it,
// on Qt's offscreen platform, with the engine double answering the names it
// binds. One module and one application for the test program.
#pragma once

#include <dlfcn.h>

#include <QApplication>
#include <QMainWindow>
#include <QStackedWidget>

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine_double.h"
#include "i_gui.h"
#include "qt_helpers.h"

struct Module {
  void *handle = nullptr;
  i_gui_functions *table = nullptr;
  QMainWindow **main_window = nullptr;
};

inline Module &module() {
  static Module m = [] {
    Module loaded;
    loaded.handle = dlopen(KORVANE_OUT_DIR "/setupwin.so", RTLD_NOW | RTLD_LOCAL);
    if (!loaded.handle) {
      ADD_FAILURE() << dlerror();
      return loaded;
    }
    auto get = reinterpret_cast<i_get_ui_module_fn>(dlsym(loaded.handle, "get_ui_module"));
    loaded.table = get ? get() : nullptr;
    loaded.main_window = static_cast<QMainWindow **>(dlsym(loaded.handle, "mainWindow"));
    return loaded;
  }();
  return m;
}

// The application keeps argc by reference for its whole life.
inline int app_argc = 1;
inline char app_name[] = "korvaneinstaller";
inline char *app_argv[] = {app_name, nullptr};

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module().table) << "setupwin.so did not load";
    gui = module().table;
    if (!qApp) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ASSERT_EQ(gui->init_application(&app_argc, app_argv), 1);
    }
    engine().reset();
  }
  void TearDown() override {
    // No dialog of one test may answer the next one's question.
    settle(10);
    engine().reset();
  }

  QMainWindow *window() const { return *module().main_window; }
  template <typename T>
  T *child(const char *name) const {
    T *w = window()->findChild<T *>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  int page() const { return child<QStackedWidget>("mainStack")->currentIndex(); }
  bool enabled(const char *name) const { return child<QWidget>(name)->isEnabled(); }

  i_gui_functions *gui = nullptr;
};
