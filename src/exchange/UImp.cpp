#include "exchange/UImp.h"

#include "core/errors.h"
#include "core/settings.h"
#include "core/text.h"
#include "storage/mtdbf.h"

namespace tilorm {

namespace {

// The document's date form yyyy.mm.dd as the entry text dd.mm.yyyy; the
// separators are not looked at. Any other length clears the date.
std::string DateText(const std::string& v) {
  if (v.size() != 10) return {};
  return v.substr(8, 2) + "." + v.substr(5, 2) + "." + v.substr(0, 4);
}

// Numbers written with a comma (or the odd minus or equals sign) as the
// decimal separator: 3,250 and 3=25 are read as 3.250 and 3.25.
std::string FloatText(const std::string& v) {
  std::string s(Trim(v));
  for (char& c : s)
    if (c == ',' || c == '-' || c == '=') c = '.';
  return s;
}

// Document text (Windows-1251) as program text; most values are plain ASCII.
std::string ProgramText(const std::string& v) {
  for (char c : v)
    if (static_cast<unsigned char>(c) >= 0x80) return Cp1251ToUtf8(v);
  return v;
}

}  // namespace

TImpXml::TImpXml(const std::string& fileName) : reader_(fileName), fileName_(fileName) { Recognise(); }

TImpXml::TImpXml(std::istream& stream) {
  reader_.SetStream(stream);
  Recognise();
}

void TImpXml::Recognise() {
  if (reader_.Next() != xtInstruction) throw Exception(kNoDeclaration);
  if (reader_.Next() != xtInstruction) throw Exception(kNoKindInstruction);
  const std::string& target = reader_.Name();
  if (target == "BSERTIF1")
    kind_ = 1;
  else if (target == "BSERTIF2")
    kind_ = 2;
  else if (target == "BSERTIF3_1")
    kind_ = 31;
  else if (target == "BSERTIF3_2")
    kind_ = 32;
  else
    throw Exception(kUnknownKind);
}

void TImpXml::Load(TmDbfTable& table, TSettingsStore* settings) {
  children_ = 0;
  fields_.clear();
  table.DisableControls();
  table.SetConverting(true);
  try {
    LoadTokens(table, settings);
  } catch (...) {
    // The coupon the document broke off in is not kept half-filled.
    if (table.State() == TDataSetState::dsInsert) table.Cancel();
    table.SetConverting(false);
    table.EnableControls();
    throw;
  }
  table.SetConverting(false);
  table.EnableControls();
}

std::string TImpXml::Which(TmDbfTable& table) const {
  TField* number = table.FindField("NCERTIF");
  FieldValue n = number ? number->Value() : FieldValue();
  long long v = 0;
  try {
    v = n.IsNull() ? 0 : n.ToInt64();
  } catch (const std::exception&) {
  }
  // Numbers are never empty in a register: 0 means the document has not
  // given one yet.
  if (v == 0) return Format("№%d документа", started_);
  TField* series = table.FindField("SCERTIF");
  std::string s = series ? series->AsString() : std::string();
  return "сертификата " + (s.empty() ? std::string() : s + " ") + Format("%07lld", v);
}

void TImpXml::LoadTokens(TmDbfTable& table, TSettingsStore* settings) {
  const auto inserting = [&] { return table.State() == TDataSetState::dsInsert; };
  for (;;) {
    TXmlTokenKind k;
    try {
      k = reader_.Next();
    } catch (const std::exception& e) {
      if (!inserting()) throw;
      throw Exception(DisplayMessage(e.what()) + " Талон " + Which(table) + " не загружен");
    }
    switch (k) {
      case xtEndOfDocument:
        if (inserting())
          throw Exception("Документ оборван на талоне " + Which(table) + ": этот талон не загружен");
        return;
      case xtStartTag: {
        const std::string& n = reader_.Name();
        if (n == "BTAL1" || n == "BTAL2" || (n == "BTAL3" && !inserting())) {
          // A coupon element inside an unfinished one: the unfinished coupon
          // is saved first, as its end tag would save it.
          if (inserting()) FinishCoupon(table);
          ++started_;
          table.Append();
        } else if (n == "CHILD") {
          ++children_;
          if (children_ > kMaxChildElements && inserting())
            throw Exception(Format("Талон %s содержит больше %d детей (элементов CHILD) и не может быть "
                                   "записан: загрузка остановлена на нём",
                                   Which(table).c_str(), kMaxChildElements));
        }
        break;
      }
      case xtAttribute:
        if (reader_.CurrentElement() == "HEADER") {
          if (settings) {
            const std::string& a = reader_.Name();
            settings->SetSetting(a == "FROM" ? std::string("NAME") : a, ProgramText(reader_.Value()));
          }
        } else if (inserting()) {
          name_ = reader_.Name();
          if (reader_.Path().find("CHILD") != std::string::npos) name_ += std::to_string(children_);
          try {
            StoreField(table, name_, reader_.Value());
          } catch (const std::exception& e) {
            throw Exception(DisplayMessage(e.what()) + " Талон " + Which(table) + " не загружен");
          }
        }
        break;
      case xtEndTag: {
        const std::string& n = reader_.Name();
        if ((n == "BTAL1" || n == "BTAL2" || n == "BTAL3") && inserting()) {
          FinishCoupon(table);
        } else if (n == "HEADER") {
          if (settings) settings->SaveSettings();
        }
        break;
      }
      default:
        break;
    }
  }
}

void TImpXml::FinishCoupon(TmDbfTable& table) {
  if (TField* q = FieldFor(table, "CQNT")) q->SetAsInteger(children_);
  children_ = 0;
  table.Post();
  ++saved_;
  if (OnProgress && ProgressStep > 0 && saved_ % ProgressStep == 0) OnProgress(saved_);
}

TField* TImpXml::FieldFor(TmDbfTable& table, const std::string& name) {
  auto it = fields_.find(name);
  if (it != fields_.end()) return it->second;
  TField* f = table.FindField(name);
  // Calculated fields are never stored.
  if (f && f->IsCalculated()) f = nullptr;
  fields_.emplace(name, f);
  return f;
}

void TImpXml::StoreField(TmDbfTable& table, const std::string& name, const std::string& value) {
  TField* f = FieldFor(table, name);
  if (!f) return;
  const TFieldType t = f->DataType();
  if (IsDateType(t))
    f->SetAsString(DateText(value));
  else if (IsFloatType(t))
    f->SetAsString(FloatText(value));
  else
    f->SetAsString(ProgramText(value));
}

}  // namespace tilorm
