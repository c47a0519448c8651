#pragma once

#include "ProgramFixture.h"

#include "shell/Unit1.h"

#include <QDialog>
#include <functional>

// The whole program with the alias picked, so the editor opens from the menu.
class EditorFixture : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        pickAlias(0);
    }

    // Opens the editor from the menu; `whileShown` runs while it is on the screen.
    void openEditor(const std::function<void()>& whileShown)
    {
        bool shown = false;
        recording->setModalScript([&](QDialog&) {
            shown = true;
            whileShown();
        });
        Form1->VvodClick();
        recording->setModalScript({});
        ASSERT_TRUE(shown) << "the editor was not shown";
    }

    // The dialogs in force while the editor is shown.
    controls::RecordingDialogs* recording = &dialogs;
};
