#pragma once

#include "PgCatalog.h"
#include "PgStoreConnection.h"
#include "engine/dataset/TableStore.h"

#include <QList>
#include <QString>
#include <memory>

namespace engine {

class PgLayout;
class PgOwnership;
class EngineError;
class PgParams;
class PgResult;
class PgStoreConnection;
class PgTableLock;
class PgTransaction;
struct PgRowQuerySql;

// One table of a schema on a PostgreSQL server: a real table of its layout's types (PgLayout),
// real indexes, and its entry in the schema's metadata table (PgCatalog) holding the layout,
// the index list, the password verifier and the change counter. It shares its schema's
// connection with the other tables of the same Database component.
//
// Openings are kept apart by the server's advisory locks (PgTableLock): Shared fails while
// anyone holds the table exclusively, Exclusive while anyone else has it open, whether that is
// another workstation or another component of this program. Every change is one transaction
// of the server, committed when the call returns, and a commit cut off by a lost connection is
// reported as what the server says became of it (PgCommitFate.h); a lookup is a statement prepared once per
// shape, under a name of the table's own oid (a table made again under the name is another); no operation costs a round trip per row (many rows go in batches, PgRowInserts).
// dataVersion() is the metadata's change counter, which a trigger bumps in every writing
// statement's own transaction, whoever writes: so a change another workstation committed
// shows at the next call, with one cheap prepared read and no waiting for a signal.
class PgTableStore final : public TableStore {
public:
    // Throws EngineError naming `<server>/<schema>/<table>`: missing; locked by another user
    // (TableLockedError, naming the holders: PgLockHolders.h); damaged (the table on the server
    // does not match its layout (checkLayout), its metadata cannot be read, its verifier is
    // not one, its change counter is at its end); holding what the program did not make
    // (PgOwnership); protected but without its verifier.
    static std::unique_ptr<PgTableStore> open(std::shared_ptr<PgStoreConnection> connection, const QString& table,
                                              LockMode mode);
    ~PgTableStore() override;

    const QString& location() const override { return location_; }
    LockMode lockMode() const override { return lockMode_; }

    const QList<FieldDef>& fields() const override { return fields_; }
    IndexDefList readIndexDefs() const override;
    void addIndex(const IndexDef& index) override;
    void deleteIndex(const QString& name) override;

    bool isProtected() const override;
    bool checkPassword(const QString& password) const override;
    void setPassword(const QString& password, HashCost cost = HashCost::Interactive) override;
    void setPasswordVerifier(const QByteArray& verifier) override;
    QByteArray passwordVerifier() const override;

    std::vector<qint64> selectRowIds(const RowQuery& query) const override;
    std::optional<qint64> selectFirst(const RowQuery& query, const std::vector<Condition>& extra) const override;
    bool rowSelected(const RowQuery& query, qint64 rowId) const override;
    std::optional<Placement> placementOf(const RowQuery& query, qint64 rowId) const override;
    QVariantList orderKey(const RowQuery& query, qint64 rowId) const override;
    QVariantList orderKeyOf(const RowQuery& query, const QVariantList& values) const override;
    QVariantList readRow(qint64 rowId) const override;
    std::vector<std::pair<qint64, QVariantList>> readRows(const std::vector<qint64>& rowIds) const override;
    void scanRows(const std::vector<int>& fieldIndexes, qint64 first, qint64 last,
                  const ScannedRow& row) const override;
    bool rowExists(qint64 rowId) const override;
    qint64 rowCount() const override;
    qint64 dataVersion() const override;
    bool dataVersionAsksAServer() const override { return true; }
    // Each read is a round trip: the blocks grow fast (32, 256, 2,048 rows), so that Next over
    // a thousand rows costs three reads.
    int mostRowsPerRead() const override { return largestRead; }
    int readAheadAfter(int previous) const override
    {
        return previous < rowsPerRead ? rowsPerRead : std::min(previous * 8, largestRead);
    }
    // The schema's change log (PgChangeLog); changesSince asks it, the data version and the
    // changed rows' keys in one statement.
    qint64 changeMark() const override;
    // `versionNow` is of no use here: the data version comes in the same round trip.
    Changes changesSince(qint64 mark, const RowQuery& query, int mostRows, qint64 versionNow = -1) const override;
    // In one statement.
    std::vector<QVariantList> orderKeys(const RowQuery& query, const std::vector<qint64>& rowIds) const override;

    qint64 insertRow(const QVariantList& values) override;
    bool updateRow(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes,
                   const QVariantList* asRead = nullptr) override;
    bool deleteRow(qint64 rowId, const QVariantList* asRead = nullptr) override;
    void insertRows(const std::vector<QVariantList>& rows) override;
    void insertAllRows(const std::vector<QVariantList>& rows, std::size_t* failedRow = nullptr) override;

    // The table on the server checked against its layout: its columns, the row id's identity,
    // the range checks (exactly the program's own), its indexes (their columns, unique where
    // made so) and the program's triggers on it (as made, enabled). Throws the damaged text
    // when someone changed them by hand; returns the table's oid.
    static quint32 checkLayout(PgStoreConnection& connection, const QString& table, const PgLayout& layout,
                               const QList<PgCatalog::StoredIndex>& indexes);
    // The same in two halves, for the opening's round trip: what to ask (only the server's
    // catalogs, safe to read before the schema is known to be the program's), and the check
    // of its answer.
    static PgStoreConnection::Query layoutQuery(const QString& qualifiedTable);
    static quint32 checkLayoutFacts(PgStoreConnection& connection, const QString& table, const PgLayout& layout,
                                    const QList<PgCatalog::StoredIndex>& indexes, const PgResult& result);

private:
    PgTableStore() = default;
    void requireExclusive() const;
    // The table's lock still held: after a reconnection another workstation may have taken
    // the table; then its calls fail as an opening would, naming the holder.
    void requireLock() const;
    void bringUpToDate(const PgOwnership& ownership, bool hasVerifier);
    // "<location> is damaged: <reason>".
    static EngineError damaged(const QString& location, const QString& reason);
    // The refusal of a write whose change counter is at its end (PgCatalog::counterOverflowed).
    static EngineError counterAtItsEnd(const QString& location);
    // A statement about this table, prepared once under a name of this table's own.
    PgResult runOnTable(const QString& sql, const PgParams& params) const;
    // Inside a transaction: locks the row and tells whether it is there and each of `fields`
    // still holds its value in `asRead`.
    bool rowHolds(qint64 rowId, const std::vector<int>& fields, const QVariantList& asRead) const;

    std::shared_ptr<PgStoreConnection> connection_;
    std::unique_ptr<PgTableLock> lock_;  // before the connection goes
    QString name_;
    QString location_;
    LockMode lockMode_ = LockMode::Shared;
    QList<FieldDef> fields_;
    std::unique_ptr<PgLayout> layout_;
    bool markedProtected_ = false;  // the owner's mark: a missing verifier is refused
    bool hasChangeLog_ = false;
};

}  // namespace engine
