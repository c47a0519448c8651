#pragma once

#include "reports/ReportSource.h"
#include "reports/ReportTable.h"
#include "reports/SortedRows.h"

#include <memory>

namespace reports {

// «Клиенты»: name, contact person, city, phone in its mask form and e-mail, in name order.
class ClientsReport : public ReportSource {
public:
    ClientsReport(engine::Session& session, QString databaseName);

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
    std::unique_ptr<ReportTable> clients_;
    SortedRows rows_{0};
};

}  // namespace reports
