#pragma once

#include <QString>

namespace engine {

// Russian ordering of text, expressed as sort keys whose plain binary order (UTF-16 code
// units, code points and UTF-8 bytes all agree) is the order a Russian reader expects.
// Table files store such a key beside each text column and index that, so the files stay
// readable by any SQLite without a custom collation.
//
// The order, from strongest to weakest:
//  1. characters case-folded, "ё" counted as "е"; spaces, then other punctuation and symbols,
//     then digits, then Latin letters, then Cyrillic letters (Russian alphabet order, other
//     Cyrillic letters after "я"), then letters of other scripts; a shorter prefix first;
//  2. "е" before "ё";
//  3. (case-sensitive keys only) lowercase before uppercase, first difference deciding.
// So "еж" < "Еж" < "ёж" < "Ёж" < "ель". Case-sensitive keys of different texts always
// differ; case-insensitive keys are equal exactly for texts that differ only in case.
// Latin letters with accents sort after "z" as letters of their own.
//
// A key holds only units in U+0001..U+D7FF: valid text with no NUL and no surrogates.
QString sortKey(const QString& text, bool caseInsensitive);

// Compares two texts in the order of their sort keys: -1, 0 or 1.
int compareText(const QString& a, const QString& b, bool caseInsensitive);

}  // namespace engine
