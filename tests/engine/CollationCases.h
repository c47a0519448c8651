#pragma once

// Pairs of texts in the order a Russian reader expects, for the engine's sort keys and for the
// server's copy of them.

namespace collationcases {

struct OrderCase {
    const char* a;
    const char* b;
    int caseSensitive;    // expected compareText(a, b, false)
    int caseInsensitive;  // expected compareText(a, b, true)
};

inline const OrderCase kOrderCases[] = {
    // ё is a tie-break just after е, weaker than any letter that follows
    {"е", "ё", -1, -1},
    {"ё", "ж", -1, -1},
    {"еж", "ёж", -1, -1},
    {"ёлка", "ель", -1, -1},
    {"ёж", "ел", -1, -1},
    // й is a letter of its own, not a variant of и
    {"иб", "йа", -1, -1},
    // case: lowercase first, weaker than letters and than ё
    {"е", "Е", -1, 0},
    {"ё", "Ё", -1, 0},
    {"Ё", "е", 1, 1},
    {"Еж", "ёж", -1, -1},
    {"Аа", "аб", -1, -1},
    {"аБ", "Аб", -1, 0},
    {"Аспирин", "аспирин", 1, 0},
    {"ASPIRIN", "aspirin", 1, 0},
    // Latin before Cyrillic, whatever the case
    {"z", "а", -1, -1},
    {"Zebra", "аспирин", -1, -1},
    {"x", "Х", -1, -1},
    // spaces, then punctuation, then digits, then letters
    {"9", "a", -1, -1},
    {"9", "а", -1, -1},
    {"10", "9", -1, -1},
    {"-", "0", -1, -1},
    {"\u00A0", "!", -1, -1},
    {"\U0001F600", "0", -1, -1},
    // a shorter prefix first, even when a weaker level would say otherwise
    {"", "а", -1, -1},
    {"Анальгин", "Анальгин-ультра", -1, -1},
    {"Анальгин", "анальгина", -1, -1},
    {"ё", "еа", -1, -1},
    {"Анальгин ультра", "Анальгин-ультра", -1, -1},
    // texts that are the same
    {"Витамины", "Витамины", 0, 0},
    {"", "", 0, 0},
};

}  // namespace collationcases
