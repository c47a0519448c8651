#include "engine/dataset/RowOrder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>
#include <random>

using engine::RowOrder;

namespace {

// The list against a plain vector: after every change each row id is at its position both
// ways, and ids that left are not found.
void expectSame(const RowOrder& rows, const std::vector<qint64>& model, const std::vector<qint64>& gone)
{
    ASSERT_EQ(rows.size(), int(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(rows.at(int(i)), model[i]) << "at position " << i;
        ASSERT_EQ(rows.positionOf(model[i]), int(i)) << "row id " << model[i];
    }
    for (const qint64 id : gone)
        ASSERT_EQ(rows.positionOf(id), std::nullopt) << "row id " << id;
}

// Inserts and erases at random places, enough of them to split blocks and empty them, on
// dense row ids (a whole table) and sparse ones (a range of a big table).
TEST(RowOrder, KeepsPositionsThroughInsertsAndErases)
{
    struct Case {
        const char* what;
        int rows;       // in the list at first
        qint64 idStep;  // row ids are multiples of it
        int inserts, erases;
        bool atFront;   // all inserts at position 0 (blocks split there)
    };
    const std::vector<Case> cases = {
        {"small, dense", 6, 1, 20, 20, false},
        {"thousands, dense", 5000, 1, 3000, 4000, false},
        {"inserts at the front", 3000, 1, 5000, 0, true},
        {"sparse ids", 3000, 997, 2000, 2000, false},
        {"one block growing into several", 1000, 997, 4000, 1000, false},
        {"empty at first", 0, 1, 2500, 1000, false},
        {"emptied", 2100, 1, 0, 2100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(c.rows);
        std::vector<qint64> model(size_t(c.rows));
        std::iota(model.begin(), model.end(), 1);
        for (qint64& id : model)
            id *= c.idStep;
        std::shuffle(model.begin(), model.end(), random);  // visible order is not row id order
        RowOrder rows;
        rows.assign(model);
        expectSame(rows, model, {});

        qint64 nextId = (c.rows + 1) * c.idStep;
        std::vector<qint64> gone;
        for (int step = 0; step < c.inserts + c.erases; ++step) {
            const bool inserting = step < c.inserts && (step % 2 == 0 || step >= c.erases || model.empty());
            if (inserting) {
                const int position = c.atFront ? 0 : int(random() % (model.size() + 1));
                model.insert(model.begin() + position, nextId);
                rows.insert(position, nextId);
                nextId += c.idStep;
            } else if (!model.empty()) {
                const int position = int(random() % model.size());
                gone.push_back(model[size_t(position)]);
                model.erase(model.begin() + position);
                rows.erase(position);
            }
            if (step % 500 == 0)
                expectSame(rows, model, gone);
        }
        expectSame(rows, model, gone);
    }
}

// Each split makes a block with a new tag; rows appended one by one to a list of one-row
// blocks make more live blocks than the tags can tell apart, and every row must still be
// found at its position, also after inserts and erases in the middle that follow.
TEST(RowOrder, KeepsPositionsWithMoreBlocksThanTags)
{
    struct Case {
        const char* what;
        qint64 idStep;
    };
    const std::vector<Case> cases = {{"dense ids", 1}, {"sparse ids", 997}};
    constexpr int kAppended = 70000;  // past 65535 blocks of one row
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowOrder rows(1);
        std::vector<qint64> model;
        for (int i = 0; i < kAppended; ++i) {
            model.push_back((i + 1) * c.idStep);
            rows.insert(i, model.back());
        }
        expectSame(rows, model, {});

        std::mt19937 random(5);
        std::vector<qint64> gone;
        qint64 nextId = (kAppended + 1) * c.idStep;
        for (int step = 0; step < 400; ++step) {
            const int position = int(random() % model.size());
            if (step % 2 == 0) {
                model.insert(model.begin() + position, nextId);
                rows.insert(position, nextId);
                nextId += c.idStep;
            } else {
                gone.push_back(model[size_t(position)]);
                model.erase(model.begin() + position);
                rows.erase(position);
            }
        }
        expectSame(rows, model, gone);
    }
}

TEST(RowOrder, ReassigningForgetsTheOldRows)
{
    RowOrder rows;
    rows.assign({5, 3, 9});
    rows.insert(1, 12);
    rows.assign({7, 5});
    expectSame(rows, {7, 5}, {3, 9, 12});
    rows.clear();
    expectSame(rows, {}, {7, 5});
}

}  // namespace
