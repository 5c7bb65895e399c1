// TImpXml: reads the coupons of a submission document into a register table.
//
// Creating the importer opens the document and recognises its kind from the
// kind instruction; Load then appends one coupon per coupon element, with the
// table in its converting mode (no events: a coupon holds exactly what the
// document gives) and the views rebuilt once at the end. The document's
// HEADER is stored as the requisites of the settings store.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "exchange/XUtils.h"

namespace tilorm {

class TField;
class TmDbfTable;
class TSettingsStore;

class TImpXml {
 public:
  static constexpr const char* kNoDeclaration = "Не найдена инструкция ?xml?.";
  static constexpr const char* kNoKindInstruction = "Не найдена инструкция ?BSERTIF?.";
  static constexpr const char* kUnknownKind = "Не распознан формат xml файла.";
  // A coupon may hold at most this many CHILD elements: its count is kept
  // in a one-digit column.
  static constexpr int kMaxChildElements = 9;

  // Opens the document (the system's error when it cannot) and reads its
  // kind: 1, 2, 31 or 32.
  explicit TImpXml(const std::string& fileName);
  // Reads an open stream instead (the stream must outlive the importer).
  explicit TImpXml(std::istream& stream);
  TImpXml(const TImpXml&) = delete;
  TImpXml& operator=(const TImpXml&) = delete;

  int Kind() const { return kind_; }
  const std::string& FileName() const { return fileName_; }

  // Called after every `ProgressStep` coupons with the number read so far.
  std::function<void(int coupons)> OnProgress;
  int ProgressStep = 500;

  // Appends the document's coupons to the open table; the requisites among
  // the HEADER attributes go to settings (when given), each cut to 250
  // characters, and are saved at the end of HEADER. On an
  // error the coupons saved before it stay; a coupon being read when the
  // document breaks or ends is dropped, and the error names it.
  void Load(TmDbfTable& table, TSettingsStore* settings);

  // Coupons saved by Load.
  int Saved() const { return saved_; }

 private:
  // How an attribute's value reaches its field.
  enum class Route { None, Text, Date, Float, Other };
  struct Target {
    TField* field = nullptr;
    Route route = Route::None;
  };
  // An attribute seen in the coupon so far, in document order: the coupons
  // of a document repeat the same attributes, so the next one is usually
  // the one seen at the same place in the coupon before.
  struct Seen {
    std::string name;
    int child = -1;  // the CHILD number the field name takes, -1 outside CHILD
    Target* target = nullptr;
  };

  void Recognise();
  void LoadTokens(TmDbfTable& table, TSettingsStore* settings);
  // Stores the child count and saves the coupon being inserted.
  void FinishCoupon(TmDbfTable& table);
  Target& TargetFor(TmDbfTable& table, const std::string& attribute, int child);
  void StoreField(TmDbfTable& table, const Target& target, const std::string& value);
  TField* FieldFor(TmDbfTable& table, const std::string& name);
  // "сертификата В 0001234", or "№5 документа" while the coupon has no number.
  std::string Which(TmDbfTable& table) const;

  TXmlReader reader_;
  std::string fileName_;
  int kind_ = 0;
  int children_ = 0;
  int started_ = 0;
  int saved_ = 0;
  std::unordered_map<std::string, Target> fields_;
  std::vector<Seen> seen_;
  std::size_t seenAt_ = 0;
  std::string name_;
  // The code page the document's bytes are recoded to for the table.
  CodePage fileCodePage_ = CodePage::Cp866;  // of the table's text
  std::string bytes_;
};

}  // namespace tilorm
