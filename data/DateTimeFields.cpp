#include "data/DateTimeFields.h"

#include "data/Exceptions.h"
#include "data/FormatSettings.h"

std::string TDateTimeField::picture() const {
  const TFormatSettings &formats = FormatSettings();
  switch (part_) {
  case TDateTimePart::Date: return formats.shortDateFormat;
  case TDateTimePart::Time: return formats.longTimeFormat;
  case TDateTimePart::DateTime: break;
  }
  return formats.shortDateFormat + " " + formats.longTimeFormat;
}

std::string TDateTimeField::displayText() const {
  const auto *stored = std::get_if<std::string>(&value());
  if (!stored) return {};
  const auto parsed = parseIsoText(*stored, part_);
  return parsed ? formatPicture(*parsed, picture()) : *stored;
}

int TDateTimeField::displayWidth() const {
  const int width = TField::displayWidth();
  return part_ == TDateTimePart::DateTime && width == 10 ? 20 : width;
}

bool TDateTimeField::isValidChar(char32_t ch) const {
  if ((ch >= '0' && ch <= '9') || ch == ' ' || ch == '-' || ch == ':') return true;
  if (ch < 0x80 && picture().find(static_cast<char>(ch)) != std::string::npos &&
      !(ch >= 'a' && ch <= 'z'))
    return true; // the separators of the picture, and the letters of AM and PM
  const bool halfDay = picture().find("AMPM") != std::string::npos;
  return halfDay && (ch == 'a' || ch == 'p' || ch == 'm');
}

void TDateTimeField::refuse(const std::string &text) const {
  const char *what = part_ == TDateTimePart::Date ? "date" : part_ == TDateTimePart::Time ? "time" : "date and time";
  throw EDatabaseError("'" + text + "' is not a valid " + std::string(what) + " for field '" + displayLabel() + "'");
}

void TDateTimeField::setText(const std::string &text) {
  if (text.find_first_not_of(' ') == std::string::npos) return clear();
  auto parsed = parseIsoText(text, part_);
  if (!parsed) {
    TDateTimeValue typed;
    if (!parsePicture(text, picture(), typed) || !isValidDateTime(typed, part_)) refuse(text);
    parsed = typed;
  }
  storeValue(isoText(*parsed, part_));
}
