#pragma once
#include <QAccessibleInterface>

// An element of the accessibility tree that has no children and no object of
// its own (a grid's cell, an item of the product list); its texts are set
// only through the interfaces it adds.
class TAccessibleLeaf : public QAccessibleInterface {
public:
  QObject *object() const override { return nullptr; }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString &) override {}
};
