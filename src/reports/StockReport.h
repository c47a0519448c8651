#pragma once

#include "reports/ReportSource.h"
#include "reports/ReportTable.h"

#include <QHash>
#include <QLocale>
#include <memory>

namespace reports {

// «Остатки на складе»: every stock row in medicine id order with its medicine's first name
// and category, the quantity and the supplier; then the medicines that have no stock row,
// under their own heading, with «нет на складе»; then the totals. The stock and the
// medicines are read side by side, both in Lek_id order, and merged.
class StockReport : public ReportSource {
public:
    StockReport(engine::Session& session, QString databaseName, QLocale locale);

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
    QLocale locale_;
    std::unique_ptr<ReportTable> categories_, medicines_, stock_;
    Columns c_{};
    QHash<int, QString> categoryNames_;
};

}  // namespace reports
