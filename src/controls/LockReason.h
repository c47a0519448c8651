#pragma once

#include <QString>

namespace engine {
class TableLockedError;
}

namespace controls {

// Why a table could not be opened, in Russian, for the second paragraph of a window's own
// message: «Таблица lek_list.DB открыта монопольно: boris на apteka-2 с 10:42», or «…открыта
// на другом рабочем месте: …» when others have it open and the opening wanted it alone.
QString lockReason(const engine::TableLockedError& error);

// `message`, followed by an empty line and the reason when the exception being handled is a
// locked table; `message` alone otherwise. Call it from a catch block.
QString withLockReason(const QString& message);

}  // namespace controls
