#pragma once

namespace engine::collation {

// The parts a sort key (Collation.h) is built of, for code that must build the same keys
// elsewhere (the server's own key function is generated from these).
//
// A key is: each character's primary weight (two units), kSeparator, one "ё" mark per
// character, kSeparator, one case mark per character (case-sensitive keys only); the marks
// after the last kVariant of their level are left out.
constexpr char16_t kSeparator = 0x01;
constexpr char16_t kPlain = '0';    // "е", lowercase
constexpr char16_t kVariant = '1';  // "ё", uppercase
// A primary weight is a rank written as two units of kRankShift bits each above kWeightBase.
constexpr char16_t kWeightBase = 0x20;
constexpr int kRankShift = 12;

struct CharWeight {
    char32_t rank = 0;  // the group's rank with the case-folded character ("ё" as "е")
    bool upper = false;
    bool yo = false;
};

// A code point's weight: the same for every occurrence, whatever surrounds it.
CharWeight charWeight(char32_t c);

}  // namespace engine::collation
