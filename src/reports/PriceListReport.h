#pragma once

#include "reports/ReportSource.h"
#include "reports/ReportTable.h"
#include "reports/SortedRows.h"

#include <memory>

namespace reports {

// «Прайс-лист»: the medicines grouped by category, categories in Russian alphabetical order,
// medicines in each by their first name, with their three names and the price. Categories
// are named as CategoryNames says; medicines without a category, or whose category is not
// in the categories table, come last under «Без категории».
class PriceListReport : public ReportSource {
public:
    PriceListReport(engine::Session& session, QString databaseName);

    QString title() const override;
    QList<ReportColumn> columns() const override;
    void open() override;
    qint64 prepareLength() const override;
    qint64 scanLength() const override;
    void prepare(ReportSink& sink) override;
    void scan(ReportSink& sink) override;

private:
    engine::Session& session_;
    QString databaseName_;
    std::unique_ptr<ReportTable> categories_, medicines_;
    QStringList groupNames_;  // by group number: the categories in order, then «Без категории»
    SortedRows rows_{0};
};

}  // namespace reports
