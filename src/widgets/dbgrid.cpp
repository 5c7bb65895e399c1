/*
 * The grid's view side: the constructor wires the two-level header, the footer and the dataset
 * model, and the view's current cell and the dataset's current record are kept in step both ways
 * through SyncCurrentFromDataSet and currentChanged, with syncing_ stopping each from echoing the
 * other. Title clicks run the sort handler and move the sort marker only when it succeeded. Footer
 * values live per column in footerValues_ and footerSet_, sized by SetColumns, so SetColumns must
 * run before footer calls take effect. Key presses go first to the find dialog, then to the Shift
 * table, then to the in-place editing keys, and only then to QTableView.
 */
#include "widgets/dbgrid.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "core/messages.h"
#include "core/text.h"
#include "widgets/dbgrid_internal.h"
#include "widgets/finddlg.h"
#include "widgets/qtext.h"

namespace tilorm {

using dbgrid_internal::kIconSize;

// ================================================================ grid

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TDataSetModel(this)), header_(new TTwoLevelHeader(this)) {
  // Set before setModel, so setModel hands the model to this header as well.
  setHorizontalHeader(header_);
  // A title click sorts; it must not select a column (that would move the
  // current record).
  disconnect(header_, SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
  // sectionEntered fires as the mouse is dragged across titles; without this a drag would still
  // select columns.
  disconnect(header_, SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
  // footer_ is still nullptr while setHorizontalHeader and setModel lay out the view;
  // updateGeometries returns early until it exists.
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
  // Zero lines gives the default row: the taller of one font line and the icon, plus 4 pixels.
  SetRowLines(0);
  connect(header_, &QHeaderView::sectionClicked, this, &TDBGrid::TitleClick);
  connect(header_, &QHeaderView::sectionResized, footer_, [this] { footer_->update(); });
  // The dataset moving its current record moves the view's current cell.
  connect(model_, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::SyncCurrentFromDataSet);
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { footer_->update(); });
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource* source) { model_->SetDataSource(source); }

void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
  // The footer arrays follow the new column count, all unset, and the old sort marker is dropped
  // since its column index may no longer mean the same column.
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

// Example: no width of its own, a field of display width 8 and a digit 7 pixels wide give 7 * 8 +
// 12 = 68 pixels; a display width is capped at 60 characters, no declared field counts as 10, and
// max(chars, 1) keeps a zero width from giving a 12-pixel column.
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
  // Only the first column carries the row icon, so only it gets kIconSize added on top of its text
  // room.
  if (column == 0 && model_->HasRowIcon()) {
    // The icon must leave the first column's text its room.
    TField* f = model_->DeclaredField(0);
    const int chars = f ? std::min(f->GetDisplayWidth(), 60) : 10;
    w = std::max(w, fm.horizontalAdvance(QLatin1Char('0')) * chars + kIconSize + 12);
  }
  // The lower title with room for the sort marker is never clipped.
  return std::max(w, hfm.horizontalAdvance(c.title) + 12 + (c.sortable ? 12 : 0));
}

// Neighbouring columns with the same non-empty upper title form one run; a column with an empty
// upper title is a run of one and is left as is.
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
      // Example: three runs of 60 pixels under a title needing 200 total 180, so the last column
      // grows by 20 to 80.
      if (total < need) w[j] += need - total;
    }
    i = j + 1;
  }
  for (int i = 0; i < n; ++i) setColumnWidth(i, w[i]);
}

// Example: 2 lines at a line spacing of 16 give 2 * 16 + 4 = 36 pixels; word wrap is on only from
// 2 lines up, so 1 line is a plain row sized by line spacing instead of font height.
void TDBGrid::SetRowLines(int lines) {
  rowLines_ = std::max(lines, 0);
  const QFontMetrics fm(font());
  const int h = rowLines_ == 0 ? std::max(fm.height(), kIconSize) + 4 : rowLines_ * fm.lineSpacing() + 4;
  // The minimum is at most 8 pixels, so it never forbids the default height just set.
  verticalHeader()->setMinimumSectionSize(std::min(h, 8));
  verticalHeader()->setDefaultSectionSize(h);
  setWordWrap(rowLines_ > 1);
}

int TDBGrid::CurrentColumn() const {
  QModelIndex i = currentIndex();
  // Without a current cell the first column is assumed.
  return i.isValid() ? i.column() : 0;
}

void TDBGrid::TitleClick(int column) {
  if (column < 0 || column >= static_cast<int>(model_->Columns().size())) return;
  const TGridColumn& c = model_->Columns()[column];
  if (!c.sortable || !sortHandler_ || !model_->DataSet()) return;
  // A new column starts ascending; clicking the same column again cycles ascending, descending,
  // none, ascending.
  TSortOrder next = TSortOrder::Ascending;
  if (header_->SortColumn() == column) {
    next = header_->SortOrder() == TSortOrder::Ascending    ? TSortOrder::Descending
           : header_->SortOrder() == TSortOrder::Descending ? TSortOrder::None
                                                            : TSortOrder::Ascending;
  }
  // None hands the handler an empty field name, meaning the natural order.
  const std::string field = next == TSortOrder::None ? std::string() : c.fieldName;
  bool ok;
  {
    // The busy cursor lasts only while the handler runs, not while the marker is redrawn.
    TBusyCursor busy;
    ok = RunGuarded([&] { sortHandler_(field, next); });
  }
  // RunGuarded answers false when the handler failed, and then the marker keeps the old order.
  if (ok) header_->SetSortMarker(column, next);
}

void TDBGrid::SetFooterValue(int column, double value) {
  if (column < 0 || column >= static_cast<int>(footerValues_.size())) return;
  footerValues_[column] = value;
  // footerSet_ tells a computed 0 from no value at all: FooterText is empty only for the latter.
  footerSet_[column] = true;
  footer_->update();
}

double TDBGrid::FooterValue(int column) const {
  return column >= 0 && column < static_cast<int>(footerValues_.size()) ? footerValues_[column] : 0.0;
}

QString TDBGrid::FooterText(int column) const {
  if (column < 0 || column >= static_cast<int>(footerSet_.size()) || !footerSet_[column]) return {};
  TField* f = model_->ColumnField(column);
  // Without a field or a display format of its own, the sum shows with two decimals.
  const std::string fmt = f && !f->DisplayFormat.empty() ? f->DisplayFormat : std::string("0.00");
  return Q(FormatNumber(fmt, footerValues_[column]));
}

void TDBGrid::ClearFooter() {
  std::fill(footerValues_.begin(), footerValues_.end(), 0.0);
  std::fill(footerSet_.begin(), footerSet_.end(), false);
  footer_->update();
}

// Columns without footerSum keep their values; a marked column with no dataset or field gets a set
// value of 0.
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
        // TDisplayRow places the fields on row r without moving the current record, so f->Value()
        // reads row r while dr lives; rows it cannot place are skipped.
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
  // Example: 5 rows with row 3 current give start 4 and the order 4, 0, 1, 2, 3, so the current
  // row is tried last; with no current row (-1) the search starts at row 0.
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
  // SetRecNo counts from 1, hence found + 1.
  RunGuarded([&] { ds->SetRecNo(found + 1); });
  SyncCurrentFromDataSet(model_->CurrentRow());
  // True only when the dataset really moved to the found row; a refused move answers false.
  return model_->CurrentRow() == found;
}

void TDBGrid::ShowFindDialog() {
  // The dialog is made once and kept for later searches.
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
  // While a cell editor is open, Shift keys belong to the editor.
  if ((mods & Qt::ShiftModifier) && state() != QAbstractItemView::EditingState) {
    const bool ctrl = mods & Qt::ControlModifier;
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right: {
        if (ColumnResizeAllowed && !RowSelect) {
          const int col = CurrentColumn();
          // Example: Shift+Left narrows by 4 pixels, Ctrl+Shift+Left by 1; the width never drops
          // below 1, and the key is consumed even when resizing is not allowed.
          const int step = (ctrl ? 1 : 4) * (event->key() == Qt::Key_Left ? -1 : 1);
          setColumnWidth(col, std::max(columnWidth(col) + step, 1));
        }
        event->accept();
        return;
      }
      case Qt::Key_Down:
        // One line and the default row are both a single line, so Shift+Down goes straight from 0
        // to 2 and Shift+Up from 2 back to 0.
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

void TDBGrid::SetFooterVisible(bool on) {
  footerVisible_ = on;
  updateGeometries();
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
  // OnEnter runs before the view handles the focus.
  if (OnEnter) OnEnter();
  QTableView::focusInEvent(event);
  // The focus shows on a cell: the current record's, in the first column
  // when none was chosen yet.
  if (!currentIndex().isValid() && model_->rowCount() > 0)
    SyncCurrentFromDataSet(std::max(model_->CurrentRow(), 0));
  viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

void TDBGrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // A grid with rows shows the focus on its current cell instead.
  if (!hasFocus() || model_->rowCount() > 0) return;
  // An empty grid has no cell to mark: its frame and a hint show the focus.
  QPainter p(viewport());
  p.setPen(QPen(palette().color(QPalette::Highlight), 2));
  p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
  if (!emptyHint_.isEmpty()) {
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect().adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignTop, emptyHint_);
  }
}

// The keys of a grid that edits rows in place, while no cell is edited.
bool TDBGrid::EditingKey(QKeyEvent* event) {
  TDataSet* ds = model_->DataSet();
  // Returns true when the key was consumed; nothing here applies while a cell editor is open.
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
    // A failed append consumes the key; otherwise the key goes on to the view's own handling with
    // the new row current.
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
  // The bottom margin is set only when it differs from the footer's height, leaving the viewport
  // room under the rows for the footer.
  if (m.bottom() != fh) setViewportMargins(m.left(), m.top(), m.right(), fh);
  const QRect vg = viewport()->geometry();
  // The footer sits right under the viewport and as wide as it; a hidden footer gets a height of
  // 0.
  footer_->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), fh);
  footer_->setVisible(footerVisible_);
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // Footer cells follow the columns, so only a horizontal scroll repaints it.
  if (dx) footer_->update();
}

void TDBGrid::SyncCurrentFromDataSet(int row) {
  // syncing_ also keeps currentChanged from sending this move back to the dataset.
  if (syncing_) return;
  syncing_ = true;
  if (row < 0) {
    selectionModel()->clearCurrentIndex();
  } else {
    // The current column is kept while only the row changes.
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
  // While inserting, moving to the last row does not call SetRecNo; the view is then set back to
  // the dataset's current row if they differ.
  if (!(ds->State() == TDataSetState::dsInsert && row == model_->rowCount() - 1))
    RunGuarded([&] { ds->SetRecNo(row + 1); });
  syncing_ = false;
  const int now = model_->CurrentRow();
  if (now != row) SyncCurrentFromDataSet(now);
}

}  // namespace tilorm
