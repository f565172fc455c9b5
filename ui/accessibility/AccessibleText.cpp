/*
 * Gives a plain text piece by piece around an offset, and gives read-only elements their text as a
 * range. The before, at and after queries share pieceOf() and differ in the TTextPieces method
 * they pass to it. The text and the caret come from the subclass through virtual calls, so each
 * query sees the text as it is then.
 */
#include "ui/accessibility/AccessibleText.h"

#include "ui/accessibility/TextPieces.h"

#include <algorithm>

namespace {
using Find = TTextPieces::Span (TTextPieces::*)(int) const;

QString pieceOf(const TAccessiblePlainText &text, Find find, int offset, QAccessible::TextBoundaryType type,
                int *startOffset, int *endOffset) {
  const QString all = text.text(0, text.characterCount());
  // Resolved before the search, since TTextPieces knows nothing of the caret; a read-only text
  // puts it at 0.
  if (offset == -2)
    offset = text.cursorPosition();
  const TTextPieces::Span span = (TTextPieces(all, type).*find)(offset);
  *startOffset = span.start;
  *endOffset = span.end;
  // The end is exclusive: a span from 3 to 7 is four characters.
  return all.mid(span.start, span.end - span.start);
}
} // namespace

QString TAccessiblePlainText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                               int *startOffset, int *endOffset) const {
  return pieceOf(*this, &TTextPieces::before, offset, boundaryType, startOffset, endOffset);
}

QString TAccessiblePlainText::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const {
  return pieceOf(*this, &TTextPieces::at, offset, boundaryType, startOffset, endOffset);
}

QString TAccessiblePlainText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const {
  return pieceOf(*this, &TTextPieces::after, offset, boundaryType, startOffset, endOffset);
}

QString TAccessiblePlainText::attributes(int, int *startOffset, int *endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

void TAccessibleReadOnlyText::selection(int, int *startOffset, int *endOffset) const {
  *startOffset = *endOffset = 0;
}

QString TAccessibleReadOnlyText::text(int startOffset, int endOffset) const {
  const QString all = shownText();
  const int size = static_cast<int>(all.size());
  // A negative end means the end of the text; a start beyond the end is then pulled back to it,
  // giving an empty string.
  if (endOffset < 0 || endOffset > size)
    endOffset = size;
  startOffset = std::clamp(startOffset, 0, endOffset);
  return all.mid(startOffset, endOffset - startOffset);
}
