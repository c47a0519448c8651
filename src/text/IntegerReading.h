#pragma once

#include <QString>
#include <QtGlobal>

namespace text {

// The result of reading a whole number typed into a box.
// errorPos counts characters from 1 and is 0 when the text was read.
struct IntegerReading {
    bool ok = false;
    qint32 value = 0;
    int errorPos = 0;
};

// Reads a 32-bit whole number: leading spaces (U+0020 only), an optional sign, then
// decimal digits, or hexadecimal ones after "$", "x", "X", "0x" or "0X". Nothing may
// follow the digits. Hexadecimal text is a 32-bit pattern: $FFFFFFFF reads as -1.
// On failure errorPos points at the first character that cannot stand where it stands;
// past the end when a digit is still needed (one further past it right after a
// hexadecimal prefix), or at the digit that takes the value out of range.
IntegerReading readInteger(const QString& text);

// readInteger's value; throws ConversionError "'<text>' is not a valid integer value".
qint32 strToInt(const QString& text);

}  // namespace text
