#include "registers/export_content.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/dates.h"
#include "core/settings.h"
#include "core/text.h"
#include "exchange/XXml.h"
#include "registers/layouts.h"
#include "storage/dataset.h"

namespace tilorm {
namespace {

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
constexpr ElementSpec kCoupon2[] = {
    {"BTAL2", false, "DREG,DIAG,BQNT,CHK"},
    {"CERTIF", true, "SCERTIF,NCERTIF,DCERTIF"},
    {"PERSON", true, "SNILS,LNAME,FNAME,MNAME,BDATE,ADDRESS"},
    {"PASSPORT", true, "TDOC,SDOC,NDOC,DDOC,ODOC"},
    {"POLICY", true, "SPOLICY,NPOLICY"},
    {"SICKLIST", true, "SLEAF,NLEAF,DLEAF"},
    {"EXCCARD", true, "NCARD,DCARD"},
};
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
  std::vector<const char*> stems;
  std::vector<const char*> nestedStems;  // empty: the CHILD element is empty
};

const ChildSpec& NewbornSpec() {
  static const ChildSpec s{{"SEX", "WEIGHT", "GROWTH", "DIAG"}, {}};
  return s;
}
const ChildSpec& Child3Spec() {
  static const ChildSpec s{{"LNAME", "FNAME", "MNAME", "BDATE", "DATEPOBS", "DATEBOBS", "DATEEOBS"},
                           {"SPOLICY", "NPOLICY"}};
  return s;
}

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
// a quote cannot break the document.
void AppendChildValue(std::string& out, const TField& f) {
  const FieldValue v = f.Value();
  switch (f.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
      int day = v.IsNull() ? 0 : DayOf(v.ToDouble());
      out += day < 1 ? std::string("1899.12.30") : FormatYMDDots(day);
      return;
    }
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
      AppendAttrText(out, v.ToString());
      return;
    default:
      if (v.IsNull()) return;
      if (v.IsFloat() || f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftCurrency)
        out += FieldValue(v.ToDouble()).ToString();
      else
        out += std::to_string(v.ToInt64());
  }
}

struct PreparedChild {
  std::vector<TField*> fields;
  std::vector<TField*> nested;
};

class CouponWriter {
 public:
  CouponWriter(TDataSet& table, RegisterKind kind, TxmlOut& out) : out_(out), children_(ChildrenOf(kind)) {
    for (const ElementSpec& e : ElementsOf(kind))
      elements_.push_back(TxmlOut::PrepareElement(table, e.name, e.empty, e.fields));
    closing_ = "</" + elements_.front().name + ">";
    if (children_) {
      cqnt_ = &table.FieldByName("CQNT");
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
      const long long n = std::clamp<long long>(q.IsNull() ? 0 : q.ToInt64(), 0, kMaxChildren);
      for (long long i = 0; i < n; ++i) WriteChild(prepared_[static_cast<std::size_t>(i)]);
    }
    out_.WriteBytes(closing_);
  }

 private:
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
    out_.WriteText(scratch_);
  }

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

RegisterKind DocumentKind(RegisterKind registerKind, int registerCode) {
  if (registerKind == RegisterKind::Coupon31 || registerKind == RegisterKind::Coupon32)
    return registerCode == 31 ? RegisterKind::Coupon31 : RegisterKind::Coupon32;
  return registerKind;
}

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

void WriteSubmission(TDataSet& table, RegisterKind kind, const TSettingsStore* settings,
                     const std::string& fileName) {
  TxmlOut out(fileName, TxmlOut::kDocumentBuffer);
  CouponWriter coupons(table, kind, out);
  out.WriteDeclaration();
  out.WriteBytes(KindInstruction(kind));
  out.WriteBytes("<BIRTH_SERTIF>");
  out.WriteText(HeaderElement(settings, clock::Date()));
  table.DisableControls();
  try {
    for (table.First(); !table.Eof(); table.Next()) coupons.WriteCoupon();
  } catch (...) {
    table.EnableControls();
    throw;
  }
  table.EnableControls();
  out.WriteBytes("</BIRTH_SERTIF>");
  out.Commit();
}

}  // namespace tilorm
