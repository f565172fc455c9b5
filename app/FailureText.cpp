/*
 * Builds the texts of the two failure boxes, closing the message with a full stop by a different
 * rule for each.
 */
#include "app/FailureText.h"

#include <QList>
#include <QStringView>

namespace {
char32_t lastCodePoint(const QString &text) {
  const auto codePoints = QStringView(text).toUcs4();
  return codePoints.isEmpty() ? 0 : codePoints.back();
}

// Cuts after a number of characters, never inside a surrogate pair.
QString leftCodePoints(const QString &text, int count) {
  const auto codePoints = QStringView(text).toUcs4();
  // Counted in code points, not UTF-16 units: a character outside the basic plane is one here but
  // two in size().
  if (codePoints.size() <= count)
    return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), count);
}
} // namespace

QString errorBoxText(const QString &message) {
  // By code order "?" (0x3F) is above 0x2E, while "!" (0x21) is below it.
  if (!message.isEmpty() && lastCodePoint(message) > 0x2E)
    return message + '.';
  return message;
}

QString startupFailureText(const QString &className, const QString &moduleName, std::uintptr_t offset,
                           const QString &message) {
  // Keeps the low 32 bits: 0x1a2b becomes 00001A2B.
  const QString address =
      QString::number(static_cast<qulonglong>(offset) & 0xFFFFFFFFu, 16).toUpper().rightJustified(8, '0');
  QString text =
      QStringLiteral("Exception %1 in module %2 at %3.\n%4").arg(className, moduleName, address, message);
  if (!message.isEmpty() && !message.endsWith('.'))
    text += '.';
  return leftCodePoints(text, 1023);
}
