#pragma once

#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

// The row ids of a table's visible rows in their order; positions are indexes into it.
// The ids are kept in blocks of about a thousand, and a reverse lookup says which block
// holds each row id, so that every operation costs about a block's worth of work instead
// of the whole list's: finding a row's position, inserting a row at a position and erasing
// one. Replacing the list (after a re-read) fills the reverse lookup in the same pass.
// Memory: 8 bytes a row, plus 2 bytes for each row id up to the largest while the ids are
// dense (a whole table's rows), or a hash entry a row while they are sparse (a range).
// A list of one block keeps no reverse lookup: finding a row looks through the block, as the
// lookup does in the block it names, and filling it would cost more than reading the list
// (a master's move reads a detail's range of a thousand rows at every step).
class RowOrder {
public:
    // `blockRows`: the rows a block holds after a re-read, at least. Tests make it small to
    // reach many blocks with few rows.
    explicit RowOrder(size_t blockRows = 1024) : leastBlockRows_(blockRows), blockRows_(blockRows) {}

    void assign(std::vector<qint64> ids);
    void clear();
    void erase(int position);
    // `position` from 0 to size(); the row id must not be in the list already.
    void insert(int position, qint64 rowId);

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    qint64 at(int position) const;
    std::optional<int> positionOf(qint64 rowId) const;

private:
    // Tags fit in 16 bits, so that the reverse lookup costs 2 bytes a row.
    using Tag = quint16;
    static constexpr Tag kNoTag = 0xFFFF;
    struct Block {
        std::vector<qint64> ids;
        Tag tag;  // stable while the block lives; the reverse lookup holds it
    };
    // Row id -> tag of the block holding it.
    class BlockOfRow {
    public:
        void reset(qint64 largestId, int rows);
        Tag get(qint64 rowId) const;
        void set(qint64 rowId, Tag tag);
        void erase(qint64 rowId);

    private:
        void makeSparse();

        bool dense_ = true;
        std::vector<Tag> denseTags_;
        std::unordered_map<qint64, Tag> sparse_;
    };

    int blockAt(int position) const;  // the index of the block holding `position`
    void fillReverseLookup();         // blockOf_ for every row, once there are several blocks
    Tag newTag();
    void rebuild();                   // when the tags run out: blocks and tags anew
    void renumberFrom(int block);     // block starts and tag ranks from `block` on

    size_t leastBlockRows_;
    size_t blockRows_;             // a block splits when it holds twice this
    std::vector<Block> blocks_;
    std::vector<int> starts_;      // position of each block's first row
    std::vector<int> rankOfTag_;   // tag -> index in blocks_, -1 when gone
    BlockOfRow blockOf_;
    bool reverseLookup_ = false;  // whether blockOf_ holds the rows (more than one block)
    mutable size_t lastBlock_ = 0;  // the block the last lookup by position found
    int size_ = 0;
};

}  // namespace engine
