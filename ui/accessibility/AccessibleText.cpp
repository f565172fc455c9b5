/*
 * Answers range queries on a read-only text, asking shownText() anew on each call.
 */
#include "ui/accessibility/AccessibleText.h"

#include <algorithm>

void TAccessibleReadOnlyText::selection(int, int *startOffset, int *endOffset) const {
  *startOffset = *endOffset = 0;
}

QString TAccessibleReadOnlyText::text(int startOffset, int endOffset) const {
  const QString all = shownText();
  const int size = static_cast<int>(all.size());
  // The end is fitted first, as it bounds the start: on "abc", 1 to -1 gives "bc".
  if (endOffset < 0 || endOffset > size)
    endOffset = size;
  startOffset = std::clamp(startOffset, 0, endOffset);
  return all.mid(startOffset, endOffset - startOffset);
}

// The whole text counts as one run without attributes.
QString TAccessibleReadOnlyText::attributes(int, int *startOffset, int *endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}
