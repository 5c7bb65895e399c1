// TMenuMRUList: the numbered list of the register files used last, shown at
// the end of a menu and kept in section "FileHist" of the settings file.
#pragma once
#include <QList>
#include <QObject>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace tilorm {

inline constexpr const char* kFileHistSection = "FileHist";

class TMenuMRUList : public QObject {
  Q_OBJECT

 public:
  explicit TMenuMRUList(QObject* owner = nullptr);

  // The menu whose end holds the list. Attaching records how many items the
  // menu has; the items after those belong to the list.
  void SetRecentMenu(QMenu* menu);
  // The command every item runs: items are enabled and disabled with it, and
  // an item chosen while it is disabled does nothing.
  void SetAction(QAction* action);
  QAction* Action() const { return action_; }
  // Most names kept when one is added.
  void SetMaxItem(int n);
  int MaxItem() const { return maxItem_; }

  // Puts the path on top (an entry equal but for letter case moves up, as it
  // was stored); the list is then cut to MaxItem. Blank paths are ignored.
  void AddFile(const std::string& path);
  void RemoveFile(const std::string& path);
  // Replaces the list by the entries of section "FileHist" in file order
  // (not cut to MaxItem).
  void LoadFromIni(const std::string& iniPath);
  // Writes keys "1", "2", ... with the names; other keys are left alone.
  void SaveToIni(const std::string& iniPath) const;
  // The path shown by a list item; throws when `sender` is not a menu item.
  std::string FileNameOfItem(QObject* sender) const;
  void RebuildMenu();

  const std::vector<std::string>& Names() const { return names_; }
  // The menu's list items, top first (the separator not included).
  QList<QAction*> Items() const { return items_; }

 signals:
  // An item was chosen while Action is enabled.
  void ItemChosen(QAction* item);

 private:
  void SyncEnabled();
  void DropItems();

  QMenu* menu_ = nullptr;
  QAction* action_ = nullptr;
  int maxItem_ = 5;
  int baseCount_ = 0;
  std::vector<std::string> names_;
  QList<QAction*> items_;
  QAction* separator_ = nullptr;
};

}  // namespace tilorm
