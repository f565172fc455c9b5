#pragma once
#include <QLabel>

// A caption on a window: it takes no focus and always fits its size to its
// text in its own font, drawn on the window's colour.
class TLabel : public QLabel {
public:
  explicit TLabel(QWidget *parent = nullptr);

  void setCaption(const QString &caption);
  // The size the caption takes in the label's font.
  QSize captionSize() const;

protected:
  void changeEvent(QEvent *event) override;

private:
  void fitToCaption();
};
