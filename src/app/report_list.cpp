#include "app/report_list.h"

#include <QHeaderView>
#include <algorithm>

namespace velmorin {

ReportList::ReportList(int rows, int columns, QWidget* parent)
    : QTableWidget(rows, columns, parent) {
  // The short layout knows appended rows and changed cells; any other change of the rows or
  // columns makes the next layout the table's own.
  const auto unsure = [this] { unsure_ = true; };
  QAbstractItemModel* rowsAndCells = model();
  connect(rowsAndCells, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int, int last) {
            if (last != rowCount() - 1) unsure_ = true;
          });
  connect(rowsAndCells, &QAbstractItemModel::rowsRemoved, this, unsure);
  connect(rowsAndCells, &QAbstractItemModel::rowsMoved, this, unsure);
  connect(rowsAndCells, &QAbstractItemModel::columnsInserted, this, unsure);
  connect(rowsAndCells, &QAbstractItemModel::columnsRemoved, this, unsure);
  connect(rowsAndCells, &QAbstractItemModel::columnsMoved, this, unsure);
  connect(rowsAndCells, &QAbstractItemModel::layoutChanged, this, unsure);
  connect(rowsAndCells, &QAbstractItemModel::modelReset, this, unsure);
}

void ReportList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
  QTableWidget::dataChanged(topLeft, bottomRight, roles);
  if (!topLeft.isValid() || !bottomRight.isValid()) {
    unsure_ = true;
    return;
  }
  // Rows appended since the last layout are painted by the next one anyway.
  if (topLeft.row() >= laidOutRows_) return;
  const int to = std::min(bottomRight.row(), laidOutRows_ - 1);
  changedFrom_ = changedFrom_ < 0 ? topLeft.row() : std::min(changedFrom_, topLeft.row());
  changedTo_ = std::max(changedTo_, to);
}

void ReportList::changeEvent(QEvent* event) {
  unsure_ = true;  // font, style, direction: the rows may look different
  QTableWidget::changeEvent(event);
}

void ReportList::doItemsLayout() {
  const int rows = rowCount();
  const int first = laidOutRows_;
  const int changedFrom = changedFrom_, changedTo = changedTo_;
  const bool sure = !unsure_ && laidOutViewport_ == viewport()->size();
  laidOutRows_ = rows;
  changedFrom_ = changedTo_ = -1;
  unsure_ = false;
  // The table repaints its whole viewport after every layout: a walk appends a row per photo,
  // many a second, and laying out the text of every visible cell made each one cost
  // milliseconds of the window thread. After an append the rows above are unchanged but for
  // the cells that changed meanwhile; they move by the distance the layout moved the list (it
  // keeps the last row at the bottom), and only the strip that comes in, the new rows and the
  // changed cells are painted.
  if (first < 0 || rows <= first || !sure) {
    QTableWidget::doItemsLayout();
    laidOutViewport_ = viewport()->size();
    return;
  }
  const int top = verticalHeader()->offset(), left = horizontalHeader()->offset();
  updateGeometries();
  // A scroll bar that comes or goes resizes the viewport, which repaints it all.
  const QSize before = laidOutViewport_;
  laidOutViewport_ = viewport()->size();
  if (horizontalHeader()->offset() != left || laidOutViewport_ != before) {
    viewport()->update();
    return;
  }
  if (const int moved = top - verticalHeader()->offset(); moved != 0) viewport()->scroll(0, moved);
  const int width = viewport()->width(), height = viewport()->height();
  if (changedFrom >= 0) {
    const int from = rowViewportPosition(changedFrom);
    const int to = rowViewportPosition(changedTo) + rowHeight(changedTo);
    viewport()->update(QRect(0, from, width, to - from) & viewport()->rect());
  }
  const int newRows = rowViewportPosition(first);
  if (newRows < height) viewport()->update(0, newRows, width, height - newRows);
}

}  // namespace velmorin
