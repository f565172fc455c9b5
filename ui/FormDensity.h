#pragma once
#include <QRect>

// The density rule. A window is laid out at a design density (96 pixels per
// inch) at which "0" in its font is a design text height (13) high. At
// another screen density the font height follows the density, and when "0"
// then measures another height, every control edge is scaled by that ratio.

// value * numerator / denominator, rounded to the nearest whole number with
// halves away from zero.
int mulDivRounded(int value, int numerator, int denominator);

// The font height for the screen: -11 at 96 becomes -14 at 120 and stays -11 at 100.
inline int scaledFontHeight(int designHeight, int pixelsPerInch, int designPixelsPerInch) {
  return mulDivRounded(designHeight, pixelsPerInch, designPixelsPerInch);
}

// Scales the four edges and takes width and height as their differences.
QRect scaledRect(const QRect &designed, int textHeight, int designTextHeight);

// The screen's logical pixels per inch (vertical), read once per program run.
int screenPixelsPerInch();
