#include "data/BlobField.h"

#include "data/Exceptions.h"
#include "data/FieldText.h"
#include "data/Utf8.h"

std::string TBlobField::displayText() const { return isNull() ? std::string() : kPlaceholder; }

void TBlobField::setText(const std::string &text) {
  if (text.empty()) return clear();
  const auto bytes = parseHexText(text);
  if (!bytes)
    throw EDatabaseError("'" + utf8::left(text, 40) + (utf8::length(text) > 40 ? "..." : "") +
                         "' is not a valid hexadecimal value for field '" + displayLabel() + "'");
  if (bytes->empty()) return clear();
  storeValue(*bytes);
}
