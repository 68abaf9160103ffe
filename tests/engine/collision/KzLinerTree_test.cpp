#include "engine/collision/KzLinerTree.h"

#include <gtest/gtest.h>

#include "tests/engine/geometry/GeomTestUtil.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "engine/core/KzAllocator.h"

using KzCollisionUtil::KzLinerTree;

namespace {

using geomtest::box;

// Quadtree over x and z from 0 to 32: at level 5 every cell is 1 x 1.
const KzAABB kBounds = box(0, 0, 0, 32, 10, 32);

u32 spread(u32 v, u32 gap)
{
    u32 out = 0;
    for (u32 k = 0; k * gap < 32; ++k) {
        out |= ((v >> k) & 1u) << (k * gap);
    }
    return out;
}
u32 quadCode(u32 x, u32 z) { return spread(x, 2) | (spread(z, 2) << 1); }
u32 octCode(u32 x, u32 y, u32 z) { return spread(x, 3) | (spread(y, 3) << 1) | (spread(z, 3) << 2); }

// Counts every visit per object; answers 1 for objects in `hits`.
struct Visits {
    std::map<void*, int> count;
    std::vector<void*> hits;

    static u32 visit(void* context, const KzAABB&, void* object, void* argument)
    {
        Visits* self = static_cast<Visits*>(context);
        EXPECT_EQ(argument, self);
        ++self->count[object];
        for (void* h : self->hits) {
            if (h == object) {
                return 1;
            }
        }
        return 0;
    }
};

u32 runQuery(const KzLinerTree& tree, const KzAABB& b, Visits& visits, KzLinerTree::cCallback* out = nullptr)
{
    KzLinerTree::cCallback callback;
    callback.context = &visits;
    callback.function = &Visits::visit;
    const u32 result = tree.query(b, callback, &visits);
    if (out) {
        *out = callback;
    }
    return result;
}

// Registers one object per box; records and reserve infos stay alive with it.
struct Population {
    std::vector<int> objects;
    std::vector<KzLinerTree::cRegistInfo> records;

    explicit Population(size_t n) : objects(n), records(n) {}
    void* object(size_t i) { return &objects[i]; }
    bool add(KzLinerTree& tree, size_t i, const KzAABB& b)
    {
        KzLinerTree::cRegistReserveInfo info;
        tree.reserve(info, b);
        return tree.regist(object(i), info, records[i]);
    }
};

// Serves the table entry of a category from the default allocator, refusing
// blocks above a limit; the entry is restored at the end.
class LimitedAllocator : public KzAllocator {
public:
    LimitedAllocator(u32 category, size_t limit) : mCategory(category), mLimit(limit), mPrevious(getAllocator(category))
    {
        setAllocator(category, this);
    }
    ~LimitedAllocator() override { setAllocator(mCategory, mPrevious); }
    void* allocate(size_t size, u32 align, u32 d0, u32 d1) override
    {
        return size > mLimit ? nullptr : getDefaultAllocator()->allocate(size, align, d0, d1);
    }
    void free(void* block) override { getDefaultAllocator()->free(block); }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }

private:
    u32 mCategory;
    size_t mLimit;
    KzAllocator* mPrevious;
};

}  // namespace

TEST(KzLinerTree, LevelsAndCellCounts)
{
    struct Case {
        u32 mode;
        u32 level;
        std::vector<u32> offsets;  // level offsets, the last entry being the cell count
    };
    const Case cases[] = {
        {KzLinerTree::MODE_QUADTREE, 5, {0, 1, 5, 21, 85, 341, 1365}},
        {1, 2, {0, 1, 9, 73}},
        {KzLinerTree::MODE_QUADTREE, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsets.back());
        KzLinerTree tree;
        tree.build(kBounds, c.level, c.mode, false);
        ASSERT_EQ(tree.getLevel(), c.level);
        ASSERT_EQ(tree.getCellCount(), c.offsets.back());
        ASSERT_NE(tree.getCells(), nullptr);
        for (u32 j = 0; j < c.offsets.size(); ++j) {
            EXPECT_EQ(tree.getLevelOffsets()[j], c.offsets[j]) << "level " << j;
            EXPECT_EQ(tree.getCellsPerAxis()[j], 1u << j);
        }
        const f32 scale = std::ldexp(1.0f, -static_cast<int>(c.level));
        EXPECT_FLOAT_EQ(tree.getCellSizes()[c.level].x, 32 * scale);
        EXPECT_FLOAT_EQ(tree.getCellSizes()[c.level].y, 10 * scale);
        EXPECT_FLOAT_EQ(tree.getInverseCellSizes()[c.level].z, 1 / (32 * scale));
    }
}

TEST(KzLinerTree, BoxesFindTheirCells)
{
    KzLinerTree quad;
    quad.build(kBounds, 5, KzLinerTree::MODE_QUADTREE, false);
    KzLinerTree oct;
    oct.build(box(0, 0, 0, 8, 8, 8), 3, 1, false);  // level 3: 1 x 1 x 1 cells
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();

    struct Case {
        const char* what;
        const KzLinerTree& tree;
        KzAABB b;
        u32 level;
        u32 code;
    };
    const Case cases[] = {
        {"inside one deepest cell", quad, box(3.2f, 1, 5.1f, 3.8f, 2, 5.9f), 5, quadCode(3, 5)},
        {"y is ignored by a quadtree", quad, box(3.2f, 1000, 5.1f, 3.8f, 2000, 5.9f), 5, quadCode(3, 5)},
        {"two leaves of one level-4 cell", quad, box(2.5f, 0, 4.5f, 3.5f, 1, 5.5f), 4, quadCode(1, 2)},
        {"straddling the centre", quad, box(15, 0, 15, 17, 1, 17), 0, 0},
        {"equal to the bounds", quad, kBounds, 0, 0},
        {"touching the maximum bound", quad, box(31.5f, 0, 31.5f, 32, 1, 32), 5, quadCode(31, 31)},
        {"outside in x", quad, box(-1, 0, 3, 0.5f, 1, 4), 0, 0},
        {"a NaN corner", quad, box(3, 0, nan, 4, 1, 4), 0, 0},
        {"octree leaf", oct, box(5.2f, 2.2f, 6.2f, 5.8f, 2.8f, 6.8f), 3, octCode(5, 2, 6)},
        {"octree across a leaf boundary in y", oct, box(5.2f, 2.5f, 6.2f, 5.8f, 3.5f, 6.8f), 2, octCode(2, 1, 3)},
        {"octree across a level-2 boundary in y", oct, box(5.2f, 1.5f, 6.2f, 5.8f, 2.5f, 6.8f), 1, octCode(1, 0, 1)},
        {"octree outside in y", oct, box(5.2f, 7.5f, 6.2f, 5.8f, 8.5f, 6.8f), 0, 0},
        {"octree equal to the bounds", oct, box(0, 0, 0, 8, 8, 8), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u32 index = 99, start = 99, level = 99, code = 99;
        const KzLinerTree::cCell* cell = c.tree.getCell(c.b, index, start, level, code);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(start, c.tree.getLevelOffsets()[c.level]);
        EXPECT_EQ(index, start + c.code);
        EXPECT_EQ(cell, c.tree.getCells() + index);
    }
}

TEST(KzLinerTree, RegistMovesObjectsAndKeepsAncestorCounts)
{
    KzLinerTree tree;
    tree.build(kBounds, 5, KzLinerTree::MODE_QUADTREE, false);
    const KzLinerTree::cCell* cells = tree.getCells();
    int object = 0;
    KzLinerTree::cRegistInfo record;

    KzLinerTree::cRegistReserveInfo leaf;
    tree.reserve(leaf, box(3.2f, 0, 5.1f, 3.8f, 1, 5.9f));
    ASSERT_EQ(leaf.level, 5u);
    EXPECT_TRUE(tree.regist(&object, leaf, record));
    EXPECT_FALSE(tree.regist(&object, leaf, record)) << "same cell again";
    EXPECT_EQ(tree.getRegistCount(), 1u);
    EXPECT_EQ(cells[leaf.cellIndex].count, 1u);
    EXPECT_EQ(record.cellIndex, leaf.cellIndex);
    EXPECT_EQ(record.object, &object);
    EXPECT_TRUE(record.registered);

    // Every ancestor counts it once, in the slot of the child it came through.
    std::vector<u32> branch;
    for (u32 i = leaf.cellIndex; i > 0;) {
        const u32 parent = (i - 1) / 4;
        EXPECT_EQ(cells[parent].descendants, 1u) << "cell " << parent;
        EXPECT_EQ(cells[parent].childCounts[i - (parent * 4 + 1)], 1u) << "cell " << parent;
        branch.push_back(parent);
        i = parent;
    }
    EXPECT_EQ(branch.size(), 5u);

    // Moving to a cell of the other half: the old branch drops back to 0.
    KzLinerTree::cRegistReserveInfo other;
    tree.reserve(other, box(28.2f, 0, 20.1f, 28.8f, 1, 20.9f));
    EXPECT_TRUE(tree.regist(&object, other, record));
    EXPECT_EQ(tree.getRegistCount(), 1u);
    EXPECT_EQ(cells[leaf.cellIndex].count, 0u);
    EXPECT_EQ(cells[other.cellIndex].count, 1u);
    for (u32 cell : branch) {
        if (cell != 0) {
            EXPECT_EQ(cells[cell].descendants, 0u) << "cell " << cell;
        }
    }
    EXPECT_EQ(cells[0].descendants, 1u);

    tree.unregist(record);
    EXPECT_FALSE(record.registered);
    EXPECT_EQ(tree.getRegistCount(), 0u);
    EXPECT_EQ(cells[0].descendants, 0u);
    tree.unregist(record);  // twice changes nothing
    EXPECT_EQ(cells[0].descendants, 0u);

    // A reserve info from no cell of this tree is refused.
    KzLinerTree::cRegistReserveInfo bogus;
    bogus.cellIndex = tree.getCellCount();
    EXPECT_FALSE(tree.regist(&object, bogus, record));
    EXPECT_FALSE(tree.registCell(&object, record, const_cast<KzLinerTree::cCell*>(cells), 1, 1));
}

TEST(KzLinerTree, QueryVisitsTheCellItsSubtreeAndItsAncestors)
{
    KzLinerTree tree;
    tree.build(kBounds, 5, KzLinerTree::MODE_QUADTREE, false);
    Population pop(6);
    ASSERT_TRUE(pop.add(tree, 0, box(15, 0, 15, 17, 1, 17)));                // root
    ASSERT_TRUE(pop.add(tree, 1, box(1, 0, 1, 7, 1, 7)));                    // level 2, first quarter
    ASSERT_TRUE(pop.add(tree, 2, box(3.2f, 0, 5.1f, 3.8f, 1, 5.9f)));        // leaf under object 1
    ASSERT_TRUE(pop.add(tree, 3, box(3.2f, 0, 6.1f, 3.8f, 1, 6.9f)));        // neighbouring leaf
    ASSERT_TRUE(pop.add(tree, 4, box(28.2f, 0, 20.1f, 28.8f, 1, 20.9f)));    // another branch
    ASSERT_TRUE(pop.add(tree, 5, box(2.2f, 0, 5.1f, 3.8f, 1, 5.9f)));        // level 4, above object 2

    {
        // From the leaf: the leaf and each ancestor once, nothing beside or below.
        Visits v;
        v.hits = {pop.object(1)};
        KzLinerTree::cCallback callback;
        EXPECT_EQ(runQuery(tree, box(3.3f, 0, 5.3f, 3.4f, 1, 5.4f), v, &callback), 1u);
        EXPECT_EQ(callback.lastHit, pop.object(1));
        const std::map<void*, int> expected = {{pop.object(0), 1}, {pop.object(1), 1}, {pop.object(2), 1},
                                               {pop.object(5), 1}};
        EXPECT_EQ(v.count, expected);
    }
    {
        // From a level-2 cell: everything below it and the root.
        Visits v;
        EXPECT_EQ(runQuery(tree, box(0.5f, 0, 0.5f, 7.5f, 1, 7.5f), v), 0u);
        const std::map<void*, int> expected = {{pop.object(0), 1}, {pop.object(1), 1}, {pop.object(2), 1},
                                               {pop.object(3), 1}, {pop.object(5), 1}};
        EXPECT_EQ(v.count, expected);
    }
    {
        // From outside the bounds: the root and everything.
        Visits v;
        runQuery(tree, box(-5, 0, -5, -4, 1, -4), v);
        EXPECT_EQ(v.count.size(), 6u);
        for (auto& [object, n] : v.count) {
            EXPECT_EQ(n, 1);
        }
    }
    KzLinerTree unbuilt;
    Visits v;
    EXPECT_EQ(runQuery(unbuilt, kBounds, v), 0u);
    EXPECT_TRUE(v.count.empty());
}

TEST(KzLinerTree, RebuildKeepsOrReplacesTheCells)
{
    struct Released {
        std::vector<void*> objects;
        static void release(void* context, void* object, u32 zero)
        {
            EXPECT_EQ(zero, 0u);
            static_cast<Released*>(context)->objects.push_back(object);
        }
    } released;

    KzLinerTree tree;
    tree.setReleaseCallback(&released, &Released::release);
    tree.build(kBounds, 5, KzLinerTree::MODE_QUADTREE, false);
    Population pop(2);
    ASSERT_TRUE(pop.add(tree, 0, box(3.2f, 0, 5.1f, 3.8f, 1, 5.9f)));
    ASSERT_TRUE(pop.add(tree, 1, box(15, 0, 15, 17, 1, 17)));
    const KzLinerTree::cCell* cells = tree.getCells();

    // The same tree again: nothing changes.
    tree.build(kBounds, 5, KzLinerTree::MODE_QUADTREE, false);
    EXPECT_EQ(tree.getCells(), cells);
    EXPECT_EQ(tree.getRegistCount(), 2u);

    // New bounds, same shape: the cells and their objects stay where they
    // were, also where the object would now fall elsewhere.
    tree.build(box(-32, 0, -32, 32, 10, 32), 5, KzLinerTree::MODE_QUADTREE, false);
    EXPECT_EQ(tree.getCells(), cells);
    EXPECT_EQ(cells[pop.records[0].cellIndex].count, 1u);
    EXPECT_FLOAT_EQ(tree.getBoundsMin().x, -32);
    EXPECT_FLOAT_EQ(tree.getCellSizes()[5].x, 2);
    EXPECT_TRUE(released.objects.empty());

    // Another level count: a new array, and the owner hears of every object.
    tree.build(kBounds, 3, KzLinerTree::MODE_QUADTREE, false);
    EXPECT_EQ(tree.getCellCount(), 85u);
    EXPECT_EQ(tree.getRegistCount(), 0u);
    EXPECT_EQ(released.objects.size(), 2u);
    Visits v;
    runQuery(tree, kBounds, v);
    EXPECT_TRUE(v.count.empty());

    // The records are stale now: unregistering them is harmless, and
    // registering again works.
    tree.unregist(pop.records[0]);
    EXPECT_FALSE(pop.records[0].registered);
    pop.records[1].registered = 0;
    EXPECT_TRUE(pop.add(tree, 0, box(3.2f, 0, 5.1f, 3.8f, 1, 5.9f)));
    EXPECT_TRUE(pop.add(tree, 1, box(15, 0, 15, 17, 1, 17)));
    EXPECT_EQ(tree.getRegistCount(), 2u);

    // clearCells empties the lists but keeps their memory.
    const u32 leaf = pop.records[0].cellIndex;
    tree.clearCells();
    EXPECT_EQ(tree.getCells()[leaf].count, 0u);
    EXPECT_GE(tree.getCells()[leaf].capacity, 1u);
    tree.unregist(pop.records[0]);
    EXPECT_EQ(tree.getCells()[leaf].count, 0u);

    tree.release();
    EXPECT_EQ(tree.getCells(), nullptr);
    EXPECT_EQ(tree.getCellCount(), 0u);
    EXPECT_EQ(tree.getLevel(), 0u);
    EXPECT_EQ(tree.getRegistCount(), 0u);
    EXPECT_FLOAT_EQ(tree.getBoundsMax().x, 0);
    // A released tree builds again, also with its old level count and zero bounds.
    tree.build(box(0, 0, 0, 0, 0, 0), 0, KzLinerTree::MODE_QUADTREE, false);
    EXPECT_EQ(tree.getCellCount(), 1u);
    EXPECT_NE(tree.getCells(), nullptr);
}

TEST(KzLinerTree, CrowdedCellHoldsMoreThan65535Objects)
{
    // Counts used to be 16-bit: the 65,536th object wrapped the capacity and
    // the next list was too small for the copy.
    KzLinerTree tree;
    tree.build(kBounds, 2, KzLinerTree::MODE_QUADTREE, false);
    const size_t n = 70000;
    Population pop(n);
    KzLinerTree::cRegistReserveInfo info;
    tree.reserve(info, box(1, 0, 1, 2, 1, 2));
    ASSERT_EQ(info.level, 2u);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(tree.regist(pop.object(i), info, pop.records[i])) << i;
    }
    EXPECT_EQ(tree.getCells()[info.cellIndex].count, n);
    EXPECT_EQ(tree.getCells()[0].descendants, n);

    tree.unregist(pop.records[n / 2]);
    Visits v;
    runQuery(tree, box(1, 0, 1, 2, 1, 2), v);
    EXPECT_EQ(v.count.size(), n - 1);
    EXPECT_EQ(v.count.count(pop.object(n / 2)), 0u);
    EXPECT_EQ(v.count.count(pop.object(n - 1)), 1u);
}

TEST(KzLinerTree, LevelCountIsClampedAndShrinksToWhatMemoryHolds)
{
    // Cell arrays come from the COLLISION heap; let it hold 1 MiB at most.
    const size_t limit = 1 << 20;
    LimitedAllocator heap(KzMemoryAllocator::COLLISION, limit);

    struct Case {
        u32 mode;
        u32 level;
        bool occupancy;
    };
    for (const Case& c : {Case{KzLinerTree::MODE_QUADTREE, 0xFFFFFFFFu, true}, Case{1, 100, false},
                          Case{KzLinerTree::MODE_QUADTREE, 17, false}}) {
        SCOPED_TRACE(c.level);
        KzLinerTree tree;
        tree.build(kBounds, c.level, c.mode, c.occupancy);
        // The deepest level whose cells fit the heap.
        const u32 dims = c.mode ? 3 : 2;
        u32 expected = 0;
        for (u32 l = 0;; ++l) {
            u64 cells = 0;
            for (u32 j = 0; j <= l; ++j) {
                cells += u64(1) << (dims * j);
            }
            if (cells * sizeof(KzLinerTree::cCell) > limit) {
                break;
            }
            expected = l;
        }
        EXPECT_EQ(tree.getLevel(), expected);
        EXPECT_FALSE(tree.hasOccupancy()) << "the option is dropped on the retry";
        ASSERT_NE(tree.getCells(), nullptr);

        Population pop(1);
        ASSERT_TRUE(pop.add(tree, 0, box(3.2f, 1, 5.1f, 3.21f, 1.01f, 5.11f)));
        Visits v;
        runQuery(tree, box(3.2f, 1, 5.1f, 3.21f, 1.01f, 5.11f), v);
        EXPECT_EQ(v.count.size(), 1u);
    }
}

TEST(KzLinerTree, WithoutMemoryOrWithTheOptionThereAreNoCells)
{
    KzLinerTree tree;
    {
        LimitedAllocator heap(KzMemoryAllocator::COLLISION, 0);
        tree.build(kBounds, 3, KzLinerTree::MODE_QUADTREE, false);
        EXPECT_EQ(tree.getCells(), nullptr);
        EXPECT_EQ(tree.getLevel(), 0u);
    }
    u32 index, start, level, code;
    EXPECT_EQ(tree.getCell(kBounds, index, start, level, code), nullptr);
    EXPECT_EQ(index, 0u);
    Population pop(1);
    EXPECT_FALSE(pop.add(tree, 0, kBounds));
    Visits v;
    EXPECT_EQ(runQuery(tree, kBounds, v), 0u);

    // The occupancy option keeps a byte per cell instead of the cells.
    KzLinerTree marked;
    marked.build(kBounds, 2, 1, true);
    EXPECT_EQ(marked.getCellCount(), 73u);
    EXPECT_EQ(marked.getCells(), nullptr);
    ASSERT_NE(marked.getOccupancy(), nullptr);
    EXPECT_EQ(marked.getOccupancy()[0], 1);
    EXPECT_FALSE(pop.add(marked, 0, kBounds));
    EXPECT_EQ(runQuery(marked, kBounds, v), 0u);
}

TEST(KzLinerTree, DescriptorsCreateObjects)
{
    KzDTI* dti = KzDTI::find("KzCollisionUtil::KzLinerTree");
    ASSERT_EQ(dti, &KzLinerTree::DTI);
    EXPECT_EQ(dti->getSize(), sizeof(KzLinerTree));
    KzObject* tree = dti->newInstance();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->isKindOf(KzLinerTree::DTI));
    EXPECT_EQ(static_cast<KzLinerTree*>(tree)->getCellCount(), 0u);
    delete tree;

    KzDTI* info = KzDTI::find("KzCollisionUtil::KzLinerTree::cRegistReserveInfo");
    ASSERT_EQ(info, &KzLinerTree::cRegistReserveInfo::DTI);
    KzObject* reserve = info->newInstance();
    ASSERT_NE(reserve, nullptr);
    EXPECT_EQ(static_cast<KzLinerTree::cRegistReserveInfo*>(reserve)->cell, nullptr);
    delete reserve;
}
