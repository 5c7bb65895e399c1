// The preview window over a prepared document, driven by keys.
#include "report/preview.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include "report/report.h"

using namespace tilorm;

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
  EXPECT_EQ(p.lblPages->text().toStdString(), " из 3 ");
  EXPECT_EQ(p.PageIndex(), 0);
  QTest::keyClick(&p, Qt::Key_PageDown);
  EXPECT_EQ(p.PageIndex(), 1);
  EXPECT_EQ(p.sePage->value(), 2);
  QTest::keyClick(&p, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(p.PageIndex(), 2);
  QTest::keyClick(&p, Qt::Key_PageDown);
  EXPECT_EQ(p.PageIndex(), 2);
  p.sePage->setValue(1);
  EXPECT_EQ(p.PageIndex(), 0);
  // Zoom: 200% draws the page larger than the width-fitting default.
  auto pageWidget = [&] {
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
