// The data module: the program-wide settings store (section "LPU" of the
// settings file) and the start-up check of the system clock. No windows here,
// so tilorm-cli shares it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/settings.h"

namespace tilorm {

inline constexpr const char* kSettingsSection = "LPU";
inline constexpr const char* kBadSystemDateMessage =
    "Не верно установлена системная дата на компьютере!\r\nДальнейшая работа невозможна!";
// Values longer than this are cut when the settings are read.
inline constexpr std::size_t kSettingMaxChars = 250;

// Keys are kept in capitals: Latin a-z become A-Z, everything else stays.
std::string SettingKey(std::string_view key);

class TDM : public TSettingsStore {
 public:
  // The store starts empty; LoadSettings fills it.
  explicit TDM(std::string settingsPath);
  ~TDM() override;
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // The start-up data module: refuses to exist while the clock is not later
  // than 01.01.2006 00:00 (the error box is shown and nullptr returned, the
  // program then ends with exit code 0); otherwise loads the settings.
  static std::unique_ptr<TDM> Create(const std::string& settingsPath);
  static bool SystemDateIsPlausible();

  // The data module of the running program (the first one created and still
  // alive), or nullptr.
  static TDM* Instance();

  const std::string& SettingsPath() const { return path_; }

  // Empties the store and reads section "LPU" into it.
  void LoadSettings();
  // Writes the keys set to another value since the load into section "LPU";
  // other keys and sections of the file stay as they are, byte for byte.
  void SaveSettings() const override;
  // The value under the key (compared in capitals), empty when there is none.
  std::string GetSetting(std::string_view key) const override;
  bool HasSetting(std::string_view key) const { return index_.count(SettingKey(key)) > 0; }
  // Replaces the key's value, or appends key and value.
  void SetSetting(std::string_view key, std::string_view value) override;

  const std::vector<std::string>& Keys() const { return keys_; }
  const std::vector<std::string>& Values() const { return values_; }

 private:
  std::string path_;
  std::vector<std::string> keys_;
  std::vector<std::string> values_;
  mutable std::vector<bool> changed_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The running executable's full path and directory.
std::string ExecutablePath();
std::string ExecutableDir();
// The path with its extension replaced by ".ini" (or ".ini" appended).
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// The settings file of the running program: its executable's path with the
// extension ".ini" (tilorm.ini beside tilorm). tilorm-cli reads the
// desktop program's file, ExecutableDir() + "/tilorm.ini".
std::string DefaultSettingsPath();

}  // namespace tilorm
