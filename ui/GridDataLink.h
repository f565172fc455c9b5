#pragma once
#include "data/DataLink.h"

#include <functional>

// A grid's link to its data source: passes the data set's notifications on
// to the grid through the handlers the grid sets.
class TGridDataLink : public TDataLink {
public:
  std::function<void()> onActiveChanged, onStateChanged, onDataSetChanged, onUpdateData;
  std::function<void(int)> onScrolled;
  std::function<void(TField *)> onRecordChanged;
  std::function<bool(TField *)> onFocusRequest;

  void activeChanged() override { call(onActiveChanged); }
  void stateChanged() override { call(onStateChanged); }
  void dataSetChanged() override { call(onDataSetChanged); }
  void updateData() override { call(onUpdateData); }
  void dataSetScrolled(int distance) override {
    if (onScrolled)
      onScrolled(distance);
  }
  void recordChanged(TField *field) override {
    if (onRecordChanged)
      onRecordChanged(field);
  }
  bool focusControl(TField *field) override { return onFocusRequest && onFocusRequest(field); }

private:
  static void call(const std::function<void()> &handler) {
    if (handler)
      handler();
  }
};
