/*
 * Prints the stock report by merging two tables, keeping only the category names in memory. open()
 * finds the field positions, prepare() fills the name lookup, and each scan() walks the tables
 * twice: once led by the stock rows, once by the medicines to find those without stock. The walks
 * keep their positions and totals in local variables, so every scan starts afresh and gives the
 * same lines.
 */
#include "reports/StockReport.h"

#include "reports/ReportFormat.h"

namespace reports {

StockReport::StockReport(engine::Session& session, QString databaseName, QLocale locale)
    : session_(session), databaseName_(std::move(databaseName)), locale_(std::move(locale))
{
}

QString StockReport::title() const
{
    return QStringLiteral("Остатки на складе");
}

QList<ReportColumn> StockReport::columns() const
{
    return {{QStringLiteral("Код"), ReportColumn::Number},
            {QStringLiteral("Наименование")},
            {QStringLiteral("Категория")},
            {QStringLiteral("Остаток"), ReportColumn::Number},
            {QStringLiteral("Поставщик")}};
}

void StockReport::open()
{
    const QString lekId = QStringLiteral("Lek_id");
    categories_ = std::make_unique<ReportTable>(session_, databaseName_, QStringLiteral("kategorii.db"));
    // Both tables must be opened in Lek_id order: the merge in scan() only moves forward and would
    // miss matches in any other order.
    medicines_ = std::make_unique<ReportTable>(session_, databaseName_, QStringLiteral("lek_list.DB"), lekId);
    stock_ = std::make_unique<ReportTable>(session_, databaseName_, QStringLiteral("sklad.db"), lekId);
    // The values are in the order of the fields of Columns. Looking them up here makes a missing
    // field fail before any row is read.
    c_ = {stock_->column(lekId), stock_->column(QStringLiteral("Ostatok")), stock_->column(QStringLiteral("Postavshik")),
          medicines_->column(lekId), medicines_->column(QStringLiteral("Id_kategor")),
          medicines_->column(QStringLiteral("Nazvan1"))};
}

qint64 StockReport::prepareLength() const
{
    return categories_->rows();
}

qint64 StockReport::scanLength() const
{
    // The rows with stock, then the medicines again for those without.
    return stock_->rows() + 2 * medicines_->rows();
}

void StockReport::prepare(ReportSink& sink)
{
    const int id = categories_->column(QStringLiteral("Id_kategor"));
    const int name = categories_->column(QStringLiteral("Kategor"));
    for (qint64 row = 0; row < categories_->rows(); ++row)
        categoryNames_.insert(categories_->value(row, id).toInt(), categories_->text(row, name));
    sink.rowsRead(categories_->rows());
}

QString StockReport::categoryOf(qint64 medicineRow) const
{
    // An id that is not in the lookup gives an empty text.
    return categoryNames_.value(medicines_->value(medicineRow, c_.kategor).toInt());
}

void StockReport::scan(ReportSink& sink)
{
    const qint64 stockRows = stock_->rows();
    const qint64 medicineRows = medicines_->rows();
    auto medicineId = [&](qint64 row) { return medicines_->value(row, c_.medicineId).toLongLong(); };
    auto stockId = [&](qint64 row) { return stock_->value(row, c_.stockId).toLongLong(); };

    // Every stock row, with its medicine found by walking the medicines alongside.
    qint64 totalQuantity = 0, stocked = 0;
    // With medicines 1, 2, 3 and stock ids 2, 2, 5, the walk passes 1, matches 2 twice because m
    // stays on a match, then runs off the end for 5, which is printed without name and category.
    qint64 m = 0;
    for (qint64 s = 0; s < stockRows; ++s) {
        const qint64 id = stockId(s);
        for (; m < medicineRows && medicineId(m) < id; ++m)
            sink.rowsRead(1);
        const bool known = m < medicineRows && medicineId(m) == id;
        const QVariant quantity = stock_->value(s, c_.quantity);
        // A null quantity adds 0 here and prints as an empty cell.
        totalQuantity += quantity.toLongLong();
        ++stocked;
        sink.row({QString::number(id), known ? medicines_->text(m, c_.name1) : QString(),
                  known ? categoryOf(m) : QString(), countText(quantity, locale_), stock_->text(s, c_.supplier)});
        sink.rowsRead(1);
    }
    // Counts the medicines the walk did not pass, so it reports each one once, as scanLength()
    // expects.
    sink.rowsRead(medicineRows - m);

    // The medicines no stock row names, by the same walk.
    qint64 missing = 0;
    qint64 s = 0;
    for (m = 0; m < medicineRows; ++m) {
        const qint64 id = medicineId(m);
        // Stops at the first id not below the medicine's. In the example above 1 and 3 are
        // missing: for 3, s passes both 2s and stops at 5.
        while (s < stockRows && stockId(s) < id)
            ++s;
        sink.rowsRead(1);
        if (s < stockRows && stockId(s) == id)
            continue;
        // The heading waits for the first missing medicine, so it never stands without rows.
        if (missing++ == 0)
            sink.heading(QStringLiteral("Нет на складе"));
        sink.row({QString::number(id), medicines_->text(m, c_.name1), categoryOf(m), QStringLiteral("нет на складе"),
                  QString()});
    }

    if (stocked + missing == 0)
        return;  // nothing to count: the page says «Нет данных»
    sink.note(QStringLiteral("Всего единиц на складе: %1").arg(locale_.toString(totalQuantity)));
    sink.note(QStringLiteral("Лекарств на складе: %1").arg(locale_.toString(stocked)));
    sink.note(QStringLiteral("Лекарств нет на складе: %1").arg(locale_.toString(missing)));
}

}  // namespace reports
