#include "app/report_list.h"

#include <QHeaderView>

namespace velmorin {

void ReportList::doItemsLayout() {
  const int rows = rowCount();
  const int first = laidOutRows_;
  laidOutRows_ = rows;
  // The table repaints its whole viewport after every layout: a walk appends a row per photo,
  // many a second, and laying out the text of every visible cell made each one cost
  // milliseconds of the window thread. After an append the rows above are unchanged; they
  // move by the distance the layout moved the list (it keeps the last row at the bottom),
  // and only the strip that comes in and the new rows are painted.
  if (first < 0 || rows <= first) {
    QTableWidget::doItemsLayout();
    return;
  }
  const int top = verticalHeader()->offset(), left = horizontalHeader()->offset();
  updateGeometries();
  if (horizontalHeader()->offset() != left) {
    viewport()->update();
    return;
  }
  if (const int moved = top - verticalHeader()->offset(); moved != 0) viewport()->scroll(0, moved);
  const int newRows = rowViewportPosition(first);
  if (newRows < viewport()->height())
    viewport()->update(0, newRows, viewport()->width(), viewport()->height() - newRows);
}

}  // namespace velmorin
