/*
 * Writes an open coupon register as the fund's XML submission, turns a schema fault in the written
 * document into a message for the clerk, and ties the export to the document kept when the
 * register was printed. WriteSubmission emits the declaration, the kind's instruction, the
 * BIRTH_SERTIF root, a HEADER built from the settings, and then one CouponWriter pass per record:
 * the record elements, then the CHILD elements, then the closing tag. ExportSubmission builds the
 * file under a temporary name and compares it with the printed document. It rewrites the file with
 * today's date when they differ, runs the check, reports a changed digest, and only then puts the
 * file in place.
 */
#include "registers/export_content.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/dates.h"
#include "core/settings.h"
#include "core/text.h"
#include "exchange/XSchema.h"
#include "exchange/XXml.h"
#include "registers/coupon_common.h"
#include "registers/layouts.h"
#include "storage/dataset.h"
#include "storage/fileio.h"

namespace tilorm {
namespace {

// One record element: `empty` is true for the self-closed elements; the first element of each kind
// has false, so it stays open for the children and CouponWriter's closing_ closes it.
struct ElementSpec {
  const char* name;
  bool empty;
  const char* fields;
};

// The record elements of each kind's coupon, in document order. The first
// element stays open and is closed after the children.
constexpr ElementSpec kCoupon1[] = {
    {"BTAL1", false, "DREG,QTW2,MULP,PREM,CHK"},
    {"CERTIF", true, "SCERTIF,NCERTIF,DCERTIF"},
    {"PERSON", true, "SNILS,LNAME,FNAME,MNAME,BDATE,ADDRESS"},
    {"PASSPORT", true, "TDOC,NDOC,SDOC,DDOC,ODOC"},
    {"POLICY", true, "SPOLICY,NPOLICY"},
    {"EXCCARD", true, "NCARD,DCARD"},
    {"SICKLIST", true, "SLEAF,NLEAF,DLEAF"},
};
// The attribute lists go to PrepareElement as written, so order matters per kind: here SDOC comes
// before NDOC and SICKLIST before EXCCARD, unlike kCoupon1.
constexpr ElementSpec kCoupon2[] = {
    {"BTAL2", false, "DREG,DIAG,BQNT,CHK"},
    {"CERTIF", true, "SCERTIF,NCERTIF,DCERTIF"},
    {"PERSON", true, "SNILS,LNAME,FNAME,MNAME,BDATE,ADDRESS"},
    {"PASSPORT", true, "TDOC,SDOC,NDOC,DDOC,ODOC"},
    {"POLICY", true, "SPOLICY,NPOLICY"},
    {"SICKLIST", true, "SLEAF,NLEAF,DLEAF"},
    {"EXCCARD", true, "NCARD,DCARD"},
};
// Serves every kind that is neither coupon 1 nor coupon 2 (ElementsOf's default), so both coupon 3
// documents share it; it has no SICKLIST.
constexpr ElementSpec kCoupon3[] = {
    {"BTAL3", false, "DREG,CHK"},
    {"CERTIF", true, "SCERTIF,NCERTIF,DCERTIF"},
    {"PERSON", true, "SNILS,LNAME,FNAME,MNAME,BDATE,ADDRESS"},
    {"PASSPORT", true, "TDOC,SDOC,NDOC,DDOC,ODOC"},
    {"POLICY", true, "SPOLICY,NPOLICY"},
    {"EXCCARD", true, "NCARD,DCARD"},
};

// A child element: its attributes (field stems numbered by the child) and,
// for coupon 3, the POLICY element nested in it. Child templates have no
// blank before "/>" or ">".
struct ChildSpec {
  // Stems become field names per child through ChildField(stem, i), for i from 1 to kMaxChildren.
  std::vector<const char*> stems;
  std::vector<const char*> nestedStems;  // empty: the CHILD element is empty
};

// A function-local static, built on the first call; the returned reference stays valid for the
// whole run.
const ChildSpec& NewbornSpec() {
  static const ChildSpec s{{"SEX", "WEIGHT", "GROWTH", "DIAG"}, {}};
  return s;
}
const ChildSpec& Child3Spec() {
  static const ChildSpec s{{"LNAME", "FNAME", "MNAME", "BDATE", "DATEPOBS", "DATEBOBS", "DATEEOBS"},
                           {"SPOLICY", "NPOLICY"}};
  return s;
}

// Any kind other than Coupon1 and Coupon2 falls to the coupon 3 elements.
std::span<const ElementSpec> ElementsOf(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coupon1:
      return kCoupon1;
    case RegisterKind::Coupon2:
      return kCoupon2;
    default:
      return kCoupon3;
  }
}

// nullptr makes CouponWriter write no CHILD elements and never look up CQNT.
const ChildSpec* ChildrenOf(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coupon1:
      return nullptr;
    case RegisterKind::Coupon2:
      return &NewbornSpec();
    default:
      return &Child3Spec();
  }
}

// Child values are the fields' plain values: weights in their shortest form
// (3.25, 4), dates always in the document form, the empty date as the zero
// date. Text passes AttrText as in the record elements, so that a name with
// a quote cannot break the document. Appended as the document's bytes
// (numbers and dates are ASCII).
void AppendChildValue(std::string& out, const TField& f) {
  const TFieldType t = f.DataType();
  if (IsTextType(t)) {
    AppendAttrTextOf(out, f);
    return;
  }
  // A date is first appended from the stored bytes when the dataset offers them; the Value() path
  // below is the fallback.
  if (IsDayType(t) && AppendStoredDate(out, f)) return;
  const FieldValue v = f.Value();
  if (IsDayType(t)) {
    // A null date or a day number below 1 is written as the zero date "1899.12.30" rather than
    // left empty.
    int day = v.IsNull() ? 0 : DayOf(v.ToDouble());
    out += day < 1 ? std::string("1899.12.30") : FormatYMDDots(day);
  } else if (v.IsNull()) {
    // A null non-date value appends nothing, so the attribute is written as attr="".
    return;
  } else if (v.IsFloat() || IsFloatType(t)) {
    // Floats go through FieldValue's text, which gives the shortest form: 3.25 stays "3.25" and
    // 4.0 becomes "4".
    out += FieldValue(v.ToDouble()).ToString();
  } else {
    out += std::to_string(v.ToInt64());
  }
}

// The fields of one child slot, resolved once, in the same order as the spec's stems and
// nestedStems.
struct PreparedChild {
  std::vector<TField*> fields;
  std::vector<TField*> nested;
};

// Resolves every element and child field once at construction, so WriteCoupon only reads the
// values of the table's current record. It must be built on the open table before the walk, and it
// writes whatever record the caller has positioned.
class CouponWriter {
 public:
  CouponWriter(TDataSet& table, RegisterKind kind, TxmlOut& out) : out_(out), children_(ChildrenOf(kind)) {
    for (const ElementSpec& e : ElementsOf(kind))
      elements_.push_back(TxmlOut::PrepareElement(table, e.name, e.empty, e.fields));
    // Built from the first element's name, e.g. "</BTAL1>", and written after the children.
    closing_ = "</" + elements_.front().name + ">";
    if (children_) {
      cqnt_ = &table.FieldByName("CQNT");
      // All kMaxChildren slots are prepared whatever a record's count, so a child-field lookup
      // happens only here.
      for (int i = 1; i <= kMaxChildren; ++i) {
        PreparedChild c;
        for (const char* s : children_->stems) c.fields.push_back(&table.FieldByName(ChildField(s, i)));
        for (const char* s : children_->nestedStems) c.nested.push_back(&table.FieldByName(ChildField(s, i)));
        prepared_.push_back(std::move(c));
      }
    }
  }

  void WriteCoupon() {
    for (const TRecordElement& e : elements_) out_.WriteRecordElement(e);
    if (children_) {
      const FieldValue q = cqnt_->Value();
      // CQNT is clamped: null or negative writes no child, and a count above kMaxChildren writes
      // kMaxChildren; slots are written from the first.
      const long long n = std::clamp<long long>(q.IsNull() ? 0 : q.ToInt64(), 0, kMaxChildren);
      for (long long i = 0; i < n; ++i) WriteChild(prepared_[static_cast<std::size_t>(i)]);
    }
    out_.WriteBytes(closing_);
  }

 private:
  // scratch_ is reused across children to keep its allocation. Coupon 2 gives <CHILD SEX="…"
  // WEIGHT="3.25" GROWTH="…" DIAG="…"/>; coupon 3 nests <POLICY SPOLICY="…" NPOLICY="…"/> inside
  // <CHILD …>…</CHILD>.
  void WriteChild(const PreparedChild& c) {
    scratch_ = "<CHILD";
    AppendAttributes(children_->stems, c.fields);
    if (c.nested.empty()) {
      scratch_ += "/>";
    } else {
      scratch_ += "><POLICY";
      AppendAttributes(children_->nestedStems, c.nested);
      scratch_ += "/></CHILD>";
    }
    out_.WriteBytes(scratch_);
  }

  // stems[k] and fields[k] pair up because both vectors were built from the same stem list in the
  // constructor.
  void AppendAttributes(const std::vector<const char*>& stems, const std::vector<TField*>& fields) {
    for (std::size_t k = 0; k < stems.size(); ++k) {
      scratch_ += ' ';
      scratch_ += stems[k];
      scratch_ += "=\"";
      AppendChildValue(scratch_, *fields[k]);
      scratch_ += '"';
    }
  }

  TxmlOut& out_;
  const ChildSpec* children_;
  std::vector<TRecordElement> elements_;
  std::string closing_;
  TField* cqnt_ = nullptr;
  std::vector<PreparedChild> prepared_;
  std::string scratch_;
};

// The requisites of HEADER by attribute: FROM is the institution's NAME, TO
// the fund's FNAME; DATE is filled in separately.
constexpr std::array<std::pair<const char*, const char*>, 17> kHeaderAttributes = {{
    {"FROM", "NAME"},
    {"TO", "FNAME"},
    {"DATE", nullptr},
    {"INN", "INN"},
    {"REG_NUM", "REG_NUM"},
    {"KPP", "KPP"},
    {"OGRN", "OGRN"},
    {"ADRES", "ADRES"},
    {"TYPE", "TYPE"},
    {"GDOCTER", "GDOCTER"},
    {"GBUH", "GBUH"},
    {"ACC", "ACC"},
    {"BNAME", "BNAME"},
    {"BIC", "BIC"},
    {"KACC", "KACC"},
    {"NDOC", "NDOC"},
    {"DDOC", "DDOC"},
}};

}  // namespace

// Coupon 3 registers are told apart by the document's instruction (BSERTIF3_1 or BSERTIF3_2); a
// kind outside the switch gives an empty string.
const char* KindInstruction(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coupon1:
      return "<?BSERTIF1 version=\"0.1\" povers=\"10\"?>";
    case RegisterKind::Coupon2:
      return "<?BSERTIF2 version=\"0.1\" povers=\"10\"?>";
    case RegisterKind::Coupon31:
      return "<?BSERTIF3_1 version=\"0.1\" povers=\"10\"?>";
    case RegisterKind::Coupon32:
      return "<?BSERTIF3_2 version=\"0.1\" povers=\"10\"?>";
  }
  return "";
}

// A coupon 3 register gives the 3_1 document only for register code 31; any other code gives 3_2.
// Other kinds pass through unchanged.
RegisterKind DocumentKind(RegisterKind registerKind, int registerCode) {
  if (registerKind == RegisterKind::Coupon31 || registerKind == RegisterKind::Coupon32)
    return registerCode == 31 ? RegisterKind::Coupon31 : RegisterKind::Coupon32;
  return registerKind;
}

// Attributes follow kHeaderAttributes' order. DATE is always `today` in yyyy.mm.dd form; with null
// settings every other attribute is written empty, not left out.
std::string HeaderElement(const TSettingsStore* settings, int today) {
  std::string out = "<HEADER";
  for (const auto& [attr, key] : kHeaderAttributes) {
    out += ' ';
    out += attr;
    out += "=\"";
    if (!key)
      out += FormatYMDDots(today);
    else if (settings)
      AppendAttrText(out, settings->GetSetting(key));
    out += '"';
  }
  out += "/>";
  return out;
}

// A `day` of 0 or less means today's date from the clock; a positive day lets an export reproduce
// the header of an earlier print.
void WriteSubmission(TDataSet& table, RegisterKind kind, const TSettingsStore* settings,
                     const std::string& fileName, int day) {
  TxmlOut out(fileName, TxmlOut::kDocumentBuffer);
  // The writer is built before any bytes go out, so its field lookups happen against the table
  // first.
  CouponWriter coupons(table, kind, out);
  out.WriteDeclaration();
  out.WriteBytes(KindInstruction(kind));
  out.WriteBytes("<BIRTH_SERTIF>");
  out.WriteText(HeaderElement(settings, day > 0 ? day : clock::Date()));
  {
    ControlsHeld held(table);
    // The walk moves the table's current record and writes every record in table order.
    for (table.First(); !table.Eof(); table.Next()) coupons.WriteCoupon();
  }
  out.WriteBytes("</BIRTH_SERTIF>");
  out.Commit();
}

// ---- the check before a document is handed over -----------------------------

namespace {

// How a value must be written: it picks the FormWords text for a WrongForm fault.
enum class Form { Text, Date, Whole, Weight };

// The document's attributes in the clerk's words. An element is qualified
// where its attributes mean different things: the coupon's DREG by kind, a
// child by the coupon it belongs to, a child's policy apart from the mother's.
struct AttributeWords {
  const char* element;
  const char* attribute;
  const char* caption;
  Form form;
};

constexpr AttributeWords kAttributeWords[] = {
    {"HEADER", "FROM", "название учреждения", Form::Text},
    {"HEADER", "TO", "название фонда", Form::Text},
    {"HEADER", "DATE", "дата документа", Form::Date},
    {"HEADER", "INN", "ИНН учреждения", Form::Text},
    {"HEADER", "REG_NUM", "рег. номер (ЖУВ)", Form::Text},
    {"HEADER", "KPP", "КПП учреждения", Form::Text},
    {"HEADER", "OGRN", "ОГРН учреждения", Form::Text},
    {"HEADER", "ADRES", "адрес учреждения", Form::Text},
    {"HEADER", "TYPE", "тип учреждения", Form::Text},
    {"HEADER", "GDOCTER", "главный врач", Form::Text},
    {"HEADER", "GBUH", "главный бухгалтер", Form::Text},
    {"HEADER", "ACC", "расчётный счёт", Form::Text},
    {"HEADER", "BNAME", "наименование банка", Form::Text},
    {"HEADER", "BIC", "БИК", Form::Text},
    {"HEADER", "KACC", "корр. счёт", Form::Text},
    {"HEADER", "NDOC", "номер договора", Form::Text},
    {"HEADER", "DDOC", "дата договора", Form::Text},
    {"BTAL1", "DREG", "дата постановки на учёт", Form::Date},
    {"BTAL1", "QTW2", "срок беременности", Form::Whole},
    {"BTAL1", "MULP", "многоплодная беременность", Form::Whole},
    {"BTAL1", "PREM", "преждевременные роды", Form::Whole},
    {"BTAL1", "CHK", "к оплате", Form::Whole},
    {"BTAL2", "DREG", "дата родов", Form::Date},
    {"BTAL2", "DIAG", "МКБ-10 (в случае смерти)", Form::Text},
    {"BTAL2", "BQNT", "количество детей", Form::Whole},
    {"BTAL2", "CHK", "к оплате", Form::Whole},
    {"BTAL3", "DREG", "дата постановки на учёт", Form::Date},
    {"BTAL3", "CHK", "к оплате", Form::Whole},
    {"CERTIF", "SCERTIF", "серия сертификата", Form::Text},
    {"CERTIF", "NCERTIF", "номер сертификата", Form::Whole},
    {"CERTIF", "DCERTIF", "дата выдачи сертификата", Form::Date},
    {"PERSON", "SNILS", "СНИЛС", Form::Text},
    {"PERSON", "LNAME", "фамилия", Form::Text},
    {"PERSON", "FNAME", "имя", Form::Text},
    {"PERSON", "MNAME", "отчество", Form::Text},
    {"PERSON", "BDATE", "дата рождения", Form::Date},
    {"PERSON", "ADDRESS", "адрес", Form::Text},
    {"PASSPORT", "TDOC", "вид документа", Form::Whole},
    {"PASSPORT", "NDOC", "номер документа", Form::Text},
    {"PASSPORT", "SDOC", "серия документа", Form::Text},
    {"PASSPORT", "DDOC", "дата выдачи документа", Form::Date},
    {"PASSPORT", "ODOC", "кем выдан документ", Form::Text},
    {"POLICY", "SPOLICY", "серия полиса", Form::Text},
    {"POLICY", "NPOLICY", "номер полиса", Form::Text},
    {"EXCCARD", "NCARD", "номер обменной карты", Form::Text},
    {"EXCCARD", "DCARD", "дата обменной карты", Form::Date},
    {"SICKLIST", "SLEAF", "серия листка нетрудоспособности", Form::Text},
    {"SICKLIST", "NLEAF", "номер листка нетрудоспособности", Form::Text},
    {"SICKLIST", "DLEAF", "дата листка нетрудоспособности", Form::Date},
    {"BTAL2/CHILD", "SEX", "пол", Form::Text},
    {"BTAL2/CHILD", "WEIGHT", "вес", Form::Weight},
    {"BTAL2/CHILD", "GROWTH", "рост", Form::Whole},
    {"BTAL2/CHILD", "DIAG", "МКБ-10", Form::Text},
    {"BTAL3/CHILD", "LNAME", "фамилия", Form::Text},
    {"BTAL3/CHILD", "FNAME", "имя", Form::Text},
    {"BTAL3/CHILD", "MNAME", "отчество", Form::Text},
    {"BTAL3/CHILD", "BDATE", "дата рождения", Form::Date},
    {"BTAL3/CHILD", "DATEPOBS", "дата постановки на учёт", Form::Date},
    {"BTAL3/CHILD", "DATEBOBS", "начало периода наблюдения", Form::Date},
    {"BTAL3/CHILD", "DATEEOBS", "окончание периода наблюдения", Form::Date},
    {"CHILD/POLICY", "SPOLICY", "серия полиса", Form::Text},
    {"CHILD/POLICY", "NPOLICY", "номер полиса", Form::Text},
};

// Qualifies the fault's element before the lookup: CHILD under BTAL2 becomes "BTAL2/CHILD", and a
// POLICY with child > 0 becomes "CHILD/POLICY", apart from the mother's policy. A pair not in the
// table gives nullptr, and the message then shows the bare tag.
const AttributeWords* WordsFor(const TDocumentFault& f) {
  std::string element = f.element;
  if (element == "CHILD")
    element = f.couponElement + "/CHILD";
  else if (element == "POLICY" && f.child > 0)
    element = "CHILD/POLICY";
  for (const AttributeWords& w : kAttributeWords)
    if (element == w.element && f.attribute == w.attribute) return &w;
  return nullptr;
}

// Text, and any form without its own wording, fall to the generic phrase.
std::string FormWords(Form form) {
  switch (form) {
    case Form::Date:
      return "дата должна быть записана как ГГГГ.ММ.ДД";
    case Form::Whole:
      return "должно быть целое число";
    case Form::Weight:
      return "вес должен быть числом килограммов, не больше трёх знаков после точки";
    case Form::Text:
      break;
  }
  return "значение записано не в своём виде";
}

std::string Guillemets(const std::string& s) { return "«" + s + "»"; }

}  // namespace

// Joins up to three parts: where (coupon row and certificate, child, or "реквизиты" for HEADER),
// what (caption and tag), and the problem. For example, row 5, child 2, a WrongForm WEIGHT of
// "3,25" gives "…: талон № 5 (сертификат …), ребёнок 2, вес (CHILD WEIGHT): «3,25»: вес должен
// быть …".
std::string DocumentFaultMessage(const TDocumentFault& f) {
  const AttributeWords* words = WordsFor(f);
  std::string where;
  if (f.row > 0) {
    long long number = 0;
    // A number that parses shows as CertificateKey(series, number); otherwise the series and the
    // raw number are joined with a blank.
    const bool numbered = ParseInt64(f.number, number);
    where = Format("талон № %d (сертификат %s)", f.row,
                   numbered ? CertificateKey(f.series, number).c_str() : (f.series + " " + f.number).c_str());
    if (f.child > 0 && (f.element == "CHILD" || f.element == "POLICY"))
      where += Format(", ребёнок %d", f.child);
  } else if (f.element == "HEADER") {
    where = "реквизиты";
  }
  std::string what;
  // With no attribute, the element alone is named; with neither, `what` stays empty.
  if (!f.attribute.empty()) {
    const std::string tag = f.element + " " + f.attribute;
    what = words ? std::string(words->caption) + " (" + tag + ")" : tag;
  } else if (!f.element.empty()) {
    what = "элемент " + f.element;
  }

  std::string problem;
  switch (f.kind) {
    case TDocumentFaultKind::Ampersand:
      problem = Guillemets(f.value) +
                " содержит знак «&», с которым документ не прочитает ни одна программа; замените его, "
                "например, словом «и»";
      break;
    case TDocumentFaultKind::Unreadable:
      problem = (f.value.empty() ? std::string() : Guillemets(f.value) + ": ") + "документ не читается (" +
                f.detail + ")";
      break;
    case TDocumentFaultKind::WrongForm:
      problem = Guillemets(f.value) + ": " + FormWords(words ? words->form : Form::Text);
      break;
    case TDocumentFaultKind::TooLong:
      // A limit of 0 means the checker gave no length, so the wording names none.
      problem = f.limit > 0 ? Format("длиннее %d знаков", f.limit) : std::string("слишком длинное значение");
      break;
    case TDocumentFaultKind::MissingAttribute:
      problem = "атрибута нет в документе";
      break;
    case TDocumentFaultKind::UnexpectedAttribute:
      problem = "лишний атрибут";
      break;
    case TDocumentFaultKind::MisplacedElement:
    case TDocumentFaultKind::Other:
      problem = f.detail.empty() ? std::string("не соответствует схеме документа") : f.detail;
      break;
  }

  // An empty `where` or `what` is left out together with its separator.
  std::string text = "Документ не пройдёт проверку в фонде: ";
  if (!where.empty()) text += where + ", ";
  if (!what.empty()) text += what + ": ";
  return text + problem + ".";
}

// No fault returns quietly. Without a keep callback the document is refused with the message; with
// one, a false answer aborts, and a true answer lets the export go on with the faulty document.
void CheckWrittenSubmission(const std::string& path, const TKeepFaulty& keep) {
  const std::optional<TDocumentFault> fault = CheckSubmission(path);
  if (!fault) return;
  const std::string message = DocumentFaultMessage(*fault);
  if (!keep) throw EDocumentRefused(message);
  if (!keep(message)) throw EAbort();
}

// ---- the paper and the document ---------------------------------------------

std::string PrintDocumentName(const std::string& registerPath) { return registerPath + ".prn.xml"; }

namespace {

// Files are compared in 1 MiB blocks.
constexpr std::size_t kCompareBlock = 1 << 20;

// The day in the DATE attribute of a document's HEADER.
std::optional<int> HeaderDay(fileio::File& file) {
  std::string head(64 * 1024, '\0');
  head.resize(file.ReadAt(0, head.data(), head.size()));
  const std::size_t header = head.find("<HEADER ");
  if (header == std::string::npos) return std::nullopt;
  const std::size_t end = head.find('>', header);
  const std::size_t date = head.find(" DATE=\"", header);
  if (date == std::string::npos || date > end) return std::nullopt;
  const std::string_view value = std::string_view(head).substr(date + 7, 10);
  if (head.size() < date + 18 || head[date + 17] != '"') return std::nullopt;
  return ParseYMDDots(value);
}

// Sizes are compared first; the loop ends true only when both reads return 0 together after every
// block has matched.
bool SameContent(fileio::File& a, fileio::File& b) {
  if (a.Size() != b.Size()) return false;
  std::string x(kCompareBlock, '\0'), y(kCompareBlock, '\0');
  for (std::uint64_t at = 0;;) {
    const std::size_t n = a.ReadAt(at, x.data(), x.size());
    const std::size_t m = b.ReadAt(at, y.data(), y.size());
    if (n != m || std::memcmp(x.data(), y.data(), n) != 0) return false;
    if (n == 0) return true;
    at += n;
  }
}

// With no digest function installed, the text "(неизвестна)" stands in the message.
std::string DigestOf(fileio::File& file) {
  return DocumentDigest() ? DocumentDigest()(file) : std::string("(неизвестна)");
}

// Removes a temporary on every way out until it is put in place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) fileio::Files().Remove(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

// An identity of {0, 0} means there is no such file. Any exception while opening or reading, or a
// header without a readable day, counts as no printed document.
std::optional<TPrintedDocument> OpenPrintedDocument(const std::string& registerPath) {
  TPrintedDocument doc;
  doc.path = PrintDocumentName(registerPath);
  fileio::FileSystem& fs = fileio::Files();
  // The name is looked at without following a link, and the open must land
  // on that very file: a link, or a name swapped in between, is not the
  // print's document.
  const auto identity = fs.IdentityOf(doc.path);
  if (identity == std::pair<std::uint64_t, std::uint64_t>{0, 0}) return std::nullopt;
  try {
    doc.file = fs.Open(doc.path, fileio::Access::ReadOnly, fileio::Share::Shared);
    if (doc.file->Identity() != identity) return std::nullopt;
    const std::optional<int> day = HeaderDay(*doc.file);
    if (!day) return std::nullopt;
    doc.day = *day;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return doc;
}

// One process-wide callable; it stays empty until a caller assigns it.
TDocumentDigest& DocumentDigest() {
  static TDocumentDigest digest;
  return digest;
}

// The document is first written with the printed day, so an unchanged register and settings give
// the same bytes as the kept document. For example, with a print on day D and today T ≠ D: a match
// keeps D and returns AsPrinted; a mismatch rewrites with T. Without a printed document, today is
// used.
TExportResult ExportSubmission(TDataSet& table, RegisterKind kind, const TSettingsStore* settings,
                               const std::string& registerPath, const std::string& outPath,
                               const TExportTalk& talk) {
  std::optional<TPrintedDocument> printed = OpenPrintedDocument(registerPath);
  const int today = clock::Date();
  TempFile built(fileio::TempNameFor(outPath));
  WriteSubmission(table, kind, settings, built.Path(), printed ? printed->day : today);
  auto open = [&] {
    return fileio::Files().Open(built.Path(), fileio::Access::ReadOnly, fileio::Share::Shared);
  };
  bool asPrinted = false;
  if (printed) {
    try {
      asPrinted = SameContent(*printed->file, *open());
    } catch (const EReadError&) {
      asPrinted = false;  // a kept document that cannot be read was never printed
    }
    if (!asPrinted && printed->day != today) WriteSubmission(table, kind, settings, built.Path(), today);
  }
  // The check runs on the final bytes; a refusal or an abort throws here, and TempFile removes the
  // built file.
  CheckWrittenSubmission(built.Path(), talk.keep);
  // The reprint notice is given only when a printed document existed and the new one differs from
  // it.
  if (printed && !asPrinted && talk.reprint) {
    std::string printedDigest;
    try {
      printedDigest = DigestOf(*printed->file);
    } catch (const std::exception&) {
      printedDigest = "(не читается)";
    }
    talk.reprint(Format(
        "Реестр или реквизиты изменились после печати: выгружаемый документ не совпадает с напечатанным. "
        "Контрольная сумма на бумажном реестре %s (напечатан %s), у нового документа %s. Напечатайте реестр "
        "заново.",
        printedDigest.c_str(), FormatDMY(printed->day).c_str(), DigestOf(*open()).c_str()));
  }
  // The kept document's handle is closed before the built file replaces outPath.
  printed.reset();
  fileio::ReadyToReplace(built.Path(), outPath);
  fileio::PutInPlace(built.Path(), outPath, false);
  // Released only after PutInPlace succeeds; if it throws, the destructor still removes the
  // temporary.
  built.Release();
  return asPrinted ? TExportResult::AsPrinted : TExportResult::Written;
}

}  // namespace tilorm
