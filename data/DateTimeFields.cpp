#include "data/DateTimeFields.h"

#include "data/FieldRules.h"

std::string TDateTimeField::displayText() const {
  const auto *stored = std::get_if<std::string>(&value());
  if (!stored)
    return {};
  const auto parsed = parseIsoText(*stored, part_);
  return parsed ? formatPicture(*parsed, dateTimePicture(part_)) : *stored;
}

// Edited with the year in full, so that a day outside the hundred years a
// two-digit year stands for is typed back as it was.
std::string TDateTimeField::editText() const {
  const auto *stored = std::get_if<std::string>(&value());
  if (!stored)
    return {};
  const auto parsed = parseIsoText(*stored, part_);
  if (!parsed)
    return *stored;
  std::string picture = dateTimePicture(part_);
  if (picture.find("yyyy") == std::string::npos)
    if (const auto year = picture.find("yy"); year != std::string::npos)
      picture.replace(year, 2, "yyyy");
  return formatPicture(*parsed, picture);
}

int TDateTimeField::displayWidth() const {
  const int width = TField::displayWidth();
  return part_ == TDateTimePart::DateTime && width == 10 ? 20 : width;
}

bool TDateTimeField::isValidChar(char32_t ch) const {
  if ((ch >= '0' && ch <= '9') || ch == ' ' || ch == '-' || ch == ':')
    return true;
  const std::string picture = dateTimePicture(part_);
  // The separators of the picture; with a half of the day, the letters of AM and PM.
  if (ch < 0x80 && !(ch >= 'a' && ch <= 'z') && picture.find(static_cast<char>(ch)) != std::string::npos)
    return true;
  return picture.find("AMPM") != std::string::npos && (ch == 'a' || ch == 'p' || ch == 'm');
}

void TDateTimeField::setText(const std::string &text) { storeValue(parseFieldText(rule(), text)); }
