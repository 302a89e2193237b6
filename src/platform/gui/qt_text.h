#pragma once
// Code-page-936 text to a Qt string and back, for every widget that shows or reads text.
#include <QString>

#include "base/text_types.h"

namespace velmorin {

QString toQString(const Text& text);
Text fromQString(const QString& text);

}  // namespace velmorin
