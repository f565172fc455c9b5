// The CSV reader on any bytes, with the delimiter found and with each one
// given: it reads records or refuses with CsvError, and never crashes.
#include "tools/CsvReader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  for (char delimiter : {CsvReader::kDetect, ',', ';', '\t'}) {
    std::istringstream in(text);
    CsvReader reader(in, delimiter);
    std::vector<std::string> values;
    try {
      while (reader.next(values)) {
      }
    } catch (const CsvError &) {
    }
  }
  return 0;
}
