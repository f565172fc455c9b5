#pragma once
#include <QAccessible>
#include <QString>

#include <vector>

// The pieces of a text a screen reader asks for by offset: characters (as
// the eye sees them), words (a word with what follows it up to the next),
// sentences, lines (a line with its line break) or the whole text. Every
// offset from 0 to the length has its piece: at the length it is the last
// word, sentence or line, and the empty character after the text.
class TTextPieces {
public:
  struct Span {
    int start = 0, end = 0;
    bool operator==(const Span &) const = default;
  };

  TTextPieces(const QString &text, QAccessible::TextBoundaryType unit);

  // The piece at, before and after the one at offset (0..length); an empty
  // span at the text's edge where there is none, or for an offset outside the text.
  Span at(int offset) const;
  Span before(int offset) const;
  Span after(int offset) const;

private:
  // The index of the piece at offset; pieceCount() for the character after the text.
  int indexAt(int offset) const;
  int pieceCount() const { return static_cast<int>(starts_.size()) - 1; }
  Span piece(int index) const { return {starts_[index], starts_[index + 1]}; }

  int length_;
  bool characters_;
  std::vector<int> starts_; // where each piece starts, then the length
};
