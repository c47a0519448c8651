#pragma once

#include <QTranslator>
#include <memory>

namespace controls {

// Qt's own texts (standard buttons of questions and dialogs, the edit boxes' context menus) in
// Russian, the language of the whole interface, whatever the user's locale. The translation
// stays installed while the returned object lives; nullptr when Qt's Russian translations are
// not installed, and Qt's texts then stay English.
std::unique_ptr<QTranslator> installRussianQtTranslation();

}  // namespace controls
