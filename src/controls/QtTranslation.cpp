#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace controls {

std::unique_ptr<QTranslator> installRussianQtTranslation()
{
    auto translator = std::make_unique<QTranslator>();
    // By file name, not by the user's locale: the interface is Russian everywhere.
    if (!translator->load(QStringLiteral("qt_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

}  // namespace controls
