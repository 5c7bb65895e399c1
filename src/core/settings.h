// The requisites as the layers below the shell see them: export reads them
// into the document header, import writes a sender's requisites back,
// printing reads them. The shell's data module is the one store; it hands
// itself down through this interface, so nothing below reaches up into the
// shell.
#pragma once
#include <string>
#include <string_view>

namespace tilorm {

class TSettingsStore {
 public:
  virtual ~TSettingsStore() = default;
  // The value under the key (compared in capitals), empty when there is none.
  virtual std::string GetSetting(std::string_view key) const = 0;
  // Replaces the key's value, or appends key and value.
  virtual void SetSetting(std::string_view key, std::string_view value) = 0;
  // Writes the whole store to the settings file.
  virtual void SaveSettings() const = 0;
};

}  // namespace tilorm
