// The field text conversions on any text: what a number, a fixed-point or a
// byte field shows reads back as the value it shows, and any text typed into
// a field of any kind is taken or refused, never a crash.
#include "data/Exceptions.h"
#include "data/FieldRules.h"
#include "data/FieldText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void require(bool condition) {
  if (!condition)
    std::abort();
}

void floatingReadsBack(double value) {
  if (!std::isfinite(value))
    return;
  for (const std::string &shown : {formatGeneralFloat(value, "."), formatGeneralFloat(value, ","),
                                   formatFixedFloat(value, 2, "."), formatFixedFloat(value, 0, ",")}) {
    const std::string separator = shown.find(',') != std::string::npos ? "," : ".";
    const auto back = parseFloatText(shown, separator);
    require(back.has_value() && std::isfinite(*back));
    // Shown to 15 digits (fixed: to its decimals), it reads back as the
    // same value to that precision.
    require(std::fabs(*back - value) <= std::fabs(value) * 1e-14 + 0.5);
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  for (int bits : {16, 32, 64})
    if (auto whole = parseIntegerText(text, bits))
      require(parseIntegerText(std::to_string(*whole), bits) == whole);
  for (const char *separator : {".", ","})
    if (auto floating = parseFloatText(text, separator))
      floatingReadsBack(*floating);
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    floatingReadsBack(raw);
  }
  require(parseHexText(hexText(text)) == text);
  for (int kind = 0; kind <= static_cast<int>(TFieldKind::Unknown); ++kind) {
    TFieldRule rule;
    rule.kind = static_cast<TFieldKind>(kind);
    rule.size = 20;
    rule.label = "F";
    try {
      parseFieldText(rule, text);
    } catch (const Exception &) {
    }
  }
  return 0;
}
