#include "shell/uMRUList.h"

#include <QAction>
#include <QMenu>

#include "core/errors.h"
#include "core/text.h"
#include "shell/inifile.h"

namespace tilorm {
namespace {

constexpr std::size_t kMaxPathChars = 255;

// "&" marks a menu accelerator, so a path shows it doubled.
QString MenuEscape(const std::string& s) {
  return QString::fromStdString(s).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::string MenuUnescape(const QString& s) {
  QString t = s;
  return t.replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
}

}  // namespace

TMenuMRUList::TMenuMRUList(QObject* owner) : QObject(owner) { setObjectName("MMRUList"); }

void TMenuMRUList::SetRecentMenu(QMenu* menu) {
  // Items of the old menu are ours and go with it.
  if (menu_) {
    for (QAction* a : items_) menu_->removeAction(a);
    if (separator_) menu_->removeAction(separator_);
  }
  DropItems();
  menu_ = menu;
  baseCount_ = menu ? static_cast<int>(menu->actions().size()) : 0;
  RebuildMenu();
}

void TMenuMRUList::SetAction(QAction* action) {
  if (action_) disconnect(action_, nullptr, this, nullptr);
  action_ = action;
  if (action_) connect(action_, &QAction::enabledChanged, this, [this] { SyncEnabled(); });
  RebuildMenu();
}

void TMenuMRUList::SetMaxItem(int n) {
  maxItem_ = n;
  RebuildMenu();
}

void TMenuMRUList::AddFile(const std::string& path) {
  if (Trim(path).empty()) return;
  std::string entry = path;
  for (auto it = names_.begin(); it != names_.end(); ++it)
    if (SameText(*it, path)) {
      entry = *it;
      names_.erase(it);
      break;
    }
  names_.insert(names_.begin(), entry);
  if (static_cast<int>(names_.size()) > maxItem_) names_.pop_back();
  RebuildMenu();
}

void TMenuMRUList::RemoveFile(const std::string& path) {
  for (auto it = names_.begin(); it != names_.end(); ++it)
    if (SameText(*it, path)) {
      names_.erase(it);
      RebuildMenu();
      return;
    }
}

void TMenuMRUList::LoadFromIni(const std::string& iniPath) {
  names_.clear();
  IniFile ini(iniPath);
  for (const std::string& line : ini.ReadSection(kFileHistSection)) {
    auto eq = line.find('=');
    std::string_view text = line;
    if (eq != std::string::npos) text = text.substr(eq + 1);
    std::string name(Trim(CutChars(text, kMaxPathChars)));
    // An empty entry names no file; an item for it could only fail.
    if (!name.empty()) names_.push_back(std::move(name));
  }
  RebuildMenu();
}

void TMenuMRUList::SaveToIni(const std::string& iniPath) const {
  // The section holds exactly the list shown: keys of entries dropped at
  // load (empty ones) or since would otherwise come back at the next start.
  IniFile::Update(iniPath, [this](IniFile& ini) {
    ini.ClearSection(kFileHistSection);
    for (std::size_t i = 0; i < names_.size(); ++i)
      ini.WriteString(kFileHistSection, std::to_string(i + 1), names_[i]);
  });
}

std::string TMenuMRUList::FileNameOfItem(QObject* sender) const {
  auto* item = qobject_cast<QAction*>(sender);
  if (!item || item->isSeparator())
    throw Exception(Format("Sender for %s must be Tmenuitem", objectName().toStdString().c_str()));
  QString caption = item->text();
  int blank = static_cast<int>(caption.indexOf(QLatin1Char(' ')));
  if (blank < 0) return {};
  return std::string(Trim(MenuUnescape(caption.mid(blank + 1))));
}

void TMenuMRUList::RebuildMenu() {
  if (menu_) {
    // Everything beyond the menu's own items is ours, last first.
    QList<QAction*> acts = menu_->actions();
    for (auto i = acts.size(); i > baseCount_; --i) menu_->removeAction(acts[i - 1]);
  }
  DropItems();
  if (!menu_ || names_.empty()) return;
  separator_ = menu_->addSeparator();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    QAction* item = menu_->addAction(QString::number(i + 1) + QLatin1Char(' ') + MenuEscape(names_[i]));
    connect(item, &QAction::triggered, this, [this, item] {
      if (!action_ || action_->isEnabled()) emit ItemChosen(item);
    });
    items_.push_back(item);
  }
  SyncEnabled();
}

void TMenuMRUList::DropItems() {
  // Later, not now: the item being chosen may be the one that rebuilds the menu.
  for (QAction* a : items_) a->deleteLater();
  items_.clear();
  if (separator_) separator_->deleteLater();
  separator_ = nullptr;
}

void TMenuMRUList::SyncEnabled() {
  bool on = !action_ || action_->isEnabled();
  for (QAction* a : items_) a->setEnabled(on);
}

}  // namespace tilorm
