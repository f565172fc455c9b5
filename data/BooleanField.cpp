#include "data/BooleanField.h"

#include "data/Exceptions.h"

#include <strings.h>

std::string TBooleanField::displayText() const {
  const auto *truth = std::get_if<std::int64_t>(&value());
  if (!truth) return {};
  return *truth ? kTrueText : kFalseText;
}

void TBooleanField::setText(const std::string &text) {
  if (text.empty()) return clear();
  auto begins = [&text](const char *word) { return strncasecmp(word, text.c_str(), text.size()) == 0; };
  if (text.size() <= 5 && begins(kTrueText)) return storeValue(std::int64_t{1});
  if (text.size() <= 5 && begins(kFalseText)) return storeValue(std::int64_t{0});
  throw EDatabaseError("'" + text + "' is not a valid boolean value for field '" + displayLabel() + "'");
}
