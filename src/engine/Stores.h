#pragma once

#include "engine/dataset/StoreLocation.h"

#include <memory>

namespace engine {

// The stores this program knows: an alias's location names a folder of table files.
// A Session is given this as its StoreLocator.
std::unique_ptr<StoreLocation> locateStore(const QString& aliasName, const QString& location);

// A table named by a path, as the tools name one: its folder and its name there.
struct TableAt {
    std::unique_ptr<StoreLocation> where;
    QString name;
};
TableAt tableAt(const QString& path);

}  // namespace engine
