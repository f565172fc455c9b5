#pragma once
#include <QString>

#include <algorithm>

// A line edit that takes a screen reader's change of its text as it takes
// typed text: the characters pass the same test and the change makes the
// same start-editing request, so no text changes behind the data's back.
class TReaderEditable {
public:
  // Puts text in place of the characters from start to end (clamped to the
  // text); false when the change is refused, and the text is then as it was.
  virtual bool changeAsTyped(int start, int end, const QString &text) = 0;
  // Whether typed text may change it, starting the editing first if need be:
  // what a reader is told as editable, or else read-only.
  virtual bool acceptsTyping() const = 0;

protected:
  ~TReaderEditable() = default;
};

// The text with such a change: inserted in place of start to end, both clamped to it.
inline QString withChange(QString text, int start, int end, const QString &inserted) {
  const int size = static_cast<int>(text.size());
  end = end < 0 ? size : std::min(end, size);
  start = std::clamp(start, 0, end);
  return text.replace(start, end - start, inserted);
}
