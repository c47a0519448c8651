/*
 * Loads the client table into memory, puts the clients in name order and passes them to a sink row
 * by row. open() has to run first, because the two lengths and prepare() read the table it
 * creates. prepare() then fills and sorts rows_, and scan() replays them without going back to the
 * table.
 */
#include "reports/ClientsReport.h"

#include "reports/ReportFormat.h"

namespace reports {

ClientsReport::ClientsReport(engine::Session& session, QString databaseName)
    : session_(session), databaseName_(std::move(databaseName))
{
}

QString ClientsReport::title() const
{
    return QStringLiteral("Клиенты");
}

QList<ReportColumn> ClientsReport::columns() const
{
    return {{QStringLiteral("Клиент")},
            {QStringLiteral("Контактное лицо")},
            {QStringLiteral("Город")},
            {QStringLiteral("Телефон"), ReportColumn::OneLine},
            {QStringLiteral("E-mail")}};
}

void ClientsReport::open()
{
    clients_ = std::make_unique<ReportTable>(session_, databaseName_, QStringLiteral("ap_users.DB"));
}

qint64 ClientsReport::prepareLength() const
{
    return 2 * clients_->rows();  // reading them, then sorting them
}

qint64 ClientsReport::scanLength() const
{
    return clients_->rows();
}

void ClientsReport::prepare(ReportSink& sink)
{
    const int name = clients_->column(QStringLiteral("Name"));
    const int contact = clients_->column(QStringLiteral("Contactfio"));
    const int city = clients_->column(QStringLiteral("City"));
    const int phone = clients_->column(QStringLiteral("Phone"));
    const int email = clients_->column(QStringLiteral("Email"));
    for (qint64 row = 0; row < clients_->rows(); ++row) {
        // The cells must stand in the order columns() gives the headings, as nothing else ties
        // them together. The phone is formatted here, so scan() hands over finished text.
        rows_.add(0, {clients_->text(row, name), clients_->text(row, contact), clients_->text(row, city),
                      phoneText(clients_->text(row, phone)), clients_->text(row, email)});
        sink.rowsRead(1);
    }
    rows_.sort([&](qint64 rows) { sink.rowsRead(rows); });
}

void ClientsReport::scan(ReportSink& sink)
{
    for (qsizetype row = 0; row < rows_.size(); ++row) {
        sink.row(rows_.cells(row));
        sink.rowsRead(1);
    }
}

}  // namespace reports
