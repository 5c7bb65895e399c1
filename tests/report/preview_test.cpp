// The preview window over a prepared document, driven by keys.
#include "report/preview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include "report/report.h"

using namespace tilorm;

// The bands are sized so the prepared document has exactly three pages, which is asserted before
// any key or spin box change is tried.
TEST(ReportPreview, PagesThroughTheDocument) {
  TReport r;
  r.SetTemplate(ParseReportTemplate(R"(<report>
      <band type="title" height="300"><text x="0" y="0" w="50" h="8">Первая</text></band>
      <band type="summary" height="300"><text x="0" y="0" w="50" h="8">Вторая</text></band>
      <band type="summary" height="10"><text x="0" y="0" w="50" h="8">Третья</text></band>
    </report>)",
                                    "p.frf"));
  TReportJob job;
  job.Add(r);
  const TPreparedDoc doc = job.Prepare();
  ASSERT_EQ(doc.pages.size(), 3u);
  TReportPreview p(doc);
  p.show();
  EXPECT_EQ(p.windowTitle().toStdString(), "Предварительный просмотр");
  // The label holds only the count, between blanks.
  EXPECT_EQ(p.lblPages->text().toStdString(), " из 3 ");
  EXPECT_EQ(p.PageIndex(), 0);
  // The spin box is one-based while PageIndex is zero-based: index 0 shows 1, index 1 shows 2.
  EXPECT_EQ(p.sePage->value(), 1);
  QTest::keyClick(&p, Qt::Key_PageDown);
  EXPECT_EQ(p.PageIndex(), 1);
  EXPECT_EQ(p.sePage->value(), 2);
  QTest::keyClick(&p, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(p.PageIndex(), 2);
  // PageDown on the last page leaves the index at 2 rather than wrapping or going past the end.
  QTest::keyClick(&p, Qt::Key_PageDown);
  EXPECT_EQ(p.PageIndex(), 2);
  // Setting the spin box moves the page the other way round: value 1 gives index 0.
  p.sePage->setValue(1);
  EXPECT_EQ(p.PageIndex(), 0);
  // Zoom: 200% draws the page larger than the width-fitting default.
  auto pageWidget = [&] {
    // The page is the child whose class is exactly QWidget, wider than 300 px and taller than
    // wide; 0 when none matches.
    for (QWidget* w : p.findChildren<QWidget*>())
      if (w->metaObject()->className() == QStringLiteral("QWidget") && w->width() > 300 &&
          w->height() > w->width())
        return w->width();
    return 0;
  };
  const int fit = pageWidget();
  p.cbZoom->setCurrentIndex(p.cbZoom->findText("200%"));
  EXPECT_GT(pageWidget(), fit);
}

// The page keys turn pages wherever the focus is: in the page number box
// (which would take PageUp as ten pages up), in the zoom list, on the page.
TEST(ReportPreview, PageKeysTurnPagesWhereverTheFocusIs) {
  TReport r;
  std::string bands;
  for (int i = 0; i < 5; ++i)
    bands += R"(<band type="summary" height="300"><text x="0" y="0" w="50" h="8">С</text></band>)";
  r.SetTemplate(ParseReportTemplate("<report>" + bands + "</report>", "p.frf"));
  TReportJob job;
  job.Add(r);
  const TPreparedDoc doc = job.Prepare();
  const int last = static_cast<int>(doc.pages.size()) - 1;
  // At least four pages, so that Home, two PageDowns, PageUp and End each land on a different
  // index.
  ASSERT_GE(last, 3);
  TReportPreview p(doc);
  p.show();
  p.activateWindow();
  // setFocus takes effect only in the active window, so the test waits for it first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  QWidget* scrollArea = p.findChild<QScrollArea*>();
  for (QWidget* focus : {static_cast<QWidget*>(p.sePage), static_cast<QWidget*>(p.cbZoom), scrollArea}) {
    focus->setFocus();
    QApplication::processEvents();
    // Keys go to the widget that really holds the focus, which may differ from the one asked for;
    // its class tags each failure.
    QWidget* at = QApplication::focusWidget();
    ASSERT_TRUE(at) << focus->metaObject()->className();
    const std::string where = at->metaObject()->className();
    QTest::keyClick(at, Qt::Key_Home);
    EXPECT_EQ(p.PageIndex(), 0) << where;
    QTest::keyClick(at, Qt::Key_PageDown);
    EXPECT_EQ(p.PageIndex(), 1) << where;
    QTest::keyClick(at, Qt::Key_PageDown);
    EXPECT_EQ(p.PageIndex(), 2) << where;
    QTest::keyClick(at, Qt::Key_PageUp);
    EXPECT_EQ(p.PageIndex(), 1) << where;
    QTest::keyClick(at, Qt::Key_End);
    EXPECT_EQ(p.PageIndex(), last) << where;
    EXPECT_EQ(p.sePage->value(), last + 1) << where;
    QTest::keyClick(at, Qt::Key_PageUp);
    EXPECT_EQ(p.PageIndex(), last - 1) << where;
    // A combo box moves its own item on these keys, so index 0 shows the preview took them first.
    EXPECT_EQ(p.cbZoom->currentIndex(), 0) << where << ": the keys changed the zoom";
  }
}

TEST(ReportPreview, ThePrintJobCarriesItsTitle) {
  TReport r;
  r.SetTemplate(ParseReportTemplate(
      R"(<report><band type="title" height="10"><text x="0" y="0" w="50" h="8">А</text></band></report>)",
      "p.frf"));
  TReportJob job;
  job.Add(r);
  const TPreparedDoc doc = job.Prepare();
  TReportPreview p(doc);
  p.SetJobTitle(QStringLiteral("Реестр — jan.001"));
  QPrinter printer;
  p.SetUpPrinter(printer);
  EXPECT_EQ(printer.docName().toStdString(), "Реестр — jan.001");
  // QPrinter gives fromPage 0 when no range is set, so 1 shows SetUpPrinter set the range to start
  // at the first page.
  EXPECT_EQ(printer.fromPage(), 1);
}
