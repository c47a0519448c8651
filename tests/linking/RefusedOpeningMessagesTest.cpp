#include "LockedRefusal.h"
#include "OtherCopy.h"
#include "ProgramFixture.h"

#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "linking/Unit5.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QDateTime>
#include <QPushButton>
#include <ostream>

// Readable QString values in failure output.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Every window that reports a table it could not open keeps its own message and adds, as a
// second paragraph of the same box, who holds the table. The holder is another running copy
// of the program on the same alias (a folder or a server schema) that names itself boris on
// apteka-2; this one is anna on apteka-1, and is never named.

namespace {

class RefusedOpenings : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        pickAlias(0);
        ASSERT_EQ(other(QStringLiteral("workstation boris apteka-2")), QStringLiteral("ok"));
        ASSERT_EQ(other("password " + password), QStringLiteral("ok"));
    }

    // The other copy opens `file`; the minute it did so, as this workstation shows it.
    QString otherOpens(const QString& file, bool exclusive)
    {
        const QString minute = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
        EXPECT_EQ(other(QStringLiteral("open %1 %2 other%3")
                            .arg(aliasLocation(), file, exclusive ? QStringLiteral(" exclusive") : QString())),
                  QStringLiteral("ok"));
        return minute;
    }

    enginetest::StandIn anna{QStringLiteral("anna"), QStringLiteral("apteka-1")};
    enginetest::OtherCopy other;
};

// The window's message with the holder's paragraph, for the minute the holder opened the
// table or the next one (the clock may have moved on in between).
void expectMessage(const QString& shown, const std::function<QString(const QString&)>& expected, const QString& minute)
{
    const QString next = QTime::fromString(minute, QStringLiteral("HH:mm")).addSecs(60).toString(QStringLiteral("HH:mm"));
    if (shown != expected(next)) {
        EXPECT_EQ(shown, expected(minute));
    }
}

TEST_F(RefusedOpenings, EveryWindowAddsWhoHoldsTheTableToItsOwnMessage)
{
    const auto openWindow = [this](QAction* item, const std::function<void()>& whileShown) {
        dialogs.setModalScript([&](QDialog&) { whileShown(); });
        item->trigger();
        dialogs.setModalScript({});
    };
    struct Case {
        const char* what;
        const char* file;
        bool otherExclusive;
        std::function<void()> action;
        // The one message, given the minute in the holder's paragraph.
        std::function<QString(const QString&)> message;
    };
    const QString exclusively = QStringLiteral("открыта монопольно: boris на\u00A0apteka-2 с\u00A0");
    const QString elsewhere = QStringLiteral("открыта на другом рабочем месте: boris на\u00A0apteka-2 с\u00A0");
    const Case cases[] = {
        {"the editor's opening", "lek_list.DB", true, [&] { openWindow(Form1->Vvod, [] {}); },
         [&](const QString& at) { return "Ошибка при открытии таблиц...\n\nТаблица lek_list.DB " + exclusively + at; }},
        {"the linking window's opening", "lek_list.DB", true, [&] { openWindow(Form1->Svaz, [] {}); },
         [&](const QString& at) { return "Ошибка при открытии таблиц...\n\nТаблица lek_list.DB " + exclusively + at; }},
        {"the linking window's index removal", "lek_list.DB", false,
         [&] { openWindow(Form1->Svaz, [] { FormKategorLekSklad->btnDeleteKat->click(); }); },
         [&](const QString& at) { return "Ошибка при удалении индекса Kat\n\nТаблица lek_list.DB " + elsewhere + at; }},
        {"the clients window's opening (the default error report)", "ap_users.DB", true,
         [&] { openWindow(Form1->Clients, [] {}); },
         [&](const QString& at) {
             return "Table is locked by another user (boris on apteka-2 since " + at + "): " +
                    aliasStore()->tableLocation("ap_users.DB") + "\n\nТаблица ap_users.DB " + exclusively + at;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString minute = otherOpens(QString::fromLatin1(c.file), c.otherExclusive);
        dialogs.clear();
        c.action();
        ASSERT_FALSE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
        expectMessage(dialogs.messages().first(), c.message, minute);
        ASSERT_EQ(other(QStringLiteral("close")), QStringLiteral("ok"));
        pickAlias(0);
    }
}

// The copy table: its removal refused while the other copy has it open, through the default
// error report.
TEST_F(RefusedOpenings, TheCopyTablesRemovalNamesWhoHasItOpen)
{
    dialogs.setModalScript([&](QDialog&) {
        Form7->btncreateKat2->click();
        const QString minute = otherOpens(QStringLiteral("Kategor2.db"), false);
        dialogs.clear();
        Form7->btnDelKategor2->click();
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
        expectMessage(
            dialogs.messages().first(),
            [&](const QString& at) {
                return "Table is locked by another user (boris on apteka-2 since " + at + "): " +
                       aliasStore()->tableLocation("Kategor2.db") +
                       "\n\nТаблица Kategor2.db открыта на другом рабочем месте: boris на\u00A0apteka-2 с\u00A0" + at;
            },
            minute);
    });
    Form1->Vvod->trigger();
    dialogs.setModalScript({});
}

}  // namespace
