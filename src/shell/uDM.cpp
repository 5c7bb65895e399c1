#include "shell/uDM.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "core/text.h"
#include "shell/inifile.h"

#include <unistd.h>

#include <climits>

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
  IniFile ini(path_);
  for (const std::string& line : ini.ReadSection(kSettingsSection)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = SettingKey(Trim(std::string_view(line).substr(0, eq)));
    // The first line of a key is the one the file's readers see; a later
    // duplicate is left alone so that saving cannot move its value up.
    bool seen = false;
    for (const auto& k : keys_) seen = seen || k == key;
    if (seen) continue;
    // Multi-line texts are stored escaped; the cut counts the text itself.
    std::string value = UnescapeLineBreaks(std::string_view(line).substr(eq + 1));
    value = std::string(Trim(CutChars(value, kSettingMaxChars)));
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
  }
}

void TDM::SaveSettings() const {
  IniFile ini(path_);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    ini.WriteString(kSettingsSection, keys_[i], EscapeLineBreaks(values_[i]));
  ini.Save();
}

std::string TDM::GetSetting(std::string_view key) const {
  std::string k = SettingKey(key);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == k) return values_[i];
  return {};
}

void TDM::SetSetting(std::string_view key, std::string_view value) {
  std::string k = SettingKey(key);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == k) {
      values_[i] = std::string(value);
      return;
    }
  keys_.push_back(std::move(k));
  values_.emplace_back(value);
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
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + ext;
  return path.substr(0, dot) + ext;
}

std::string DefaultSettingsPath() { return ChangeFileExt(ExecutablePath(), ".ini"); }

}  // namespace tilorm
