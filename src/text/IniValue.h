#pragma once

#include <QString>
#include <optional>

namespace text {

// The value of `key` in the [General] section of an INI file's text, as its line reads, when
// QSettings would misread it: an unquoted value with a comma or a semicolon (QSettings takes
// "abc,def" for a list and "abc;def" for "abc" and a comment). QSettings never writes such a
// value unquoted, so the line was written by hand and means what it says. Anything else (the
// values QSettings wrote: quoted, with its escapes) is left to QSettings: nullopt.
std::optional<QString> handWrittenIniValue(const QString& fileText, const QString& key);

}  // namespace text
