// Arbitrary bytes into the submission document reader: it must end with the
// end of the document or an EXmlReader, never crash, loop or run away.
//   fuzz_xmlreader -dict=fuzz/xmlreader.dict -max_len=20000 CORPUS_DIR
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "exchange/XUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilorm;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  TXmlReader r;
  r.SetStream(in);
  // Every token but the owed ones consumes input, and at most two are owed
  // per start tag: more tokens than this means a loop.
  const std::size_t limit = 3 * size + 2;
  std::size_t tokens = 0;
  try {
    while (r.Next() != xtEndOfDocument) {
      if (++tokens > limit) std::abort();
      const std::string& path = r.Path();
      std::string_view cur = r.CurrentElement();
      if ((r.Depth() == 0) != path.empty()) std::abort();
      if (path.size() < cur.size() || path.compare(path.size() - cur.size(), cur.size(), cur) != 0)
        std::abort();
      if (r.Name().size() + r.Value().size() > size) std::abort();
    }
    if (r.Next() != xtEndOfDocument) std::abort();
  } catch (const EXmlReader&) {
  }
  return 0;
}
