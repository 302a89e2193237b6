#pragma once
// The text of one cell of the desktop program's report list, "" when the cell is empty.
#include <QTableWidget>
#include <string>

namespace velmorin::testing {

inline std::string cell(const QTableWidget& list, int row, int column) {
  const QTableWidgetItem* item = list.item(row, column);
  return item != nullptr ? item->text().toStdString() : std::string();
}
inline std::string cell(const QTableWidget* list, int row, int column) {
  return cell(*list, row, column);
}

}  // namespace velmorin::testing
