/*
 * Builds the price list in memory and replays it. prepare() numbers the categories in name order,
 * files each medicine's finished cells under its category's number and sorts them; scan() walks
 * the result without touching the tables, so repeated scans give the same lines. open() has to
 * come first, because the lengths and prepare() use the tables it creates. prepare() appends to
 * the members it fills, so it is meant to run once per object.
 */
#include "reports/PriceListReport.h"

#include "reports/CategoryNames.h"
#include "reports/ReportFormat.h"

#include <QHash>

namespace reports {

PriceListReport::PriceListReport(engine::Session& session, QString databaseName)
    : session_(session), databaseName_(std::move(databaseName))
{
}

QString PriceListReport::title() const
{
    return QStringLiteral("Прайс-лист");
}

QList<ReportColumn> PriceListReport::columns() const
{
    return {{QStringLiteral("Наименование")},
            {QStringLiteral("Латинское название")},
            {QStringLiteral("Форма выпуска")},
            {QStringLiteral("Цена"), ReportColumn::Number}};
}

void PriceListReport::open()
{
    categories_ = std::make_unique<ReportTable>(session_, databaseName_, QStringLiteral("kategorii.db"));
    medicines_ = std::make_unique<ReportTable>(session_, databaseName_, QStringLiteral("lek_list.DB"));
}

qint64 PriceListReport::prepareLength() const
{
    // With 10 categories and 500 medicines this is 10 + 2 * 500 = 1010; prepare() reports the same
    // amount through rowsRead().
    return categories_->rows() + 2 * medicines_->rows();  // reading them, then sorting them
}

qint64 PriceListReport::scanLength() const
{
    return medicines_->rows();
}

void PriceListReport::prepare(ReportSink& sink)
{
    // The categories are few: each gets its group number in name order.
    const CategoryNames categories(*categories_);
    sink.rowsRead(categories_->rows());
    QHash<int, quint32> groupOf;
    for (const CategoryNames::Category& category : categories.inNameOrder()) {
        // The list's size before the append is the index the name is about to get, so the insert
        // has to come first.
        groupOf.insert(category.id, quint32(groupNames_.size()));
        groupNames_.append(category.name);
    }
    // One past the last category: with three categories numbered 0 to 2 this is 3, which sorts
    // after them all.
    const quint32 noCategory = quint32(groupNames_.size());
    groupNames_.append(CategoryNames::noCategory());

    // One pass over the medicines in key order; each goes into its category's group.
    const int kategor = medicines_->column(QStringLiteral("Id_kategor"));
    const int name1 = medicines_->column(QStringLiteral("Nazvan1"));
    const int name2 = medicines_->column(QStringLiteral("Nazvan2"));
    const int name3 = medicines_->column(QStringLiteral("Nazvan3"));
    const int price = medicines_->column(QStringLiteral("Cena"));
    for (qint64 row = 0; row < medicines_->rows(); ++row) {
        const QVariant id = medicines_->value(row, kategor);
        // Null is tested apart because toInt() would turn it into 0, which could match a real
        // category's id.
        const quint32 group = id.isNull() ? noCategory : groupOf.value(id.toInt(), noCategory);
        // The cells follow the order of columns(), and the first of them is the one the rows are
        // sorted by.
        rows_.add(group, {medicines_->text(row, name1), medicines_->text(row, name2), medicines_->text(row, name3),
                          moneyText(medicines_->value(row, price))});
        sink.rowsRead(1);
    }
    // The sort's progress adds up to the number of rows, the second half of the medicines' share
    // in prepareLength().
    rows_.sort([&](qint64 rows) { sink.rowsRead(rows); });
}

void PriceListReport::scan(ReportSink& sink)
{
    // No group is numbered -1, so the first row gets its heading. A category without medicines has
    // no rows and so no heading.
    qint64 shownGroup = -1;
    for (qsizetype row = 0; row < rows_.size(); ++row) {
        if (rows_.group(row) != shownGroup) {
            shownGroup = rows_.group(row);
            sink.heading(groupNames_.at(qsizetype(shownGroup)));
        }
        sink.row(rows_.cells(row));
        sink.rowsRead(1);
    }
}

}  // namespace reports
