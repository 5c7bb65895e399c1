// TDataSource and TDataLink: how bound controls follow a dataset.
#include <algorithm>
#include <vector>

#include "storage/dataset.h"

namespace tilorm {

// ================================================================ TDataSource

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  // Iterates over a copy because UpdateState calls ActiveChanged and EditingChanged, which may
  // change links_.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) {
    l->source_ = nullptr;
    // With source_ cleared, UpdateState computes inactive, so each still-attached link gets
    // ActiveChanged before its source disappears.
    l->UpdateState();
  }
}

void TDataSource::SetDataSet(TDataSet* ds) {
  // Returning early avoids registering this source twice in the dataset's sources_.
  if (ds == dataSet_) return;
  if (dataSet_) {
    auto& v = dataSet_->sources_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  dataSet_ = ds;
  if (ds) ds->sources_.push_back(this);
  // Each link's active and editing flags depend on the dataset, so all of them are re-evaluated.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateState();
}

void TDataSource::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateState();
}

TDataSetState TDataSource::State() const {
  // A disabled source, or one with no dataset, reports dsInactive whatever the dataset's real
  // state is.
  return dataSet_ && enabled_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::NotifyLinks(TDataEvent ev, TField* field) {
  for (TDataLink* l : std::vector<TDataLink*>(links_)) {
    // Skips any link removed from links_ by an earlier callback in this same loop.
    if (std::find(links_.begin(), links_.end(), l) == links_.end()) continue;
    switch (ev) {
      case TDataEvent::deUpdateState:
        // deUpdateState reaches every link, because it is what switches active_; all other events
        // reach only active links.
        l->UpdateState();
        break;
      case TDataEvent::deDataSetChange:
        if (l->active_) l->DataSetChanged();
        break;
      case TDataEvent::deLayoutChange:
        if (l->active_) l->LayoutChanged();
        break;
      case TDataEvent::deDataSetScroll:
        if (l->active_) l->DataSetScrolled(0);
        break;
      case TDataEvent::deRecordChange:
        if (l->active_) l->RecordChanged(nullptr);
        break;
      case TDataEvent::deFieldChange:
        if (l->active_) l->RecordChanged(field);
        break;
      case TDataEvent::deUpdateRecord:
        if (l->active_) l->UpdateData();
        break;
      case TDataEvent::deCheckBrowseMode:
        if (l->active_) l->CheckBrowseMode();
        break;
      case TDataEvent::deFocusControl:
        if (l->active_) l->FocusControl(field);
        break;
    }
  }
}

void TDataSource::DataEvent(TDataEvent ev, TField* field) {
  // A disabled source drops events completely, so neither links nor handlers see them.
  if (!enabled_) return;
  // Links are notified before the OnStateChange, OnDataChange and OnUpdateData handlers run.
  NotifyLinks(ev, field);
  switch (ev) {
    case TDataEvent::deUpdateState:
      if (OnStateChange) OnStateChange(*this);
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deRecordChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TDataEvent::deFieldChange:
      if (OnDataChange) OnDataChange(*this, field);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    // deCheckBrowseMode and deFocusControl reach only links.
    default:
      break;
  }
}

// ================================================================ TDataLink

TDataLink::~TDataLink() {
  if (source_) {
    auto& v = source_->links_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    source_ = nullptr;
  }
}

void TDataLink::SetDataSource(TDataSource* src) {
  if (src == source_) return;
  if (source_) {
    auto& v = source_->links_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  source_ = src;
  if (src) src->links_.push_back(this);
  // Runs even when src is null, which leaves the link inactive.
  UpdateState();
}

void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  // A dataset still in dsOpening counts as inactive, so links do not react while its fields are
  // being set up.
  const bool act =
      source_ && source_->enabled_ && ds && ds->Active() && ds->State() != TDataSetState::dsOpening;
  if (act != active_) {
    active_ = act;
    ActiveChanged();
  }
  // An inactive link never counts as editing, and EditingChanged fires after ActiveChanged.
  const bool ed = act && ds->IsEditing();
  if (ed != editing_) {
    editing_ = ed;
    EditingChanged();
  }
}

bool TDataLink::Edit() {
  TDataSet* ds = DataSet();
  if (source_ && source_->AutoEdit && ds && ds->State() == TDataSetState::dsBrowse) ds->Edit();
  // The result is the dataset's editing state after any automatic Edit, so it can be true without
  // this call starting the edit and is false when there is no dataset.
  return ds && ds->IsEditing();
}

}  // namespace tilorm
