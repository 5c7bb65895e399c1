// Walks the accessible tree of each card and dialog as a screen reader
// does, and fails on an input or table without a name, or on two inputs a
// listener could not tell apart.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "printing/udlgPrn.h"
#include "registers/uCustFrame.h"
#include "shell/shell_access.h"
#include "shell/shell_start.h"
#include "shell/uCfg.h"
#include "shell/uDM.h"
#include "shell/uMain.h"
#include "shell/ufmdict.h"
#include "shell_test_util.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

// Roles a listener must be able to name: edits, choices, and tables, lists and trees as a whole.
bool IsInputRole(QAccessible::Role r) {
  switch (r) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
      return true;
    default:
      return false;
  }
}

struct Walk {
  std::map<std::string, int> names;  // name -> how many inputs carry it
  // Each input with an empty name, as "objectName (class)", or "?" when the interface has no
  // QObject behind it.
  std::vector<std::string> unnamed;
  int inputs = 0;

  // Depth-first over accessible children; the depth cap of 60 ends the walk on a tree that nests
  // too deep or loops back on itself.
  void From(QAccessibleInterface* a, int depth = 0) {
    if (!a || depth > 60) return;
    const QAccessible::Role r = a->role();
    if (IsInputRole(r)) {
      ++inputs;
      const std::string name = S(a->text(QAccessible::Name).trimmed());
      if (name.empty()) {
        QObject* o = a->object();
        unnamed.push_back(o ? S(o->objectName()) + " (" + o->metaObject()->className() + ")" : "?");
      } else {
        ++names[name];
      }
      // A table's cells and a list's items are its own business.
      if (r != QAccessible::EditableText) return;
    }
    for (int i = 0; i < a->childCount(); ++i) From(a->child(i), depth + 1);
  }
  // Names carried by more than one input, with their count, so two inputs both named «Номер» give
  // "Номер ×2".
  std::vector<std::string> Ambiguous() const {
    std::vector<std::string> out;
    for (const auto& [name, n] : names)
      if (n > 1) out.push_back(name + " ×" + std::to_string(n));
    return out;
  }
  static Walk Of(QWidget* w) {
    Walk walk;
    walk.From(QAccessible::queryAccessibleInterface(w));
    return walk;
  }
};

// Joins with "; ": {"a", "b"} gives "a; b", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

class AccessTest : public test::ShellTest {
 protected:
  // The main window is built over *dm_, so it is reset first, then dm_, then the base teardown
  // runs.
  void TearDown() override {
    main_.reset();
    dm_.reset();
    ShellTest::TearDown();
  }
  // Built on first use, so tests that only need a dialog never make a main window.
  TfmMain& Main() {
    if (!main_) {
      dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
      main_ = std::make_unique<TfmMain>(*dm_);
    }
    return *main_;
  }
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
};

TEST_F(AccessTest, EveryCardNamesEachInputByItsGroupAndLabel) {
  for (const char* name : {"a.001", "a.002", "a.031", "a.032"}) {
    Main().OpenRegisterFile(MakeRegister(name));
    TCustFrame* f = Main().CurrentFrame();
    ASSERT_TRUE(f) << name;
    const Walk w = Walk::Of(f);
    // More than 15 inputs keeps a card that failed to build its fields from passing with nothing
    // to name.
    EXPECT_GT(w.inputs, 15) << name;
    EXPECT_TRUE(w.unnamed.empty()) << name << ": unnamed " << Joined(w.unnamed);
    EXPECT_TRUE(w.Ambiguous().empty()) << name << ": ambiguous " << Joined(w.Ambiguous());
    // The certificate number sits beside its lookup button, yet is named,
    // after its group like every «Номер».
    const QString number = f->btnLookup ? [&] {
      for (QWidget* c : f->btnLookup->parentWidget()->findChildren<QWidget*>())
        if (c != f->btnLookup && !c->accessibleName().isEmpty()) return c->accessibleName();
      return QString();
    }()
                                        : QString();
    EXPECT_TRUE(number.endsWith(QStringLiteral(" — Номер"))) << name << ": " << S(number);
    EXPECT_EQ(S(f->grdMain->accessibleName()), "Талоны реестра") << name;
  }
}

TEST_F(AccessTest, PrintParametersNameTheReasonAndTheSumApart) {
  TDlgParam dlg;
  NameControls(&dlg);
  dlg.chkAcct->setChecked(true);
  const Walk w = Walk::Of(&dlg);
  EXPECT_TRUE(w.unnamed.empty()) << Joined(w.unnamed);
  EXPECT_TRUE(w.Ambiguous().empty()) << Joined(w.Ambiguous());
  // Names take the form group, a dash, then the label.
  EXPECT_EQ(S(dlg.edPRIM->accessibleName()), "Реквизиты счета — Основание снятия с оплаты");
  EXPECT_EQ(S(dlg.edSUM->accessibleName()), "Реквизиты счета — Сумма");
  EXPECT_EQ(S(dlg.cbYear->accessibleName()), "Период оказания услуг — год");
  EXPECT_EQ(S(dlg.eDDOC->accessibleName()), "Реквизиты счета — от");
}

TEST_F(AccessTest, RequisitesStartPageAndReferenceAreNamedToo) {
  // The requisites dialog gets its own TDM, apart from the one the main window uses.
  TDM dm(Path("tilorm.ini"));
  TDlgCfg cfg(dm);
  Walk w = Walk::Of(&cfg);
  EXPECT_GT(w.inputs, 10);
  EXPECT_TRUE(w.unnamed.empty()) << Joined(w.unnamed);
  EXPECT_TRUE(w.Ambiguous().empty()) << Joined(w.Ambiguous());

  // The start page is only checked for unnamed inputs, not for repeated names.
  w = Walk::Of(Main().pgStart);
  EXPECT_TRUE(w.unnamed.empty()) << Joined(w.unnamed);

  // The reference window with a register open in it.
  TFrameServices services;
  // The reference window is dropped at the end of the test, before TearDown destroys the main
  // window it was installed into.
  auto dict = InstallCertificateReference(Main(), services);
  dict->OpenSource(MakeRegister("b.001"), 1);
  w = Walk::Of(dict.get());
  EXPECT_TRUE(w.unnamed.empty()) << Joined(w.unnamed);
  EXPECT_TRUE(w.Ambiguous().empty()) << Joined(w.Ambiguous());
  dict.reset();
}

// The pass itself, on a made-up window: a group box, a captioned panel, a
// label whose buddy is a wrapper, an input known only by its hint.
TEST(NameControls, TakesTheGroupAndTheLabelWhereverTheyAre) {
  QWidget root;
  auto* lay = new QVBoxLayout(&root);
  // The mnemonic ampersand and trailing colon are dropped from group and label: "&Паспорт:" and
  // "Н&омер:" give "Паспорт — Номер".
  auto* box = new QGroupBox(QStringLiteral("&Паспорт:"), &root);
  auto* bl = new QFormLayout(box);
  auto* passport = new QLineEdit(box);
  bl->addRow(QStringLiteral("Н&омер:"), passport);
  lay->addWidget(box);

  auto* panel = new QWidget(&root);
  auto* pl = new QVBoxLayout(panel);
  pl->addWidget(new QLabel(QStringLiteral("Сертификат"), panel));
  auto* wrapper = new QWidget(panel);
  auto* wl = new QHBoxLayout(wrapper);
  auto* certificate = new QLineEdit(wrapper);
  wl->addWidget(certificate);
  wl->addWidget(new QToolButton(wrapper));
  auto* label = new QLabel(QStringLiteral("Номер"), panel);
  // The label's buddy is a wrapper around the edit and a tool button, so the name must reach the
  // edit inside.
  label->setBuddy(wrapper);
  pl->addWidget(label);
  pl->addWidget(wrapper);
  auto* hinted = new QPlainTextEdit(panel);
  // With no label of its own, the tooltip serves as its label and the panel's caption as its
  // group.
  hinted->setToolTip(QStringLiteral("Примечание"));
  pl->addWidget(hinted);
  auto* named = new QLineEdit(panel);
  // A name set by hand is kept as it is.
  named->setAccessibleName(QStringLiteral("Своё имя"));
  pl->addWidget(named);
  lay->addWidget(panel);

  NameControls(&root);
  EXPECT_EQ(S(passport->accessibleName()), "Паспорт — Номер");
  EXPECT_EQ(S(certificate->accessibleName()), "Сертификат — Номер");
  EXPECT_EQ(S(hinted->accessibleName()), "Сертификат — Примечание");
  EXPECT_EQ(S(named->accessibleName()), "Своё имя");
  // Again after the label changed: the pass's own names follow it.
  label->setText(QStringLiteral("№"));
  NameControls(&root);
  EXPECT_EQ(S(certificate->accessibleName()), "Сертификат — №");
}

}  // namespace
}  // namespace tilorm
