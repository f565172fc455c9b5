#pragma once
#include "ui/Form.h"

class TTable;
class TDataSource;
class TDBGrid;
class TLabel;
class TStringField;
class TSmallintField;
class TCurrencyField;
class TDBEdit;
class TDBLookupComboBox;
class TButton;

// The main window: the product table over the stock table, the entry
// controls of the current stock record and five buttons that add, change,
// save, abandon and delete stock records. Its layout and bindings come from
// its definition (Unit1.form); its own logic is the five click handlers.
class TForm1 : public TForm {
public:
  TForm1();

  TTable *Table1 = nullptr;
  TDataSource *DataSource1 = nullptr;
  TDBGrid *DBGrid1 = nullptr;
  TLabel *Label1 = nullptr;
  TTable *Table2 = nullptr;
  TDataSource *DataSource2 = nullptr;
  TDBGrid *DBGrid2 = nullptr;
  TLabel *Label2 = nullptr;
  TStringField *Table2Naim = nullptr;
  TStringField *Table2Model = nullptr;
  TSmallintField *Table2Kolvo = nullptr;
  TCurrencyField *Table2Zena = nullptr;
  TDBEdit *DBEdit1 = nullptr;
  TDBEdit *DBEdit2 = nullptr;
  TDBEdit *DBEdit3 = nullptr;
  TDBLookupComboBox *DBLookupComboBox1 = nullptr;
  TButton *InsertButton = nullptr;
  TButton *EditButton = nullptr;
  TButton *PostButton = nullptr;
  TButton *CancelButton = nullptr;
  TButton *DeleteButton = nullptr;

  // Each acts on Table2 only in the state it is meant for and silently does nothing otherwise.
  void InsertButtonClick(QObject *sender);
  void EditButtonClick(QObject *sender);
  void PostButtonClick(QObject *sender);
  void CancelButtonClick(QObject *sender);
  void DeleteButtonClick(QObject *sender);
};

// The main window while it exists.
extern TForm1 *Form1;
