#pragma once
#include <string>
#include <vector>

class TDataSet;
class TField;

// One column of a data grid: the field it shows, its title and its width.
// Values left unset take their defaults from the bound field.
struct TGridColumn {
  std::string fieldName;
  std::string title; // stored caption; empty: the field's display label
  bool hasTitle = false;
  int width = -1;          // stored or user-set width in pixels; -1: the default
  TField *field = nullptr; // bound while the data set is open and the name matches

  std::string caption() const;
};

// The columns of a grid: either stored ones, bound to fields by name when the
// data set opens, or, without stored columns, one per visible field of the
// data set in field order, rebuilt whenever that order or set changes.
class TGridColumns {
public:
  void add(const std::string &fieldName, const std::string &title);
  bool stored() const { return stored_; }
  int count() const { return static_cast<int>(columns_.size()); }
  TGridColumn &at(int index) { return columns_.at(index); }
  const TGridColumn &at(int index) const { return columns_.at(index); }

  // Binds stored columns, or rebuilds the automatic ones, from an open data
  // set; nullptr unbinds everything (and drops automatic columns).
  void bind(TDataSet *dataSet);
  // Moves a stored column to another place (automatic columns follow their
  // data set's field order instead).
  void move(int from, int to);
  // The column showing the field, or -1.
  int find(const TField *field) const;

private:
  std::vector<TGridColumn> columns_;
  bool stored_ = false;
};
