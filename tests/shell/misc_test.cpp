/*
 * Checks small shell behaviours: the Qt message-box backend behind YesNo and ErrorBox, Russian Qt
 * translations, how the application shows an exception that escapes an event handler, and the
 * About dialog's contents and size. BoxReader queues a zero-delay timer before the blocking box
 * call, so its lambda runs inside the box's own modal loop, records the title, text and button
 * captions, and clicks the named button to close the box. The failure test goes through
 * TApplication and reads the fixture's messages_ log, which is cleared before each case.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include "core/errors.h"
#include "shell/About.h"
#include "shell/shell_app.h"
#include "shell_test_util.h"
#include "tilorm_version.h"
#include "widgets/msgbox_qt.h"

namespace tilorm {
namespace {

class MiscTest : public test::ShellTest {};

// Reads the open message box once it is up, then presses the button with the
// given text.
struct BoxReader {
  QString title, text;
  QStringList buttons;
  void PressLater(const QString& press) {
    // The timer fires only once an event loop runs, here the modal loop the box call starts, so
    // PressLater must come before YesNo or ErrorBox. The lambda captures this, so the reader must
    // outlive the box.
    QTimer::singleShot(0, [this, press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // With no message box up, nothing is recorded or clicked, and the box call would keep
      // waiting.
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      for (QAbstractButton* b : box->buttons()) {
        buttons << b->text();
        if (b->text() == press) b->click();
      }
    });
  }
};

TEST_F(MiscTest, QuestionsHaveRussianYesAndNo) {
  InstallQtMessageBackend();
  // Runs once per answer to show that the result follows the pressed button rather than a default.
  for (bool yes : {true, false}) {
    BoxReader r;
    r.PressLater(yes ? QStringLiteral("Да") : QStringLiteral("Нет"));
    EXPECT_EQ(YesNo("Завершить работу?"), yes);
    EXPECT_EQ(r.title.toStdString(), "Тилорм");
    EXPECT_EQ(r.text.toStdString(), "Завершить работу?");
    // Sorted so the check does not depend on the order the box lists its buttons.
    r.buttons.sort();
    EXPECT_EQ(r.buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
  }
  BoxReader r;
  r.PressLater(QStringLiteral("ОК"));
  ErrorBox("Строка 1\r\nСтрока 2");
  // The CR LF pair in the input comes out as a single newline in the box.
  EXPECT_EQ(r.text.toStdString(), "Строка 1\nСтрока 2");
  EXPECT_EQ(r.buttons, QStringList{QStringLiteral("ОК")});
}

TEST_F(MiscTest, QtSpeaksRussian) {
  ASSERT_TRUE(InstallRussianTranslation()) << "qt6-translations-l10n is one of the program's packages";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Отмена");
}

// A widget whose handler fails the way commands do.
class Failing : public QObject {
 public:
  explicit Failing(std::exception_ptr e) : e_(e) {}
  bool event(QEvent* ev) override {
    if (ev->type() == QEvent::User) std::rethrow_exception(e_);
    return QObject::event(ev);
  }

 private:
  std::exception_ptr e_;
};

TEST_F(MiscTest, FailuresEscapingAHandlerAreShownOnceWithThePointRule) {
  // The escape handling belongs to the application object, so a plain QApplication would not
  // exercise it.
  ASSERT_TRUE(dynamic_cast<TApplication*>(QCoreApplication::instance()));
  // In these cases a point is added after a final letter or digit, but not after a closing bracket
  // or an existing point. EAbort shows nothing, and a thrown non-exception value gets a generic
  // text.
  const std::pair<std::exception_ptr, const char*> cases[] = {
      {std::make_exception_ptr(Exception("Не найден TCustFrame с ID=5")), "Не найден TCustFrame с ID=5."},
      {std::make_exception_ptr(Exception("Файл 'a' не найден.")), "Файл 'a' не найден."},
      {std::make_exception_ptr(Exception("Ошибка (код 5)")), "Ошибка (код 5)"},
      {std::make_exception_ptr(std::runtime_error("disk full")), "disk full."},
      {std::make_exception_ptr(EAbort()), nullptr},
      {std::make_exception_ptr(42), "Неизвестная ошибка."},
  };
  for (const auto& [e, shown] : cases) {
    messages_->Clear();
    Failing f(e);
    QEvent ev(QEvent::User);
    // sendEvent calls event() directly, so the rethrow leaves Failing::event and reaches the
    // application's dispatch.
    QCoreApplication::sendEvent(&f, &ev);
    if (shown) {
      // Exactly one entry: a failure must not be shown twice.
      ASSERT_EQ(messages_->Log().size(), 1u);
      EXPECT_EQ(messages_->Log()[0].kind, MessageKind::Error);
      EXPECT_EQ(messages_->Log()[0].caption, "Тилорм");
      EXPECT_EQ(messages_->LastText(), shown);
    } else {
      EXPECT_TRUE(messages_->Log().empty());
    }
  }
}

TEST_F(MiscTest, AboutShowsTheBuildsVersionAndNoWebAddress) {
  TfmAbout about;
  about.show();
  const QString version = about.lblVersion->text();
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch())
      << version.toStdString();
  EXPECT_EQ(version, QString::asprintf("%d.%d.%d.%d", TILORM_VERSION_MAJOR, TILORM_VERSION_MINOR,
                                       TILORM_VERSION_PATCH, TILORM_VERSION_BUILD));
  EXPECT_EQ(about.lblInternalName->text(), QString::fromUtf8(TILORM_INTERNAL_NAME));
  // The program has no web page: no address, no link anywhere in the box.
  for (QLabel* l : about.findChildren<QLabel*>()) {
    EXPECT_FALSE(l->text().contains(QStringLiteral("http")) || l->text().contains(QStringLiteral("href")) ||
                 l->text().contains(QStringLiteral("www.")))
        << l->text().toStdString();
  }
  EXPECT_GE(about.width(), 360);
  // The dialog must reach at least the internal name label's right edge, so that label is not
  // clipped.
  EXPECT_GE(about.width(), about.lblInternalName->geometry().right());
  // Equal minimum and maximum sizes leave the user no way to resize it.
  EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "a fixed dialog";
}

}  // namespace
}  // namespace tilorm
