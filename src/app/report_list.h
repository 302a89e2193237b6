#pragma once
// The main window's report list: a table whose rows are only ever appended, one per photo.
#include <QTableWidget>

namespace velmorin {

class ReportList : public QTableWidget {
 public:
  ReportList(int rows, int columns, QWidget* parent = nullptr);

  // A layout after rows were appended repaints only the new rows that show and the old rows
  // whose cells changed since the last layout, not the whole list; any other layout is the
  // table's own.
  void doItemsLayout() override;

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void changeEvent(QEvent* event) override;

 private:
  int laidOutRows_ = -1;  // the row count at the last layout; -1 before the first
  QSize laidOutViewport_;
  // Rows that were there at the last layout and changed since: the table does not repaint a
  // cell that changes while a layout is pending, it counts on that layout's full repaint.
  int changedFrom_ = -1, changedTo_ = -1;
  bool unsure_ = false;  // something else changed since the last layout: repaint it all
};

}  // namespace velmorin
