#include "shell/uDM.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "core/text.h"
#include "shell/inifile.h"

namespace tilorm {
namespace {

TDM* g_instance = nullptr;

}  // namespace

std::string SettingKey(std::string_view key) {
  std::string k(key);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return k;
}

TDM::TDM(std::string settingsPath) : path_(std::move(settingsPath)) {
  if (!g_instance) g_instance = this;
}

TDM::~TDM() {
  if (g_instance == this) g_instance = nullptr;
}

TDM* TDM::Instance() { return g_instance; }

bool TDM::SystemDateIsPlausible() { return clock::Now() > EncodeDate(2006, 1, 1); }

std::unique_ptr<TDM> TDM::Create(const std::string& settingsPath) {
  if (!SystemDateIsPlausible()) {
    ErrorBox(kBadSystemDateMessage);
    return nullptr;
  }
  auto dm = std::make_unique<TDM>(settingsPath);
  dm->LoadSettings();
  return dm;
}

void TDM::LoadSettings() {
  keys_.clear();
  values_.clear();
  changed_.clear();
  index_.clear();
  IniFile ini(path_);
  for (const std::string& line : ini.ReadSection(kSettingsSection)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = SettingKey(Trim(std::string_view(line).substr(0, eq)));
    // The first line of a key is the one the file's readers see; a later
    // duplicate is left alone so that saving cannot move its value up.
    if (index_.count(key)) continue;
    // Multi-line texts are stored encoded; the cut counts the text itself.
    std::string value = UnescapeLineBreaks(Trim(std::string_view(line).substr(eq + 1)));
    value = std::string(Trim(CutChars(value, kSettingMaxChars)));
    index_.emplace(key, keys_.size());
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
    changed_.push_back(false);
  }
}

void TDM::SaveSettings() const {
  // Only what was set differently since the load is written: a value read
  // cut, or written by hand in a form of its own, stays as it was.
  IniFile::Update(path_, [this](IniFile& ini) {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (changed_[i]) ini.WriteString(kSettingsSection, keys_[i], EscapeLineBreaks(values_[i]));
  });
  std::fill(changed_.begin(), changed_.end(), false);
}

std::string TDM::GetSetting(std::string_view key) const {
  auto it = index_.find(SettingKey(key));
  return it == index_.end() ? std::string() : values_[it->second];
}

void TDM::SetSetting(std::string_view key, std::string_view value) {
  std::string k = SettingKey(key);
  auto it = index_.find(k);
  if (it != index_.end()) {
    if (values_[it->second] != value) {
      values_[it->second] = std::string(value);
      changed_[it->second] = true;
    }
    return;
  }
  index_.emplace(k, keys_.size());
  keys_.push_back(std::move(k));
  values_.emplace_back(value);
  changed_.push_back(true);
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./tilorm";
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string ExecutableDir() {
  std::string p = ExecutablePath();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string DefaultSettingsPath() { return ChangeFileExt(ExecutablePath(), ".ini"); }

}  // namespace tilorm
