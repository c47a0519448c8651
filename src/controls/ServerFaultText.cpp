/*
 * Pairs each server failure the engine reports with a Russian account of it, ending in advice
 * shared by all; an empty result marks the kinds not covered.
 */
#include "ServerFaultText.h"

namespace controls {

namespace {

const QString kWhatToDo = QStringLiteral(
    "Попробуйте ещё раз. Если это повторяется, проверьте сеть или обратитесь к администратору сервера.");

}  // namespace

QString serverFaultText(engine::EngineError::Kind kind)
{
    using Kind = engine::EngineError::Kind;
    switch (kind) {
    case Kind::ServerTimeout:
        return QStringLiteral("Сервер базы данных не ответил вовремя, и действие прервано.\n\n") + kWhatToDo;
    case Kind::ServerCallCancelled:
        return QStringLiteral("Ожидание сервера базы данных отменено, и действие прервано.\n\n") + kWhatToDo;
    case Kind::ConnectionLost:
        return QStringLiteral("Связь с сервером базы данных прервалась, и действие не выполнено.\n\n") + kWhatToDo;
    case Kind::ServerUnreachable:
        return QStringLiteral("Не удаётся соединиться с сервером базы данных.\n\n") + kWhatToDo;
    case Kind::SaveUnknown:
        // The change may already be stored, so entering it again could duplicate it; the text
        // therefore asks for a look at the table before the shared advice to try again.
        return QStringLiteral("Связь с сервером базы данных прервалась во время сохранения, и неизвестно, "
                              "сохранено ли изменение.\n\nПрежде чем вводить его снова, проверьте, нет ли его уже "
                              "в таблице. ") +
               kWhatToDo;
    // A kind added to the engine lands here until it gets its own case.
    default:
        return {};
    }
}

}  // namespace controls
