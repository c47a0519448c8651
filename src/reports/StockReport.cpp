#include "reports/StockReport.h"

#include "reports/ReportFormat.h"
#include "text/MoneyText.h"

#include <vector>

namespace reports {

StockReport::StockReport(engine::Session& session, QString databaseName)
    : session_(session), databaseName_(std::move(databaseName))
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
    categoryNames_.emplace(*categories_);
    sink.rowsRead(categories_->rows());
}

QString StockReport::categoryOf(qint64 medicineRow) const
{
    return categoryNames_->nameOf(medicines_->value(medicineRow, c_.kategor));
}

void StockReport::scan(ReportSink& sink)
{
    const qint64 stockRows = stock_->rows();
    const qint64 medicineRows = medicines_->rows();
    auto medicineId = [&](qint64 row) { return medicines_->value(row, c_.medicineId).toLongLong(); };
    auto stockId = [&](qint64 row) { return stock_->value(row, c_.stockId).toLongLong(); };
    // A medicine is in stock when its quantity is above zero; zero, below zero or empty is not.
    auto inStock = [&](qint64 stockRow) { return stock_->value(stockRow, c_.quantity).toLongLong() > 0; };

    // The stock rows of medicines in stock, each medicine found by walking the medicines
    // alongside; the rows whose medicine does not exist are kept for their own section.
    qint64 totalQuantity = 0, stocked = 0;
    std::vector<qint64> orphans;
    qint64 m = 0;
    for (qint64 s = 0; s < stockRows; ++s) {
        const qint64 id = stockId(s);
        for (; m < medicineRows && medicineId(m) < id; ++m)
            sink.rowsRead(1);
        if (m >= medicineRows || medicineId(m) != id) {
            orphans.push_back(s);
        } else if (inStock(s)) {
            const QVariant quantity = stock_->value(s, c_.quantity);
            totalQuantity += quantity.toLongLong();
            ++stocked;
            sink.row({QString::number(id), medicines_->text(m, c_.name1), categoryOf(m), countText(quantity),
                      stock_->text(s, c_.supplier)});
        }
        sink.rowsRead(1);
    }
    sink.rowsRead(medicineRows - m);

    // The medicines not in stock, by the same walk: no stock row, or a quantity not above zero.
    qint64 missing = 0;
    qint64 s = 0;
    for (m = 0; m < medicineRows; ++m) {
        const qint64 id = medicineId(m);
        while (s < stockRows && stockId(s) < id)
            ++s;
        const bool hasRow = s < stockRows && stockId(s) == id;
        if (hasRow && inStock(s)) {
            sink.rowsRead(1);
            continue;
        }
        if (missing++ == 0)
            sink.heading(QStringLiteral("Нет на складе"));
        if (hasRow) {
            sink.row({QString::number(id), medicines_->text(m, c_.name1), categoryOf(m),
                      countText(stock_->value(s, c_.quantity)), stock_->text(s, c_.supplier)});
        } else {
            sink.row({QString::number(id), medicines_->text(m, c_.name1), categoryOf(m),
                      QStringLiteral("нет на складе"), QString()});
        }
        sink.rowsRead(1);
    }

    // Stock rows that name no medicine: shown, and counted apart from the medicines.
    qint64 orphanQuantity = 0;
    if (!orphans.empty())
        sink.heading(QStringLiteral("Остатки без лекарства"));
    for (qint64 orphan : orphans) {
        const QVariant quantity = stock_->value(orphan, c_.quantity);
        orphanQuantity += quantity.toLongLong();
        sink.row({QString::number(stockId(orphan)), QString(), QString(), countText(quantity),
                  stock_->text(orphan, c_.supplier)});
    }
    sink.rowsRead(0);  // counted in the first walk; the progress is told of their rows now

    if (stocked + missing + qint64(orphans.size()) == 0)
        return;  // nothing to count: the page says «Нет данных»
    sink.note(QStringLiteral("Всего единиц на складе: %1").arg(text::groupedWhole(totalQuantity)));
    sink.note(QStringLiteral("Лекарств на складе (остаток больше 0): %1").arg(text::groupedWhole(stocked)));
    sink.note(QStringLiteral("Лекарств нет на складе (остаток не указан, 0 или меньше): %1").arg(text::groupedWhole(missing)));
    if (!orphans.empty()) {
        sink.note(QStringLiteral("Остатков без лекарства (в итоги выше не входят): %1, единиц в них: %2")
                      .arg(text::groupedWhole(qint64(orphans.size())), text::groupedWhole(orphanQuantity)));
    }
}

}  // namespace reports
