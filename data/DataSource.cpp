/*
 * Passes calls between one data set and a list of links, holding plain pointers to both and
 * deleting neither. Notifications walk the list backwards through one shared helper, while edit
 * requests go the other way. A change in the list is reported to the data set, because the window
 * size wanted is the maximum over the links.
 */
#include "data/DataSource.h"

#include "data/DataLink.h"
#include "data/DataSet.h"

#include <algorithm>

TDataSource::~TDataSource() {
  // The links are still listed here, so they hear that the data set is gone before they are
  // unhooked. The loop below relies on each call taking its link off the list.
  setDataSet(nullptr);
  while (!links_.empty())
    links_.back()->setDataSource(nullptr);
}

void TDataSource::setDataSet(TDataSet *dataSet) {
  if (dataSet == dataSet_)
    return;
  if (dataSet_)
    dataSet_->detachDataSource(this);
  // Switched between detach and attach, so links told at the end already find the new data set.
  dataSet_ = dataSet;
  if (dataSet_)
    dataSet_->attachDataSource(this);
  notifyActiveChanged();
}

void TDataSource::edit() {
  if (autoEdit_ && dataSet_ && dataSet_->state() == TDataSetState::Browse)
    dataSet_->edit();
}

void TDataSource::addLink(TDataLink *link) {
  if (std::find(links_.begin(), links_.end(), link) != links_.end())
    return;
  links_.push_back(link);
  if (dataSet_)
    dataSet_->windowSizeChanged();
}

void TDataSource::removeLink(TDataLink *link) {
  std::erase(links_, link);
  if (dataSet_)
    dataSet_->windowSizeChanged();
}

int TDataSource::windowSizeWanted() const {
  int size = 1;
  for (const TDataLink *link : links_)
    size = std::max(size, link->windowSize());
  return size;
}

// A link may leave the list while it is being told (its control goes), so
// the walk goes by position and skips what is gone.
template <typename Notify>
static bool lastLinkedFirst(const std::vector<TDataLink *> &links, Notify &&notify) {
  for (std::size_t i = links.size(); i-- > 0;) {
    if (i >= links.size())
      continue;
    if (notify(*links[i]))
      return true;
  }
  return false;
}

void TDataSource::notifyActiveChanged() {
  // The comma expression yields false, which keeps the walk going to the remaining links; only
  // notifyFocusControl lets a link's answer stop it.
  lastLinkedFirst(links_, [](TDataLink &l) { return l.activeChanged(), false; });
}

void TDataSource::notifyStateChanged() {
  lastLinkedFirst(links_, [](TDataLink &l) { return l.stateChanged(), false; });
}

void TDataSource::notifyRecordChanged(TField *field) {
  lastLinkedFirst(links_, [field](TDataLink &l) { return l.recordChanged(field), false; });
}

void TDataSource::notifyDataSetChanged() {
  lastLinkedFirst(links_, [](TDataLink &l) { return l.dataSetChanged(), false; });
}

void TDataSource::notifyScrolled(int distance) {
  lastLinkedFirst(links_, [distance](TDataLink &l) { return l.dataSetScrolled(distance), false; });
}

void TDataSource::notifyUpdateData() {
  lastLinkedFirst(links_, [](TDataLink &l) { return l.updateData(), false; });
}

bool TDataSource::notifyFocusControl(TField *field) {
  return lastLinkedFirst(links_, [field](TDataLink &l) { return l.focusControl(field); });
}
