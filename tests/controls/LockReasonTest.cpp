/*
 * Checks the Russian text that explains a refusal caused by a locked table. The first test builds
 * a TableLockedError from a list of holders and compares the whole sentence that lockReason
 * returns. The second throws an error and calls withLockReason inside the handler, so the reason
 * comes from the exception being handled and not from an argument.
 */
#include "controls/LockReason.h"
#include "engine/dataset/EngineError.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure output.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using engine::LockHolder;
using engine::TableLockedError;

namespace {

// The wording for one holder or many, held alone or open, today or before, and what is not
// known left out.
TEST(LockReason, NamesTheHoldersInRussian)
{
    // The date is taken at run time because the wording depends on it: a holder since today shows
    // only 10:42, one since yesterday shows the date as well. anna, 60 seconds later, shows 10:43.
    const QDateTime today(QDate::currentDate(), QTime(10, 42));
    const QDateTime yesterday = today.addDays(-1);
    const LockHolder boris{"boris", "apteka-2", today, true};
    const LockHolder vera{"vera", "apteka-3", yesterday, false};
    const LockHolder anna{"anna", "apteka-1", today.addSecs(60), false};
    const LockHolder roleOnly{"apteka_staff", {}, {}, false};
    std::vector<LockHolder> many;
    // One minute apart, from u0 at 10:42 to u6 at 10:48. Five are named, so the text ends with the
    // count of the others, 7 - 5 = 2.
    for (int i = 0; i < 7; ++i)
        many.push_back({"u" + QString::number(i), "h", today.addSecs(60 * i), false});
    struct Case {
        const char* what;
        bool exclusive;
        std::vector<LockHolder> holders;
        QString reason;
    };
    const Case cases[] = {
        {"held alone", true, {boris}, "Таблица lek_list.DB открыта монопольно: boris на\u00A0apteka-2 с\u00A010:42"},
        {"held alone, nobody named", true, {}, "Таблица lek_list.DB открыта монопольно на другом рабочем месте"},
        {"open elsewhere, since yesterday", false, {vera},
         "Таблица lek_list.DB открыта на другом рабочем месте: vera на\u00A0apteka-3 с\u00A0" +
             yesterday.toString("dd.MM.yyyy") + " 10:42"},
        {"open on two workstations, earliest first", false, {anna, vera},
         "Таблица lek_list.DB открыта на других рабочих местах: vera на\u00A0apteka-3 с\u00A0" +
             yesterday.toString("dd.MM.yyyy") + " 10:42, anna на\u00A0apteka-1 с\u00A010:43"},
        {"a role without host or time", false, {roleOnly},
         "Таблица lek_list.DB открыта на другом рабочем месте: apteka_staff"},
        {"open elsewhere, nobody named", false, {}, "Таблица lek_list.DB открыта на другом рабочем месте"},
        {"seven holders: five named", false, many,
         "Таблица lek_list.DB открыта на других рабочих местах: u0 на\u00A0h с\u00A010:42, u1 на\u00A0h с\u00A010:43, u2 на\u00A0h с\u00A010:44, "
         "u3 на\u00A0h с\u00A010:45, u4 на\u00A0h с\u00A010:46, и ещё 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TableLockedError error("/x/lek_list.DB", "lek_list.DB", c.exclusive, c.holders);
        EXPECT_EQ(controls::lockReason(error), c.reason);
    }
}

// Only a locked table's refusal gets the paragraph; the window's own text stays first.
TEST(LockReason, IsAddedToTheWindowsMessageOnlyForALockedTable)
{
    try {
        throw TableLockedError("/x/sklad.db", "sklad.db", true, {{"boris", "apteka-2", {}, true}});
    } catch (...) {
        EXPECT_EQ(controls::withLockReason("Ошибка при открытии таблиц..."),
                  "Ошибка при открытии таблиц...\n\nТаблица sklad.db открыта монопольно: boris на\u00A0apteka-2");
    }
    try {
        throw engine::EngineError("Table does not exist: /x/sklad.db");
    } catch (...) {
        EXPECT_EQ(controls::withLockReason("Ошибка при открытии таблиц..."), "Ошибка при открытии таблиц...");
    }
    // No handler is active here, so the function has to cope without a current exception and
    // return the text unchanged.
    EXPECT_EQ(controls::withLockReason("Текст"), "Текст");  // no error at all
}

}  // namespace
