// A page control without tabs: several pages, one shown at a time, chosen by
// the program rather than by the user.
#pragma once
#include <QStackedWidget>

namespace tilorm {

class TPageControl : public QStackedWidget {
  Q_OBJECT

 public:
  explicit TPageControl(QWidget* parent = nullptr);

  // Adds a page (owned by the control) and answers its index.
  int AddPage(QWidget* page, const QString& name);
  QWidget* Page(int index) const { return widget(index); }
  int ActivePageIndex() const { return currentIndex(); }
  // Shows the page; out-of-range indexes are ignored.
  void SetActivePageIndex(int index);
  QWidget* ActivePage() const { return currentWidget(); }

 signals:
  void PageChanged(int index);
};

}  // namespace tilorm
