#include "RowOrder.h"

#include <algorithm>

namespace engine {

namespace {

// Blocks after a re-read, at most: blocks are bigger for huge lists, so that they use half
// the tags, and the splits that follow have the other half.
constexpr size_t kMostBlocks = 32768;

// Row ids up to twice the rows (and a little) count as dense: an array indexed by row id
// then costs at most 4 bytes a row, less than a hash entry.
bool denseEnough(qint64 largestId, qint64 rows)
{
    return largestId >= 0 && largestId < 2 * rows + 4096;
}

}  // namespace

// --- Row id -> block ----------------------------------------------------------------------

void RowOrder::BlockOfRow::reset(qint64 largestId, int rows)
{
    dense_ = denseEnough(largestId, rows);
    denseTags_.clear();
    sparse_.clear();
    if (dense_)
        denseTags_.assign(size_t(largestId + 1), kNoTag);
    else
        sparse_.reserve(size_t(rows));
}

RowOrder::Tag RowOrder::BlockOfRow::get(qint64 rowId) const
{
    if (dense_)
        return rowId >= 0 && rowId < qint64(denseTags_.size()) ? denseTags_[size_t(rowId)] : kNoTag;
    const auto found = sparse_.find(rowId);
    return found == sparse_.end() ? kNoTag : found->second;
}

void RowOrder::BlockOfRow::set(qint64 rowId, Tag tag)
{
    const qint64 size = qint64(denseTags_.size());
    if (dense_ && (rowId < 0 || rowId >= size)) {
        if (rowId >= 0 && denseEnough(rowId, size))
            denseTags_.resize(size_t(std::max(rowId + 1, size * 3 / 2)), kNoTag);
        else
            makeSparse();
    }
    if (dense_)
        denseTags_[size_t(rowId)] = tag;
    else
        sparse_[rowId] = tag;
}

void RowOrder::BlockOfRow::makeSparse()
{
    for (size_t id = 0; id < denseTags_.size(); ++id) {
        if (denseTags_[id] != kNoTag)
            sparse_.emplace(qint64(id), denseTags_[id]);
    }
    denseTags_ = {};
    dense_ = false;
}

void RowOrder::BlockOfRow::erase(qint64 rowId)
{
    if (!dense_)
        sparse_.erase(rowId);
    else if (rowId >= 0 && rowId < qint64(denseTags_.size()))
        denseTags_[size_t(rowId)] = kNoTag;
}

// --- The list -------------------------------------------------------------------------------

void RowOrder::assign(std::vector<qint64> ids)
{
    clear();
    if (ids.empty())
        return;
    blockRows_ = std::max(leastBlockRows_, (ids.size() + kMostBlocks - 1) / kMostBlocks);
    if (ids.size() <= blockRows_) {
        blocks_.push_back({std::move(ids), newTag()});
        size_ = int(blocks_.front().ids.size());
        renumberFrom(0);
        return;
    }
    reverseLookup_ = true;
    blockOf_.reset(*std::max_element(ids.begin(), ids.end()), int(ids.size()));
    blocks_.reserve((ids.size() + blockRows_ - 1) / blockRows_);
    for (size_t start = 0; start < ids.size(); start += blockRows_) {
        const size_t end = std::min(ids.size(), start + blockRows_);
        Block block{std::vector<qint64>(ids.begin() + qsizetype(start), ids.begin() + qsizetype(end)), newTag()};
        for (const qint64 id : block.ids)
            blockOf_.set(id, block.tag);
        blocks_.push_back(std::move(block));
    }
    size_ = int(ids.size());
    renumberFrom(0);
}

void RowOrder::fillReverseLookup()
{
    qint64 largest = -1;
    for (const Block& block : blocks_) {
        for (const qint64 id : block.ids)
            largest = std::max(largest, id);
    }
    blockOf_.reset(largest, size_);
    for (const Block& block : blocks_) {
        for (const qint64 id : block.ids)
            blockOf_.set(id, block.tag);
    }
    reverseLookup_ = true;
}

void RowOrder::clear()
{
    blocks_ = {};
    starts_ = {};
    rankOfTag_ = {};
    blockOf_.reset(-1, 0);
    reverseLookup_ = false;
    blockRows_ = leastBlockRows_;
    size_ = 0;
    lastBlock_ = 0;
}

// Tags are never reused; insert() rebuilds before they run out.
RowOrder::Tag RowOrder::newTag()
{
    rankOfTag_.push_back(-1);
    return Tag(rankOfTag_.size() - 1);
}

// Splits have used up the tags (tens of millions of rows inserted): the list is cut into
// blocks afresh, bigger ones when it has grown, so that the blocks stay within the tags,
// at the cost of one pass over the rows.
void RowOrder::rebuild()
{
    std::vector<qint64> ids;
    ids.reserve(size_t(size_));
    for (const Block& block : blocks_)
        ids.insert(ids.end(), block.ids.begin(), block.ids.end());
    assign(std::move(ids));
}

void RowOrder::renumberFrom(int block)
{
    starts_.resize(blocks_.size());
    for (size_t i = size_t(std::max(block, 0)); i < blocks_.size(); ++i) {
        starts_[i] = i == 0 ? 0 : starts_[i - 1] + int(blocks_[i - 1].ids.size());
        rankOfTag_[size_t(blocks_[i].tag)] = int(i);
    }
    lastBlock_ = 0;
}

int RowOrder::blockAt(int position) const
{
    // Moving through the rows stays in one block for a thousand steps.
    const size_t last = lastBlock_;
    if (last < blocks_.size() && position >= starts_[last] && position < starts_[last] + int(blocks_[last].ids.size()))
        return int(last);
    const int found = int(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()) - 1;
    lastBlock_ = size_t(found);
    return found;
}

qint64 RowOrder::at(int position) const
{
    const int block = blockAt(position);
    return blocks_[size_t(block)].ids[size_t(position - starts_[size_t(block)])];
}

std::optional<int> RowOrder::positionOf(qint64 rowId) const
{
    if (!reverseLookup_) {
        if (blocks_.empty())
            return std::nullopt;
        const std::vector<qint64>& ids = blocks_.front().ids;
        const auto found = std::find(ids.begin(), ids.end(), rowId);
        return found == ids.end() ? std::nullopt : std::optional<int>(int(found - ids.begin()));
    }
    const Tag tag = blockOf_.get(rowId);
    if (tag == kNoTag)
        return std::nullopt;
    const int rank = rankOfTag_[size_t(tag)];
    const std::vector<qint64>& ids = blocks_[size_t(rank)].ids;
    const auto found = std::find(ids.begin(), ids.end(), rowId);
    if (found == ids.end())
        return std::nullopt;
    return starts_[size_t(rank)] + int(found - ids.begin());
}

void RowOrder::insert(int position, qint64 rowId)
{
    if (blocks_.empty()) {
        clear();  // the tags of blocks gone come back
        blocks_.push_back({{}, newTag()});
        renumberFrom(0);
    }
    const int block = position >= size_ ? int(blocks_.size()) - 1 : blockAt(position);
    Block& target = blocks_[size_t(block)];
    const int offset = std::min(position - starts_[size_t(block)], int(target.ids.size()));
    target.ids.insert(target.ids.begin() + offset, rowId);
    if (reverseLookup_)
        blockOf_.set(rowId, target.tag);
    ++size_;
    if (target.ids.size() < 2 * blockRows_) {
        renumberFrom(block + 1);
        return;
    }
    if (rankOfTag_.size() >= kNoTag) {
        rebuild();
        return;
    }
    // Split in two; only the moved half's reverse entries change.
    const Tag tag = newTag();
    Block second{std::vector<qint64>(target.ids.begin() + qsizetype(blockRows_), target.ids.end()), tag};
    target.ids.resize(blockRows_);
    target.ids.shrink_to_fit();
    if (reverseLookup_) {
        for (const qint64 id : second.ids)
            blockOf_.set(id, second.tag);
    }
    blocks_.insert(blocks_.begin() + block + 1, std::move(second));
    renumberFrom(block);
    if (!reverseLookup_)
        fillReverseLookup();
}

void RowOrder::erase(int position)
{
    const int block = blockAt(position);
    Block& target = blocks_[size_t(block)];
    const auto where = target.ids.begin() + (position - starts_[size_t(block)]);
    if (reverseLookup_)
        blockOf_.erase(*where);
    target.ids.erase(where);
    --size_;
    if (!target.ids.empty()) {
        renumberFrom(block + 1);
        return;
    }
    rankOfTag_[size_t(target.tag)] = -1;
    blocks_.erase(blocks_.begin() + block);
    renumberFrom(block);
}

}  // namespace engine
