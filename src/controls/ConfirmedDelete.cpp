/*
 * Puts the question through Application's current Dialogs and deletes on Yes; an exception from
 * the table reaches the caller.
 */
#include "ConfirmedDelete.h"

#include "Application.h"
#include "Dialogs.h"
#include "engine/dataset/Table.h"

namespace controls {

void deleteAfterQuestion(engine::Table& table)
{
    Application& app = Application::instance();
    if (app.dialogs().askYesNo(app.title(), QStringLiteral("Удалить запись?")))
        table.deleteRecord();
}

}  // namespace controls
