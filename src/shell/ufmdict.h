// TfmDict: the certificate reference. The clerk entering a coupon 2 or 3
// opens an earlier register here, finds the coupon of the same certificate
// and confirms it; the lookup button of the card then copies its fields into
// the coupon being edited. The window lives for the whole run and keeps the
// register it showed between lookups, until the main window shows a frame.
//
// The earlier register is only read: it is opened read-only, its frame stays
// in the table view, and the grid's double-click, Enter and Esc answer the
// window instead of the frame.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QToolBar;
class QVBoxLayout;

namespace tilorm {

class TCustFrame;
struct TFrameServices;
class TfmMain;
class TmDbfTable;

// The open dialog's filter for a target register code, as description|pattern
// pairs: coupon 3-1 may take coupons 1 and 2, coupon 3-2 coupons 1, 2 and 3-1,
// any other (coupon 2) coupon 1 only. The chosen entry's position is the
// frame ID of the register's kind.
const char* CertificateSourceFilter(int targetCode);

class TfmDict : public QDialog {
  Q_OBJECT

 public:
  // `appDir` holds the OUT directory the open dialog starts in.
  explicit TfmDict(const std::string& appDir, QWidget* parent = nullptr);
  ~TfmDict() override;

  // Shows the window modally, positioned on the key; true when the clerk
  // confirmed a coupon.
  bool PickCertificate(int targetCode, const std::string& key);
  // Hides and destroys the source frame (and any kept from earlier kinds).
  void ReleaseFrame();
  // Makes a frame of the kind registered under the ID the source frame.
  // Fails with "Не найден TCustFrame с ID=%d".
  void ShowSourceFrame(int frameId);
  // Opens a register as the source, in the frame of the filter entry's kind
  // (1, 2 or 3), and positions it on the remembered key.
  void OpenSource(const std::string& path, int filterEntry);
  // The lookup button of a card: the pick, then the copy into its coupon.
  void Lookup(TCustFrame& frame);

  TCustFrame* SourceFrame() const { return source_; }
  // The source frame's table; nullptr without one.
  TmDbfTable* SourceTable() const;
  QString StatusText() const;

  // Chooses the register to open: the directory to start in and the filter
  // entries; answers the file and the 1-based entry, false when cancelled.
  // The file dialog by default; tests put their choice here.
  using TChooseFile =
      std::function<bool(const QString& dir, const QStringList& filters, QString& file, int& entry)>;
  void SetFileChooser(TChooseFile chooser) { chooseFile_ = std::move(chooser); }

  QAction* acOpen = nullptr;
  QToolBar* tbMain = nullptr;
  QWidget* pnlSource = nullptr;
  QLabel* lblStatus = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void acOpenExecute();
  bool ChooseWithDialog(const QString& dir, const QStringList& filters, QString& file, int& entry);
  void RedirectGrid(TCustFrame* frame);
  void PositionOnKey();
  void Confirm();

  std::string appDir_;
  int targetCode_ = 0;
  std::string key_;
  // The key was not found and the clerk has not moved since.
  bool keyMissing_ = false;
  TCustFrame* source_ = nullptr;
  // Frames of other kinds shown before, hidden.
  std::vector<TCustFrame*> kept_;
  QVBoxLayout* panelLayout_ = nullptr;
  TChooseFile chooseFile_;
  bool centred_ = false;
};

// Creates the reference window of a run and wires it: the lookup button of
// every card, and the main window letting go of the source before it shows
// a frame.
std::unique_ptr<TfmDict> InstallCertificateReference(TfmMain& main, TFrameServices& services);

}  // namespace tilorm
