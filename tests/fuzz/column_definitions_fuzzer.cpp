// The column definitions of create on any text: refused with a definition
// failure, or columns whose names are names and none of which takes a name
// of the row identity.
#include "EngineError.h"
#include "TableDefinition.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  try {
    for (const ColumnSpec &column : parseColumnDefinitions(text)) {
      if (!isValidName(column.name) || column.type.empty())
        std::abort();
      for (const char *rowid : {"rowid", "_rowid_", "oid"})
        if (strcasecmp(column.name.c_str(), rowid) == 0)
          std::abort();
    }
  } catch (const EngineError &error) {
    if (error.code() != DBE_ERR_BAD_DEFINITION)
      std::abort();
  }
  try {
    parseColumnNames(text);
  } catch (const EngineError &) {
  }
  return 0;
}
