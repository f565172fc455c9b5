/*
 * Scales designed coordinates in whole numbers, passing each edge through mulDivRounded, and asks
 * the primary screen for its density once.
 */
#include "ui/FormDensity.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>

int mulDivRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  // Doubling both sides adds half the divisor before the division cuts: 3 * 1 / 2 gives (6 + 2) /
  // 4 = 2.
  const long long magnitude =
      (std::llabs(product) * 2 + std::llabs(denominator)) / (2 * std::llabs(denominator));
  return static_cast<int>((product < 0) != (denominator < 0) ? -magnitude : magnitude);
}

QRect scaledRect(const QRect &designed, int textHeight, int designTextHeight) {
  // Controls that share an edge still share it: at 16/13, x 5 with width 5 ends at 12, where a
  // neighbour designed at 10 begins.
  const int left = mulDivRounded(designed.x(), textHeight, designTextHeight);
  const int top = mulDivRounded(designed.y(), textHeight, designTextHeight);
  const int right = mulDivRounded(designed.x() + designed.width(), textHeight, designTextHeight);
  const int bottom = mulDivRounded(designed.y() + designed.height(), textHeight, designTextHeight);
  return QRect(left, top, right - left, bottom - top);
}

int screenPixelsPerInch() {
  static const int pixelsPerInch = [] {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
  }();
  return pixelsPerInch;
}
