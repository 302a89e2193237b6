/*
 * Converts Text to Qt strings and back, going through UTF-8 both ways.
 */
#include "platform/gui/qt_text.h"

#include "base/codepage.h"

namespace velmorin {

QString toQString(const Text& text) { return QString::fromStdString(toUtf8(text)); }

Text fromQString(const QString& text) { return fromUtf8(text.toStdString()); }

}  // namespace velmorin
