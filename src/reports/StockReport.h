#pragma once

#include "reports/CategoryNames.h"
#include "reports/ReportSource.h"
#include "reports/ReportTable.h"

#include <memory>
#include <optional>

namespace reports {

// «Остатки на складе»: in medicine id order, the stock rows of the medicines in stock (a
// quantity above zero) with the medicine's first name and category, the quantity and the
// supplier; then under «Нет на складе» the medicines that are not: those with no stock row
// («нет на складе») and those whose quantity is zero, below zero or empty (shown as it is);
// then under «Остатки без лекарства» the stock rows whose medicine does not exist; then the
// totals, which say their rule: the units and medicines in stock, the medicines not in stock
// (the two counts add up to the medicines), and the rows without a medicine apart. The stock
// and the medicines are read side by side, both in Lek_id order, and merged.
class StockReport : public ReportSource {
public:
    StockReport(engine::Session& session, QString databaseName);

    QString title() const override;
    QList<ReportColumn> columns() const override;
    void open() override;
    qint64 prepareLength() const override;
    qint64 scanLength() const override;
    void prepare(ReportSink& sink) override;
    void scan(ReportSink& sink) override;

private:
    struct Columns {
        int stockId, quantity, supplier, medicineId, kategor, name1;
    };
    QString categoryOf(qint64 medicineRow) const;

    engine::Session& session_;
    QString databaseName_;
    std::unique_ptr<ReportTable> categories_, medicines_, stock_;
    Columns c_{};
    std::optional<CategoryNames> categoryNames_;
};

}  // namespace reports
