#include "RussianOrderWords.h"
#include "ServerFixture.h"

#include "engine/dataset/Collation.h"

#include <QStringList>

using engine::PgParams;
using engine::PgResult;

// The server orders text as the SQLite store does by keeping the engine's own sort key beside
// each text column, as text compared byte by byte (COLLATE "C"; the keys' UTF-8 byte order is
// their order). No ICU collation of PostgreSQL 15 (ICU 72) gives the same order on the words
// below. "ru-u-kr-latn-cyrl" (and its nondeterministic case-insensitive form "...-ks-level2")
// agrees on case, е/ё, Latin before Cyrillic, spaces, digits and prefixes, but not on:
// punctuation and symbols (ICU: "_" < "-" < "," < "!" < "." < "(" < "«" < "\"" < "$" < "+",
// symbols after punctuation; the engine: by code point), "№" (ICU: after Latin letters),
// other Cyrillic letters (ICU: "ґ" after "г", "є" after "е", "ї" after "и", "ў" after "у";
// the engine: after "я"), accented Latin (ICU: "éclair" beside "eclair"; the engine: after "z"),
// other digits (ICU: "٣" as "3"), and, case-insensitive, a no-break space (ICU: equal to a
// space). "ru-RU-x-icu" and "ru-u-ks-level2" also put Cyrillic before Latin; "und-x-icu" and
// "und-u-ks-level2" put Greek before Cyrillic. A key column is also immune to a new ICU
// version reordering an index behind the program's back.

namespace {

class RussianOrder : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        table_ = qualified(QStringLiteral("words"));
        db_->exec(QStringLiteral("CREATE TABLE %1 (i int4, sensitive text COLLATE \"C\", insensitive text COLLATE \"C\")")
                      .arg(table_));
        for (int i = 0; i < words_.size(); ++i) {
            PgParams row;
            row.addInt32(i).addText(engine::sortKey(words_[i], false)).addText(engine::sortKey(words_[i], true));
            db_->exec(QStringLiteral("INSERT INTO %1 VALUES ($1, $2, $3)").arg(table_), row);
        }
    }

    // The word pairs the server orders otherwise than the engine, as "a < b" on the server.
    QStringList pairsOrderedOtherwise(const char* keyColumn, bool caseInsensitive) const
    {
        const QString key = QString::fromUtf8(keyColumn);
        const PgResult pairs = db_->exec(
            QStringLiteral("SELECT a.i, b.i, CASE WHEN a.%1 < b.%1 THEN -1 WHEN a.%1 = b.%1 THEN 0 ELSE 1 END"
                           " FROM %2 a, %2 b WHERE a.i < b.i")
                .arg(key, table_));
        EXPECT_EQ(pairs.rows(), words_.size() * (words_.size() - 1) / 2);
        QStringList different;
        const char* relation[] = {" < ", " = ", " > "};
        for (int row = 0; row < pairs.rows(); ++row) {
            const QString& a = words_[pairs.int32(row, 0)];
            const QString& b = words_[pairs.int32(row, 1)];
            const int server = pairs.int32(row, 2);
            if (server != engine::compareText(a, b, caseInsensitive))
                different << "'" + a + "'" + relation[server + 1] + "'" + b + "'";
        }
        return different;
    }

    const QStringList words_ = russianOrderWords();
    QString table_;
};

}  // namespace

TEST_F(RussianOrder, theServerOrdersSortKeysAsTheEngineDoes)
{
    EXPECT_EQ(pairsOrderedOtherwise("sensitive", false), QStringList());
    EXPECT_EQ(pairsOrderedOtherwise("insensitive", true), QStringList());
}
