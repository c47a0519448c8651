#include "IntegerReading.h"

#include "ConversionError.h"

namespace text {

namespace {

IntegerReading failAt(int position) { return {false, 0, position}; }

// The value of an ASCII digit, or -1. Other scripts' digits are not accepted.
int digitValue(QChar c, bool hex) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (!hex) return -1;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

bool isX(QChar c) { return c == u'x' || c == u'X'; }

}  // namespace

IntegerReading readInteger(const QString& text) {
    const int length = int(text.size());
    if (length == 0) return failAt(1);

    int i = 0;
    while (i < length && text[i] == u' ') ++i;

    bool negative = false;
    if (i < length && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < length && (text[i] == u'$' || isX(text[i]))) {
        hex = true;
        ++i;
    } else if (i + 1 < length && text[i] == u'0' && isX(text[i + 1])) {
        hex = true;
        i += 2;
    }
    if (i == length) return failAt(hex ? length + 2 : length + 1);

    // Before each digit the value so far must leave room for one more digit;
    // the sign-dependent decimal limit is checked once all digits are in.
    const quint32 base = hex ? 16 : 10;
    const quint32 roomForDigit = hex ? 0x0FFFFFFFu : 214748364u;
    quint32 magnitude = 0;
    for (; i < length; ++i) {
        const int digit = digitValue(text[i], hex);
        if (digit < 0 || magnitude > roomForDigit) return failAt(i + 1);
        magnitude = magnitude * base + quint32(digit);
    }
    if (!hex && magnitude > (negative ? 2147483648u : 2147483647u)) return failAt(length + 1);

    // Unsigned negation keeps the two's-complement pattern, so -$80000000 stays in range.
    const quint32 pattern = negative ? 0u - magnitude : magnitude;
    return {true, static_cast<qint32>(pattern), 0};
}

qint32 strToInt(const QString& text) {
    const IntegerReading reading = readInteger(text);
    if (!reading.ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return reading.value;
}

}  // namespace text
