// Parse and write speed of the XML tree on an installer.xml-sized document
// with 1,000 installed products, next to pugixml parsing the same text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "mxml.h"

namespace {

void element(std::string &out, int level, const std::string &name, const std::string &text) {
  out.append(level, '\t');
  out += "<" + name + ">" + text + "</" + name + ">\n";
}

// The shape the engine keeps: settings, then one Package per product with its
// upgrade history, written the way MXML_output writes it.
std::string installer_document() {
  std::string out = "<?xml version=\"1.0\"?>\n<Installer>\n";
  for (const char *setting : {"OSType", "Arch", "ver_major", "ver_minor", "ver_release", "TmpPath",
                              "RadivPath", "InstallPath", "ArchivePath", "email", "proxy_type"}) {
    element(out, 1, setting, "value-of-" + std::string(setting));
  }
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    out += "\t<Package>\n";
    element(out, 2, "product", "Korvane Payment Server Component " + n);
    element(out, 2, "compname", "register-" + n + ".store.example");
    element(out, 2, "license_id", std::to_string(100000 + i));
    element(out, 2, "type", "upgrade");
    element(out, 2, "timestamp", std::to_string(1700000000 + i * 37));
    element(out, 2, "VersionMajor", "4");
    element(out, 2, "VersionMinor", std::to_string(i % 10));
    element(out, 2, "VersionRelease", std::to_string(i % 97));
    element(out, 2, "InstallPath", "/opt/korvane/products/component-" + n + "/current/install");
    element(out, 2, "RadivName", "component-" + n + "-MacOSX-ppc-4." + std::to_string(i % 10) + ".marc");
    out += "\t\t<History>\n";
    for (int e = 0; e < 2; ++e) {
      out += "\t\t\t<Entry>\n";
      element(out, 4, "timestamp", std::to_string(1600000000 + i * 11 + e));
      element(out, 4, "type", e == 0 ? "initial_install" : "reinstall");
      element(out, 4, "VersionMajor", "3");
      element(out, 4, "VersionMinor", std::to_string(e));
      element(out, 4, "VersionRelease", std::to_string(i % 13));
      out += "\t\t\t</Entry>\n";
    }
    out += "\t\t</History>\n";
    element(out, 2, "display_name", "Korvane Component Number " + n + " for Stores");
    element(out, 2, "install_dep", "korvane-base;korvane-runtime;korvane-db-" + n);
    out += "\t</Package>\n";
  }
  out += "</Installer>\n";
  return out;
}

const std::string &document() {
  static const std::string text = installer_document();
  return text;
}

void set_bytes(benchmark::State &state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document().size()));
  state.counters["doc_bytes"] = static_cast<double>(document().size());
}

void BM_MXML_parse(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  for (auto _ : state) {
    MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
    if (base == nullptr) {
      state.SkipWithError(err);
      break;
    }
    benchmark::DoNotOptimize(base);
    state.PauseTiming();  // freeing is MXML_free_node's work, measured below
    MXML_free_node(base, err, sizeof err);
    state.ResumeTiming();
  }
  set_bytes(state);
}

// Parse and free together: the whole cost of reading a document once.
void BM_MXML_parse_and_free(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  for (auto _ : state) {
    MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
    benchmark::DoNotOptimize(base);
    MXML_free_node(base, err, sizeof err);
  }
  set_bytes(state);
}

void BM_MXML_output(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
  for (auto _ : state) {
    uint32_t len = 0;
    char *out = MXML_output(&len, base, err, sizeof err);
    if (out == nullptr || len != text.size()) {
      state.SkipWithError("writer did not reproduce the document");
      std::free(out);
      break;
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  MXML_free_node(base, err, sizeof err);
  set_bytes(state);
}

void BM_pugixml_load_buffer(benchmark::State &state) {
  const std::string &text = document();
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result) {
      state.SkipWithError(result.description());
      break;
    }
    benchmark::DoNotOptimize(doc);
  }
  set_bytes(state);
}

// Parse, find every Package and free: what each engine access does first.
void BM_MXML_parse_and_query(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  for (auto _ : state) {
    MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
    int count = 0;
    MXML_NODE **found = MXML_node_scan_matches(base, "Installer:Package", &count);
    if (count != 1000) state.SkipWithError("wrong number of packages");
    std::free(found);
    MXML_free_node(base, err, sizeof err);
  }
  set_bytes(state);
}

}  // namespace

BENCHMARK(BM_MXML_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MXML_parse_and_free)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MXML_output)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pugixml_load_buffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MXML_parse_and_query)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
