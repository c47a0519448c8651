/*
 * Checks which rows a table shows under a filter and which filter texts it accepts. A test sets
 * the text and the Filtered switch, before or after opening the table, and compares the visible
 * keys. Text is parsed when it is set, so a refusal surfaces there as an EngineError and the
 * earlier filter stays in force. The helpers chain and deepestFilters build texts right at the
 * limits on condition count and nesting, which the tests have evaluated or push beyond.
 */
#include "EngineFixture.h"
#include "engine/dataset/FilterExpression.h"

#include <functional>
#include <random>

using namespace enginetest;

namespace {

class TableFilter : public EngineFixture {
protected:
    void SetUp() override
    {
        createMedicines();
        tab = &medicines();
    }
    Table* tab = nullptr;
};

TEST_F(TableFilter, OnlyRowsPassingTheFilterShowWhileFiltered)
{
    tab->open();
    // Text and switch are independent: text alone hides nothing, a new text takes effect at once
    // while Filtered is on, and switching off brings back the five rows but keeps the text. The
    // prices 5.50, 0.50 and 12.50 lie below 13, and 0.50 alone below 1.
    tab->setFilter(QStringLiteral("Cena < 13"));
    EXPECT_EQ(tab->recordCount(), 5);  // not filtered yet
    tab->setFiltered(true);
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 11, 30}));
    tab->setFilter(QStringLiteral("Cena < 1"));
    EXPECT_EQ(column(*tab, 0), std::vector<int>{11});
    tab->setFiltered(false);
    EXPECT_EQ(tab->recordCount(), 5);
    EXPECT_EQ(tab->filter(), QStringLiteral("Cena < 1"));
}

// Numbers against whole number fields compare as written: never rounded to the field's type,
// nor cut to 64 bits. Whole numbers beyond the field's range compare as well.
TEST_F(TableFilter, NumbersAgainstWholeNumberFieldsCompareExactly)
{
    const std::vector<int> all{10, 11, 20, 30, 31};
    // The cases catch a number bent to fit the field. Rounded, 10.5 would equal key 10 or 11 and
    // 0.6 would equal category 1; cut to 1, "Id_kategor < 1.00001" would lose 10 and 11.
    // 3000000000 exceeds 32 signed bits, and the twenty-digit numbers exceed 64.
    const struct {
        const char* filter;
        std::vector<int> lekIds;
    } cases[] = {
        {"Lek_id = 10.5", {}},
        {"Lek_id <> 10.5", all},
        {"not (Lek_id = 10.5)", all},
        {"Lek_id < 10.5", {10}},
        {"Lek_id <= 10.5", {10}},
        {"Lek_id > 10.5", {11, 20, 30, 31}},
        {"Lek_id >= 10.5", {11, 20, 30, 31}},
        {"Lek_id > 11.0", {20, 30, 31}},
        {"Lek_id = 20.0", {20}},
        {"Id_kategor = 1.4", {}},
        {"Id_kategor = 0.6", {}},
        {"Id_kategor < 1.00001", {10, 11}},
        {"Lek_id < 99999999999999999999", all},
        {"Lek_id > 99999999999999999999", {}},
        {"Lek_id > -99999999999999999999", all},
        {"Lek_id < 3000000000", all},
        {"Lek_id < -3000000000", {}},
        {"Lek_id = 20", {20}},
        {"Lek_id > 20", {30, 31}},
    };
    tab->open();
    tab->setFiltered(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        tab->setFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(column(*tab, 0), c.lekIds);
    }
}

TEST_F(TableFilter, BadFilterTextIsRefusedAndThePreviousFilterStays)
{
    tab->open();
    tab->setFilter(QStringLiteral("Cena < 13"));
    tab->setFiltered(true);
    tab->setRecNo(2);
    // A missing operand, a text that breaks off after "and", and a field the table does not have.
    for (const char* text : {"Cena < ", "Cena < abc and", "Nothing < 3"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(tab->setFilter(QString::fromLatin1(text)), EngineError);
        EXPECT_EQ(tab->filter(), QStringLiteral("Cena < 13"));
        EXPECT_TRUE(tab->isFiltered());
        EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 11, 30}));
    }
}

// On an open table every set ends a pending edit and moves to the first visible row,
// whether or not the filter changed.
TEST_F(TableFilter, EverySetOnAnOpenTableEndsThePendingEditAndShowsTheFirstRow)
{
    const std::vector<std::pair<const char*, std::function<void(Table&)>>> sets = {
        {"the same text", [](Table& t) { t.setFilter(t.filter()); }},
        {"another text", [](Table& t) { t.setFilter(QStringLiteral("Cena < 300")); }},
        {"Filtered again", [](Table& t) { t.setFiltered(true); }},
        {"Filtered off", [](Table& t) { t.setFiltered(false); }},
    };
    tab->open();
    for (const auto& [what, set] : sets) {
        SCOPED_TRACE(what);
        // Set again each round, because some of the sets leave another text or the switch off.
        tab->setFilter(QStringLiteral("Cena < 200"));
        tab->setFiltered(true);
        // The last row under 200 is Lek_id 30. Its price of 12.50 passes the other filter text
        // too, so it can be located after each set.
        tab->last();
        tab->edit();
        tab->fieldByName(QStringLiteral("Nazvan1")).setAsString(QString::fromUtf8(what));
        set(*tab);
        EXPECT_EQ(tab->state(), DataSetState::Browse);
        EXPECT_EQ(tab->recNo(), 1);
        EXPECT_TRUE(tab->bof());
        tab->locate(QStringLiteral("Lek_id"), 30);
        // The name was written, so ending the edit has to save it; reading it back rules out that
        // it was dropped.
        EXPECT_EQ(tab->fieldByName(QStringLiteral("Nazvan1")).asString(), QString::fromUtf8(what));
    }
}

// Conditions joined in a chain: "Cena < 13 or Cena < 13 or ...".
QString chain(int count, const char* condition, const char* op)
{
    QStringList conditions;
    for (int i = 0; i < count; ++i)
        conditions << QString::fromLatin1(condition);
    // The operator brings its own spaces and stands only between conditions, so a chain joined by
    // " or not " needs a leading "not " from the caller.
    return conditions.join(QString::fromLatin1(op));
}

// Shapes of the deepest nesting allowed: "a op (a op (...))" with the group last, first or
// between, "not (a and not (...))", and alternating "and" and "or".
std::vector<std::pair<const char*, QString>> deepestFilters(int levels = FilterExpression::maxNesting)
{
    // Works from the innermost condition outwards. Two levels of "group last" give "Cena < 13 and
    // (Cena < 13)", then "Cena < 13 or (Cena < 13 and (Cena < 13))", as odd levels take "and" and
    // even ones "or".
    const auto build = [](int levels, const std::function<QString(int, const QString&)>& wrap) {
        QString text = QStringLiteral("Cena < 13");
        for (int level = 1; level <= levels; ++level)
            text = wrap(level, text);
        return text;
    };
    const auto op = [](int level) { return QString::fromLatin1(level % 2 ? "and" : "or"); };
    // The first three shapes mean Cena < 13 at any depth, but the last two depend on parity: one
    // "not (Cena >= 13 and Cena < 13)" passes every priced row, and a second layer means Cena < 13
    // again. A test that expects just the rows below 13 therefore needs a nesting limit divisible
    // by four. "not and group" takes levels / 2 because each wrap adds both a "not" and a group.
    return {
        {"group last", build(levels, [&](int l, const QString& t) { return QStringLiteral("Cena < 13 %1 (%2)").arg(op(l), t); })},
        {"group first", build(levels, [&](int l, const QString& t) { return QStringLiteral("(%2) %1 Cena < 13").arg(op(l), t); })},
        {"group between", build(levels, [&](int l, const QString& t) {
             return QStringLiteral("Cena < 13 %1 (%2) %1 Cena < 13").arg(op(l), t);
         })},
        {"not and group", build(levels / 2, [](int, const QString& t) { return QStringLiteral("not (Cena >= 13 and %1)").arg(t); })},
        {"nots", QString("not ").repeated(levels) + QStringLiteral("Cena < 13")},
    };
}

// Whatever the parser accepts, SQLite evaluates, also with a master range and the extra
// conditions of FindKey and Locate ANDed to it.
TEST_F(TableFilter, FiltersAtTheLimitsAreEvaluated)
{
    createCategories();
    Table& master = categories();
    tab->setIndexName(QStringLiteral("kat"));
    tab->setMasterSource(&sourceOf(master));
    tab->setMasterFields(QStringLiteral("Id_kategor"));
    master.open();
    tab->open();
    tab->setFiltered(true);

    std::vector<std::pair<const char*, QString>> filters = deepestFilters();
    const int most = FilterExpression::maxConditions;
    filters.push_back({"most conditions, or", chain(most, "Cena < 13", " or ")});
    filters.push_back({"most conditions, and", chain(most, "Cena < 13", " and ")});
    filters.push_back({"most conditions, or not", "not " + chain(most, "Cena >= 13", " or not ")});
    // Most conditions and deepest nesting at once: the deepest shape and a long chain under
    // one "and".
    filters.push_back({"both", "(" + deepestFilters(FilterExpression::maxNesting - 1).front().second + ") and ("
                                   + chain(most - FilterExpression::maxNesting, "Cena < 13", " or ") + ")"});
    for (const auto& [what, text] : filters) {
        SCOPED_TRACE(what);
        master.first();  // category 1: medicines 10 (5.50) and 11 (0.50)
        tab->setFilter(text);
        EXPECT_EQ(tab->filter(), text);
        EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 11}));
        // Under the kat index the key is the category, so this looks for Id_kategor 1, not for a
        // Lek_id.
        EXPECT_TRUE(tab->findKey({1}));
        EXPECT_TRUE(tab->locate(QStringLiteral("Lek_id"), 11));
        master.last();  // category 3: only 30 (12.50)
        EXPECT_EQ(column(*tab, 0), std::vector<int>{30});
        tab->setFilter(QString());
    }
}

// Random filters within the limits: each is either refused by our parser or evaluated,
// never refused by SQLite.
TEST_F(TableFilter, RandomFiltersAreRefusedByUsOrEvaluated)
{
    tab->open();
    tab->setFiltered(true);
    std::mt19937 random(20261222);
    int conditions = 0;
    // Writes a random expression no deeper than asked. Of six choices two give a condition, one
    // negates, one joins with "and" and two with "or". One joined item, at a random place, gets
    // depth - 1 and the others 0 to depth - 1; depth 0 has returned by then, so % never divides by
    // zero. Past 450 conditions the remaining calls yield plain conditions, which ends the growth,
    // though the total can still exceed 450.
    const std::function<QString(int)> build = [&](int depth) -> QString {
        const int choice = int(random() % 6);
        if (depth == 0 || choice < 2 || conditions > 450) {
            ++conditions;
            return random() % 2 ? QStringLiteral("Cena < 13") : QStringLiteral("Lek_id <> 5");
        }
        if (choice == 2)
            return QStringLiteral("not (%1)").arg(build(depth - 1));
        QStringList items;
        const int count = 2 + int(random() % 4);
        const int deep = int(random() % count);
        for (int i = 0; i < count; ++i)
            items << QStringLiteral("(%1)").arg(build(i == deep ? depth - 1 : int(random() % depth)));
        return items.join(choice == 3 ? QStringLiteral(" and ") : QStringLiteral(" or "));
    };
    int evaluated = 0;
    for (int round = 0; round < 200; ++round) {
        conditions = 0;
        // Depths run from the limit to two above it, so that refusals can occur as well as
        // evaluations.
        const QString text = build(FilterExpression::maxNesting + int(random() % 3));
        SCOPED_TRACE(text.left(300).toStdString());
        const QString message = errorOf([&] { tab->setFilter(text); });
        if (message == QStringLiteral("<no EngineError>")) {
            ++evaluated;
            continue;
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid filter expression '"))) << message.toStdString();
    }
    // Guards against a run in which nearly all texts are refused and evaluation goes untested.
    EXPECT_GT(evaluated, 50);
}

// More than SQLite can evaluate is refused by our parser when set, with our own message,
// and the previous filter stays in force.
TEST_F(TableFilter, AFilterBeyondTheLimitsIsRefusedWhenSet)
{
    // The chains use Cena < 1, so if one took hold despite the error, only Lek_id 11 would show
    // instead of 10, 11 and 30.
    const std::vector<std::pair<const char*, QString>> tooMuch = {
        {"one condition too many", chain(FilterExpression::maxConditions + 1, "Cena < 1", " or ")},
        {"far too many conditions", chain(1500, "Cena < 1", " or ")},
        {"one level too deep", "not (" + deepestFilters().front().second + ")"},
        {"far too deep", QString("not (Cena < 1 or ").repeated(30) + "Cena < 1" + QString(")").repeated(30)},
    };
    // A closed table must refuse too: the limits are checked on setting, not left until opening.
    for (const bool open : {true, false}) {
        for (const auto& [what, text] : tooMuch) {
            SCOPED_TRACE(std::string(what) + (open ? ", open table" : ", closed table"));
            tab->close();
            tab->setFilter(QStringLiteral("Cena < 13"));
            tab->setFiltered(true);
            if (open)
                tab->open();
            const QString message = errorOf([&] { tab->setFilter(text); });
            // The message quotes just the first 200 characters. The chain of 1500 conditions is
            // 17996 long, and the size check below keeps it out of the error text.
            EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid filter expression '") + text.left(200) + "...': "))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("too many conditions")) || message.contains(QStringLiteral("nested too deeply")))
                << message.toStdString();
            EXPECT_LT(message.size(), 350);
            EXPECT_EQ(tab->filter(), QStringLiteral("Cena < 13"));
            EXPECT_TRUE(tab->isFiltered());
            tab->open();
            EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 11, 30}));
        }
    }
}

TEST_F(TableFilter, OnAClosedTableTheFilterIsOnlyStored)
{
    tab->setFilter(QStringLiteral("Cena >= 100"));
    tab->setFiltered(true);
    EXPECT_FALSE(tab->isActive());
    tab->open();
    // Opening applies the text and the switch stored before it; 20 and 31 cost 100 or more.
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{20, 31}));
}

TEST_F(TableFilter, FilterAndRangeTogether)
{
    createCategories();
    Table& master = categories();
    tab->setIndexName(QStringLiteral("kat"));
    tab->setMasterSource(&sourceOf(master));
    tab->setMasterFields(QStringLiteral("Id_kategor"));
    tab->setFilter(QStringLiteral("Cena > 100"));
    tab->setFiltered(true);
    master.open();
    tab->open();
    EXPECT_EQ(tab->recordCount(), 0);  // category 1 has nothing above 100
    // Moving the master brings in the detail's new range without a call on the detail, and the
    // filter goes on applying: of category 3, 30 at 12.50 is left out and 31 shows.
    master.last();
    EXPECT_EQ(column(*tab, 0), std::vector<int>{31});
}

}  // namespace
