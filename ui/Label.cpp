/*
 * Keeps a label's size equal to its text by measuring again after setCaption and after each font
 * change.
 */
#include "ui/Label.h"

#include <QEvent>

TLabel::TLabel(QWidget *parent) : QLabel(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Markup in a caption shows as typed, matching the plain text that captionSize measures.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setBackgroundRole(QPalette::Window);
  fitToCaption();
}

void TLabel::setCaption(const QString &caption) {
  setText(caption);
  fitToCaption();
}

QSize TLabel::captionSize() const {
  const QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(text()), metrics.height());
}

void TLabel::fitToCaption() { resize(captionSize()); }

void TLabel::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange)
    fitToCaption();
  QLabel::changeEvent(event);
}
