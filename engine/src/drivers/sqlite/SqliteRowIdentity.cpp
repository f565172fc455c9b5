/*
 * Gives a connection an SQL function that hashes its arguments into one positive integer, and
 * builds the text of a call to it. The function must be registered on each connection before a
 * statement that uses that text is prepared.
 */
#include "drivers/sqlite/SqliteRowIdentity.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Updates the hash in place, so successive calls continue one hash; a length of 0 leaves it
// unchanged.
void mix(uint64_t &hash, const void *bytes, size_t length) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < length; ++i) {
    hash ^= p[i];
    hash *= kFnvPrime;
  }
}

// FNV-1a over each value's storage class and bytes (a whole number as its
// eight bytes, lowest first), the values set apart by a byte 0xFF.
void rowIdentity(sqlite3_context *context, int count, sqlite3_value **values) {
  uint64_t hash = kFnvOffset;
  for (int i = 0; i < count; ++i) {
    const unsigned char type = static_cast<unsigned char>(sqlite3_value_type(values[i]));
    // The storage class keeps the integer 1 and the text "1" from feeding in the same bytes.
    mix(hash, &type, 1);
    if (type == SQLITE_INTEGER) {
      uint64_t whole = static_cast<uint64_t>(sqlite3_value_int64(values[i]));
      unsigned char bytes[8];
      for (int b = 0; b < 8; ++b)
        bytes[b] = static_cast<unsigned char>(whole >> (8 * b));
      mix(hash, bytes, 8);
    } else if (type == SQLITE_FLOAT) {
      double number = sqlite3_value_double(values[i]);
      mix(hash, &number, sizeof number);
    } else if (type != SQLITE_NULL) {
      // The pointer is fetched before the length, since reading a value as text may convert it and
      // change its byte count.
      const void *bytes = type == SQLITE_BLOB ? sqlite3_value_blob(values[i]) : sqlite3_value_text(values[i]);
      mix(hash, bytes, static_cast<size_t>(sqlite3_value_bytes(values[i])));
    }
    const unsigned char separator = 0xFF;
    mix(hash, &separator, 1);
  }
  // The mask leaves 0 to 2^62 - 1, and adding 1 shifts that to 1 to 2^62, so the result is never
  // zero or negative.
  sqlite3_result_int64(context, static_cast<sqlite3_int64>((hash & ((uint64_t{1} << 62) - 1)) + 1));
}

} // namespace

void registerRowIdentity(sqlite3 *db) {
  sqlite3_create_function(db, "row_identity", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                          nullptr, rowIdentity, nullptr, nullptr);
}

std::string rowIdentityOf(const std::vector<std::string> &quotedKeyColumns) {
  std::string sql = "row_identity(";
  for (size_t i = 0; i < quotedKeyColumns.size(); ++i)
    sql += (i ? ", " : "") + quotedKeyColumns[i];
  return sql + ")";
}
