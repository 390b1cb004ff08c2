// The XML parser against pugixml, like for like, in interleaved pairs: both
// copy the text, keep whitespace-only text (MXML keeps it to write the
// document back unchanged; pugixml with parse_ws_pcdata), and free the tree
// inside the timed part.
//   bench_mxml_pairs [ROUNDS]
#include <cstdlib>
#include <string>

#include <pugixml.hpp>

#include "bench/common/paired.h"
#include "bench/xml/bench_document.h"
#include "mxml.h"

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  const std::string text = bench::installer_document();
  constexpr int kRepeat = 20;  // parses per timed sample
  char err[256] = "";
  bench::paired(
      "parse and free an installer.xml of 1,000 products (x20)", rounds,
      [&] {
        for (int i = 0; i < kRepeat; ++i) {
          pugi::xml_document doc;
          if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata)) std::abort();
        }
      },
      [&] {
        for (int i = 0; i < kRepeat; ++i) {
          MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
          if (!base) std::abort();
          MXML_free_node(base, err, sizeof err);
        }
      });
  return 0;
}
