#pragma once

#include <QPageLayout>
#include <QString>

class QPrinter;

namespace engine {
class OutputFile;
}

namespace reports {

class ReportProgress;
class ReportSource;
struct ReportHeader;

// The page a report is laid out on unless the user chooses another: A4 portrait.
QPageLayout defaultPageLayout();

// Writes the report as a PDF file of `page`'s pages through engine::OutputFile: written
// beside its place under another name and put in place when complete, mode 0600 (the
// clients report holds names and phones), a link of that name replaced and never followed.
// A failure or a cancel (ReportCancelled from the progress) leaves no file, nor a half one,
// and an older file of that name stays as it was. Throws EngineError ("Cannot write FILE:
// why") and what printReport throws. Returns the number of pages.
int writePdf(ReportSource& source, const ReportHeader& header, const QString& path,
             ReportProgress* progress = nullptr, const QPageLayout& page = defaultPageLayout());
// The same into an output made by the caller (the standard output, say); commits it.
int writePdf(ReportSource& source, const ReportHeader& header, engine::OutputFile& out,
             ReportProgress* progress = nullptr, const QPageLayout& page = defaultPageLayout());

// Prints the report on a printer the user chose. A printer set to print into a PDF file
// (the print dialog's file printer, a preview's PDF export) writes that file as writePdf does,
// on the printer's page layout, so a cancel or a failure keeps the older file; any other
// printer gets the pages painted. Throws as writePdf does.
int printOnPrinter(ReportSource& source, const ReportHeader& header, QPrinter& printer,
                   ReportProgress* progress = nullptr);

}  // namespace reports
