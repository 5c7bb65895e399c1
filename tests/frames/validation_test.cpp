// The checks before a coupon 1 is saved, run the way the main window runs a
// save: each failing rule shows its message once and leaves the card editing
// with everything typed.
#include <sys/wait.h>

#include <functional>
#include <optional>

#include "frame_util.h"
#include "registers/layouts.h"
#include "storage/fileio.h"
#include "support/holder.h"
#include "widgets/qtext.h"

namespace tilorm::test {
namespace {

void Set(TDataSet& ds, const char* field, const std::string& text) { ds.FieldByName(field).SetText(text); }
void SetDay(TDataSet& ds, const char* field, int day) { ds.FieldByName(field).SetValue(FieldValue(day)); }

// A coupon that passes every check and is payable.
void FillValid(TDataSet& ds, const std::string& number = "1234") {
  // Series and document type are left alone: on the card they come from InsertCoupon, and the
  // table built by hand in the duplicate test sets them after this call. The 90 days from DREG to
  // DCERTIF keep the observation period at 12 weeks or more, and 30 weeks at issue are not under
  // the 30-week limit that the unpayable test runs into with 25.
  Set(ds, "NCERTIF", number);
  Set(ds, "DCERTIF", "01.03.2007");
  Set(ds, "DREG", "01.12.2006");
  Set(ds, "LNAME", "иванова");
  Set(ds, "FNAME", "анна");
  Set(ds, "BDATE", "15.06.1980");
  Set(ds, "SDOC", "2801");
  Set(ds, "NDOC", "123456");
  Set(ds, "DDOC", "20.06.2000");
  Set(ds, "ODOC", "ОВД");
  Set(ds, "QTW2", "30");
}

class ValidationTest : public FrameTest {
 protected:
  // Starts a new coupon, fills it, breaks it and saves it as the Post command does.
  bool SaveBroken(const std::function<void(TDataSet&)>& breakIt, std::optional<bool> answer = std::nullopt) {
    // Each call inserts a new coupon on the fixture's frame, so the previous one must already be
    // cancelled or saved. The breaking function runs after FillValid and overrides only the fields
    // it sets.
    TFrmT1& f = *frame_;
    f.InsertCoupon();
    FillValid(f.dbMain);
    breakIt(f.dbMain);
    // Clearing first leaves in Texts() only what this save showed. A queued answer is there for
    // the yes/no question that an unpayable coupon raises.
    messages_->Clear();
    if (answer) messages_->QueueAnswer(*answer);
    // The result is what the tests check: false when a rule refused the post, true when the post
    // went through.
    return RunGuarded([&] { f.PostIfEditing(); });
  }
};

// name labels the trace and is also matched at the NDOC check below. message is the single text
// the refused save must show, trailing blanks included.
struct RuleCase {
  const char* name;
  std::function<void(TDataSet&)> breakIt;
  const char* message;
};

TEST_F(ValidationTest, EachRuleShowsItsMessageAndKeepsTheCardEditing) {
  // The issue day that FillValid types into DCERTIF; the age and week cases count days back from
  // it. The failing and passing age cases pair up one day apart around 3650 (10×365) and 22265
  // (61×365) days before it.
  const int certDay = EncodeDate(2007, 3, 1);
  // Each case breaks one field of an otherwise valid coupon. "B" is a Latin letter and is treated
  // like no series, "0" counts as no number, and a blank surname or words in the weeks field count
  // as empty. The messages put the current day at 12.03.2007, so 13.03.2007 is refused for both
  // the certificate and the document. "passport without series" relies on the type 14 that
  // InsertCoupon sets.
  const std::vector<RuleCase> cases = {
      {"no series", [](TDataSet& d) { Set(d, "SCERTIF", ""); }, "Не указана серия сертификата."},
      {"Latin series", [](TDataSet& d) { Set(d, "SCERTIF", "B"); }, "Не указана серия сертификата."},
      {"no number", [](TDataSet& d) { Set(d, "NCERTIF", "0"); }, "Не указан номер сертификата. "},
      {"issued in 2005", [](TDataSet& d) { Set(d, "DCERTIF", "31.12.2005"); },
       "Дата выдачи сертификата должна быть в промежутке 01.01.2006 - 12.03.2007."},
      {"issued tomorrow", [](TDataSet& d) { Set(d, "DCERTIF", "13.03.2007"); },
       "Дата выдачи сертификата должна быть в промежутке 01.01.2006 - 12.03.2007."},
      {"no registration date", [](TDataSet& d) { Set(d, "DREG", ""); },
       "Не указана дата постановки на учет. "},
      {"bad SNILS", [](TDataSet& d) { Set(d, "SNILS", "112-233-445 96"); }, "Не верно указан СНИЛС."},
      {"ten SNILS digits", [](TDataSet& d) { Set(d, "SNILS", "112-233-445 9 "); }, "Не верно указан СНИЛС."},
      {"no surname", [](TDataSet& d) { Set(d, "LNAME", "   "); }, "Не указана фамилия."},
      {"no name", [](TDataSet& d) { Set(d, "FNAME", ""); }, "Не указано имя."},
      {"no birth date", [](TDataSet& d) { Set(d, "BDATE", ""); }, "Не указана дата рождения."},
      {"mother under 10", [=](TDataSet& d) { SetDay(d, "BDATE", certDay - 3649); },
       "Возраст матери на момент выдачи сертификата меньше 10 лет."},
      {"mother over 60", [=](TDataSet& d) { SetDay(d, "BDATE", certDay - 22265); },
       "Возраст матери на момент выдачи сертификата больше 60 лет."},
      {"no document type", [](TDataSet& d) { Set(d, "TDOC", "0"); }, "Не указан тип удостоверения личности."},
      {"passport without series", [](TDataSet& d) { Set(d, "SDOC", " "); },
       "Не указана серия удостоверения личности."},
      {"no document number", [](TDataSet& d) { Set(d, "NDOC", ""); },
       "Не указана номер удостоверения личности."},
      {"no document date", [](TDataSet& d) { Set(d, "DDOC", ""); },
       "Не указана дата выдачи удостоверения личности."},
      {"document before birth", [](TDataSet& d) { Set(d, "DDOC", "14.06.1980"); },
       "Удостоверение личности выдано до рождения."},
      {"document in the future", [](TDataSet& d) { Set(d, "DDOC", "13.03.2007"); },
       "Дата выдачи удостоверение личности превышает текущую."},
      {"no issuer", [](TDataSet& d) { Set(d, "ODOC", ""); },
       "Не указана организация, выдавшая удостоверение личности."},
      {"sick leave of 2004", [](TDataSet& d) { Set(d, "DLEAF", "31.12.2004"); },
       "Не верно указана дата листка нетрудоспособности."},
      {"exchange card of 2004", [](TDataSet& d) { Set(d, "DCARD", "31.12.2004"); },
       "Не верно указана дата обменной карты."},
      {"series with 12 digits",
       [](TDataSet& d) {
         // With a series the sick-leave number must be 7 characters, so 12 digits are refused
         // here. The next case refuses 7 digits given without a series.
         Set(d, "SLEAF", "аб");
         Set(d, "NLEAF", "123456789012");
       },
       "Не верно указан номер листка нетрудоспособности: должен быть длиной 7 символов."},
      {"no series with 7 digits", [](TDataSet& d) { Set(d, "NLEAF", "1234567"); },
       "Не верно указан номер листка нетрудоспособности: должен быть длиной 12 символов."},
      {"registered after issue", [](TDataSet& d) { Set(d, "DREG", "02.03.2007"); },
       "Дата постановки на учет больше даты выдачи сертификата."},
      {"no weeks", [](TDataSet& d) { Set(d, "QTW2", ""); },
       "Не указан срок беременности на момент выдачи сертификата."},
      {"weeks as text", [](TDataSet& d) { Set(d, "QTW2", "тридцать"); },
       "Не указан срок беременности на момент выдачи сертификата."},
      {"weeks at registration over 49",
       [=](TDataSet& d) {
         // Sixty weeks at issue would also fail the next rule, but the registration message is the
         // one expected, so that rule is checked first; three weeks earlier still leaves more than
         // 49.
         Set(d, "QTW2", "60");
         SetDay(d, "DREG", certDay - 21);
       },
       "Срок беременности на дату постановки на учет превышает 49 недель."},
      {"weeks at issue over 49", [](TDataSet& d) { Set(d, "QTW2", "50"); },
       "Срок беременности на дату выдачи сертификата превышает 49 недель."},
  };
  // One frame serves every case. The cancel at the end of each pass keeps the next InsertCoupon
  // from following an unsaved record, and it is why nothing reaches the file.
  TFrmT1& f = NewFrame();
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SaveBroken(c.breakIt));
    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(f.IsEditing());
    // A refused save leaves the frame on page 1 instead of switching it.
    EXPECT_EQ(f.PageIndex(), 1);
    // NDOC is empty only in the case that cleared it, which shows that the refused save kept the
    // typed document number.
    EXPECT_EQ(f.dbMain.FieldByName("NDOC").AsString().empty(), std::string(c.name) == "no document number");
    f.CancelIfEditing();
  }
  // Nothing reached the file.
  EXPECT_EQ(f.dbMain.RecordCount(), 0);
}

TEST_F(ValidationTest, BordersThatPass) {
  const int certDay = EncodeDate(2007, 3, 1);
  TFrmT1& f = NewFrame();
  // The values sit just inside the borders of the first test. 12.03.2007 is the current day, and
  // 3650 and 22264 days are one day from the failing 3649 and 22265. 95 is the SNILS control
  // number, 1·9+1·8+2·7+2·6+3·5+3·4+4·3+4·2+5·1 = 95. A Cyrillic series allows 7 digits, and
  // document type 9 needs no series.
  const std::vector<std::pair<const char*, std::function<void(TDataSet&)>>> cases = {
      {"issued today", [](TDataSet& d) { Set(d, "DCERTIF", "12.03.2007"); }},
      {"mother of exactly 10", [=](TDataSet& d) { SetDay(d, "BDATE", certDay - 3650); }},
      {"mother of 60 and some", [=](TDataSet& d) { SetDay(d, "BDATE", certDay - 22264); }},
      {"valid SNILS", [](TDataSet& d) { Set(d, "SNILS", "112-233-445 95"); }},
      {"series and 7 digits",
       [](TDataSet& d) {
         Set(d, "SLEAF", "АБ");
         Set(d, "NLEAF", "1234567");
       }},
      {"document type without series",
       [](TDataSet& d) {
         Set(d, "TDOC", "9");
         Set(d, "SDOC", "");
       }},
  };
  // Every case is really saved, so each gets its own certificate number from n; with the shared
  // default 1234 the second save would be refused as a duplicate.
  int n = 1;
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // number is copied into the lambda. change is taken by reference, which holds because
    // SaveBroken runs the lambda before the loop moves on.
    EXPECT_TRUE(SaveBroken([&, number = n](TDataSet& d) {
      Set(d, "NCERTIF", std::to_string(number));
      change(d);
    }));
    EXPECT_EQ(Texts(), std::vector<std::string>{});
    // A successful post ends editing, and each coupon stays in the file, so there is one record
    // per case at the end.
    EXPECT_FALSE(f.IsEditing());
    ++n;
  }
  EXPECT_EQ(f.dbMain.RecordCount(), static_cast<int>(cases.size()));
}

TEST_F(ValidationTest, SeriesFollowsTheCurrentCouponAndPoliciesTakeCapitals) {
  TFrmT1& f = NewFrame();
  // The policy series is typed in lower-case Latin and the sick-leave series in lower-case
  // Cyrillic. Both are stored in upper case in their own alphabet.
  ASSERT_TRUE(SaveBroken([](TDataSet& d) {
    Set(d, "SCERTIF", "А");
    Set(d, "SPOLICY", "ab");
    Set(d, "SLEAF", "вг");
    Set(d, "NLEAF", "1234567");
  }));
  EXPECT_EQ(f.dbMain.FieldByName("SPOLICY").AsString(), "AB");
  EXPECT_EQ(f.dbMain.FieldByName("SLEAF").AsString(), "ВГ");
  // A new coupon copies the series of the current one but starts the number, MULP and CHK at 0 and
  // the document type at 14.
  f.InsertCoupon();
  EXPECT_EQ(f.dbMain.FieldByName("SCERTIF").AsString(), "А");
  EXPECT_EQ(f.dbMain.FieldByName("NCERTIF").AsInteger(), 0);
  EXPECT_EQ(f.dbMain.FieldByName("TDOC").AsInteger(), 14);
  EXPECT_EQ(f.dbMain.FieldByName("MULP").AsInteger(), 0);
  EXPECT_EQ(f.dbMain.FieldByName("CHK").AsInteger(), 0);
}

TEST_F(ValidationTest, CertificateKeyIsUniquePerSeries) {
  TFrmT1& f = NewFrame();
  // FillValid sets no series, so the second insert inherits the first coupon's series. With the
  // same default number 1234 it repeats the first coupon's key.
  ASSERT_TRUE(SaveBroken([](TDataSet&) {}));
  EXPECT_FALSE(SaveBroken([](TDataSet&) {}));
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Указанный номер сертификата уже существует в текущем реестре."});
  f.CancelIfEditing();
  // The same number under another series is a different key and is accepted.
  EXPECT_TRUE(SaveBroken([](TDataSet& d) { Set(d, "SCERTIF", "Б"); }));
  // Saving the coupon itself again is no duplicate.
  f.dbMain.First();
  // Re-posting the first coupon after an edit must not count it as its own duplicate.
  f.dbMain.Edit();
  Set(f.dbMain, "FNAME", "мария");
  EXPECT_TRUE(RunGuarded([&] { f.PostIfEditing(); }));
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

// Two coupons already sharing a key (an import does not check) must both be
// refused: the lookup must not stop at the coupon being saved.
TEST_F(ValidationTest, ADuplicateAlreadyInTheFileIsRefusedFromEitherSide) {
  const std::string path = Path("dup.001");
  {
    // The file is written through TmDbfTable directly, without the frame's checks, so two rows can
    // share series, number and document type; only the surnames differ.
    TmDbfTable t;
    t.AddFields(DeclaredFields(RegisterKind::Coupon1));
    t.TableName = path;
    t.Vers = 4;
    t.CreateTable();
    t.Open();
    for (const char* name : {"Первая", "Вторая"}) {
      t.Append();
      FillValid(t);
      t.FieldByName("SCERTIF").SetAsString("В");
      t.FieldByName("TDOC").SetAsString("14");
      t.FieldByName("LNAME").SetAsString(name);
      t.Post();
    }
    t.Close();
  }
  // A fresh frame replaces the fixture's so that it opens this file.
  frame_ = std::make_unique<TFrmT1>();
  TFrmT1& f = *frame_;
  f.OpenRegister(path);
  ASSERT_EQ(f.dbMain.RecordCount(), 2);
  // Each row is edited and posted in turn, and both are refused, so the duplicate search finds the
  // other row whichever one is current.
  for (int row = 1; row <= 2; ++row) {
    SCOPED_TRACE(row);
    f.dbMain.SetRecNo(row);
    f.dbMain.Edit();
    Set(f.dbMain, "MNAME", "петровна");
    messages_->Clear();
    EXPECT_FALSE(RunGuarded([&] { f.PostIfEditing(); }));
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Указанный номер сертификата уже существует в текущем реестре."});
    EXPECT_TRUE(f.IsEditing());
    f.CancelIfEditing();
  }
}

TEST_F(ValidationTest, UnpayableCouponAsksAndYesSavesUnpaid) {
  TFrmT1& f = NewFrame();
  const int certDay = EncodeDate(2007, 3, 1);
  // 76 days of observation: 11 whole weeks.
  ASSERT_TRUE(SaveBroken([=](TDataSet& d) { SetDay(d, "DREG", certDay - 76); }, true));
  // Exactly one question was shown; its caption and text are checked separately.
  ASSERT_EQ(messages_->Log().size(), 1u);
  EXPECT_EQ(messages_->Log()[0].caption, "Талон не подлежит оплате.");
  EXPECT_EQ(messages_->Log()[0].text, "Период наблюдения меньше 12 недель.\r\nСохранить изменения?");
  // The coupon is saved but unpaid: CHK and SUM are 0, the sum is drawn in red and the grid footer
  // for SUM reads 0.00.
  EXPECT_EQ(f.dbMain.FieldByName("CHK").AsInteger(), 0);
  EXPECT_EQ(f.dbMain.FieldByName("SUM").AsFloat(), 0);
  EXPECT_TRUE(f.SumShownRed());
  EXPECT_EQ(f.grdMain->FooterText(f.grdMain->ColumnOfField("SUM")), QStringLiteral("0.00"));
}

TEST_F(ValidationTest, UnpayableCouponNoKeepsEditingUntilCorrected) {
  TFrmT1& f = NewFrame();
  // Answering no refuses the save just as a failed rule does, and the card stays in editing.
  EXPECT_FALSE(SaveBroken(
      [](TDataSet& d) {
        Set(d, "QTW2", "25");
        Set(d, "MULP", "1");
      },
      false));
  EXPECT_EQ(Texts(),
            std::vector<std::string>{
                "Срок беременности на момент выдачи сертификата меньше 30 недель.\r\nСохранить изменения?"});
  EXPECT_TRUE(f.IsEditing());
  EXPECT_EQ(f.dbMain.FieldByName("CHK").AsInteger(), 0);
  EXPECT_TRUE(f.SumShownRed());
  // Premature birth makes 25 weeks payable.
  Set(f.dbMain, "PREM", "1");
  messages_->Clear();
  // PREM was set on the still-open record, and this post asks nothing. CHK becomes 1 and SUM 3000,
  // and the red mark goes.
  EXPECT_TRUE(RunGuarded([&] { f.PostIfEditing(); }));
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(f.dbMain.FieldByName("CHK").AsInteger(), 1);
  EXPECT_EQ(f.dbMain.FieldByName("SUM").AsFloat(), 3000);
  EXPECT_FALSE(f.SumShownRed());
}

// Another workstation holds the register's header lock while a new coupon
// is saved: the save fails with the lock message and nothing typed is lost.
TEST_F(ValidationTest, LockedRegisterKeepsTheCardEditing) {
  TFrmT1& f = NewFrame();
  const std::string path = Path("jan.001");
  // Holder opens the register file apart from the frame and holds the range given by 0 and 32 in
  // shared mode. Ok() must be true, or the test would not show a lock at all.
  Holder other(path, fileio::Share::Shared, 0, 32);
  ASSERT_TRUE(other.Ok());
  f.InsertCoupon();
  // TypeCoupon enters number 777. After the refusal the number field still shows it, padded with
  // zeros to seven digits, and the surname as the card stored it.
  TypeCoupon(f, QStringLiteral("777"));
  messages_->Clear();
  EXPECT_FALSE(RunGuarded([&] { f.PostIfEditing(); }));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Запись заблокирована другим пользователем."});
  EXPECT_TRUE(f.IsEditing());
  EXPECT_EQ(f.PageIndex(), 1);
  EXPECT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Иванова");
  EXPECT_EQ(f.e_NCERTIF->text(), QStringLiteral("0000777"));
  // Once the other side lets go the same coupon is saved.
  other.Release();
  // After Release the same open record is posted with nothing retyped.
  messages_->Clear();
  EXPECT_TRUE(RunGuarded([&] { f.PostIfEditing(); }));
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(f.dbMain.RecordCount(), 1);
}

}  // namespace
}  // namespace tilorm::test
