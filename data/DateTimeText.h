#pragma once
#include <optional>
#include <string>
#include <string_view>

// Days and times as texts: the ISO 8601 forms they are stored in, and the
// regional pictures they are shown and typed in ("dd.mm.yyyy", "hh:nn:ss",
// "hh:nn:ss AMPM": d day, m month, y year, h hour, n minute, s second, AMPM
// the half of the day; any other character stands for itself).

enum class TDateTimePart { Date, Time, DateTime };

struct TDateTimeValue {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

// Whether the day exists (year 1 to 9999) and the time is one of a day.
bool isValidDateTime(const TDateTimeValue &value, TDateTimePart part);

// A stored text: "2024-03-05", "13:45" or "13:45:00" (a fraction of a second
// is passed over), both joined by a blank or "T". Empty for other texts and
// for days and times that do not exist.
std::optional<TDateTimeValue> parseIsoText(std::string_view text, TDateTimePart part);
// The stored form: "2024-03-05", "13:45:00", "2024-03-05 13:45:00".
std::string isoText(const TDateTimeValue &value, TDateTimePart part);

// A value shown by a picture.
std::string formatPicture(const TDateTimeValue &value, const std::string &picture);
// A typed text read by a picture. Numbers may have fewer digits than the
// picture shows ("5.3.2024" for "dd.mm.yyyy"), a two-digit year is one of
// 1950 to 2049, and a time may end before its seconds or minutes. Values
// are put into `into`, which keeps the parts the picture does not name.
bool parsePicture(std::string_view text, const std::string &picture, TDateTimeValue &into);
