#include "ui/GridDeleteConfirmation.h"

#include <QMessageBox>

namespace {
std::function<bool()> &answerHook() {
  static std::function<bool()> hook;
  return hook;
}
} // namespace

// TODO(shell): ask through the program's message dialog (confirmation kind, OK and
// Cancel, help context 0) once it exists; this is the grid's only call site.
bool confirmGridDelete(QWidget *parent) {
  if (answerHook())
    return answerHook()();
  return QMessageBox::question(parent, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Cancel;
}

void setGridDeleteAnswer(std::function<bool()> answer) { answerHook() = std::move(answer); }
