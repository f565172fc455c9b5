/*
 * Ties the main window's members and click handlers to names, and turns the five buttons into
 * operations on Table2. Insert, Edit and Delete act in the Browse state, Post and Cancel in Edit
 * or Insert, so the two groups never act in the same state. Delete alone asks the user first,
 * through messageDlg.
 */
#include "ui/Unit1.h"

#include "data/Table.h"
#include "ui/MessageDialog.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1() : TForm("TForm1") {
  // The definition is compiled into this library; a static library's resources need an explicit start.
  Q_INIT_RESOURCE(Unit1);
  // The names are plain strings: the compiler does not notice one that differs from its member.
  publish("Table1", Table1);
  publish("DataSource1", DataSource1);
  publish("DBGrid1", DBGrid1);
  publish("Label1", Label1);
  publish("Table2", Table2);
  publish("DataSource2", DataSource2);
  publish("DBGrid2", DBGrid2);
  publish("Label2", Label2);
  publish("Table2Naim", Table2Naim);
  publish("Table2Model", Table2Model);
  publish("Table2Kolvo", Table2Kolvo);
  publish("Table2Zena", Table2Zena);
  publish("DBEdit1", DBEdit1);
  publish("DBEdit2", DBEdit2);
  publish("DBEdit3", DBEdit3);
  publish("DBLookupComboBox1", DBLookupComboBox1);
  publish("InsertButton", InsertButton);
  publish("EditButton", EditButton);
  publish("PostButton", PostButton);
  publish("CancelButton", CancelButton);
  publish("DeleteButton", DeleteButton);
  // The handlers capture this, so they must not be called after the form is destroyed.
  publishMethod("InsertButtonClick", [this](QObject *sender) { InsertButtonClick(sender); });
  publishMethod("EditButtonClick", [this](QObject *sender) { EditButtonClick(sender); });
  publishMethod("PostButtonClick", [this](QObject *sender) { PostButtonClick(sender); });
  publishMethod("CancelButtonClick", [this](QObject *sender) { CancelButtonClick(sender); });
  publishMethod("DeleteButtonClick", [this](QObject *sender) { DeleteButtonClick(sender); });
}

// During an edit or insert the click is ignored, so the record being entered is neither posted nor
// dropped.
void TForm1::InsertButtonClick(QObject *) {
  if (Table2->state() == TDataSetState::Browse)
    Table2->insert();
}

void TForm1::EditButtonClick(QObject *) {
  if (Table2->state() == TDataSetState::Browse)
    Table2->edit();
}

void TForm1::PostButtonClick(QObject *) {
  if (Table2->state() == TDataSetState::Edit || Table2->state() == TDataSetState::Insert)
    Table2->post();
}

void TForm1::CancelButtonClick(QObject *) {
  if (Table2->state() == TDataSetState::Edit || Table2->state() == TDataSetState::Insert)
    Table2->cancel();
}

// Outside Browse the question is not even shown.
void TForm1::DeleteButtonClick(QObject *) {
  if (Table2->state() != TDataSetState::Browse)
    return;
  // A table that cannot be changed refuses the delete itself, with the
  // engine's own text: there is nothing to confirm.
  if (!Table2->canModify()) {
    Table2->deleteRecord();
    return;
  }
  // Compared with mrYes, so every other answer keeps the record: No and Esc give mrNo, the close
  // box mrCancel.
  if (messageDlg(QStringLiteral("Вы действительно хотите удалить запись?"), TMsgDlgType::Confirmation,
                 mbYes | mbNo, 0) == mrYes)
    Table2->deleteRecord();
}
