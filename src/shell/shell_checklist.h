// The register check in the window: the very check tilorm-cli runs, on a
// thread of its own over its own read-only table while a progress window
// can stop it, and the list of what it found. From the list a coupon opens
// in the card with the focus on the field at fault; the list prints (or
// goes to a PDF file) through the report engine. Export and print ask first
// when the register holds coupons in error.
#pragma once
#include <QDialog>
#include <QPointer>
#include <optional>
#include <string>

#include "registers/register_check.h"

class QLabel;
class QPushButton;
class QTableView;

namespace tilorm {

class TCustFrame;
struct TFrameServices;
class TCheckListModel;

// Checks the register open in the frame, also against the other registers
// of its kind in the folder. A progress window shows when the check takes a
// while; nullopt when the clerk stopped it. A failure of the check (the
// register cannot be read) is raised.
std::optional<CheckListing> RunFrameCheck(TCustFrame& frame, QWidget* parent);

// "3 талона с ошибками" and the like.
std::string CouponsInErrorText(int n);

class TfmCheckList : public QDialog {
  Q_OBJECT

 public:
  explicit TfmCheckList(QWidget* parent = nullptr);
  ~TfmCheckList() override;

  // What to show, and the frame whose register was checked.
  void SetListing(TCustFrame& frame, CheckListing listing, const std::string& note = {});
  const CheckListing& Listing() const { return listing_; }
  // Opens the finding of a list row in the frame's card and hides the list;
  // false when the register is no longer open there or the coupon could
  // not be shown.
  bool OpenFinding(int row);
  // The preview of the printed list (print, or save as PDF from there).
  void PrintList();
  QString TotalsText() const;

  QTableView* grdCheck = nullptr;
  QLabel* lblTotals = nullptr;
  QPushButton* btnPrint = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<TCustFrame> frame_;
  std::string path_;
  std::string note_;
  CheckListing listing_;
  TCheckListModel* model_ = nullptr;
};

// The list window of a parent (made on first use, shown again for the next
// check), filled with the listing.
TfmCheckList* ShowCheckList(TCustFrame& frame, CheckListing listing, QWidget* parent);

// The command «Проверить реестр» on the frame's register.
void CheckRegisterCommand(TCustFrame& frame, QWidget* parent);

// Export and print of a register with coupons in error ask first whether to
// show the list instead.
void InstallHandoverCheck(TFrameServices& services);

}  // namespace tilorm
