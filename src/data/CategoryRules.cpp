#include "data/Unit2.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "engine/dataset/EngineError.h"

// The rules that guard the shared categories table, whichever window edits it: a category
// that medicines refer to is never deleted, and an existing category's id never changes.

namespace {

const QString kIdKategor = QStringLiteral("Id_kategor");

void showMessage(const QString& text)
{
    controls::Application::instance().dialogs().showMessage(text);
}

}  // namespace

void TDataModule2::tabKategorBeforeDelete()
{
    const int categoryId = tabKategor.fieldByName(kIdKategor).asInteger();
    if (!tabLekar.isActive())
        tabLekar.open();
    bool katSelected = false;
    try {
        tabLekar.setIndexName(QStringLiteral("kat"));
        katSelected = true;
    } catch (const engine::EngineError& error) {
        // Only a missing index is the user's to mend; any other failure is reported as such.
        if (error.kind() != engine::EngineError::Kind::NotFound)
            throw;
        showMessage(QStringLiteral("Создайте в табл tabLekar индекс kat"));
    }
    tabLekar.checkBrowseMode();  // a medicine being typed in counts once it is saved
    // The search on "kat" shows the user the first medicine found. It sees only the rows the
    // medicines table shows (its master range and filter), so a miss is checked over all rows.
    const bool found = (katSelected && tabLekar.findKey({categoryId})) || categoryHasMedicines(categoryId);
    if (found) {
        showMessage(QStringLiteral("Не могу удалить категорию, т к в табл Лекарств есть лекарства этой категории"));
        throw engine::Abort();
    }
}

bool TDataModule2::categoryHasMedicines(int categoryId)
{
    tabLekarRefs.setDatabaseName(tabLekar.databaseName());
    tabLekarRefs.open();
    bool found = false;
    try {
        found = tabLekarRefs.locate(kIdKategor, categoryId);
    } catch (...) {
        tabLekarRefs.close();
        throw;
    }
    tabLekarRefs.close();
    return found;
}

void TDataModule2::tabKategorBeforeEdit()
{
    SavedKategorId = tabKategor.fieldByName(kIdKategor).asInteger();
}

// Medicines refer to categories by id, so an existing category keeps its id; a new category
// is saved as it is (nothing refers to its id yet, and no edit began for it).
void TDataModule2::tabKategorBeforePost()
{
    if (tabKategor.state() != engine::DataSetState::Edit)
        return;
    if (tabKategor.fieldByName(kIdKategor).asInteger() == SavedKategorId)
        return;
    showMessage(QStringList{
        QStringLiteral("Не разрешено редактировать это поле."),
        QStringLiteral("Взамен - можно удалить категорию (если пустая)"),
        QStringLiteral("и создать новую"),
    }.join(QLatin1Char('\n')));
    throw engine::Abort();
}
