#pragma once

#include <QDateTime>
#include <QString>

class QPagedPaintDevice;

namespace reports {

class ReportProgress;
class ReportSource;

// What the top of every page says beside the report's title. The pharmacy's name and address
// (PharmacySettings) head the page when set.
struct ReportHeader {
    QString alias;
    QDateTime madeAt;
    QString pharmacy = {};
    QString address = {};
};

// Lays the report out on the device's pages (its page size, orientation and margins) and
// paints them: on every page the pharmacy and its address (when set), the title, the alias and
// the time it was made, the column
// headings, and «Стр. N из M» at the bottom. Columns take the width of their contents; when
// the page is too narrow the text columns share what is left and long texts wrap, whole.
// A report without rows says «Нет данных» under its headings.
//
// Runs the source's prepare() and three scans: measuring the columns, counting the pages,
// painting. Returns the number of pages. Throws what the source throws (EngineError) and
// ReportCancelled from the progress; the pages painted so far are then on the device.
int printReport(ReportSource& source, QPagedPaintDevice& device, const ReportHeader& header,
                ReportProgress* progress = nullptr);

}  // namespace reports
