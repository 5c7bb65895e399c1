// TDataSetModel: the rows of a dataset as an item model, fetched as shown.
#include <QPainter>

#include "core/messages.h"
#include "core/text.h"
#include "widgets/dbgrid.h"
#include "widgets/dbgrid_internal.h"
#include "widgets/qtext.h"

namespace tilorm {

using dbgrid_internal::kIconSize;
using dbgrid_internal::kTitleAlignRole;
using dbgrid_internal::kUpperRole;

namespace {

// Any exception from the field yields an empty cell, so one bad value does not stop the rest of
// the row from painting.
QString FieldText(TField* f) {
  if (!f) return {};
  try {
    return Q(f->DisplayText());
  } catch (const std::exception&) {
    return {};
  }
}

// A value that does not convert to a number counts as 0 and so is not positive.
bool PositiveValue(TField* f) {
  if (!f) return false;
  try {
    return f->Value().TryDouble().value_or(0) > 0;
  } catch (const std::exception&) {
    return false;  // a column the file holds garbled is painted as not positive
  }
}

}  // namespace

// The title splits at its first '|': "Sum|Debit" gives the upper title "Sum" and the title
// "Debit"; any later bars stay in the lower part, and without a bar the upper title is empty and
// the header draws one level.
TGridColumn GridColumn(const std::string& field, const QString& title, int width, bool sortable) {
  TGridColumn c;
  c.fieldName = field;
  int bar = title.indexOf(QLatin1Char('|'));
  if (bar < 0) {
    c.title = title;
  } else {
    c.upperTitle = title.left(bar);
    c.title = title.mid(bar + 1);
  }
  c.width = width;
  c.sortable = sortable;
  return c;
}

// ================================================================ model

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent), link_(*this) {}

// The link is detached from its source before the model is destroyed.
TDataSetModel::~TDataSetModel() { link_.SetDataSource(nullptr); }

void TDataSetModel::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Reset();
}

// Fields are resolved again and cached texts dropped, because both are kept per column and the old
// indices no longer apply.
void TDataSetModel::SetColumns(std::vector<TGridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  ResolveFields();
  DropCache();
  endResetModel();
  emit CurrentRowChanged(CurrentRow());
}

// The mark is painted over a 16-pixel copy of the icon; if either icon is null the marked icon is
// just that copy. Only column 0 is refreshed, since icons appear only there.
void TDataSetModel::SetRowIcon(const QIcon& icon, const QIcon& mark, const std::string& markField) {
  icon_ = icon;
  mark_ = mark;
  markFieldName_ = markField;
  QPixmap pm = icon.pixmap(kIconSize, kIconSize);
  if (!pm.isNull() && !mark.isNull()) {
    QPainter p(&pm);
    p.drawPixmap(0, 0, mark.pixmap(kIconSize, kIconSize));
  }
  markedIcon_ = QIcon(pm);
  ResolveFields();
  DropCache();
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, 0));
}

// This reads the fields cached by the last ResolveFields; DeclaredField looks the name up in the
// dataset again on every call.
TField* TDataSetModel::ColumnField(int column) const {
  return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[column] : nullptr;
}

TField* TDataSetModel::DeclaredField(int column) const {
  TDataSet* ds = link_.DataSet();
  if (!ds || column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return ds->FindField(columns_[column].fieldName);
}

// There is one entry per column, nullptr where the dataset lacks the field or no dataset is set.
void TDataSetModel::ResolveFields() {
  fields_.assign(columns_.size(), nullptr);
  markField_ = nullptr;
  TDataSet* ds = DataSet();
  if (!ds) return;
  for (std::size_t i = 0; i < columns_.size(); ++i) fields_[i] = ds->FindField(columns_[i].fieldName);
  if (!markFieldName_.empty()) markField_ = ds->FindField(markFieldName_);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// While inserting, the new record is the extra last row; any other position outside 0..rows_-1
// gives -1.
int TDataSetModel::CurrentRow() const {
  TDataSet* ds = DataSet();
  if (!ds || rows_ == 0) return -1;
  if (ds->State() == TDataSetState::dsInsert) return rows_ - 1;
  int r = ds->CurrentRow();
  return r >= 0 && r < rows_ ? r : -1;
}

void TDataSetModel::DropCache() const {
  cache_.clear();
  cacheOrder_.clear();
}

// Rows are cached most recently used first. A hit moves to the front; a miss builds the row, which
// stays with empty texts when the display row is not valid. The returned reference lives only
// until the row is evicted or the cache dropped, so callers copy from it at once.
const TDataSetModel::Row& TDataSetModel::FetchRow(int row) const {
  if (auto it = cache_.find(row); it != cache_.end()) {
    cacheOrder_.splice(cacheOrder_.begin(), cacheOrder_, it->second);
    return it->second->second;
  }
  Row r;
  r.texts.resize(columns_.size());
  TDataSet* ds = DataSet();
  if (ds) {
    // The extra row while inserting is the new record.
    const bool insertRow = ds->State() == TDataSetState::dsInsert && row == rows_ - 1;
    ++fetchCount_;
    TDisplayRow dr(*ds, insertRow ? TDisplayRow::kActiveRecord : row);
    if (dr.Valid()) {
      for (std::size_t c = 0; c < columns_.size(); ++c) r.texts[c] = FieldText(fields_[c]);
      r.marked = PositiveValue(markField_);
    }
  }
  cacheOrder_.emplace_front(row, std::move(r));
  cache_[row] = cacheOrder_.begin();
  // The cache holds at most kCacheRows rows; beyond that the least recently used ones are dropped
  // from both the list and the map.
  while (cacheOrder_.size() > kCacheRows) {
    cache_.erase(cacheOrder_.back().first);
    cacheOrder_.pop_back();
  }
  return cacheOrder_.front().second;
}

QString TDataSetModel::CellText(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= static_cast<int>(columns_.size())) return {};
  return FetchRow(row).texts[column];
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return FetchRow(index.row()).texts[c];
    case Qt::EditRole: {
      TField* f = ColumnField(c);
      // The current row's edit text is read straight from the field; every other row edits its
      // cached display text.
      if (!f || index.row() != CurrentRow()) return FetchRow(index.row()).texts[c];
      try {
        return Q(f->Text());
      } catch (const std::exception&) {
        return QString();
      }
    }
    case Qt::TextAlignmentRole: {
      TField* f = ColumnField(c);
      Qt::Alignment a = Qt::AlignVCenter;
      // Numeric fields are right-aligned whatever their own alignment says.
      if (f && (f->Alignment == TAlignment::taRightJustify || IsNumberType(f->DataType())))
        a |= Qt::AlignRight;
      else if (f && f->Alignment == TAlignment::taCenter)
        a |= Qt::AlignHCenter;
      else
        a |= Qt::AlignLeft;
      return QVariant::fromValue(a);
    }
    case Qt::DecorationRole:
      if (c == 0 && !icon_.isNull()) return FetchRow(index.row()).marked ? markedIcon_ : icon_;
      return {};
    default:
      return {};
  }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  const TGridColumn& col = columns_[section];
  switch (role) {
    case Qt::DisplayRole:
      return col.title;
    case kUpperRole:
      return col.upperTitle;
    case kTitleAlignRole:
      return static_cast<int>(col.titleAlignment);
    default:
      return {};
  }
}

// A cell is editable only when editing is on, the column is not read-only, its field was resolved
// and is not calculated, and the dataset can modify.
Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable_ && index.column() < static_cast<int>(columns_.size()) && !columns_[index.column()].readOnly) {
    TField* field = ColumnField(index.column());
    TDataSet* ds = DataSet();
    if (field && !field->IsCalculated() && ds && ds->CanModify()) f |= Qt::ItemIsEditable;
  }
  return f;
}

void TDataSetModel::SetColumnEditMask(int column, const QString& mask) {
  if (column >= 0 && column < static_cast<int>(columns_.size())) columns_[column].editMask = mask;
}

// Only the current row takes data. Outside an edit, text equal to the field's text returns true
// without starting an edit; otherwise the link's Edit must succeed, or EAbort ends the guarded
// run, and RunGuarded's result is returned.
bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() != CurrentRow()) return false;
  TDataSet* ds = DataSet();
  TField* f = ColumnField(index.column());
  if (!ds || !f) return false;
  const std::string text = S(value.toString());
  if (!ds->IsEditing()) {
    std::string now;
    try {
      now = f->Text();
    } catch (const std::exception&) {
      // an unreadable value differs from any text typed: the edit goes ahead
    }
    // An editor closed without a change leaves the record alone.
    if (now == text) return true;
  }
  return RunGuarded([&] {
    if (!link_.Edit()) throw EAbort();
    f->SetText(text);
  });
}

namespace {
int RowsOf(TDataSet* ds) {
  if (!ds) return 0;
  // The record being inserted counts as one extra row.
  return ds->RecordCount() + (ds->State() == TDataSetState::dsInsert ? 1 : 0);
}
}  // namespace

void TDataSetModel::Reset() {
  beginResetModel();
  ResolveFields();
  rows_ = RowsOf(DataSet());
  DropCache();
  endResetModel();
  emit CurrentRowChanged(CurrentRow());
}

// A change in row count needs a full reset; otherwise dropping the cache and reporting every cell
// as changed avoids a reset.
void TDataSetModel::Changed() {
  const int rows = RowsOf(DataSet());
  if (rows != rows_) {
    Reset();
    return;
  }
  DropCache();
  if (rows_ > 0 && !columns_.empty())
    emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
  emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::Scrolled() { emit CurrentRowChanged(CurrentRow()); }

// Only the current row is evicted and repainted; with no current row nothing happens.
void TDataSetModel::CurrentRecordChanged() {
  const int r = CurrentRow();
  if (r < 0) return;
  if (auto it = cache_.find(r); it != cache_.end()) {
    cacheOrder_.erase(it->second);
    cache_.erase(it);
  }
  if (!columns_.empty()) emit dataChanged(index(r, 0), index(r, static_cast<int>(columns_.size()) - 1));
}

}  // namespace tilorm
