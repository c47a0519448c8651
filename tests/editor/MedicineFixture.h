#pragma once

#include "EditorFixture.h"

#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"

#include <QLineEdit>
#include <QLocale>
#include <QStatusBar>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

// Dialogs that also note, at each beep, what the editor's status bar shows (whether its
// font is already the status font, and its text), so a test sees where the beeps fall
// between the font change and the text.
class StatusWatchingDialogs : public controls::RecordingDialogs {
public:
    struct Status {
        bool bold;
        QString text;
        bool operator==(const Status&) const = default;
    };
    void beep() override
    {
        statusAtBeeps.push_back({Form7->stBar->font().bold(), Form7->stBar->currentMessage()});
        RecordingDialogs::beep();
    }
    // Runs `whileAsking` (when set) while a question is on the screen, before its answer.
    bool askYesNo(const QString& title, const QString& text) override
    {
        if (whileAsking)
            whileAsking();
        return RecordingDialogs::askYesNo(title, text);
    }
    std::function<void()> whileAsking;
    // Forgets the beeps' statuses too.
    void clear()
    {
        RecordingDialogs::clear();
        statusAtBeeps.clear();
    }
    std::vector<Status> statusAtBeeps;
};

inline void PrintTo(const StatusWatchingDialogs::Status& status, std::ostream* out)
{
    *out << (status.bold ? "bold " : "plain ") << '"' << status.text.toStdString() << '"';
}

// The editor over the sample database, in the Russian locale, with `seen` as the dialogs.
class MedicineFixture : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        controls::Application::instance().setDialogs(&seen);
        recording = &seen;
    }
    void TearDown() override
    {
        QLocale::setDefault(previousLocale_);
        EditorFixture::TearDown();
    }

    // Opens the editor a second time in the run: the medicines are no longer linked to the
    // categories, so all of them are visible, in Lek_id order.
    void openUnlinkedEditor(const std::function<void()>& whileShown)
    {
        openEditor([] {});
        pickAlias(0);
        openEditor([&] {
            seen.clear();
            whileShown();
        });
    }

    // Fills the six boxes: Lek_id, the three names, Id_kategor, price.
    static void setBoxes(const QStringList& texts)
    {
        QLineEdit* boxes[] = {Form7->edLek_id, Form7->edNazv1, Form7->edNazv2,
                              Form7->edNazv3, Form7->edIdKategor, Form7->edCena};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setText(texts.value(i));
    }

    // Moves the medicines to the id (all medicines must be visible).
    static void goToMedicine(int lekId)
    {
        ASSERT_TRUE(DataModule2->tabLekar.findKey({lekId})) << lekId;
    }

    StatusWatchingDialogs seen;

private:
    QLocale previousLocale_;
};
