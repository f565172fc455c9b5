/*
 * Converts days and times between TDateTimeValue and two kinds of text: the fixed ISO form and a
 * form laid out by a picture. The readers move one cursor, i, through the text step by step, and
 * accept the text only when the cursor ends exactly at its end. parseIsoText also checks that the
 * day and time exist, while parsePicture checks little more than the form.
 */
#include "data/DateTimeText.h"

#include <cstdio>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool validDate(const TDateTimeValue &v) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (v.year < 1 || v.year > 9999 || v.month < 1 || v.month > 12 || v.day < 1)
    return false;
  // The month was checked above, so the index stays within the table. February has 29 days in 2024
  // and 2000 but 28 in 1900, which divides by 100 and not by 400.
  return v.day <= (v.month == 2 && isLeapYear(v.year) ? 29 : days[v.month - 1]);
}

bool validTime(const TDateTimeValue &v) {
  return v.hour >= 0 && v.hour < 24 && v.minute >= 0 && v.minute < 60 && v.second >= 0 && v.second < 60;
}

} // namespace

bool isValidDateTime(const TDateTimeValue &v, TDateTimePart part) {
  return (part == TDateTimePart::Time || validDate(v)) && (part == TDateTimePart::Date || validTime(v));
}

namespace {

// Reads exactly `count` digits (at least one and at most `count` when not exact).
bool number(std::string_view text, std::size_t &i, std::size_t count, bool exact, int &out) {
  // Stops after count digits even when more follow: from "20245" with a count of 4 it takes 2024
  // and leaves the 5 for the next step to refuse.
  std::size_t taken = 0;
  out = 0;
  while (i < text.size() && taken < count && isDigit(text[i])) {
    out = out * 10 + (text[i++] - '0');
    ++taken;
  }
  return exact ? taken == count : taken > 0;
}

bool isoDateAt(std::string_view text, std::size_t &i, TDateTimeValue &v) {
  // The && chain reads left to right and moves the cursor as it goes, so after a failure i and v
  // are half advanced and the caller has to give up.
  return number(text, i, 4, true, v.year) && i < text.size() && text[i++] == '-' &&
         number(text, i, 2, true, v.month) && i < text.size() && text[i++] == '-' &&
         number(text, i, 2, true, v.day);
}

bool isoTimeAt(std::string_view text, std::size_t &i, TDateTimeValue &v) {
  if (!number(text, i, 2, true, v.hour) || i >= text.size() || text[i++] != ':' ||
      !number(text, i, 2, true, v.minute))
    return false;
  v.second = 0;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!number(text, i, 2, true, v.second))
      return false;
    // The fraction is read only to move the cursor past it: "13:45:07.25" gives second 7.
    if (i < text.size() && text[i] == '.') {
      for (++i; i < text.size() && isDigit(text[i]);)
        ++i;
    }
  }
  return true;
}

std::string twoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// The length of the run of one letter at `i` of a picture ("yyyy" is 4).
std::size_t runLength(const std::string &picture, std::size_t i) {
  std::size_t end = i;
  while (end < picture.size() && picture[end] == picture[i])
    ++end;
  return end - i;
}

bool isPictureLetter(char c) { return c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 'n' || c == 's'; }

} // namespace

std::optional<TDateTimeValue> parseIsoText(std::string_view text, TDateTimePart part) {
  TDateTimeValue v;
  std::size_t i = 0;
  bool ok = true;
  if (part != TDateTimePart::Time)
    ok = isoDateAt(text, i, v);
  if (ok && part == TDateTimePart::DateTime) {
    if (i < text.size() && (text[i] == ' ' || text[i] == 'T'))
      ok = isoTimeAt(text, ++i, v);
    // A day alone is midnight of that day.
  }
  if (ok && part == TDateTimePart::Time)
    ok = isoTimeAt(text, i, v);
  // Leftover text is caught here: in "2024-03-05x" the date reads well and no time is tried, but
  // the cursor stops before the x.
  if (!ok || i != text.size() || !isValidDateTime(v, part))
    return std::nullopt;
  return v;
}

std::string isoText(const TDateTimeValue &v, TDateTimePart part) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", v.year, v.month, v.day);
  const std::string time = twoDigits(v.hour) + ":" + twoDigits(v.minute) + ":" + twoDigits(v.second);
  switch (part) {
  case TDateTimePart::Date: return date;
  case TDateTimePart::Time: return time;
  case TDateTimePart::DateTime: break;
  }
  return std::string(date) + " " + time;
}

std::string formatPicture(const TDateTimeValue &v, const std::string &picture) {
  const bool twelveHours = picture.find("AMPM") != std::string::npos;
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    // Tested before the single letters, since capitals are not picture letters and would otherwise
    // be copied out as plain text.
    if (picture.compare(i, 4, "AMPM") == 0) {
      out += v.hour < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    const char c = picture[i];
    if (!isPictureLetter(c)) {
      out += c;
      ++i;
      continue;
    }
    const std::size_t length = runLength(picture, i);
    i += length;
    int value = 0;
    switch (c) {
    case 'd': value = v.day; break;
    case 'm': value = v.month; break;
    // On a twelve-hour clock hour 0 shows as 12, 12 stays 12 and 13 becomes 1.
    case 'h': value = twelveHours ? (v.hour % 12 == 0 ? 12 : v.hour % 12) : v.hour; break;
    case 'n': value = v.minute; break;
    case 's': value = v.second; break;
    default: break;
    }
    if (c == 'y') {
      char year[16];
      std::snprintf(year, sizeof year, "%04d", v.year);
      // Three or more letters give the full year, fewer give its last two digits: 2005 is "2005"
      // by "yyyy" and "05" by "yy".
      out += length >= 3 ? year : twoDigits(v.year % 100);
    } else {
      out += length >= 2 ? twoDigits(value) : std::to_string(value);
    }
  }
  return out;
}

bool parsePicture(std::string_view text, const std::string &picture, TDateTimeValue &into) {
  // Works on a copy, so a refused text leaves the caller's value untouched. Whether the day or
  // time exists is not checked: "31.2.2024" is read as day 31 of month 2, and isValidDateTime has
  // to tell.
  TDateTimeValue v = into;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ')
      ++i;
  };
  int half = -1; // 0 AM, 1 PM
  bool hourRead = false;
  skipBlanks();
  for (std::size_t p = 0; p < picture.size();) {
    if (picture.compare(p, 4, "AMPM") == 0) {
      p += 4;
      skipBlanks();
      if (i >= text.size())
        continue; // without AM or PM the hour counts as on a 24-hour clock
      // Clearing bit 0x20 turns a small ASCII letter into its capital, so "pm" and "PM" read
      // alike.
      const char first = static_cast<char>(text[i] & ~0x20);
      if ((first != 'A' && first != 'P') || i + 1 >= text.size() || (text[i + 1] & ~0x20) != 'M')
        return false;
      half = first == 'P' ? 1 : 0;
      i += 2;
      continue;
    }
    const char c = picture[p];
    if (!isPictureLetter(c)) {
      ++p;
      if (c == ' ') {
        skipBlanks();
      } else if (i < text.size() && text[i] == c) {
        ++i;
      } else if (c == ':' && hourRead) {
        // A time may end before its minutes or seconds.
        while (p < picture.size() && (picture[p] == ':' || picture[p] == 'n' || picture[p] == 's'))
          ++p;
      } else {
        return false;
      }
      continue;
    }
    const std::size_t length = runLength(picture, p);
    p += length;
    // p already stands behind the hour letters, so p > length means that something came before
    // them. A picture that begins with the hour therefore still demands a number.
    if (c == 'h' && i == text.size() && p > length)
      break; // a day alone is its midnight
    int value = 0;
    if (!number(text, i, c == 'y' ? 4 : 2, false, value))
      return false;
    switch (c) {
    case 'd': v.day = value; break;
    case 'm': v.month = value; break;
    // 49 becomes 2049 and 50 becomes 1950.
    case 'y': v.year = value < 100 ? (value < 50 ? 2000 + value : 1900 + value) : value; break;
    case 'h':
      v.hour = value;
      // Cleared so that a time that ends early does not keep the old minutes and seconds of into:
      // "13" gives 13:00:00. Minutes and seconds in the picture must therefore follow the hour.
      v.minute = v.second = 0;
      hourRead = true;
      break;
    case 'n': v.minute = value; break;
    case 's': v.second = value; break;
    default: break;
    }
  }
  skipBlanks();
  if (i != text.size())
    return false;
  // Applied last, once both the hour and the half are known: 12 AM becomes 0, 12 PM stays 12, 1 PM
  // becomes 13, and 13 PM is refused.
  if (half >= 0) {
    if (v.hour < 1 || v.hour > 12)
      return false;
    v.hour = v.hour % 12 + (half == 1 ? 12 : 0);
  }
  into = v;
  return true;
}
