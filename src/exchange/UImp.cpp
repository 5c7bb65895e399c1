#include "exchange/UImp.h"

#include <algorithm>

#include "core/errors.h"
#include "core/settings.h"
#include "core/text.h"
#include "storage/dbfformat.h"
#include "storage/mtdbf.h"

namespace tilorm {

namespace {

// The document's date form yyyy.mm.dd as the entry text dd.mm.yyyy; the
// separators are not looked at. Any other length gives empty text.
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

// At most this many attributes of a coupon are remembered for the next one.
constexpr std::size_t kMaxSeen = 256;

// Elements whose attributes belong to a child: every element named with
// "CHILD", and everything inside one.
bool ChildElement(std::string_view name) { return name.find("CHILD") != std::string_view::npos; }

// The requisites a document's HEADER may set; FROM is the institution's
// name. Anything else a sender puts there stays out of the settings file.
constexpr std::string_view kHeaderKeys[] = {"TO",    "DATE", "INN",     "REG_NUM", "KPP", "OGRN",
                                            "ADRES", "TYPE", "GDOCTER", "GBUH",    "ACC", "BNAME",
                                            "BIC",   "KACC", "NDOC",    "DDOC"};
// A requisite is kept to this many characters: the settings file is read
// at every start.
constexpr std::size_t kMaxRequisite = 250;

// The settings key of a HEADER attribute, empty for one that is not kept.
// Keys are capitals, so the attribute's case does not matter.
std::string_view RequisiteKey(std::string_view attribute) {
  const auto same = [attribute](std::string_view key) {
    if (attribute.size() != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
      char c = attribute[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != key[i]) return false;
    }
    return true;
  };
  if (same("FROM")) return "NAME";
  for (std::string_view key : kHeaderKeys)
    if (same(key)) return key;
  return {};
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
  seen_.clear();
  seenAt_ = 0;
  fileCodePage_ = dbf::TextCodePage(table.AnsiTable());
  ControlsHeld held(table);
  table.SetConverting(true);
  try {
    LoadTokens(table, settings);
    // Writes what the table still holds back: the coupons are in the file
    // when Load returns.
    table.SetConverting(false);
  } catch (...) {
    // The coupon the document broke off in is not kept half-filled.
    try {
      if (table.State() == TDataSetState::dsInsert) table.Cancel();
      table.SetConverting(false);
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

std::string TImpXml::Which(TmDbfTable& table) const {
  TField* number = table.FindField("NCERTIF");
  FieldValue n = number ? number->Value() : FieldValue();
  const long long v = n.TryInt64().value_or(0);
  // Numbers are never empty in a register: 0 means the document has not
  // given one yet.
  if (v == 0) return Format("№%d документа", started_);
  TField* series = table.FindField("SCERTIF");
  std::string s = series ? series->AsString() : std::string();
  return "сертификата " + (s.empty() ? std::string() : s + " ") + Format("%07lld", v);
}

void TImpXml::LoadTokens(TmDbfTable& table, TSettingsStore* settings) {
  const auto inserting = [&] { return table.State() == TDataSetState::dsInsert; };
  // Where the attributes that follow a start tag belong; the open elements
  // change only at tags.
  bool inHeader = false;
  bool inChild = false;
  // Open elements named with "CHILD": counted at their tags, so that a
  // deeply nested document costs no more per tag than a flat one.
  std::size_t openChildren = 0;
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
        inHeader = reader_.CurrentElement() == "HEADER";
        const std::string& n = reader_.Name();
        if (ChildElement(n)) ++openChildren;
        inChild = openChildren > 0;
        if (n == "BTAL1" || n == "BTAL2" || (n == "BTAL3" && !inserting())) {
          // A coupon element inside an unfinished one: the unfinished coupon
          // is saved first, as its end tag would save it.
          if (inserting()) FinishCoupon(table);
          ++started_;
          table.Append();
          seenAt_ = 0;
        } else if (n == "CHILD") {
          ++children_;
          if (children_ > kMaxChildElements && inserting())
            throw Exception(
                Format("Талон %s содержит больше %d детей (элементов CHILD) и не может быть "
                       "записан: загрузка остановлена на нём",
                       Which(table).c_str(), kMaxChildElements));
        }
        break;
      }
      case xtAttribute:
        if (inHeader) {
          const std::string_view key = settings ? RequisiteKey(reader_.Name()) : std::string_view();
          if (!key.empty()) settings->SetSetting(key, CutChars(ProgramText(reader_.Value()), kMaxRequisite));
        } else if (inserting()) {
          try {
            StoreField(table, TargetFor(table, reader_.Name(), inChild ? children_ : -1), reader_.Value());
          } catch (const std::exception& e) {
            throw Exception(DisplayMessage(e.what()) + " Талон " + Which(table) + " не загружен");
          }
        }
        break;
      case xtEndTag: {
        const std::string& n = reader_.Name();
        // The reader refuses an end tag that closes no open element.
        if (ChildElement(n)) --openChildren;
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
  if (it != fields_.end()) return it->second.field;
  Target t;
  t.field = table.FindField(name);
  // Calculated fields are never stored.
  if (t.field && t.field->IsCalculated()) t.field = nullptr;
  if (TField* f = t.field) {
    const TFieldType type = f->DataType();
    if (IsDateType(type))
      t.route = Route::Date;
    else if (IsFloatType(type))
      t.route = Route::Float;
    else if (f->StoresTextVerbatim())
      // Nothing watches the field: its bytes go straight into the record.
      t.route = Route::Text;
    else
      t.route = Route::Other;
  }
  fields_.emplace(name, t);
  return t.field;
}

TImpXml::Target& TImpXml::TargetFor(TmDbfTable& table, const std::string& attribute, int child) {
  if (seenAt_ < seen_.size()) {
    Seen& s = seen_[seenAt_];
    if (s.child == child && s.name == attribute) {
      ++seenAt_;
      return *s.target;
    }
  }
  name_ = attribute;
  if (child >= 0) name_ += std::to_string(child);
  FieldFor(table, name_);
  Target& t = fields_.find(name_)->second;
  if (seenAt_ < kMaxSeen) {
    Seen s{attribute, child, &t};
    if (seenAt_ < seen_.size())
      seen_[seenAt_] = std::move(s);
    else
      seen_.push_back(std::move(s));
  }
  ++seenAt_;
  return t;
}

void TImpXml::StoreField(TmDbfTable& table, const Target& target, const std::string& value) {
  TField* f = target.field;
  switch (target.route) {
    case Route::None:
      return;
    case Route::Text: {
      // As the field would store the program text: cut to its size in
      // characters (each document byte is one), converted, cut to its size
      // in bytes.
      const std::size_t size = f->Size() > 0 ? static_cast<std::size_t>(f->Size()) : std::string::npos;
      bytes_.clear();
      AppendRecoded(bytes_, std::string_view(value).substr(0, size), CodePage::Cp1251, fileCodePage_);
      if (bytes_.size() > size) bytes_.resize(size);
      table.SetColumnBytes(*f, bytes_);
      return;
    }
    case Route::Date: {
      // Empty text clears the date, and clearing leaves the new coupon's
      // bytes as they are; only a document's 1899.12.30 is the date 0.
      const std::string text = DateText(value);
      if (!text.empty()) f->SetAsString(text);
      return;
    }
    case Route::Float:
      f->SetAsString(FloatText(value));
      return;
    case Route::Other:
      f->SetAsString(ProgramText(value));
      return;
  }
}

}  // namespace tilorm
