/*
 * Builds a callback that shows text, with CRLF turned into newlines, in a modal plain-text error
 * box on the window thread, and waits until the box is closed.
 */
#include "platform/gui/fatal_stop_box.h"

#include <QMessageBox>

#include "platform/gui/qt_text.h"

namespace velmorin {

std::function<void(const Text& boxText)> fatalStopBox(QtWindowRuntime& runtime) {
  return [&runtime](const Text& boxText) {
    QString text = toQString(boxText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    runtime.runOnWindowThread([&text] {
      QMessageBox box(QMessageBox::Critical, QString::fromUtf8("错误"), text, QMessageBox::Ok);
      box.setTextFormat(Qt::PlainText);
      box.exec();
    });
  };
}

}  // namespace velmorin
