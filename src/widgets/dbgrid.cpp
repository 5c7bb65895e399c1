#include "widgets/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/text.h"
#include "widgets/finddlg.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

constexpr int kUpperRole = Qt::UserRole + 1;
constexpr int kTitleAlignRole = Qt::UserRole + 2;
constexpr int kIconSize = 16;

QString FieldText(TField* f) {
  if (!f) return {};
  try {
    return Q(f->DisplayText());
  } catch (const std::exception&) {
    return {};
  }
}

bool PositiveValue(TField* f) {
  if (!f) return false;
  try {
    FieldValue v = f->Value();
    return !v.IsNull() && v.ToDouble() > 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool IsNumeric(TFieldType t) {
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      return true;
    default:
      return false;
  }
}

}  // namespace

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

TDataSetModel::~TDataSetModel() { link_.SetDataSource(nullptr); }

void TDataSetModel::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Reset();
}

void TDataSetModel::SetColumns(std::vector<TGridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  ResolveFields();
  DropCache();
  endResetModel();
  emit CurrentRowChanged(CurrentRow());
}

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

TField* TDataSetModel::ColumnField(int column) const {
  return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[column] : nullptr;
}

TField* TDataSetModel::DeclaredField(int column) const {
  TDataSet* ds = link_.DataSet();
  if (!ds || column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return ds->FindField(columns_[column].fieldName);
}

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
      if (f && (f->Alignment == TAlignment::taRightJustify || IsNumeric(f->DataType())))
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

void TDataSetModel::CurrentRecordChanged() {
  const int r = CurrentRow();
  if (r < 0) return;
  if (auto it = cache_.find(r); it != cache_.end()) {
    cacheOrder_.erase(it->second);
    cache_.erase(it);
  }
  if (!columns_.empty()) emit dataChanged(index(r, 0), index(r, static_cast<int>(columns_.size()) - 1));
}

// ================================================================ header

TTwoLevelHeader::TTwoLevelHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
}

void TTwoLevelHeader::SetSortMarker(int column, TSortOrder order) {
  sortColumn_ = order == TSortOrder::None ? -1 : column;
  sortOrder_ = sortColumn_ < 0 ? TSortOrder::None : order;
  viewport()->update();
}

QString TTwoLevelHeader::Upper(int logical) const {
  return model() ? model()->headerData(logical, Qt::Horizontal, kUpperRole).toString() : QString();
}

QString TTwoLevelHeader::Lower(int logical) const {
  return model() ? model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QSize TTwoLevelHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  const QFontMetrics fm(font());
  s.setHeight(2 * (fm.height() + 6));
  return s;
}

void TTwoLevelHeader::DrawCell(QPainter* p, const QRect& r, const QString& text, Qt::Alignment align,
                               TSortOrder marker) const {
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = r;
  opt.text.clear();
  opt.sortIndicator = QStyleOptionHeader::None;
  style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
  const int markerSpace = marker == TSortOrder::None ? 0 : 12;
  QRect tr = r.adjusted(4, 1, -4 - markerSpace, -1);
  p->setPen(palette().color(QPalette::ButtonText));
  p->drawText(tr, static_cast<int>((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextWordWrap),
              text);
  if (marker != TSortOrder::None) {
    // Up for ascending, down for descending.
    const int cx = r.right() - 9, cy = r.center().y();
    QPolygon tri;
    if (marker == TSortOrder::Ascending)
      tri << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 3);
    else
      tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(palette().color(QPalette::ButtonText));
    p->drawPolygon(tri);
    p->restore();
  }
}

void TTwoLevelHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
  if (!rect.isValid()) return;
  const QString up = Upper(logical), low = Lower(logical);
  const TSortOrder marker = logical == sortColumn_ ? sortOrder_ : TSortOrder::None;
  auto align = static_cast<Qt::Alignment>(
      model() ? model()->headerData(logical, Qt::Horizontal, kTitleAlignRole).toInt() : Qt::AlignCenter);
  painter->save();
  if (up.isEmpty()) {
    DrawCell(painter, rect, low, align, marker);
    painter->restore();
    return;
  }
  const int h = rect.height() / 2;
  DrawCell(painter, QRect(rect.x(), rect.y() + h, rect.width(), rect.height() - h), low, align, marker);
  // The upper title spans the neighbours that share it; each section paints
  // its own slice of the whole.
  int first = visualIndex(logical), last = first;
  auto same = [&](int visual) {
    int l = logicalIndex(visual);
    return l >= 0 && !isSectionHidden(l) && Upper(l) == up;
  };
  while (first > 0 && same(first - 1)) --first;
  while (last < count() - 1 && same(last + 1)) ++last;
  const int x0 = sectionViewportPosition(logicalIndex(first));
  const int x1 = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
  painter->setClipRect(QRect(rect.x(), rect.y(), rect.width(), h));
  DrawCell(painter, QRect(x0, rect.y(), x1 - x0, h), up, Qt::AlignHCenter, TSortOrder::None);
  painter->restore();
}

// ================================================================ footer

class TGridFooter : public QWidget {
 public:
  explicit TGridFooter(TDBGrid* grid) : QWidget(grid), grid_(grid) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
  }
  int Height() const { return QFontMetrics(font()).height() + 8; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    QHeaderView* h = grid_->horizontalHeader();
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    for (int v = 0; v < h->count(); ++v) {
      int l = h->logicalIndex(v);
      if (h->isSectionHidden(l)) continue;
      QRect r(h->sectionViewportPosition(l), 0, h->sectionSize(l), height());
      if (r.right() < 0 || r.left() > width()) continue;
      p.setPen(palette().color(QPalette::Mid));
      p.drawLine(r.right(), 0, r.right(), height());
      const QString t = grid_->FooterText(l);
      if (t.isEmpty()) continue;
      p.setPen(palette().color(QPalette::ButtonText));
      p.drawText(r.adjusted(3, 1, -4, -1), Qt::AlignRight | Qt::AlignVCenter, t);
    }
  }

 private:
  TDBGrid* grid_;
};

// ================================================================ cell editor

namespace {

// The editor of a cell: a list for a column with values to pick from, else a
// line edit with the column's mask or the field's length. The first change
// typed starts the edit of the record, as the card's controls do.
class TGridEditDelegate : public QStyledItemDelegate {
 public:
  explicit TGridEditDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const TGridColumn& col = grid_->Columns()[index.column()];
    TField* f = grid_->Model()->ColumnField(index.column());
    if (!col.pickList.isEmpty()) {
      auto* cb = new QComboBox(parent);
      cb->setFrame(false);
      cb->addItems(col.pickList);
      QObject::connect(cb, &QComboBox::activated, cb, [this, cb] { StartEdit(cb); });
      return cb;
    }
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    QString mask = col.editMask;
    if (mask.isEmpty() && f && f->DataType() == TFieldType::ftDate) mask = QStringLiteral("99.99.9999; ");
    if (!mask.isEmpty())
      e->setInputMask(mask);
    else if (f && f->DataType() == TFieldType::ftString && f->Size() > 0)
      e->setMaxLength(f->Size());
    const auto filter = col.typedFilter;
    const bool masked = !mask.isEmpty();
    QObject::connect(e, &QLineEdit::textEdited, e, [this, e, filter, masked](const QString& typed) {
      if (!StartEdit(e)) return;
      QString t = masked ? typed : Q(FitToCodePage(S(typed), CodePage::Cp866));
      if (filter) t = filter(t);
      if (t != typed) {
        const int pos = e->cursorPosition();
        e->setText(t);
        e->setCursorPosition(std::min(pos, static_cast<int>(t.size())));
      }
      e->setModified(true);
    });
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
      if (!cb->property("touched").toBool()) cb->setCurrentIndex(std::max(cb->findText(text), 0));
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      // What the user typed stays while the record changes around it.
      if (!e->isModified()) e->setText(text);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, cb->currentText(), Qt::EditRole);
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      if (!e->isModified()) return;
      model->setData(index, e->inputMask().isEmpty() ? e->text() : e->displayText(), Qt::EditRole);
    }
  }

 protected:
  // Up and Down leave a line editor for the row above or below, as they
  // would move in the grid; Insert leaves it for a new row.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* e = qobject_cast<QLineEdit*>(object);
      auto* key = static_cast<QKeyEvent*>(event);
      const int k = key->key();
      // A half-filled mask (an empty date) is no reason to keep the editor
      // open: the field's own text conversion judges what was typed.
      if (e && !e->inputMask().isEmpty() &&
          (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return || k == Qt::Key_Enter)) {
        emit commitData(e);
        emit closeEditor(e, k == Qt::Key_Tab       ? QAbstractItemDelegate::EditNextItem
                            : k == Qt::Key_Backtab ? QAbstractItemDelegate::EditPreviousItem
                                                   : QAbstractItemDelegate::NoHint);
        return true;
      }
      if (e && (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Insert) &&
          !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
        grid_->CloseCellEditor(e, true);
        grid_->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(grid_, &copy);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  // Starts the edit of the current record; a refusal (shown) closes the
  // editor without taking its text.
  bool StartEdit(QWidget* editor) const {
    editor->setProperty("touched", true);
    TDataSet* ds = grid_->Model()->DataSet();
    if (!ds || ds->IsEditing()) return true;
    if (RunGuarded([ds] { ds->Edit(); }) && ds->IsEditing()) return true;
    QPointer<QWidget> guard(editor);
    QTimer::singleShot(0, grid_, [this, guard] {
      if (guard) grid_->CloseCellEditor(guard, false);
    });
    return false;
  }

  TDBGrid* grid_;
};

}  // namespace

// ================================================================ grid

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TDataSetModel(this)), header_(new TTwoLevelHeader(this)) {
  setHorizontalHeader(header_);
  // A title click sorts; it must not select a column (that would move the
  // current record).
  disconnect(header_, SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
  disconnect(header_, SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
  footer_ = new TGridFooter(this);
  setModel(model_);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setIconSize(QSize(kIconSize, kIconSize));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  SetRowLines(0);
  connect(header_, &QHeaderView::sectionClicked, this, &TDBGrid::TitleClick);
  connect(header_, &QHeaderView::sectionResized, footer_, [this] { footer_->update(); });
  connect(model_, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::SyncCurrentFromDataSet);
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { footer_->update(); });
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource* source) { model_->SetDataSource(source); }

void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
  model_->SetColumns(std::move(columns));
  footerValues_.assign(model_->Columns().size(), 0.0);
  footerSet_.assign(model_->Columns().size(), false);
  header_->SetSortMarker(-1, TSortOrder::None);
  ApplyColumnWidths();
}

int TDBGrid::ColumnOfField(const std::string& fieldName) const {
  const auto& cols = model_->Columns();
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (SameText(cols[i].fieldName, fieldName)) return static_cast<int>(i);
  return -1;
}

void TDBGrid::SetRowIcon(const QIcon& icon, const QIcon& mark, const std::string& markField) {
  model_->SetRowIcon(icon, mark, markField);
  ApplyColumnWidths();
}

int TDBGrid::DefaultWidth(int column) const {
  const QFontMetrics fm(font());
  const QFontMetrics hfm(header_->font());
  const TGridColumn& c = model_->Columns()[column];
  // A width of its own is kept; otherwise the field's display width.
  int w = c.width;
  if (w <= 0) {
    int chars = 10;
    if (TField* f = model_->DeclaredField(column)) chars = std::min(f->GetDisplayWidth(), 60);
    w = fm.horizontalAdvance(QLatin1Char('0')) * std::max(chars, 1) + 12;
  }
  if (column == 0 && model_->HasRowIcon()) {
    // The icon must leave the first column's text its room.
    TField* f = model_->DeclaredField(0);
    const int chars = f ? std::min(f->GetDisplayWidth(), 60) : 10;
    w = std::max(w, fm.horizontalAdvance(QLatin1Char('0')) * chars + kIconSize + 12);
  }
  // The lower title with room for the sort marker is never clipped.
  return std::max(w, hfm.horizontalAdvance(c.title) + 12 + (c.sortable ? 12 : 0));
}

void TDBGrid::ApplyColumnWidths() {
  const auto& cols = model_->Columns();
  const int n = static_cast<int>(cols.size());
  std::vector<int> w(n);
  for (int i = 0; i < n; ++i) w[i] = DefaultWidth(i);
  // A shared upper title must fit over its columns: the last one takes up
  // what is missing.
  const QFontMetrics hfm(header_->font());
  for (int i = 0; i < n;) {
    int j = i;
    while (j + 1 < n && !cols[i].upperTitle.isEmpty() && cols[j + 1].upperTitle == cols[i].upperTitle) ++j;
    if (!cols[i].upperTitle.isEmpty()) {
      int total = 0;
      for (int k = i; k <= j; ++k) total += w[k];
      int need = hfm.horizontalAdvance(cols[i].upperTitle) + 14;
      if (total < need) w[j] += need - total;
    }
    i = j + 1;
  }
  for (int i = 0; i < n; ++i) setColumnWidth(i, w[i]);
}

void TDBGrid::SetRowLines(int lines) {
  rowLines_ = std::max(lines, 0);
  const QFontMetrics fm(font());
  const int h = rowLines_ == 0 ? std::max(fm.height(), kIconSize) + 4 : rowLines_ * fm.lineSpacing() + 4;
  verticalHeader()->setMinimumSectionSize(std::min(h, 8));
  verticalHeader()->setDefaultSectionSize(h);
  setWordWrap(rowLines_ > 1);
}

int TDBGrid::CurrentColumn() const {
  QModelIndex i = currentIndex();
  return i.isValid() ? i.column() : 0;
}

void TDBGrid::TitleClick(int column) {
  if (column < 0 || column >= static_cast<int>(model_->Columns().size())) return;
  const TGridColumn& c = model_->Columns()[column];
  if (!c.sortable || !sortHandler_ || !model_->DataSet()) return;
  TSortOrder next = TSortOrder::Ascending;
  if (header_->SortColumn() == column) {
    next = header_->SortOrder() == TSortOrder::Ascending    ? TSortOrder::Descending
           : header_->SortOrder() == TSortOrder::Descending ? TSortOrder::None
                                                            : TSortOrder::Ascending;
  }
  const std::string field = next == TSortOrder::None ? std::string() : c.fieldName;
  bool ok;
  {
    TBusyCursor busy;
    ok = RunGuarded([&] { sortHandler_(field, next); });
  }
  if (ok) header_->SetSortMarker(column, next);
}

void TDBGrid::SetFooterValue(int column, double value) {
  if (column < 0 || column >= static_cast<int>(footerValues_.size())) return;
  footerValues_[column] = value;
  footerSet_[column] = true;
  footer_->update();
}

double TDBGrid::FooterValue(int column) const {
  return column >= 0 && column < static_cast<int>(footerValues_.size()) ? footerValues_[column] : 0.0;
}

QString TDBGrid::FooterText(int column) const {
  if (column < 0 || column >= static_cast<int>(footerSet_.size()) || !footerSet_[column]) return {};
  TField* f = model_->ColumnField(column);
  const std::string fmt = f && !f->DisplayFormat.empty() ? f->DisplayFormat : std::string("0.00");
  return Q(FormatNumber(fmt, footerValues_[column]));
}

void TDBGrid::ClearFooter() {
  std::fill(footerValues_.begin(), footerValues_.end(), 0.0);
  std::fill(footerSet_.begin(), footerSet_.end(), false);
  footer_->update();
}

void TDBGrid::RecalcFooterSums() {
  const auto& cols = model_->Columns();
  TDataSet* ds = model_->DataSet();
  for (std::size_t c = 0; c < cols.size(); ++c) {
    if (!cols[c].footerSum) continue;
    double sum = 0;
    TField* f = model_->ColumnField(static_cast<int>(c));
    if (ds && f) {
      const int n = ds->RecordCount();
      for (int r = 0; r < n; ++r) {
        TDisplayRow dr(*ds, r);
        if (!dr.Valid()) continue;
        try {
          FieldValue v = f->Value();
          if (!v.IsNull()) sum += v.ToDouble();
        } catch (const std::exception&) {
          // A value that is no number adds nothing to the sum.
        }
      }
    }
    SetFooterValue(static_cast<int>(c), sum);
  }
}

bool TDBGrid::FindNext(const QString& text, bool matchCase) {
  TDataSet* ds = model_->DataSet();
  const int col = CurrentColumn();
  TField* f = model_->ColumnField(col);
  if (!ds || !f || text.isEmpty()) return false;
  const int n = ds->RecordCount();
  if (n == 0) return false;
  const std::string wanted = matchCase ? S(text) : UpperCase(S(text));
  const int start = std::max(ds->CurrentRow(), -1) + 1;
  int found = -1;
  {
    TBusyCursor busy;
    for (int i = 0; i < n && found < 0; ++i) {
      const int r = (start + i) % n;
      TDisplayRow dr(*ds, r);
      if (!dr.Valid()) continue;
      std::string cell;
      try {
        cell = f->DisplayText();
      } catch (const std::exception&) {
        continue;
      }
      if (!matchCase) cell = UpperCase(cell);
      if (cell.find(wanted) != std::string::npos) found = r;
    }
  }
  if (found < 0) return false;
  RunGuarded([&] { ds->SetRecNo(found + 1); });
  SyncCurrentFromDataSet(model_->CurrentRow());
  return model_->CurrentRow() == found;
}

void TDBGrid::ShowFindDialog() {
  if (!find_) find_ = new TGridFindDialog(this);
  find_->show();
  find_->raise();
  find_->activateWindow();
  find_->FocusText();
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (event->matches(QKeySequence::Find) || (event->key() == Qt::Key_F && (mods & Qt::ControlModifier))) {
    ShowFindDialog();
    event->accept();
    return;
  }
  if ((mods & Qt::ShiftModifier) && state() != QAbstractItemView::EditingState) {
    const bool ctrl = mods & Qt::ControlModifier;
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right: {
        if (ColumnResizeAllowed && !RowSelect) {
          const int col = CurrentColumn();
          const int step = (ctrl ? 1 : 4) * (event->key() == Qt::Key_Left ? -1 : 1);
          setColumnWidth(col, std::max(columnWidth(col) + step, 1));
        }
        event->accept();
        return;
      }
      case Qt::Key_Down:
        SetRowLines(rowLines_ == 0 ? 2 : rowLines_ + 1);
        event->accept();
        return;
      case Qt::Key_Up:
        if (rowLines_ > 0) SetRowLines(rowLines_ == 2 ? 0 : rowLines_ - 1);
        event->accept();
        return;
      default:
        break;
    }
  }
  if (EditingKey(event)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TDBGrid::SetEditing(bool on) {
  model_->SetEditable(on);
  if (on) {
    if (!editDelegate_) editDelegate_ = new TGridEditDelegate(this);
    setItemDelegate(editDelegate_);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
  } else {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
}

void TDBGrid::SetColumnEditMask(int column, const QString& mask) { model_->SetColumnEditMask(column, mask); }

void TDBGrid::SetFooterVisible(bool on) {
  footerVisible_ = on;
  updateGeometries();
}

void TDBGrid::CloseCellEditor(QWidget* editor, bool commit) {
  if (commit) commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QWidget* TDBGrid::CellEditor() const {
  if (state() != QAbstractItemView::EditingState) return nullptr;
  // The open editor is a child of the viewport holding the focus.
  QWidget* w = QApplication::focusWidget();
  while (w && w->parentWidget() != viewport()) w = w->parentWidget();
  if (w) return w;
  for (QObject* o : viewport()->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && c->isVisible()) return c;
  return nullptr;
}

void TDBGrid::CommitCellEditor() {
  if (QWidget* e = CellEditor()) CloseCellEditor(e, true);
}

void TDBGrid::CancelCellEditor() {
  if (QWidget* e = CellEditor()) CloseCellEditor(e, false);
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
  if (OnEnter) OnEnter();
  QTableView::focusInEvent(event);
}

// The keys of a grid that edits rows in place, while no cell is edited.
bool TDBGrid::EditingKey(QKeyEvent* event) {
  TDataSet* ds = model_->DataSet();
  if (!ds || !model_->Editable() || state() == QAbstractItemView::EditingState) return false;
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  switch (event->key()) {
    case Qt::Key_Insert:
      if (!plain) return false;
      RunGuarded([ds] { ds->Append(); });
      return true;
    case Qt::Key_Down:
      if (!plain || (event->modifiers() & Qt::ShiftModifier)) return false;
      if (model_->rowCount() == 0 || currentIndex().row() == model_->rowCount() - 1) {
        // An appended row nothing was typed into is not followed by another.
        if (ds->State() != TDataSetState::dsInsert || ds->Modified()) RunGuarded([ds] { ds->Append(); });
        return true;
      }
      return false;
    case Qt::Key_Escape:
      if (!ds->IsEditing()) return false;
      RunGuarded([ds] { ds->Cancel(); });
      return true;
    case Qt::Key_Delete:
      if (!plain || !OnDeleteKey) return false;
      RunGuarded(OnDeleteKey);
      return true;
    default:
      break;
  }
  // Typing into an empty list starts its first row.
  if (model_->rowCount() == 0 && plain && !event->text().isEmpty() && event->text().at(0).isPrint()) {
    if (!RunGuarded([ds] { ds->Append(); })) return true;
    if (!currentIndex().isValid()) setCurrentIndex(model_->index(0, 0));
  }
  return false;
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  emit DblClick();
}

void TDBGrid::updateGeometries() {
  QTableView::updateGeometries();
  if (!footer_) return;
  const int fh = footerVisible_ ? footer_->Height() : 0;
  QMargins m = viewportMargins();
  if (m.bottom() != fh) setViewportMargins(m.left(), m.top(), m.right(), fh);
  const QRect vg = viewport()->geometry();
  footer_->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), fh);
  footer_->setVisible(footerVisible_);
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  if (dx) footer_->update();
}

void TDBGrid::SyncCurrentFromDataSet(int row) {
  if (syncing_) return;
  syncing_ = true;
  if (row < 0) {
    selectionModel()->clearCurrentIndex();
  } else {
    const QModelIndex idx = model_->index(row, std::max(CurrentColumn(), 0));
    if (idx != currentIndex()) selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    scrollTo(idx);
  }
  syncing_ = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (syncing_ || !current.isValid()) return;
  TDataSet* ds = model_->DataSet();
  if (!ds || current.row() == model_->CurrentRow()) return;
  // The user moved to another row: move the dataset there. A refused move
  // (an edit that cannot be saved) puts the view back.
  syncing_ = true;
  const int row = current.row();
  if (!(ds->State() == TDataSetState::dsInsert && row == model_->rowCount() - 1))
    RunGuarded([&] { ds->SetRecNo(row + 1); });
  syncing_ = false;
  const int now = model_->CurrentRow();
  if (now != row) SyncCurrentFromDataSet(now);
}

}  // namespace tilorm
