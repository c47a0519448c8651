/*
 * Renders a report through Qt's PDF writer into an engine::OutputFile, either from a live source
 * or from a report already laid out. The overloads taking a path create the output and hand it to
 * those taking an output. These keep one order: paint, let the writer go, flush the device,
 * commit. An exception at any step skips the commit.
 */
#include "reports/PdfFile.h"

#include "engine/dataset/EngineError.h"
#include "engine/dataset/OutputFile.h"
#include "reports/PagedReport.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportSource.h"

#include <QIODevice>
#include <QPdfWriter>
#include <QPrinter>
#include <exception>

namespace reports {

namespace {

// The PDF writer's device: its bytes go to the output in large blocks. Qt's writer does not
// expect exceptions, so the output's first failure is kept and thrown once the writer is done.
class OutputDevice : public QIODevice {
public:
    explicit OutputDevice(engine::OutputFile& out) : out_(out) { open(QIODevice::WriteOnly); }

    // Sends what is buffered; throws the output's first failure.
    void finish()
    {
        pass();
        if (failure_)
            std::rethrow_exception(failure_);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Once the output has failed nothing more is buffered, so the writer can run on to its end
        // without memory growing.
        if (failure_)
            return -1;
        buffer_.append(data, size);
        if (buffer_.size() >= BlockSize)
            pass();
        // The writer learns of the failure from -1 here; the exception itself waits for finish().
        return failure_ ? -1 : size;
    }

private:
    static constexpr qsizetype BlockSize = 256 * 1024;

    void pass()
    {
        if (failure_ || buffer_.isEmpty())
            return;
        try {
            out_.write(buffer_);
        } catch (...) {
            failure_ = std::current_exception();
        }
        // Cleared after a failure too: the block is lost either way, and failure_ already decides
        // how finish() ends.
        buffer_.clear();
    }

    engine::OutputFile& out_;
    QByteArray buffer_;
    std::exception_ptr failure_;
};

}  // namespace

int writePdf(ReportSource& source, const ReportHeader& header, engine::OutputFile& out, ReportProgress* progress,
             const QPageLayout& page)
{
    OutputDevice device(out);
    int pages = 0;
    {
        // The inner block destroys the writer before finish() runs, so whatever it still sends on
        // its way out is in the buffer by then. The device is declared outside because the writer
        // holds a pointer to it.
        QPdfWriter pdf(&device);
        pdf.setCreator(QStringLiteral("Lorvak"));
        pdf.setTitle(source.title());
        pdf.setResolution(600);
        pdf.setPageLayout(page);
        pages = printReport(source, pdf, header, progress);  // on a throw the output is dropped
    }
    device.finish();
    // Reached only when finish() did not throw, so an output that lost a block is not committed.
    out.commit();
    return pages;
}

int writePdf(ReportSource& source, const ReportHeader& header, const QString& path, ReportProgress* progress,
             const QPageLayout& page)
{
    engine::OutputFile out(path);
    return writePdf(source, header, out, progress, page);
}

int writePdf(const PagedReport& report, engine::OutputFile& out, ReportProgress* progress)
{
    OutputDevice device(out);
    {
        QPdfWriter pdf(&device);
        pdf.setCreator(QStringLiteral("Lorvak"));
        pdf.setTitle(report.title());
        // Device units are set to the report's own units per inch before painting, as
        // printOnPrinter() does for a printer.
        pdf.setResolution(PagedReport::unitsPerInch);
        pdf.setPageLayout(report.pageSetup());
        if (!report.paintAll(pdf, progress))  // on a throw the output is dropped
            throw engine::EngineError(QStringLiteral("Cannot start writing the PDF"));
    }
    device.finish();
    out.commit();
    return report.pageCount();
}

int writePdf(const PagedReport& report, const QString& path, ReportProgress* progress)
{
    engine::OutputFile out(path);
    return writePdf(report, out, progress);
}

bool printOnPrinter(const PagedReport& report, QPrinter& printer, ReportProgress* progress)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // A failure to start painting arrives here as an EngineError, so this branch returns true
        // or throws, never false.
        writePdf(report, printer.outputFileName(), progress);
        return true;
    }
    printer.setResolution(PagedReport::unitsPerInch);
    return report.paintAll(printer, progress);
}

}  // namespace reports
