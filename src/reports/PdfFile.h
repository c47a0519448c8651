#pragma once

#include "reports/PageSetup.h"

#include <QString>

class QPrinter;

namespace engine {
class OutputFile;
}

namespace reports {

class PagedReport;
class ReportProgress;
class ReportSource;
struct ReportHeader;

// Writes the report as a PDF file of `page`'s pages through engine::OutputFile: written
// beside its place under another name and put in place when complete, mode 0600 (the
// clients report holds names and phones), a link of that name replaced and never followed.
// A failure or a cancel (ReportCancelled from the progress) leaves no file, nor a half one,
// and an older file of that name stays as it was. Throws EngineError ("Cannot write FILE:
// why") and what printReport throws. Returns the number of pages.
int writePdf(ReportSource& source, const ReportHeader& header, const QString& path,
             ReportProgress* progress = nullptr, const QPageLayout& page = defaultPageSetup());
// The same into an output made by the caller (the standard output, say); commits it.
int writePdf(ReportSource& source, const ReportHeader& header, engine::OutputFile& out,
             ReportProgress* progress = nullptr, const QPageLayout& page = defaultPageSetup());

// The same for a report already laid out, on its page set-up: its pages painted in one walk,
// nothing read again.
int writePdf(const PagedReport& report, const QString& path, ReportProgress* progress = nullptr);
int writePdf(const PagedReport& report, engine::OutputFile& out, ReportProgress* progress = nullptr);

// Prints a laid-out report on a printer the user chose, whose page set-up is the report's. A
// printer set to print into a PDF file (the print dialog's file printer) writes that file as
// writePdf does, so a cancel or a failure keeps the older file; any other printer gets the
// pages painted. Throws as writePdf does; false when the printer cannot be painted on.
bool printOnPrinter(const PagedReport& report, QPrinter& printer, ReportProgress* progress = nullptr);

}  // namespace reports
