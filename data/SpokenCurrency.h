#pragma once
#include <string>

struct TFormatSettings;

// An amount of money as a screen reader's voice is to read it, where the
// display text would be misread (a voice takes "5 990,00 ₽" for 5 and 990
// and drops the sign and the currency): roubles in words with the number's
// grammatical form, "5990 рублей", "минус 12 рублей 25 копеек", the
// kopecks left out when there are none; any other currency as the display
// text without its thousands separator. Rounded as the display text is.
std::string spokenCurrency(double amount, const TFormatSettings &formats);
