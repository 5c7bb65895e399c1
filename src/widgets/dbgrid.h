// The data grid: a table view over a dataset through a data source.
//
// TDataSetModel adapts the dataset to Qt's item model. It fetches only the
// rows the view asks for (through TDisplayRow, so the current record does not
// move and no scroll event fires) and keeps a small cache of their texts,
// dropped whenever the dataset reports a change. TDBGrid adds two-level column
// titles, a one-row footer, title-click sorting, the Shift-key table, the
// first-column icon and the find dialog (Ctrl+F).
#pragma once
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QIcon>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/dataset.h"

namespace tilorm {

enum class TSortOrder { None, Ascending, Descending };

struct TGridColumn {
  std::string fieldName;
  QString upperTitle;  // shared by neighbouring columns; empty: one-level title
  QString title;       // the lower title (or the whole title)
  int width = 0;       // pixels; 0: from the field's display width and the titles
  Qt::Alignment titleAlignment = Qt::AlignCenter;
  bool sortable = true;
  bool footerSum = false;  // the footer shows the column's sum
  // In-place editing (grids with editing on): the values to pick from, a Qt
  // input mask (date fields get "99.99.9999; " without one), what becomes
  // of each typed text (capitals, Latin letters …).
  QStringList pickList;
  QString editMask;
  std::function<QString(const QString&)> typedFilter;
  bool readOnly = false;
};

// Splits "upper|lower" into the two title levels ("Сумма, р." has one).
TGridColumn GridColumn(const std::string& field, const QString& title, int width = 0, bool sortable = true);

class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return link_.DataSource(); }
  TDataSet* DataSet() const { return link_.Active() ? link_.DataSet() : nullptr; }
  void SetColumns(std::vector<TGridColumn> columns);
  const std::vector<TGridColumn>& Columns() const { return columns_; }
  TField* ColumnField(int column) const;
  // The column's field as declared, also while the dataset is closed.
  TField* DeclaredField(int column) const;
  // The icon of every row's first cell, and the mark drawn over it while the
  // mark field's value is greater than 0.
  void SetRowIcon(const QIcon& icon, const QIcon& mark, const std::string& markField);
  bool HasRowIcon() const { return !icon_.isNull(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Editing in place: the text goes into the current record's field through
  // its text conversion; a refusal is shown and the cell keeps its value.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void SetEditable(bool on) { editable_ = on; }
  bool Editable() const { return editable_; }
  void SetColumnEditMask(int column, const QString& mask);

  // Row of the dataset's current record (the new record while inserting).
  int CurrentRow() const;
  // The display text of a cell as the grid shows it.
  QString CellText(int row, int column) const;
  // How many rows were read from the dataset (for tests of lazy fetching).
  long long FetchCount() const { return fetchCount_; }

 signals:
  // The dataset's current record moved (or the rows were reread).
  void CurrentRowChanged(int row);

 private:
  class Link : public TDataLink {
   public:
    explicit Link(TDataSetModel& m) : m_(m) {}

   protected:
    void ActiveChanged() override { m_.Reset(); }
    // Editing adds a row only when inserting; an open cell editor survives.
    void EditingChanged() override { m_.Changed(); }
    void DataSetChanged() override { m_.Changed(); }
    void DataSetScrolled(int) override { m_.Scrolled(); }
    void LayoutChanged() override { m_.Reset(); }
    void RecordChanged(TField*) override { m_.CurrentRecordChanged(); }

   private:
    TDataSetModel& m_;
  };
  struct Row {
    std::vector<QString> texts;
    bool marked = false;
  };
  void Reset();
  void Changed();
  void Scrolled();
  void CurrentRecordChanged();
  void ResolveFields();
  const Row& FetchRow(int row) const;
  void DropCache() const;

  Link link_;
  std::vector<TGridColumn> columns_;
  std::vector<TField*> fields_;
  TField* markField_ = nullptr;
  std::string markFieldName_;
  QIcon icon_, mark_;
  QIcon markedIcon_;
  int rows_ = 0;
  bool editable_ = false;
  // The texts of recently shown rows, most recent first.
  mutable std::list<std::pair<int, Row>> cacheOrder_;
  mutable std::unordered_map<int, std::list<std::pair<int, Row>>::iterator> cache_;
  mutable long long fetchCount_ = 0;
  static constexpr std::size_t kCacheRows = 512;
};

// Column titles of two levels: an upper title spans neighbouring columns that
// share it; a sort marker shows the order of the sorted column.
class TTwoLevelHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit TTwoLevelHeader(QWidget* parent = nullptr);
  void SetSortMarker(int column, TSortOrder order);
  int SortColumn() const { return sortColumn_; }
  TSortOrder SortOrder() const { return sortOrder_; }
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  QString Upper(int logical) const;
  QString Lower(int logical) const;
  void DrawCell(QPainter* p, const QRect& r, const QString& text, Qt::Alignment align,
                TSortOrder marker) const;
  int sortColumn_ = -1;
  TSortOrder sortOrder_ = TSortOrder::None;
};

class TGridFooter;
class TGridFindDialog;

class TDBGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return model_->DataSource(); }
  TDataSetModel* Model() const { return model_; }
  void SetColumns(std::vector<TGridColumn> columns);
  const std::vector<TGridColumn>& Columns() const { return model_->Columns(); }
  // Index of the column of a field, -1 when none.
  int ColumnOfField(const std::string& fieldName) const;
  void SetRowIcon(const QIcon& icon, const QIcon& mark, const std::string& markField);

  // Title-click sorting. The handler reorders the dataset (field empty:
  // natural order); a failure leaves the marker as it was.
  using SortHandler = std::function<void(const std::string& field, TSortOrder order)>;
  void SetSortHandler(SortHandler h) { sortHandler_ = std::move(h); }
  // What one click on a column's title does (the busy cursor meanwhile).
  void TitleClick(int column);
  int SortColumn() const { return header_->SortColumn(); }
  TSortOrder SortOrder() const { return header_->SortOrder(); }

  // Footer: one row under the columns.
  void SetFooterValue(int column, double value);
  double FooterValue(int column) const;
  QString FooterText(int column) const;
  // A grid without sums can do without its footer.
  void SetFooterVisible(bool on);
  // Empties the footer (no register open).
  void ClearFooter();
  // Recomputes the sum of every column marked footerSum over all rows.
  void RecalcFooterSums();

  // Options the Shift keys respect.
  bool ColumnResizeAllowed = true;
  bool RowSelect = false;
  // Text lines per row; 0 is the single default line.
  int RowLines() const { return rowLines_; }
  void SetRowLines(int lines);
  int CurrentColumn() const;

  // Editing in place: a typed key or F2 opens the cell's editor, Insert and
  // Down on the last row append a row, Esc drops the row's edit, moving to
  // another row saves it. Delete is left to OnDeleteKey.
  void SetEditing(bool on);
  bool Editing() const { return model_->Editable(); }
  bool IsEditingCell() const { return state() == QAbstractItemView::EditingState; }
  std::function<void()> OnDeleteKey;
  void SetColumnEditMask(int column, const QString& mask);
  // Writes the text of an open cell editor into its field and closes it.
  void CommitCellEditor();
  // Closes an open cell editor without taking its text.
  void CancelCellEditor();
  void CloseCellEditor(QWidget* editor, bool commit);
  QWidget* CellEditor() const;
  // The focus came into the grid.
  std::function<void()> OnEnter;
  // Shown in an empty grid that has the focus (what starts a row).
  void SetEmptyHint(const QString& hint) { emptyHint_ = hint; }

  // Searches the text in the current column from the row after the current
  // one, wrapping at the end; moves there when found.
  bool FindNext(const QString& text, bool matchCase);
  TGridFindDialog* FindDialog() const { return find_; }
  void ShowFindDialog();

 signals:
  void DblClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void updateGeometries() override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void SyncCurrentFromDataSet(int row);
  bool EditingKey(QKeyEvent* event);
  void ApplyColumnWidths();
  int DefaultWidth(int column) const;

  TDataSetModel* model_;
  TTwoLevelHeader* header_;
  TGridFooter* footer_ = nullptr;
  TGridFindDialog* find_ = nullptr;
  SortHandler sortHandler_;
  int rowLines_ = 0;
  bool syncing_ = false;
  QAbstractItemDelegate* editDelegate_ = nullptr;
  bool footerVisible_ = true;
  QString emptyHint_;
  std::vector<double> footerValues_;
  std::vector<bool> footerSet_;
  friend class TGridFooter;
};

}  // namespace tilorm
