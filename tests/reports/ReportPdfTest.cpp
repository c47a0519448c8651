// The reports as a reader of the PDF sees them: order, money, pages, headings, wrapping.
#include "ReportFixture.h"

#include "reports/ReportFormat.h"
#include "sample/SampleLayouts.h"

#include <QRegularExpression>

namespace {

using reports::ReportKind;

// Builds a row in the order key, category key, three names, price. An empty second or third name
// is stored as a null value rather than an empty string. The category key is not checked, so a
// test can pass one that no category has, such as 99.
QVariantList medicine(int id, int category, const QString& name, double price, const QString& name2 = {},
                      const QString& name3 = {})
{
    return {id, category, name, name2.isEmpty() ? QVariant() : name2, name3.isEmpty() ? QVariant() : name3, price};
}

// Where each text first shows in the report, in the order given; -1 for a missing one.
std::vector<qsizetype> positionsOf(const QString& text, const QStringList& needles)
{
    // A text counts where white space or an end of the page text stands on both sides, so a word
    // cut in two or joined to other letters is not found. Escaping keeps brackets and dots in a
    // needle literal. The position is that of the white space before the text, if there is one,
    // which does not change the order.
    std::vector<qsizetype> at;
    for (const QString& needle : needles)
        at.push_back(text.indexOf(QRegularExpression(QStringLiteral("(^|\\s)") + QRegularExpression::escape(needle) +
                                                     QStringLiteral("(\\s|$)"))));
    return at;
}

// Compares the first places only, so a text that also shows earlier on the page must not be passed
// for its later place. A missing text is reported by name and also fails the comparison with the
// one before it, as -1 is less than any place found.
void expectInOrder(const QString& text, const QStringList& needles)
{
    const auto at = positionsOf(text, needles);
    for (std::size_t i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i], 0) << needles[qsizetype(i)].toStdString() << " is missing";
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << needles[qsizetype(i - 1)].toStdString() << " should come before "
                                        << needles[qsizetype(i)].toStdString();
        }
    }
}

class ReportPdfTest : public ReportFixture {};

TEST_F(ReportPdfTest, PriceListGroupsByCategoryInRussianOrderWithPrices)
{
    // The keys run against the order of the names, so that groups printed by key would fail: the
    // expected order of the keys is 3, 4, 2, 1.
    writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Сердечные")},
                                            {2, QStringLiteral("Ёмкости и флаконы")},
                                            {3, QStringLiteral("Антибиотики")},
                                            {4, QStringLiteral("Ежедневные")}});
    // A binary order would put Ё before А and lowercase and Latin after the rest.
    writeTable(sample::medicinesLayout(),
               {medicine(1, 3, QStringLiteral("яблочный уксус"), 10), medicine(2, 3, QStringLiteral("Ельник"), 20),
                medicine(3, 3, QStringLiteral("Ёжик"), 30), medicine(4, 3, QStringLiteral("Ежевика"), 40),
                medicine(5, 3, QStringLiteral("Абрикос"), 50), medicine(6, 3, QStringLiteral("Zinc"), 60),
                medicine(7, 1, QStringLiteral("Валидол"), 1234.5, QStringLiteral("Validolum"), QStringLiteral("таблетки №10")),
                medicine(8, 4, QStringLiteral("Мультитабс"), 70), medicine(9, 2, QStringLiteral("Флакон"), 80),
                medicine(10, 99, QStringLiteral("Потерянный"), 90)});

    const QStringList pages = reportPages(ReportKind::PriceList);
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    // Ё sorts together with Е: Ежевика comes before Ёжик by the third letter, е before и, and Ёжик
    // before Ельник by the second, ж before л. Потерянный has category 99, which does not exist,
    // so it falls into «Без категории», and that group stands last although its name would sort
    // near the top.
    expectInOrder(page, {QStringLiteral("Антибиотики"), QStringLiteral("Zinc"), QStringLiteral("Абрикос"),
                         QStringLiteral("Ежевика"), QStringLiteral("Ёжик"), QStringLiteral("Ельник"),
                         QStringLiteral("яблочный уксус"), QStringLiteral("Ежедневные"), QStringLiteral("Мультитабс"),
                         QStringLiteral("Ёмкости и флаконы"), QStringLiteral("Флакон"), QStringLiteral("Сердечные"),
                         QStringLiteral("Валидол"), QStringLiteral("Без категории"), QStringLiteral("Потерянный")});

    // The row holds the three names and the price in roubles.
    const QString price = QStringLiteral("1 234,50 р.");
    const QStringList valid = linesWith(page, QStringLiteral("Валидол"));
    // The size is asserted before valid[0] is read; one line also means that the row was not
    // wrapped.
    ASSERT_EQ(valid.size(), 1);
    for (const QString& part : {QStringLiteral("Validolum"), QStringLiteral("таблетки №10"), price})
        EXPECT_TRUE(valid[0].contains(part)) << valid[0].toStdString() << " lacks " << part.toStdString();

    // The top of the page: title, alias, time made.
    EXPECT_TRUE(page.contains(QStringLiteral("Прайс-лист")));
    EXPECT_TRUE(page.contains(QStringLiteral("Алиас: test")));
    EXPECT_TRUE(page.contains(QStringLiteral("01.03.2026 09:30")));
    EXPECT_TRUE(page.contains(QStringLiteral("Стр. 1 из 1")));
}

TEST_F(ReportPdfTest, ManyRowsGoOnNumberedPagesEachWithTheColumnHeadings)
{
    writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Витамины")}});
    std::vector<QVariantList> medicines;
    // The numbers are padded to three digits, so that the order by name is also the order by
    // number, and no name is the beginning of another: 001, not 1.
    for (int id = 1; id <= 150; ++id)
        medicines.push_back(medicine(id, 1, QStringLiteral("Препарат %1").arg(id, 3, 10, QChar(u'0')), id));
    writeTable(sample::medicinesLayout(), medicines);

    const QStringList pages = reportPages(ReportKind::PriceList);
    // Three pages at least, so that there is a page in the middle besides the first and the last.
    ASSERT_GE(pages.size(), 3);
    int rows = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const QString& page = pages[i];
        // The page count in the footer must be the final one on every page, the first included.
        EXPECT_EQ(linesWith(page, QStringLiteral("Стр. %1 из %2").arg(i + 1).arg(pages.size())).size(), 1) << "page " << i + 1;
        EXPECT_EQ(linesWith(page, QStringLiteral("Латинское название")).size(), 1) << "page " << i + 1;
        EXPECT_EQ(linesWith(page, QStringLiteral("Алиас: test")).size(), 1) << "page " << i + 1;
        rows += int(linesWith(page, QStringLiteral("Препарат ")).size());
    }
    EXPECT_EQ(rows, 150);  // none lost at a page break, none printed twice
    // The pages are joined in their order, so that places on different pages can be compared.
    expectInOrder(pages.join(u'\n'), {QStringLiteral("Препарат 001"), QStringLiteral("Препарат 075"),
                                      QStringLiteral("Препарат 150")});
}

TEST_F(ReportPdfTest, LongTextsWrapWholeInTheirColumn)
{
    // Five wide columns do not fit A4 at their texts' widths: the long ones wrap.
    const QString name = QStringLiteral("Межрегиональный аптечный склад Северный");
    // The full text has 43 characters; cut to 40 it ends in «Вячеславо», and that shortened word
    // is the one looked for below.
    const QString contact = QStringLiteral("Константинопольская Александра Вячеславовна").left(40);
    writeTable(sample::clientsLayout(),
               {{1, name, contact, QStringLiteral("Санкт-Петербург"), QStringLiteral("very.long.address@pharmacy.example.com"),
                 QVariant(), QStringLiteral("8812 555 010"), 1},
                {2, QStringLiteral("Аптека"), QStringLiteral("Иванов"), QStringLiteral("Тверь"), QVariant(), QVariant(),
                 QStringLiteral("4822123456"), 1}});

    const QStringList pages = reportPages(ReportKind::Clients);
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    // Unwrapped, the name would stand whole on a single line.
    EXPECT_TRUE(linesWith(page, name).isEmpty()) << "the long name was not wrapped";
    // Every word is there whole: none cut off, none broken inside.
    for (const QString& word : (name + u' ' + contact).split(u' ', Qt::SkipEmptyParts))
        EXPECT_GE(positionsOf(page, {word})[0], 0) << word.toStdString() << " is cut or missing";
    // The phone has spaces to break at, yet it has to stay on one line, as does the e-mail.
    EXPECT_EQ(linesWith(page, QStringLiteral("8812 555 010")).size(), 1);
    EXPECT_EQ(linesWith(page, QStringLiteral("very.long.address@pharmacy.example.com")).size(), 1);
    // Ten digits as stored show in the phone's mask form.
    EXPECT_EQ(linesWith(page, QStringLiteral("4822 123 456")).size(), 1);
    // The clients come by name: the second row stored is printed first.
    expectInOrder(page, {QStringLiteral("Аптека"), QStringLiteral("Межрегиональный")});
}

// A pharmacist reads a quantity of zero or less, or none, as not in stock; a stock row whose
// medicine is gone is no medicine. The counts add up to the medicines.
TEST_F(ReportPdfTest, StockListsMedicinesInStockThenNotInStockThenRowsWithoutAMedicineThenTotals)
{
    writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Витамины")}, {2, QStringLiteral("Анальгетики")}});
    writeTable(sample::medicinesLayout(),
               {medicine(5, 1, QStringLiteral("Аевит"), 1), medicine(2, 2, QStringLiteral("Анальгин"), 1),
                medicine(9, 2, QStringLiteral("Цитрамон"), 1), medicine(7, 1, QStringLiteral("Ревит"), 1),
                medicine(3, 1, QStringLiteral("Компливит"), 1), medicine(4, 2, QStringLiteral("Пенталгин"), 1),
                medicine(6, 2, QStringLiteral("Кеторол"), 1)});
    // In stock: 2 and 7. Not in stock: 3 and 9 (no row), 4 (below zero), 5 (zero), 6 (empty).
    // Rows 8 and 11 name no medicine.
    writeTable(sample::stockLayout(), {{7, 1500, QStringLiteral("ЗАО «Волгафарм»")},
                                       {2, 40, QStringLiteral("АО «Северная база»")},
                                       {5, 0, QVariant()},
                                       {4, -6, QStringLiteral("ООО «Возврат»")},
                                       {6, QVariant(), QStringLiteral("ООО «Пусто»")},
                                       {8, 3, QStringLiteral("ООО «Остаток»")},
                                       {11, 1000, QStringLiteral("ООО «Сирота»")}});

    const QStringList pages = reportPages(ReportKind::Stock);
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    // Within each section the rows go by the medicine's key, not by name: 2 and 7, then 3, 4, 5, 6
    // and 9, then 8 and 11. By name Аевит, with key 5, would open the second section.
    expectInOrder(page, {QStringLiteral("Анальгин"), QStringLiteral("Ревит"), QStringLiteral("Нет на складе"),
                         QStringLiteral("Компливит"), QStringLiteral("Пенталгин"), QStringLiteral("Аевит"),
                         QStringLiteral("Кеторол"), QStringLiteral("Цитрамон"), QStringLiteral("Остатки без лекарства"),
                         QStringLiteral("ООО «Остаток»"), QStringLiteral("ООО «Сирота»"),
                         QStringLiteral("Всего единиц на складе: 1 540")});
    const QStringList revit = linesWith(page, QStringLiteral("Ревит"));
    ASSERT_EQ(revit.size(), 1);
    // The spaces round the number keep it from matching the end of a longer one, such as 21 500.
    EXPECT_TRUE(revit[0].contains(QStringLiteral("Витамины")) && revit[0].contains(QStringLiteral(" 1 500 ")) &&
                revit[0].contains(QStringLiteral("ЗАО «Волгафарм»")))
        << revit[0].toStdString();
    // Not in stock: with the quantity there is, or «нет на складе» for no stock row.
    const struct {
        const char* name;
        // A text that the medicine's line must hold. Кеторол has a stock row with an empty
        // quantity, so there is no number to look for; its supplier shows that the row was used
        // and not taken for a missing one.
        const char* quantity;
    } notInStock[] = {{"Компливит", "нет на складе"}, {"Цитрамон", "нет на складе"}, {"Пенталгин", " -6 "},
                      {"Аевит", " 0 "}, {"Кеторол", "ООО «Пусто»"}};
    for (const auto& medicine : notInStock) {
        const QStringList line = linesWith(page, QString::fromUtf8(medicine.name));
        ASSERT_EQ(line.size(), 1) << medicine.name;
        // Аевит has no supplier, so its quantity may be the last thing on the line; the added
        // space lets " 0 " match there too.
        EXPECT_TRUE((line[0] + u' ').contains(QString::fromUtf8(medicine.quantity))) << line[0].toStdString();
    }
    const QStringList orphan = linesWith(page, QStringLiteral("ООО «Сирота»"));
    ASSERT_EQ(orphan.size(), 1);
    // With no medicine to name, the row starts with the key it was stored under.
    EXPECT_TRUE(orphan[0].trimmed().startsWith(QStringLiteral("11 "))) << orphan[0].toStdString();
    EXPECT_TRUE(orphan[0].contains(QStringLiteral(" 1 000 "))) << orphan[0].toStdString();

    // The 1 540 units are 1500 + 40: neither the -6 of Пенталгин nor the rows without a medicine
    // go in. The counts 2 and 5 make up the seven medicines written. The two rows left over hold 3
    // + 1000 = 1 003 units.
    for (const QString& total : {QStringLiteral("Всего единиц на складе: 1 540"),
                                 QStringLiteral("Лекарств на складе (остаток больше 0): 2"),
                                 QStringLiteral("Лекарств нет на складе (остаток не указан, 0 или меньше): 5"),
                                 QStringLiteral("Остатков без лекарства (в итоги выше не входят): 2, единиц в них: 1 003")})
        EXPECT_EQ(linesWith(page, total).size(), 1) << total.toStdString();
}

TEST_F(ReportPdfTest, EmptyTablesGiveAPageWithHeadingsAndNoData)
{
    writeEmptyTables();
    // One column heading stands for each report's heading row, which has to be printed once even
    // with no rows to go under it.
    const std::pair<ReportKind, const char*> cases[] = {
        {ReportKind::PriceList, "Латинское название"}, {ReportKind::Stock, "Поставщик"}, {ReportKind::Clients, "Контактное лицо"}};
    for (const auto& [kind, heading] : cases) {
        SCOPED_TRACE(reports::commandName(kind).toStdString());
        const QStringList pages = reportPages(kind);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(linesWith(pages[0], QString::fromUtf8(heading)).size(), 1);
        EXPECT_EQ(linesWith(pages[0], QStringLiteral("Нет данных")).size(), 1);
        EXPECT_EQ(linesWith(pages[0], QStringLiteral("Стр. 1 из 1")).size(), 1);
    }
}


// The index of the page that shows `needle` first, or -1.
int pageWith(const QStringList& pages, const QString& needle)
{
    // A plain search inside the text, without the word limits of positionsOf, so callers pass
    // padded numbers or put line breaks round a needle that is part of other texts. The index
    // counts from 0, while the printed page numbers count from 1.
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].contains(needle))
            return i;
    }
    return -1;
}

// The first line of a page below its column headings (the line holding `headingsLine`).
QString firstBodyLine(const QString& page, const QString& headingsLine)
{
    const QStringList lines = page.split(u'\n');
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].contains(headingsLine))
        ++at;
    // Steps over the headings line itself first. If no line held the headings, at is already past
    // the end, the loop does not run and the result is empty.
    for (++at; at < lines.size(); ++at) {
        if (!lines[at].trimmed().isEmpty())
            return lines[at].trimmed();
    }
    return {};
}

// Over a sweep of sizes that walks the second category's heading down past the first page's
// foot: the heading never stays behind its first row of two lines, a page that goes on with
// a category names it, and every page counts the pages right.
TEST_F(ReportPdfTest, AHeadingKeepsItsTwoLineFirstRowAndPagesNameTheirCategoryAtEverySize)
{
    writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Анальгетики")}, {2, QStringLiteral("Витамины")}});
    // All three names at their longest: the row cannot be one line on A4.
    const QString longName = QStringLiteral("АСКОРБИНОВАЯ КИСЛОТА С ГЛЮКОЗ");
    const QString latin = QStringLiteral("ACIDUM ASCORBINICUM CUM GLUCOS");
    const QString form = QStringLiteral("таблетки жевательные 25 мг, упаковка №10");
    // Each step adds one row to the first category and so pushes the second heading one row down
    // the page.
    for (int fill = 34; fill <= 48; ++fill) {
        SCOPED_TRACE(fill);
        std::vector<QVariantList> medicines;
        for (int id = 1; id <= fill; ++id)
            medicines.push_back(medicine(id, 1, QStringLiteral("Препарат %1").arg(id, 3, 10, QChar(u'0')), 1));
        // This name starts with А and the others of its category with В, so it is the first row
        // under the heading, whatever the fill.
        medicines.push_back(medicine(100, 2, longName, 2, latin, form));
        // Sixty rows more, enough to carry the second category over to a further page, where it
        // has to be named again.
        for (int id = 101; id <= 160; ++id)
            medicines.push_back(medicine(id, 2, QStringLiteral("Витамин %1").arg(id), 3));
        writeTable(sample::medicinesLayout(), medicines);

        const QStringList pages = reportPages(ReportKind::PriceList);
        ASSERT_GE(pages.size(), 2);
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(linesWith(pages[i], QStringLiteral("Стр. %1 из %2").arg(i + 1).arg(pages.size())).size(), 1) << "page " << i + 1;

        // The heading is the page's last line but for its row's two lines and the page number.
        const int heading = pageWith(pages, QStringLiteral("\nВитамины\n"));
        // The line breaks round the name find the heading on a line of its own and pass over
        // «Витамины (продолжение)». The assertion stops the test here, as -1 cannot index the
        // pages below.
        ASSERT_GE(heading, 0);
        EXPECT_TRUE(pages[heading].contains(QStringLiteral("АСКОРБИНОВАЯ"))) << "the heading stayed behind its first row";
        // One word comes from the start of the name and the other from near the end of the form,
        // so between them they cover both lines of the wrapped row; different pages would mean a
        // page break inside it.
        EXPECT_EQ(pageWith(pages, QStringLiteral("АСКОРБИНОВАЯ")), pageWith(pages, QStringLiteral("упаковка")))
            << "the first row was split";

        // The category that the page before ended in, and so the one that the next page goes on
        // with. The sweep has two categories, so it changes once at most.
        QString group = QStringLiteral("Анальгетики");
        for (int i = 1; i < pages.size(); ++i) {
            // Looks at the page before, not at this one. If the heading is on the first page, the
            // second must begin with «Витамины (продолжение)»; if it opens the second, the change
            // takes effect from the third.
            if (pages[i - 1].contains(QStringLiteral("\nВитамины\n")))
                group = QStringLiteral("Витамины");
            const QString first = firstBodyLine(pages[i], QStringLiteral("Латинское название"));
            // A page that begins with the heading itself starts the category rather than going on
            // with it, and has no continuation line to check.
            if (first != QStringLiteral("Витамины")) {
                EXPECT_EQ(first.toStdString(), (group + QStringLiteral(" (продолжение)")).toStdString()) << "page " << i + 1;
            }
        }
    }
}

// The totals stay together, with the last row above them, wherever the rows end.
TEST_F(ReportPdfTest, TheTotalsStayTogetherWithTheLastRowAtEverySize)
{
    writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Витамины")}});
    // Seventeen sizes, one row apart, so that the end of the rows moves down step by step and the
    // totals meet the foot of a page at some of them.
    for (int count = 36; count <= 52; ++count) {
        SCOPED_TRACE(count);
        std::vector<QVariantList> medicines, stock;
        for (int id = 1; id <= count; ++id) {
            medicines.push_back(medicine(id, 1, QStringLiteral("Препарат %1").arg(id, 3, 10, QChar(u'0')), 1));
            // The quantity equals the key and is at least 1, so every medicine is in stock and the
            // one numbered count is the last row before the totals.
            stock.push_back({id, id, QStringLiteral("ООО «Фармснаб»")});
        }
        writeTable(sample::medicinesLayout(), medicines);
        writeTable(sample::stockLayout(), stock);

        const QStringList pages = reportPages(ReportKind::Stock);
        const int last = pageWith(pages, QStringLiteral("Препарат %1").arg(count, 3, 10, QChar(u'0')));
        // Needed for the checks below: if both the last row and a total were missing, -1 would
        // equal -1 and they would pass.
        ASSERT_GE(last, 0);
        for (const QString& total : {QStringLiteral("Всего единиц на складе"), QStringLiteral("Лекарств на складе"),
                                     QStringLiteral("Лекарств нет на складе")})
            EXPECT_EQ(pageWith(pages, total), last) << total.toStdString();
    }
}

// No two groups read alike and none is blank, and both reports name a category alike.
TEST_F(ReportPdfTest, CategoriesAreNamedByOneRuleInBothReports)
{
    // Category 1 is stored under the very name the report gives to medicines without a category, 2
    // has no name, and 3 and 4 differ only in case and a trailing space. Each of them takes its
    // code to be told apart; 5 is unlike the rest and stays as it is.
    writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Без категории")},
                                            {2, QVariant()},
                                            {3, QStringLiteral("Витамины")},
                                            {4, QStringLiteral("витамины ")},
                                            {5, QStringLiteral("Антисептики")}});
    // Medicine 6 points to a category that does not exist and 7 has none at all; both belong to
    // the plain «Без категории». The last row is written out because medicine() takes the category
    // as an int and cannot leave it empty.
    writeTable(sample::medicinesLayout(),
               {medicine(1, 1, QStringLiteral("Первый"), 1), medicine(2, 2, QStringLiteral("Второй"), 1),
                medicine(3, 3, QStringLiteral("Третий"), 1), medicine(4, 4, QStringLiteral("Четвёртый"), 1),
                medicine(5, 5, QStringLiteral("Пятый"), 1), medicine(6, 99, QStringLiteral("Шестой"), 1),
                {7, QVariant(), QStringLiteral("Седьмой"), QVariant(), QVariant(), 1.0}});
    // Two of the seven are in stock, so the stock report must name categories alike in its
    // in-stock and not-in-stock sections.
    writeTable(sample::stockLayout(), {{1, 5, QVariant()}, {6, 5, QVariant()}});

    const struct {
        const char* medicine;
        const char* category;
    } named[] = {{"Первый", "Без категории (код 1)"}, {"Второй", "Без названия (код 2)"},
                 {"Третий", "Витамины (код 3)"},      {"Четвёртый", "витамины (код 4)"},
                 {"Пятый", "Антисептики"},            {"Шестой", "Без категории"},
                 {"Седьмой", "Без категории"}};

    const QStringList priceList = reportPages(ReportKind::PriceList);
    ASSERT_EQ(priceList.size(), 1);
    QStringList headings;
    for (const QString& line : priceList[0].split(u'\n')) {
        const QString text = line.trimmed();
        // Picks out the category headings among the lines. «итамины» without its first letter
        // catches both spellings, with the capital and without, and none of the medicines' names
        // fits any of the three conditions.
        if (text.startsWith(QStringLiteral("Без ")) || text.contains(QStringLiteral("итамины")) ||
            text == QStringLiteral("Антисептики"))
            headings.append(text);
    }
    // The whole list is compared, so a group printed twice or an extra one fails as well. Code 4
    // stands before code 3, so the order is not that of the codes, and the group for no category
    // is last, away from its namesake with code 1.
    EXPECT_EQ(headings, (QStringList{QStringLiteral("Антисептики"), QStringLiteral("Без категории (код 1)"),
                                     QStringLiteral("Без названия (код 2)"), QStringLiteral("витамины (код 4)"),
                                     QStringLiteral("Витамины (код 3)"), QStringLiteral("Без категории")}));
    // The heading of the last group is left out of this list: its first place would be found
    // inside «Без категории (код 1)», further up. Its two medicines stand for it.
    expectInOrder(priceList[0], {QStringLiteral("Антисептики"), QStringLiteral("Пятый"),
                                 QStringLiteral("Без категории (код 1)"), QStringLiteral("Первый"),
                                 QStringLiteral("Без названия (код 2)"), QStringLiteral("Второй"),
                                 QStringLiteral("витамины (код 4)"), QStringLiteral("Четвёртый"),
                                 QStringLiteral("Витамины (код 3)"), QStringLiteral("Третий"),
                                 QStringLiteral("Седьмой"), QStringLiteral("Шестой")});

    const QStringList stock = reportPages(ReportKind::Stock);
    ASSERT_EQ(stock.size(), 1);
    for (const auto& [medicine, category] : named) {
        const QStringList line = linesWith(stock[0], QString::fromUtf8(medicine));
        ASSERT_EQ(line.size(), 1) << medicine;
        // Two spaces on each side mark the gaps between columns, so the category must fill its
        // cell: «Без категории» does not match where «Без категории (код 1)» is printed.
        EXPECT_TRUE(line[0].contains(QStringLiteral("  ") + QString::fromUtf8(category) + QStringLiteral("  ")))
            << line[0].toStdString();
    }
}

// A long word is given its column's width while other columns can give room, rather than
// broken in the middle: a 40-character e-mail, a 30-letter word, beside long texts that wrap
// between their words.
TEST_F(ReportPdfTest, ColumnsWidenBeforeAWordIsBrokenInside)
{
    const QString email = QStringLiteral("mikhail.mamontov.wholesale@moscow-pm.com");
    const QString word = QStringLiteral("МЕЖРЕГИОНАЛЬНОФАРМАЦЕВТИЧЕСКИЙ");
    // The test depends on these lengths, so a change to either text that alters them stops it
    // here.
    ASSERT_EQ(email.size(), 40);
    ASSERT_EQ(word.size(), 30);
    // The row that competes for width: three of its columns hold long texts, but made of words
    // short enough to wrap between, so they can give room to the long word.
    const QVariantList wrapping = {2, QStringLiteral("Аптека на углу у вокзала и рынка у моста"),
                                   QStringLiteral("Константинопольская Александра Петровна"),
                                   QStringLiteral("Великий Новгород и окрестности"), QStringLiteral("info@apteka.ru"),
                                   QVariant(), QStringLiteral("4822123456"), 1};
    const struct {
        QString longWord;
        QVariantList row;
    } cases[] = {
        {email, {1, QStringLiteral("Аптека «Здоровье»"), QStringLiteral("Смирнова Ольга Викторовна"),
                 QStringLiteral("Москва"), email, QVariant(), QStringLiteral("8495 127 430"), 1}},
        {word, {1, word + QStringLiteral(" склад"), QStringLiteral("Смирнова Ольга Викторовна"),
                QStringLiteral("Москва"), QStringLiteral("zakaz@zdorovie.ru"), QVariant(),
                QStringLiteral("8495 127 430"), 1}},
    };
    // Both rounds print the same wrapping row beside their own, so the long word is once in the
    // e-mail column and once in the name column.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longWord.toStdString());
        writeTable(sample::clientsLayout(), {c.row, wrapping});
        const QStringList pages = reportPages(ReportKind::Clients);
        ASSERT_EQ(pages.size(), 1);
        // Broken inside, the word would not stand whole on any line, and the count would be 0.
        EXPECT_EQ(linesWith(pages[0], c.longWord).size(), 1) << pages[0].toStdString();
        // The room must not be won by breaking the words of the other row instead.
        for (const QString& other : {QStringLiteral("Константинопольская"), QStringLiteral("Александра"),
                                     QStringLiteral("Новгород"), QStringLiteral("вокзала"), QStringLiteral("окрестности")})
            EXPECT_GE(positionsOf(pages[0], {other})[0], 0) << other.toStdString() << " is broken";
    }
}

// The pharmacy's name and address head every page, above the title, when they are set; the
// page without them starts with the title.
TEST_F(ReportPdfTest, ThePharmacyHeadsEveryPageWhenSet)
{
    writeTable(sample::categoriesLayout(), {{1, QStringLiteral("Витамины")}});
    std::vector<QVariantList> medicines;
    for (int id = 1; id <= 120; ++id)
        medicines.push_back(medicine(id, 1, QStringLiteral("Препарат %1").arg(id, 3, 10, QChar(u'0')), id));
    writeTable(sample::medicinesLayout(), medicines);
    const QString name = QStringLiteral("Аптека № 5 «Здоровье»");
    const QString address = QStringLiteral("г. Тверь, ул. Советская, 12; тел. 32-15-07");

    // Printed before setPharmacy, whose setting holds for the reports made after it; the same
    // tables then serve both forms.
    const QStringList plain = reportPages(ReportKind::PriceList);
    ASSERT_GE(plain.size(), 3);
    setPharmacy(name, address);
    const QStringList headed = reportPages(ReportKind::PriceList);
    // The two lines at the top take room from the rows, so there may be more pages than before,
    // but not fewer.
    ASSERT_GE(headed.size(), plain.size());
    for (int i = 0; i < headed.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QStringList lines = headed[i].split(u'\n', Qt::SkipEmptyParts);
        // Asserted because the three lines are read by index next.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0].trimmed(), name);
        EXPECT_EQ(lines[1].trimmed(), address);
        EXPECT_EQ(lines[2].trimmed(), QStringLiteral("Прайс-лист"));
        EXPECT_EQ(linesWith(headed[i], QStringLiteral("Стр. %1 из %2").arg(i + 1).arg(headed.size())).size(), 1);
    }
    for (const QString& page : plain) {
        EXPECT_EQ(page.trimmed().split(u'\n')[0].trimmed(), QStringLiteral("Прайс-лист"));
        // No category or medicine here contains this word, so finding it would mean that a
        // pharmacy heading was printed.
        EXPECT_FALSE(page.contains(QStringLiteral("Аптека")));
    }
    setPharmacy(name, QString());  // the name alone
    // Without an address the title must be the next line with text. Empty lines are dropped by the
    // split, so a blank one left in the address's place would not be noticed.
    EXPECT_EQ(reportPages(ReportKind::PriceList)[0].split(u'\n', Qt::SkipEmptyParts).mid(0, 2),
              (QStringList{name, QStringLiteral("Прайс-лист")}));
}

// Clients of one name, over more than a page, come in the order of their keys, as stored.
TEST_F(ReportPdfTest, ClientsOfOneNameKeepTheirOrder)
{
    std::vector<QVariantList> clients;
    QStringList inKeyOrder;
    // The contact numbers are a shuffle of the keys: 61 is prime, so id * 37 % 61 takes each value
    // from 1 to 60 once, beginning 37, 13, 50. An order by contact would therefore differ from the
    // order by key.
    for (int id = 1; id <= 60; ++id) {
        // Contacts in another order than the keys, and the name's case differing.
        const QString contact = QStringLiteral("Контакт %1").arg(id * 37 % 61, 2, 10, QChar(u'0'));
        // Every third name is in capitals. With case ignored all sixty are equal; a sort that used
        // case to settle ties would pull these out of their places.
        clients.push_back({id, id % 3 == 0 ? QStringLiteral("АПТЕКА") : QStringLiteral("Аптека"), contact, QVariant(),
                           QVariant(), QVariant(), QVariant(), 1});
        inKeyOrder.append(contact);
    }
    // The last two keys belong at opposite ends: Аптечный пункт sorts after Аптека, by ч after к,
    // and Альфа before it, by л before п. They show that the rows are sorted by name and not just
    // printed as stored.
    clients.push_back({61, QStringLiteral("Аптечный пункт"), QStringLiteral("Контакт 99"), QVariant(), QVariant(),
                       QVariant(), QVariant(), 1});
    clients.push_back({62, QStringLiteral("Альфа"), QStringLiteral("Контакт 98"), QVariant(), QVariant(), QVariant(),
                       QVariant(), 1});
    writeTable(sample::clientsLayout(), clients);

    const QStringList pages = reportPages(ReportKind::Clients);
    ASSERT_GE(pages.size(), 2);
    QStringList printed;
    for (const QString& line : pages.join(u'\n').split(u'\n')) {
        // Takes ten characters: the word and its space are eight, the padded number two. Lines
        // without a contact, such as headings and footers, are passed over.
        const qsizetype at = line.indexOf(QStringLiteral("Контакт "));
        if (at >= 0)
            printed.append(line.mid(at, 10));
    }
    EXPECT_EQ(printed, QStringList{QStringLiteral("Контакт 98")} + inKeyOrder + QStringList{QStringLiteral("Контакт 99")});
}

}  // namespace
