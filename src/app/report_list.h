#pragma once
// The main window's report list: a table whose rows are only ever appended, one per photo.
#include <QTableWidget>

namespace velmorin {

class ReportList : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;

  // A layout after rows were appended repaints only the new rows that show, not the whole
  // list; any other layout is the table's own.
  void doItemsLayout() override;

 private:
  int laidOutRows_ = -1;  // the row count at the last layout; -1 before the first
};

}  // namespace velmorin
