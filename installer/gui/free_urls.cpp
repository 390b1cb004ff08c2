// Freeing the mirror-URL arrays of the account server.
#include <cstdlib>

#include "i_gui.h"

extern "C" int i_free_urls(char **urls, int count) {
  if (!urls) return 1;
  for (int i = 0; i < count; ++i) std::free(urls[i]);
  std::free(urls);
  return 1;
}
