/*
 * Gives the tests one shared list of words on which the engine's text order and the server's are
 * compared. One test stores each word's sort keys under its position in the list and compares
 * every pair once, n(n-1)/2 of them, so a word added here is checked against all the others.
 * Another has the server compute the keys itself and expects the engine's.
 */
#pragma once

#include <QStringList>

// Words that tell orders apart: case, е/ё, scripts, spaces, punctuation, digits, prefixes.
inline QStringList russianOrderWords()
{
    // Positions serve only as row numbers, so the words need no order of their own. Near twins
    // matter most: "Анальгин ультра" comes with one space, two, a hyphen and a no-break space, the
    // last escaped because it looks like a plain space.
    return {
        QStringLiteral("аспирин"), QStringLiteral("Аспирин"), QStringLiteral("АСПИРИН"), QStringLiteral("аСпирин"),
        QStringLiteral("aspirin"), QStringLiteral("Aspirin"), QStringLiteral("ASPIRIN"),
        QStringLiteral("еж"), QStringLiteral("Еж"), QStringLiteral("ёж"), QStringLiteral("Ёж"), QStringLiteral("ежа"),
        QStringLiteral("ель"), QStringLiteral("ёлка"), QStringLiteral("Ёлка"), QStringLiteral("елка"),
        QStringLiteral("е"), QStringLiteral("ё"), QStringLiteral("Е"), QStringLiteral("Ё"), QStringLiteral("ж"),
        QStringLiteral("иб"), QStringLiteral("йа"), QStringLiteral("x"), QStringLiteral("Х"),
        QStringLiteral("zinc"), QStringLiteral("Zinc"), QStringLiteral("яд"), QStringLiteral("а"),
        QStringLiteral("аа"), QStringLiteral("ааа"), QStringLiteral(""),
        QStringLiteral("10 мг"), QStringLiteral("2 мг"), QStringLiteral("9"), QStringLiteral("100"),
        QStringLiteral(" Пробел"), QStringLiteral("Анальгин"), QStringLiteral("анальгина"),
        QStringLiteral("Анальгин ультра"), QStringLiteral("Анальгин-ультра"), QStringLiteral("Анальгин  ультра"),
        QStringLiteral("Анальгин\u00A0ультра"), QStringLiteral("-"), QStringLiteral("!"), QStringLiteral("+"),
        QStringLiteral("_x"), QStringLiteral("№ 5"), QStringLiteral("(скобка)"), QStringLiteral("\"Кавычки\""),
        QStringLiteral("«Ёлочки»"), QStringLiteral("."), QStringLiteral(","), QStringLiteral("$1"),
        QStringLiteral("єва"), QStringLiteral("їжак"), QStringLiteral("ґанок"), QStringLiteral("ў"),
        QStringLiteral("éclair"), QStringLiteral("eclair"), QStringLiteral("fa"),
        QStringLiteral("αλφα"), QStringLiteral("Ωμέγα"), QStringLiteral("中文"), QStringLiteral("עברית"),
        QStringLiteral("😀"), QStringLiteral("٣"),
    };
}
