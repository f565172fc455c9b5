/*
 * Cuts a text once, in the constructor, into adjacent pieces of one unit and then answers offset
 * queries from the sorted list of starts. The list ends with the text length, so a piece runs from
 * one entry to the next. The three queries reject offsets outside the text, then turn the offset
 * into a piece index and pick that piece or a neighbour.
 */
#include "ui/accessibility/TextPieces.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {
// The boundaries of a kind, each at most once; a piece of text starts at
// each accepted one.
template <typename Accept>
void addBoundaries(std::vector<int> &starts, QTextBoundaryFinder::BoundaryType type, const QString &text,
                   Accept accept) {
  QTextBoundaryFinder finder(type, text);
  // Skips 0 and the text's end, which the constructor adds itself; a repeated entry would make an
  // empty piece.
  for (qsizetype at = finder.position(); at != -1 && at < text.size(); at = finder.toNextBoundary())
    if (at > 0 && accept(finder.boundaryReasons()))
      starts.push_back(static_cast<int>(at));
}
} // namespace

TTextPieces::TTextPieces(const QString &text, QAccessible::TextBoundaryType unit)
    : length_(static_cast<int>(text.size())), characters_(unit == QAccessible::CharBoundary) {
  starts_.push_back(0);
  auto any = [](QTextBoundaryFinder::BoundaryReasons) { return true; };
  switch (unit) {
  case QAccessible::CharBoundary: addBoundaries(starts_, QTextBoundaryFinder::Grapheme, text, any); break;
  case QAccessible::WordBoundary:
    // Only word starts count, so spaces stay with the word before them; leading spaces form a
    // piece of their own.
    addBoundaries(starts_, QTextBoundaryFinder::Word, text, [](QTextBoundaryFinder::BoundaryReasons why) {
      return why.testFlag(QTextBoundaryFinder::StartOfItem);
    });
    break;
  case QAccessible::SentenceBoundary: addBoundaries(starts_, QTextBoundaryFinder::Sentence, text, any); break;
  case QAccessible::LineBoundary:
  case QAccessible::ParagraphBoundary:
    // Stops before the last character, so a final line break opens no empty line.
    for (int i = 0; i + 1 < length_; ++i)
      if (text[i] == QLatin1Char('\n'))
        starts_.push_back(i + 1);
    break;
  case QAccessible::NoBoundary: break;
  }
  // An empty text keeps the single entry 0, giving zero pieces.
  if (length_ > 0)
    starts_.push_back(length_);
}

int TTextPieces::indexAt(int offset) const {
  if (offset == length_)
    return characters_ ? pieceCount() : std::max(pieceCount() - 1, 0);
  // With starts 0, 3, 6, offset 4 finds entry 2, so the index is 1 and the piece 3 to 6.
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

TTextPieces::Span TTextPieces::at(int offset) const {
  if (offset < 0 || offset > length_)
    return {};
  const int index = indexAt(offset);
  return index < pieceCount() ? piece(index) : Span{length_, length_};
}

TTextPieces::Span TTextPieces::before(int offset) const {
  if (offset < 0 || offset > length_)
    return {};
  const int index = indexAt(offset);
  return index > 0 ? piece(index - 1) : Span{0, 0};
}

TTextPieces::Span TTextPieces::after(int offset) const {
  if (offset < 0 || offset > length_)
    return {};
  const int index = indexAt(offset);
  return index + 1 < pieceCount() ? piece(index + 1) : Span{length_, length_};
}
