#pragma once
// The widgets' hooks into accessibility. Each returns at once unless an
// assistive client (a screen reader) listens, so nothing is computed for it
// otherwise.
#include <QAccessible>

#include <functional>

class QString;
class QWidget;
class TDBGrid;
class TDBLookupComboBox;
class TField;
class TLookupList;

// Makes the windows, the grids, the edits, the lookup combo box and its list
// known to the toolkit's accessibility; the widgets call it as they are made
// (once is enough).
void installAccessibleInterfaces();

// The grid has changed: its record window, current record or column, the
// record's state, a text, or its editor.
void accessibleGridChanged(TDBGrid &grid);
// The grid (not its editor) has taken the focus.
void accessibleGridFocused(TDBGrid &grid);

// The text of the product shown has changed from before.
void accessibleLookupValueChanged(TDBLookupComboBox &box, const QString &before);
// The drop-down list has opened or closed.
void accessibleLookupExpandedChanged(TDBLookupComboBox &box);
// The highlight of the drop-down list has moved, or appeared.
void accessibleListHighlightChanged(TLookupList &list);

// Gives a screen reader a message to speak whatever has the focus (once for
// each call), on behalf of the window that holds about.
void announce(QWidget &about, const QString &message);

// Whether an assistive client listens (or a test does, through the hook below).
bool accessibilityListening();
// Every event for the assistive client goes through here to the toolkit.
void tellAccessibility(QAccessibleEvent &event);
void tellAccessibility(QAccessibleInterface *about, QAccessible::Event type); // nothing without about
// Tests hear the events instead of the toolkit, and count as a client; nullptr ends that.
void setAccessibilityEventHook(std::function<void(QAccessibleEvent &)> hook);

// Whether the control has the focus from a mouse press that no key has
// followed yet. A screen reader that hears of a press takes the control
// focused under the pointer for its focus without a word, and then hears the
// control's focus event as no news: so such a control is reported unfocused
// meanwhile, and the reader reads its focus event as it reads Tab's.
bool focusTakenByMouse(const QWidget &control);

// The labels of a window (a message box's) as a screen reader is given them:
// each line break (carriage return and line feed, or a lone carriage return)
// one line feed, which a reader reads as one break, where a raw carriage
// return would be read out. The screen shows the text as it is.
void giveReaderLineBreaks(QWidget &window);

// Names a control after its field's display label (an edit box has no label of its own).
void nameAfterField(QWidget &control, const TField *field);

// While it lasts, the toolkit's own reports of a control's text, caret and
// selection are not passed on; its focus still is. An edit box that rewrites
// and selects its text as the focus arrives would otherwise be heard changing
// before its focus is told, and a screen reader then takes the focus for a
// mere caret move and says neither the box's name nor its value; as the
// focus leaves, it would hear "no text selected" of the box left.
class TQuietTextScope {
public:
  explicit TQuietTextScope(const QObject &control);
  ~TQuietTextScope();
  TQuietTextScope(const TQuietTextScope &) = delete;
  TQuietTextScope &operator=(const TQuietTextScope &) = delete;

private:
  const QObject *outer_;
};
