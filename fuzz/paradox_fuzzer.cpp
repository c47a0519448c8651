// Feeds arbitrary bytes to the Paradox import's file checks and then to pxlib the way the
// import does: open, the password check, every record with every field it reads. A crash,
// a sanitizer report or an input that runs past the time limit is a file the checks let
// through and pxlib cannot take.
#include "engine/dataset/EngineError.h"
#include "tools/ParadoxFile.h"

#include <cstdint>
#include <numeric>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        const std::unique_ptr<tools::ParadoxFile> file = tools::ParadoxFile::fromBytes(bytes, QStringLiteral("fuzz.db"));
        if (file->isEncrypted())
            file->passwordMatches(QStringLiteral("tajna"));
        if (file->isTable() || file->isSecondaryIndex())
            (void)file->primaryKeyFieldCount();
        std::vector<int> fields(size_t(file->fields().size()));
        std::iota(fields.begin(), fields.end(), 0);
        for (int r = 0; r < file->recordCount(); ++r)
            file->readRecord(r, fields);
    } catch (const engine::EngineError&) {
        // Refused: what the checks are for.
    }
    return 0;
}
