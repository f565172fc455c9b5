#pragma once
#include <string>
#include <vector>

class TDataSet;
class TDataLink;
class TField;

// Joins one data set to the controls that show it: carries the data set's
// notifications to the controls' links (last linked first) and the controls'
// start-editing requests to the data set.
class TDataSource {
public:
  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource &) = delete;
  TDataSource &operator=(const TDataSource &) = delete;

  const std::string &name() const { return name_; }
  void setName(const std::string &n) { name_ = n; }
  TDataSet *dataSet() const { return dataSet_; }
  void setDataSet(TDataSet *dataSet);
  bool autoEdit() const { return autoEdit_; }
  void setAutoEdit(bool a) { autoEdit_ = a; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }

  // The start-editing request: edit when AutoEdit is on and the data set is
  // in browse state (insert on an empty one); nothing otherwise.
  void edit();

  // Links in the order they were linked.
  const std::vector<TDataLink *> &links() const { return links_; }
  void addLink(TDataLink *link);
  void removeLink(TDataLink *link);

  // -- Notifications from the data set, sent to the links last first -------
  void notifyActiveChanged();
  void notifyStateChanged();
  void notifyRecordChanged(TField *field); // nullptr: the whole record
  void notifyDataSetChanged();
  void notifyScrolled(int distance);
  void notifyUpdateData(); // write pending text; a link's failure propagates
  // The first link that shows the field and can take the focus takes it.
  bool notifyFocusControl(TField *field);
  // The largest record window the links want.
  int windowSizeWanted() const;

private:
  std::string name_;
  TDataSet *dataSet_ = nullptr;
  std::vector<TDataLink *> links_;
  bool autoEdit_ = true, enabled_ = true;
};
