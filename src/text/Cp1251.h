#pragma once

#include <QByteArray>
#include <QString>

namespace text {

// Windows-1251, the Cyrillic code page the pharmacy's older files and tables use.
// Bytes below 0x80 are ASCII. Byte 0x98 has no character and reads as U+FFFD.
// A character the code page lacks is written as one '?' (a surrogate pair too).
QByteArray toCp1251(const QString& text);
QString fromCp1251(const QByteArray& bytes);

}  // namespace text
