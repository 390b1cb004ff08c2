// Time from handing the module a product list to the table shown and drawn,
// for a small and a large list, in interleaved pairs so both see the same
// machine load. Prints each size's median and the median ratio with its
// range, and the time per row of each, so a fill that grows faster than the
// rows shows at once.
// Usage: bench_gui_table [PAIRS] [SMALL] [LARGE]
#include <dlfcn.h>

#include <QApplication>
#include <QMainWindow>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/graphical/engine_double.h"
#include "i_gui.h"

namespace {

std::vector<i_license_list> make_rows(int n) {
  static const char *names[] = {"alpha", "beta-server", "gamma reports", "delta"};
  std::vector<i_license_list> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    i_license_list &r = rows[static_cast<size_t>(i)];
    r.id = 1000 + i;
    r.product = const_cast<char *>(names[i % 4]);
    r.display_name = const_cast<char *>("");
    r.opsys = const_cast<char *>(i % 5 ? "MacOSX-ppc" : "Linux-x86");
    r.official_release[0] = 1;
    r.official_release[2] = i % 30;
    r.max_beta[0] = 1;
    r.max_beta[1] = i % 3;
    r.install_state = i % 2;
    r.installed_version[0] = 1;
    r.installed_version[2] = i % 20;
  }
  return rows;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 9;
  const int small = argc > 2 ? std::atoi(argv[2]) : 100;
  const int large = argc > 3 ? std::atoi(argv[3]) : 10000;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  void *module = dlopen(KORVANE_OUT_DIR "/setupwin.so", RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto get = reinterpret_cast<i_get_ui_module_fn>(dlsym(module, "get_ui_module"));
  i_gui_functions *gui = get();
  static int app_argc = 1;
  static char name[] = "bench_gui_table";
  static char *app_argv[] = {name, nullptr};
  if (gui->init_application(&app_argc, app_argv) != 1) return 1;
  auto **main_window = static_cast<QMainWindow **>(dlsym(module, "mainWindow"));

  std::vector<i_license_list> rows_small = make_rows(small), rows_large = make_rows(large);
  engine().statuses.clear();
  for (int i = 0; i < large; ++i) engine().statuses.push_back(i % 5 ? (i % 2 ? 6 : 4) : 7);

  // Handing over the list, filling, and one complete drawing of the window.
  // Each run starts from an empty table: clearing the previous list is not
  // part of showing this one.
  auto shown_in_ms = [&](std::vector<i_license_list> &rows) {
    gui->main_window(nullptr, 0);
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    gui->main_window(rows.data(), static_cast<int>(rows.size()));
    QApplication::processEvents();
    (*main_window)->grab();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
  };
  shown_in_ms(rows_small);  // the first window and its fonts
  shown_in_ms(rows_large);

  std::vector<double> t_small, t_large, ratio;
  for (int k = 0; k < pairs; ++k) {
    const double a = shown_in_ms(rows_small);
    const double b = shown_in_ms(rows_large);
    t_small.push_back(a);
    t_large.push_back(b);
    ratio.push_back(b / a);
  }
  const auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
  std::printf("rows %d: median %.2f ms (%.4f ms/row)\n", small, median(t_small),
              median(t_small) / small);
  std::printf("rows %d: median %.2f ms (%.4f ms/row)\n", large, median(t_large),
              median(t_large) / large);
  std::printf("ratio %d/%d rows: median %.1f, range %.1f-%.1f over %d interleaved pairs "
              "(linear would be %.0f)\n",
              large, small, median(ratio), *lo, *hi, pairs, static_cast<double>(large) / small);
  return 0;
}
