#pragma once

#include <QString>

namespace reports {

// What the top of every report says of the pharmacy, from the program's settings file
// (lorvak.ini beside engine.ini), when the user set it there:
//   PharmacyName=Аптека № 5
//   PharmacyAddress=г. Тверь, ул. Советская, 12, тел. 32-15-07
// A value is read as its line says, commas and semicolons included. Nothing else of the
// file is read (it also holds the tables' password).
struct PharmacySettings {
    QString name;
    QString address;

    // A missing file gives empty settings. Throws EngineError when the file cannot be read.
    static PharmacySettings load(const QString& iniPath);
};

}  // namespace reports
