#pragma once
#include "ui/accessibility/AccessibleText.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

class TDBLookupComboBox;
class TLookupList;

// What a screen reader sees of a lookup combo box: a combo box named after
// its field, whose value is the product shown (given as its text, which the
// desktop's bus passes on), collapsed or expanded, with its drop-down list
// as its one child.
class TAccessibleLookupBox : public QAccessibleWidget, public TAccessibleReadOnlyText {
public:
  explicit TAccessibleLookupBox(TDBLookupComboBox *box);

  void *interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text t) const override;
  QString text(int startOffset, int endOffset) const override {
    return TAccessibleReadOnlyText::text(startOffset, endOffset);
  }
  QAccessible::State state() const override;
  int childCount() const override { return 1; }
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QStringList actionNames() const override;
  void doAction(const QString &actionName) override;

protected:
  QString shownText() const override;

private:
  TDBLookupComboBox *box() const;
};

// The drop-down list of a lookup combo box: role list, the rows it shows as
// list items, the highlighted one selected. Its parent is its combo box,
// although the list is a window of its own.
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

  // -- For the items, by the row shown ---------------------------------------
  TLookupList *list() const;
  QString itemText(int shownRow) const;
  bool itemSelected(int shownRow) const;
  QRect itemRect(int shownRow) const;
  // The highlighted row's item; nullptr while none is highlighted or the list is closed.
  QAccessibleInterface *highlightedItem() const;

private:
  QAccessibleInterface *item(int shownRow) const;

  QPointer<TDBLookupComboBox> box_;
  mutable std::vector<QAccessible::Id> items_;
};
