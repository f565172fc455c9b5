/*
 * Shows non-null bytes as a fixed placeholder and sets them through parseFieldText.
 */
#include "data/BlobField.h"

#include "data/FieldRules.h"

std::string TBlobField::displayText() const { return isNull() ? std::string() : kPlaceholder; }

void TBlobField::setText(const std::string &text) { storeValue(parseFieldText(rule(), text)); }
