#pragma once
#include "ui/accessibility/AccessibleText.h"
#include "ui/accessibility/RecordRows.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <map>

class TDBLookupComboBox;
class TLookupList;

// What a screen reader sees of a lookup combo box: a combo box named after
// its field, whose value is the product shown (given as its text, which the
// desktop's bus passes on), collapsed or expanded, with its drop-down list
// as its first child. Its second child is the choice: the product shown, as
// an item. A product newly shown while the box has the focus and its list is
// closed is told as the focus on the choice, which is how a screen reader
// reads the item a combo box has chosen.
class TAccessibleLookupBox : public QAccessibleWidget, public TAccessibleReadOnlyText {
public:
  explicit TAccessibleLookupBox(TDBLookupComboBox *box);
  ~TAccessibleLookupBox() override;

  void *interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text t) const override;
  QString text(int startOffset, int endOffset) const override {
    return TAccessibleReadOnlyText::text(startOffset, endOffset);
  }
  QAccessible::State state() const override;
  int childCount() const override { return 2; }
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QStringList actionNames() const override;
  void doAction(const QString &actionName) override;

  // The product shown has changed: told once the event loop is free again
  // (a choice in the list is told by the list's closing instead).
  void valueChanged();
  // The list has closed while the box has the focus: the focus is told back
  // on the box, with the product it shows.
  void listClosed();
  TDBLookupComboBox *box() const;

protected:
  QString shownText() const override;

private:
  void tellValue();

  QString toldValue_; // the product the screen reader last heard of
  bool tellPending_ = false;
  QAccessible::Id choice_;
};

// The drop-down list of a lookup combo box: role list, one list item for
// every record of the product table (as many as the engine counts, where it
// knows; those the list holds have their names), the highlighted one
// selected, or while the list is closed the one the box shows. Its parent is
// its combo box, although the list is a window of its own.
class TAccessibleLookupList : public QAccessibleWidget {
public:
  explicit TAccessibleLookupList(TLookupList *list);
  ~TAccessibleLookupList() override;

  QAccessibleInterface *parent() const override;
  int childCount() const override;
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QAccessibleInterface *focusChild() const override;

  // -- For the items, by table row --------------------------------------------
  TLookupList *list() const;
  QString itemText(int row) const;
  bool itemSelected(int row) const;
  bool itemShown(int row) const;
  QRect itemRect(int row) const;
  bool boxFocused() const;
  // The highlighted row's item; nullptr while none is highlighted or the list is closed.
  QAccessibleInterface *highlightedItem() const;

private:
  TRecordRows rows() const;
  int currentRow() const;      // the list's current record's table row; -1 without records
  int shownRow(int row) const; // -1 when not shown
  QAccessibleInterface *item(int row) const;

  QPointer<TDBLookupComboBox> box_;
  mutable std::map<int, QAccessible::Id> items_;
};
