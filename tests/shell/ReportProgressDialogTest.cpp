// What the progress dialog tells while a report is made: rows or pages, never passes × rows.
#include "shell/ReportProgressDialog.h"

#include <QProgressDialog>
#include <gtest/gtest.h>

namespace {

using reports::ReportStep;

TEST(ReportProgressDialogTest, SaysTheRowsOrPagesDoneWithRussianDigitGrouping)
{
    // The digit groups are parted by a no-break space, so a number is not split between two lines.
    const QString space = QChar(0x00A0);
    // Reading shows no numbers although it has them; a total of 0, as in Measuring, leaves out the
    // "из" part.
    const struct {
        ReportStep step;
        QString shown;
    } cases[] = {
        {{ReportStep::Reading, 1234567, 3000000}, QStringLiteral("Чтение и сортировка строк…")},
        {{ReportStep::Measuring, 411946, 0}, "Ширина столбцов: строка 411" + space + "946"},
        {{ReportStep::Paging, 411946, 1000000}, "Разбивка на страницы: строка 411" + space + "946 из 1" + space + "000" + space + "000"},
        {{ReportStep::Painting, 57, 1150}, "Печать: страница 57 из 1" + space + "150"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step.stage));
        shell::ReportProgressDialog progress(nullptr);
        progress.describe(c.step);
        // The total here differs from those of the steps, so a label built from the advance
        // numbers would fail.
        progress.advance(0, 4000000);
        EXPECT_EQ(progress.dialog()->labelText().toStdString(), c.shown.toStdString());
    }
}

}  // namespace
