// TChildListFrame: what the coupon 2 and coupon 3 frames share — the card's
// child grid over the coupon table's child list, reloaded whenever the card
// shows another coupon and written back while the coupon is saved.
#pragma once
#include "registers/uCustFrame.h"

class QLabel;

namespace tilorm {

class TChildList;

class TChildListFrame : public TCustFrame {
  Q_OBJECT

 public:
  explicit TChildListFrame(QWidget* parent = nullptr);
  ~TChildListFrame() override;

  void LoadChildren(TDataSet& table) override;
  void StoreChildren(TDataSet& table) override;
  void ToggleView() override;
  void PostRecord() override;
  void CancelRecord() override;
  bool IsEditing() const override;
  void CertificateLookupDone(bool sourceHasChildren) override;
  void FocusFinding(const RuleFinding& finding) override;

  TChildList* Children() const;

  TDataSource dsChild;
  QLabel* lblChild = nullptr;
  TDBGrid* grdChild = nullptr;

 protected:
  // Called by a kind frame after SetupKind: the grid under its caption, at
  // the given place of the kind's card area.
  void SetupChildren(const QString& caption, std::vector<TGridColumn> columns, int row, int column,
                     int columnSpan = 1);
  void DbMainAfterScroll() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReloadIfCardShown();
  bool reloading_ = false;
};

}  // namespace tilorm
