// The four register kinds and how a register file is recognised as one of
// them: by its extension, and by the register code formed from it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tilorm {

enum class RegisterKind { Coupon1, Coupon2, Coupon31, Coupon32 };

struct KindInfo {
  RegisterKind kind;
  const char* extension;   // ".001"
  int code;                // register code: 1, 2, 31, 32
  int frameId;             // 1, 2, 3, 3
  const char* frameClass;  // "TFrmT1" …
  const char* title;       // "Реестр талонов №1" …
  int maxChildren;         // child slots stored per coupon (0 for coupon 1)
};

// Every register file carries this format version in header byte 14.
inline constexpr std::uint8_t kRegisterVersion = 4;
inline constexpr int kMaxChildren = 6;
// Title of a register whose code is 0.
inline constexpr const char* kUnknownRegisterTitle = "Неизвестный тип реестра";

// The kinds in the order coupon 1, 2, 3-1, 3-2.
std::span<const KindInfo> RegisterKinds();
const KindInfo& InfoOf(RegisterKind kind);

// The extension of a file name with its dot (".001"), or "" when the last
// path element has none.
std::string FileExtension(std::string_view fileName);

// The whole number formed by the third and fourth characters of the
// extension, the dot counting as the first: T.001 -> 1, T.032 -> 32; 0 when
// there is no extension or those characters are not a number. Any other
// number is returned as it is.
int RegisterCode(std::string_view fileName);

// The kind of an extension (".001" or "001", letters without regard to case),
// of a register code, or of a file name; nullptr when there is none.
const KindInfo* FindKindByExtension(std::string_view extension);
const KindInfo* FindKindByCode(int code);
const KindInfo* FindKindOfFile(std::string_view fileName);

// What the frame's title panel shows for a register code: the kind's title,
// "Неизвестный тип реестра" for 0, nothing (the panel keeps its text) for any
// other code.
std::optional<std::string> RegisterTitle(int code);

// The safety copy New makes before replacing a register: the extension
// becomes ".$" + "$" + its second to fourth characters (jan.001 ->
// jan.$$001, jan.031 -> jan.$$031).
std::string SafetyCopyName(std::string_view path);

// The register an import builds from a document of register code k: the
// document's path with the extension ".00k" (k below 10) or ".0k"
// (feb.xml of kind 31 gives feb.031).
std::string ImportTargetName(std::string_view xmlPath, int code);
// The safety copy an import makes of a register it replaces: the extension
// becomes ".$" and the code (jan.001 -> jan.$1, jan.031 -> jan.$31).
std::string ImportSafetyCopyName(std::string_view path, int code);

// Copies a register that is about to be replaced to its safety copy. A
// register that is not there needs none; a copy that fails stops the
// caller, before anything is replaced, with the reason.
void KeepSafetyCopy(const std::string& path, const std::string& copy);

// Whether a document of register code k may be added to a register shown
// in the frame of the given ID: the same kind, or any coupon 3 document for
// a coupon 3 register.
bool DocumentFitsFrame(int code, int frameId);

}  // namespace tilorm
