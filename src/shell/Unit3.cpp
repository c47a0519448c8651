/*
 * Builds a window with a text box and an OK button, and fills the box once, as the constructor's
 * last step. FormCreate reads a bounded number of bytes, and decodeDescription turns them into
 * text with LF line ends and no overlong line before the box gets it. A missing or oversized file
 * leads to a message, while a failed open or read goes through fileError, which throws.
 */
#include "shell/Unit3.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "controls/PixelFont.h"
#include "controls/StandardIcon.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <stdexcept>

TForm3* Form3 = nullptr;

namespace {

const QString kFileName = QStringLiteral("Opisanie4.txt");

// Works in one pass, putting a break before the first character that would exceed the limit, so a
// line of 25000 characters becomes lines of 10000, 10000 and 5000. The line-end test comes first,
// so a line of exactly 10000 gets no extra break.
QString breakLongLines(const QString& text)
{
    QString broken;
    broken.reserve(text.size() + text.size() / TForm3::kMaxLineChars);
    qsizetype lineLength = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            lineLength = 0;
        } else if (lineLength == TForm3::kMaxLineChars) {
            broken += QLatin1Char('\n');
            lineLength = 1;
        } else {
            ++lineLength;
        }
        broken += c;
    }
    return broken;
}

// Windows-1251, unless the file starts with a UTF-8 byte-order mark. CR, LF and CR LF all
// end a line.
QString decodeDescription(const QByteArray& bytes)
{
    static const QByteArray utf8Bom("\xEF\xBB\xBF");
    QString text = bytes.startsWith(utf8Bom) ? QString::fromUtf8(bytes.mid(utf8Bom.size())) : text::fromCp1251(bytes);
    // The pair must be replaced before the lone CR; the other way round, each CR LF would become
    // two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return breakLongLines(text);
}

[[noreturn]] void fileError(const char* what, const QFile& file)
{
    // The three-argument arg fills all places at once, so a percent sign in the path is not taken
    // for a placeholder.
    const QString message = QStringLiteral("%1 \"%2\". %3")
                                .arg(QString::fromUtf8(what), QFileInfo(file).absoluteFilePath(), file.errorString());
    throw std::runtime_error(message.toStdString());
}

}  // namespace

TForm3::TForm3(QWidget* parent) : controls::WorkingWindow(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("  Отчет, инструкции"));

    // The text box comes first: it has the focus, so Enter starts a new line.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(controls::pixelFont(QStringLiteral("Courier New"), 16));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);  // Tab reaches the OK button
    // Under the text box at the window's lower-right corner: lying over the box, the button
    // hid the last lines of the text.
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(controls::standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setMinimumWidth(90);
    controls::Application::onClicked(BitBtn1, [this] { accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(6, 6, 6, 6);
    buttonRow->addStretch();
    buttonRow->addWidget(BitBtn1);
    layout->addLayout(buttonRow);

    setOuterSize(QSize(723, 745));
    // Comes last because FormCreate writes into Memo1.
    controls::Application::instance().run([this] { FormCreate(); });
}

void TForm3::FormCreate()
{
    QFile file(QDir::current().filePath(kFileName));
    // A directory of that name also counts as missing.
    if (!QFileInfo(file).isFile()) {
        controls::Application::instance().dialogs().showMessage(QStringLiteral("Потерялся файл Opisanie4.txt"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        fileError("Не удается открыть файл", file);
    // The extra byte tells a file of exactly the limit, shown whole, from a longer one without
    // reading the rest.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    // A failed read can return an empty array just as an empty file does; only the error state
    // tells them apart.
    if (file.error() != QFileDevice::NoError)
        fileError("Не удается прочитать файл", file);
    const bool cut = bytes.size() > kMaxFileBytes;
    bytes.truncate(kMaxFileBytes);
    Memo1->setPlainText(decodeDescription(bytes));
    if (cut)
        controls::Application::instance().dialogs().showMessage(
            QStringLiteral("Файл Opisanie4.txt больше 1 МБ: показано только его начало"));
}

