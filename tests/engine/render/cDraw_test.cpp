#include "engine/render/cDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawState.h"
#include "engine/render/nDrawTexture.h"
#include "engine/system/cJobQueue.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using testsupport::DrawList;
using testsupport::ProgramDraw;

// Job batches run on real threads, one thread per job, so that slices and
// merges really run beside each other; the sizes of the batches are noted.
class ThreadJobs : public cJobQueue {
public:
    ThreadJobs() { install(this); }
    ~ThreadJobs() { uninstall(this); }
    bool queueJob(void* argument, JobFunction function) override {
        mJobs.push_back({argument, function});
        return true;
    }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {
        batches.push_back(static_cast<u32>(mJobs.size()));
        std::vector<std::thread> threads;
        for (const Job& job : mJobs) threads.emplace_back(job.function, job.argument);
        for (std::thread& t : threads) t.join();
        mJobs.clear();
    }
    s32 getJobThreadIndex() const override { return 0; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }
    std::vector<u32> batches;

private:
    struct Job {
        void* argument;
        JobFunction function;
    };
    std::vector<Job> mJobs;
};

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override { fixture.render->beginFrame(); }
    void TearDown() override { fixture.render->endFrame(); }

    // One committed draw of `count` vertices of `stride` bytes.
    static const cDraw::DrawRecord* drawOnce(cDraw* draw, u32 count = 3, u32 stride = 16) {
        draw->commitState();
        void* vertices = draw->allocVertices(count, stride);
        draw->draw();
        if (!vertices) return nullptr;
        return testsupport::asDraw(draw->getList()[draw->getTagNum() - 1].record);
    }
    // Appends a record of no particular kind with the current key.
    static const u32* note(cDraw* draw, u32 value) {
        u32* record = static_cast<u32*>(draw->allocCommand(16));
        if (!record) return nullptr;
        record[0] = draw->makeHeader(cDraw::KIND_NOTHING);
        record[1] = value;
        return draw->appendEntry(record) ? record : nullptr;
    }

    testsupport::RenderFixture fixture{64, 32, true};
};

// ---- sort ----

TEST(DrawSort, MergeSortIsStableAndSlicesFollowTheBranchSize) {
    std::vector<cDraw::SortEntry> entries, scratch(1000);
    std::mt19937 random(7);
    std::vector<u32> marks(1000);
    for (u32 i = 0; i < 1000; ++i) entries.push_back({static_cast<u32>(random() % 16), &marks[i]});
    std::vector<cDraw::SortEntry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.key < b.key; });
    const cDraw::SortEntry* result = cDraw::mergeSort(entries.data(), 1000, scratch.data());
    for (u32 i = 0; i < 1000; ++i) {
        EXPECT_EQ(result[i].key, expected[i].key) << i;
        EXPECT_EQ(result[i].record, expected[i].record) << i;
    }
    // Fewer than two entries: nothing to do, the input is the result.
    EXPECT_EQ(cDraw::mergeSort(entries.data(), 1, scratch.data()), entries.data());

    struct Case {
        u32 count, slices, size;
    };
    for (const Case& c : {Case{1023, 1, 1023}, Case{1024, 1, 1024}, Case{3001, 3, 1500}, Case{2048, 2, 1024},
                          Case{8191, 8, 1170}, Case{100000, 8, 14285}, Case{7168, 7, 1024}}) {
        u32 size = 0;
        EXPECT_EQ(cDraw::sliceCount(c.count, &size), c.slices) << c.count;
        EXPECT_EQ(size, c.size) << c.count;
    }
}

TEST_F(DrawTest, BranchesSortInSlicesOnTheJobsAndEqualKeysKeepTheirOrder) {
    auto draw = std::make_unique<cDraw>();
    DrawList list(8192);
    list.begin(draw.get());
    // A branch of 3,001 entries with few distinct keys: many ties.
    ASSERT_EQ(draw->beginTag(1, "Big"), 0);
    std::mt19937 random(3);
    for (u32 i = 0; i < 3001; ++i) {
        draw->setPass(random() % 4);
        draw->setPriority(random() % 3);
        ASSERT_NE(note(draw.get(), i), nullptr);
    }
    cDraw::BranchRecord* big = draw->endTag();
    ASSERT_NE(big, nullptr);
    // And a small one of 1,023.
    draw->beginTag(1, "Small");
    for (u32 i = 0; i < 1023; ++i) {
        draw->setPass(i % 2);
        note(draw.get(), i);
    }
    cDraw::BranchRecord* small = draw->endTag();
    note(draw.get(), 77);

    ThreadJobs jobs;
    EXPECT_EQ(draw->sortCommands(), 3u);
    // 3 slices of the big branch and 1 of the small one, then two merges.
    EXPECT_EQ(jobs.batches, (std::vector<u32>{4, 2}));
    EXPECT_EQ(draw->getTotal(), 3u + 3001u + 1023u);
    for (const cDraw::BranchRecord* branch : {big, small}) {
        for (u32 i = 1; i < branch->count; ++i) {
            const cDraw::SortEntry& a = branch->entries[i - 1];
            const cDraw::SortEntry& b = branch->entries[i];
            ASSERT_LE(a.key, b.key) << i;
            // Ties replay in recording order.
            if (a.key == b.key) {
                ASSERT_LT(a.record[1], b.record[1]) << i;
            }
        }
    }
}

TEST_F(DrawTest, TagsMakeBranchesAndTheStackRefusesWhenFull) {
    auto draw = std::make_unique<cDraw>();
    DrawList list(64);
    list.begin(draw.get());
    // An empty tag still makes a branch of 0 entries and one entry for it.
    draw->setPass(5);
    draw->beginTag(3, "Empty");
    EXPECT_EQ(draw->state().drawMode, 3u);
    draw->setPass(9);
    cDraw::BranchRecord* empty = draw->endTag();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0u);
    EXPECT_STREQ(empty->name, "Empty");
    EXPECT_EQ(draw->getTagNum(), 1u);
    EXPECT_EQ(draw->getList()[0].key >> 27, 5u);  // keyed from the restored state
    EXPECT_EQ(draw->state().drawMode, 1u);
    EXPECT_EQ(cDraw::kindOf(draw->getList()[0].record), cDraw::KIND_BRANCH);

    // Nested tags: the group area grows down from the top of the list.
    draw->beginTag(1, "Outer");
    note(draw.get(), 1);
    draw->beginTag(1, "Inner");
    note(draw.get(), 2);
    note(draw.get(), 3);
    cDraw::BranchRecord* inner = draw->endTag();
    cDraw::BranchRecord* outer = draw->endTag();
    ASSERT_TRUE(inner && outer);
    EXPECT_EQ(inner->count, 2u);
    EXPECT_EQ(outer->count, 2u);  // its note and the inner branch
    EXPECT_EQ(draw->getMaxTag(), 64u - 4u);
    EXPECT_EQ(draw->getBranchNum(), 3u);
    draw->sortCommands();
    std::vector<const u32*> records;
    testsupport::walk(draw->getList(), draw->getTagNum(), &records);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[4][1], 2u);  // Empty, Outer, its note, Inner, then Inner's first note

    // Five levels; the sixth push is refused, and so is its pop.
    for (u32 i = 0; i < cDraw::STACK_MAX; ++i) EXPECT_TRUE(draw->pushState(true));
    draw->setPass(20);
    EXPECT_FALSE(draw->pushState(true));
    EXPECT_EQ(draw->beginTag(1, "Refused"), -1);
    EXPECT_EQ(draw->endTag(), nullptr);
    draw->popState(true);  // the refused one
    EXPECT_EQ(draw->state().passWord & 0x1F, 20u);
    EXPECT_EQ(draw->getDepth(), cDraw::STACK_MAX);
    for (u32 i = 0; i < cDraw::STACK_MAX; ++i) draw->popState(true);
    EXPECT_EQ(draw->getDepth(), 0u);
    EXPECT_EQ(draw->getRefusedCount(), 2u);

    // The list: never into the group area.
    while (draw->getTagNum() < draw->getMaxTag()) ASSERT_NE(note(draw.get(), 0), nullptr);
    EXPECT_EQ(note(draw.get(), 0), nullptr);
    const u32 closed = inner->entries[0].record[1];
    EXPECT_EQ(closed, 2u);  // untouched
}

TEST_F(DrawTest, TheBranchListHoldsTwoHundredFiftySixBranches) {
    auto draw = std::make_unique<cDraw>();
    DrawList list(2048);
    list.begin(draw.get());
    for (u32 i = 0; i < cDraw::BRANCH_MAX; ++i) {
        draw->beginTag(1, "T");
        draw->endTag();
    }
    draw->beginTag(1, "Over");
    note(draw.get(), 1);
    EXPECT_EQ(draw->endTag(), nullptr);
    EXPECT_EQ(draw->getBranchNum(), cDraw::BRANCH_MAX);
    EXPECT_EQ(draw->getTagNum(), cDraw::BRANCH_MAX);  // the refused group's entry went with it
    EXPECT_EQ(draw->getDepth(), 0u);

    KzPropertyList properties;
    draw->createProperty(&properties);
    ASSERT_NE(properties.findByName("mBranchNum"), nullptr);
    EXPECT_EQ(properties.findByName("mBranchNum")->getU32(), cDraw::BRANCH_MAX);
    EXPECT_EQ(properties.findByName("mTagNum")->getU32(), cDraw::BRANCH_MAX);
}

TEST_F(DrawTest, JobContextsRecordIntoSharesAndMergeBackInContextOrder) {
    auto owner = std::make_unique<cDraw>();
    DrawList list(1000);
    list.begin(owner.get());
    owner->setPass(4);
    std::unique_ptr<cDraw> jobs[2] = {std::make_unique<cDraw>(), std::make_unique<cDraw>()};
    cDraw* contexts[2] = {jobs[0].get(), jobs[1].get()};
    owner->beginParallel(contexts, 2);
    EXPECT_EQ(jobs[1]->getJobIndex(), 1u);
    EXPECT_EQ(jobs[1]->getMaxTag(), 500u);
    EXPECT_EQ(jobs[1]->state().passWord & 0x1F, 4u);  // the owner's state
    // The same key in both; context 1 records first.
    note(contexts[1], 10);
    note(contexts[1], 11);
    note(contexts[0], 0);
    contexts[0]->beginTag(1, "Job0");
    note(contexts[0], 1);
    contexts[0]->endTag();
    owner->endParallel(contexts, 2);
    EXPECT_EQ(owner->getBranchNum(), 1u);
    EXPECT_EQ(owner->getBranch(0)->entries, owner->getList() + owner->getMaxTag());
    EXPECT_EQ(owner->sortCommands(), 4u);
    std::vector<const u32*> records;
    testsupport::walk(owner->getList(), 4, &records);
    std::vector<u32> order;
    for (const u32* r : records)
        if (cDraw::kindOf(r) == cDraw::KIND_NOTHING) order.push_back(r[1]);
    EXPECT_EQ(order, (std::vector<u32>{0, 1, 10, 11}));
}

TEST_F(DrawTest, AnExhaustedCommandPoolFailsEveryLaterRecordingOfTheFrame) {
    auto draw = std::make_unique<cDraw>();
    DrawList list(64);
    list.begin(draw.get());
    // Take the frame's command memory away from under the context.
    while (fixture.render->allocCommandMemory(4096)) {
    }
    EXPECT_EQ(draw->newWorkPage(16), nullptr);
    EXPECT_EQ(draw->allocCommand(16), nullptr);
    draw->beginTag(1, "T");
    EXPECT_EQ(draw->endTag(), nullptr);
    EXPECT_EQ(draw->writeConstant(cDraw::CONST_ALPHA_TEST), nullptr);
    EXPECT_EQ(draw->getTagNum(), 0u);
}

TEST_F(DrawTest, PopStateWithoutFullRestoresOnlyTheViewConstants) {
    auto draw = std::make_unique<cDraw>();
    DrawList list(64);
    list.begin(draw.get());
    u32* view = draw->writeConstant(cDraw::CONST_VIEW);
    u32* other = draw->writeConstant(500);
    ASSERT_TRUE(view && other);
    draw->pushState(false);
    draw->writeConstant(cDraw::CONST_VIEW);
    draw->writeConstant(cDraw::CONST_ALPHA_TEST);
    u32* changed = draw->writeConstant(500);
    draw->setPass(17);
    draw->popState(false);
    EXPECT_EQ(draw->getConstant(cDraw::CONST_VIEW).object, view);
    EXPECT_EQ(draw->getConstant(cDraw::CONST_ALPHA_TEST).object, nullptr);
    EXPECT_EQ(draw->getConstant(500).object, changed);  // not a view constant
    EXPECT_EQ(draw->state().passWord & 0x1F, 11u);

    // A full push saves and restores every constant.
    draw->pushState(true);
    draw->writeConstant(500);
    draw->popState(true);
    EXPECT_EQ(draw->getConstant(500).object, changed);
}

// ---- state and draws ----

// A material with a fixed number of passes; each further pass draws into
// scene pass 20 + its number.
class PassMaterial : public nDraw::Material {
public:
    explicit PassMaterial(u32 passes) : mPasses(passes) {}
    Material* clone() override { return nullptr; }
    void update(f32) override {}
    void setBaseColor(f32, f32, f32, f32) override {}
    void getBaseColor(f32 out[4]) const override { std::fill(out, out + 4, 1.0f); }
    void setBaseTexture(nDraw::Texture*) override {}
    nDraw::Texture* getBaseTexture() const override { return nullptr; }
    u32 beginPasses(cDraw*, u32) override { return mPasses; }
    bool setupPass(cDraw* draw, u32 pass) override {
        setups.push_back(pass);
        draw->setPass(20 + pass);
        return true;
    }
    void endPass(cDraw*) override { ++ends; }
    void setObjectParameter(u32, u32) override {}
    void setParameterWord(u32, u32, u32) override {}
    void setParameterVector(u32, u32, const f32*) override {}
    void setParameterArray(u32, u32, const f32*) override {}
    void setTextureParameter(u32, nDraw::Texture*) override {}
    std::vector<u32> setups;
    u32 ends = 0;

private:
    u32 mPasses;
};

f32 valueOf(const cDraw::ShaderSnapshot* snapshot, u32 i) {
    f32 v;
    std::memcpy(&v, snapshot->values[i], 4);
    return v;
}

void setValue(cDraw* draw, u32 index, f32 value) {
    u32* block = draw->writeConstant(index);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, &value, 4);
}

TEST_F(DrawTest, DrawsShareFrozenStateAndKeepTheValuesTheySaw) {
    auto draw = std::make_unique<ProgramDraw>();
    draw->reads({500});
    DrawList list(64);
    list.begin(draw.get());
    setValue(draw.get(), 500, 1.0f);
    const cDraw::DrawRecord* first = drawOnce(draw.get());
    const cDraw::DrawRecord* second = drawOnce(draw.get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(draw->fetches, 1u);
    EXPECT_EQ(first->target, second->target);
    EXPECT_EQ(first->renderState, second->renderState);
    EXPECT_EQ(first->snapshot, second->snapshot);
    EXPECT_EQ(first->stream, second->stream);
    EXPECT_EQ(second->first, 3u);  // the next vertices of the same stream

    setValue(draw.get(), 500, 2.0f);
    const cDraw::DrawRecord* third = drawOnce(draw.get());
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->snapshot, first->snapshot);
    EXPECT_EQ(valueOf(first->snapshot, 0), 1.0f);
    EXPECT_EQ(valueOf(third->snapshot, 0), 2.0f);
    EXPECT_EQ(first->target, third->target);

    // A new stride starts a new stream record at vertex 0.
    const cDraw::DrawRecord* wide = drawOnce(draw.get(), 2, 32);
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(wide->stream, third->stream);
    EXPECT_EQ(wide->first, 0u);
    EXPECT_EQ(wide->stream->stride[0], 32u);
    EXPECT_EQ(wide->stream->offset[0], third->stream->offset[0] + 9u * 16u);
    EXPECT_EQ(wide->stream->vertexBuffer[0], fixture.render->getTempVertexBuffer());

    // Indexed: indices from the index pool, the base vertex after the stream's vertices.
    draw->commitState();
    u16* indices = nullptr;
    ASSERT_NE(draw->allocIndexedVertices(1, 4, 6, 32, &indices), nullptr);
    ASSERT_NE(indices, nullptr);
    draw->draw();
    const cDraw::DrawRecord* indexed = testsupport::asDraw(draw->getList()[draw->getTagNum() - 1].record);
    EXPECT_EQ(cDraw::kindOf(&indexed->header), cDraw::KIND_DRAW_INDEXED);
    EXPECT_EQ(indexed->count, 6u);
    EXPECT_EQ(indexed->baseVertex, 3);
    EXPECT_EQ(indexed->first, static_cast<u32>(indices - fixture.render->getIndexPoolBase()));
}

TEST_F(DrawTest, FailedCommitsFilteredKeysAndSuspendedMaterialsRecordNothing) {
    auto draw = std::make_unique<ProgramDraw>();
    DrawList list(64);
    list.begin(draw.get());
    // No program: the commit fails, the allocation answers null, draw() clears it.
    draw->found = false;
    EXPECT_EQ(drawOnce(draw.get()), nullptr);
    EXPECT_EQ(draw->getFlags() & cDraw::CTX_COMMIT_FAILED, 0u);
    draw->found = true;
    ASSERT_NE(drawOnce(draw.get()), nullptr);  // asks again

    // The key-range filter: pass in the top 5 bits, priority below.
    struct Case {
        u32 pass, priority;
        bool recorded;
    };
    draw->setKeyRange(true, 12u << 27, 13u << 27);
    for (const Case& c : {Case{11, 0, false}, Case{12, 0, true}, Case{12, 0x7FFFFFF, true}, Case{13, 0, false}}) {
        draw->setPass(c.pass);
        draw->setPriority(c.priority);
        const u32 before = draw->getTagNum();
        drawOnce(draw.get());
        EXPECT_EQ(draw->getTagNum() - before, c.recorded ? 1u : 0u) << c.pass << " " << c.priority;
    }
    draw->setKeyRange(false);

    PassMaterial none(0);
    draw->setMaterial(&none);
    EXPECT_EQ(drawOnce(draw.get()), nullptr);
    draw->applyMaterialPasses();
    EXPECT_NE(drawOnce(draw.get()), nullptr);
}

TEST_F(DrawTest, AMultiPassMaterialCopiesItsDrawsForEachFurtherPass) {
    auto draw = std::make_unique<ProgramDraw>();
    draw->reads({500});
    DrawList list(64);
    list.begin(draw.get());
    draw->setPass(12);
    draw->setPriority(3);
    PassMaterial material(3);
    draw->setMaterial(&material);
    setValue(draw.get(), 500, 1.0f);
    const cDraw::DrawRecord* a = drawOnce(draw.get());
    setValue(draw.get(), 500, 2.0f);
    const cDraw::DrawRecord* b = drawOnce(draw.get());
    ASSERT_TRUE(a && b);
    draw->applyMaterialPasses();
    EXPECT_EQ(material.setups, (std::vector<u32>{0, 1}));
    EXPECT_EQ(material.ends, 2u);
    EXPECT_EQ(draw->getMaterial(), nullptr);
    ASSERT_EQ(draw->getTagNum(), 6u);
    const cDraw::SortEntry* e = draw->getList();
    for (u32 pass = 0; pass < 3; ++pass) {
        for (u32 k = 0; k < 2; ++k) {
            const cDraw::SortEntry& entry = e[pass * 2 + k];
            const u32 wantPass = pass == 0 ? 12 : 20 + (pass - 1);
            EXPECT_EQ(entry.key >> 27, wantPass) << pass << " " << k;
            EXPECT_EQ(entry.key & 0x7FFFFFF, 3u);
            const cDraw::DrawRecord* copy = testsupport::asDraw(entry.record);
            ASSERT_EQ(cDraw::kindOf(entry.record), cDraw::KIND_DRAW);
            // Each copy keeps the vertices and the constant values of its original.
            EXPECT_EQ(copy->first, k == 0 ? a->first : b->first);
            EXPECT_EQ(valueOf(copy->snapshot, 0), k == 0 ? 1.0f : 2.0f) << pass << " " << k;
        }
    }
    // After the material the constants are the current ones again.
    EXPECT_EQ(valueOf(drawOnce(draw.get())->snapshot, 0), 2.0f);
}

TEST_F(DrawTest, TheChangeLogOfAMultiPassMaterialStopsAtItsCap) {
    auto draw = std::make_unique<ProgramDraw>();
    DrawList list(64);
    list.begin(draw.get());
    PassMaterial material(2);
    draw->setMaterial(&material);
    ASSERT_TRUE(draw->getFlags() & cDraw::CTX_MULTI_PASS);
    static const u32 objects[2] = {};
    const u32 refused = draw->getRefusedCount();
    const u32 start = draw->getChangeLogPosition();
    // Every change is one entry, up to the cap.
    for (u32 i = start; i < cDraw::CHANGE_LOG_MAX; ++i) draw->bindObject(600, &objects[i % 2], 0);
    EXPECT_EQ(draw->getChangeLogPosition(), cDraw::CHANGE_LOG_MAX);
    EXPECT_EQ(draw->getRefusedCount(), refused);
    const void* bound = draw->getConstant(600).object;
    // One past it is refused and changes nothing.
    draw->bindObject(600, bound == &objects[0] ? &objects[1] : &objects[0], 0);
    EXPECT_EQ(draw->getChangeLogPosition(), cDraw::CHANGE_LOG_MAX);
    EXPECT_EQ(draw->getRefusedCount(), refused + 1);
    EXPECT_EQ(draw->getConstant(600).object, bound);
}

TEST_F(DrawTest, DepthWritingDrawsGetDepthPrePassCopies) {
    nDraw::RenderTargetView color;
    nDraw::DepthStencilView depth;
    nDraw::DepthStencilState writes(nDraw::DepthStencilState::Desc{0x3, 0});
    nDraw::DepthStencilState tests(nDraw::DepthStencilState::Desc{0x1, 0});
    struct Case {
        u32 pass, binding;
        const nDraw::DepthStencilState* state;
        s32 copyPass;  // -1: no copy
    };
    const Case cases[] = {{11, 0x1, &writes, 3},  {12, 0x1, &writes, 3}, {15, 0x2, &writes, 15},
                          {16, 0x2, &writes, 17}, {11, 0x2, &writes, -1}, {20, 0x2, &writes, -1},
                          {11, 0x1, &tests, -1},  {5, 0x3, &writes, -1}};
    for (const Case& c : cases) {
        auto draw = std::make_unique<ProgramDraw>();
        draw->reads({cDraw::CONST_ALPHA_TEST});
        DrawList list(64);
        list.begin(draw.get());
        // Binding flag 0x1 remembers the views as the scene targets the
        // copies go to; the case's own flags then decide which passes copy.
        draw->setRenderTarget(&color, &depth, 0x1);
        draw->setRenderTarget(&color, &depth, c.binding);
        draw->setRenderStates(nullptr, c.state, nullptr);
        draw->setPass(c.pass);
        draw->setPriority(64);
        draw->state().renderState.stencilWord |= 7;  // the stencil reference
        ASSERT_NE(drawOnce(draw.get()), nullptr) << c.pass;
        const cDraw::DrawRecord* original = testsupport::asDraw(draw->getList()[0].record);
        if (c.copyPass < 0) {
            EXPECT_EQ(draw->getTagNum(), 1u) << c.pass << " " << c.binding;
            continue;
        }
        ASSERT_EQ(draw->getTagNum(), 2u) << c.pass;
        const cDraw::SortEntry& entry = draw->getList()[1];
        // The copied key's pass bits and priority move below the copy pass.
        EXPECT_EQ(entry.key, static_cast<u32>(c.copyPass) << 27 | ((c.pass << 27 | 64) >> 5));
        const cDraw::DrawRecord* copy = testsupport::asDraw(entry.record);
        EXPECT_EQ(copy->first, original->first);
        EXPECT_EQ(copy->target->target.color[0], &color);
        EXPECT_EQ(copy->target->target.depth, &depth);
        EXPECT_EQ(copy->target->target.targetWord & 7, 1u);
        const f32* alpha = static_cast<const f32*>(copy->snapshot->values[0]);
        EXPECT_FLOAT_EQ(alpha[1], 7.0f / 255.0f);
        EXPECT_FLOAT_EQ(alpha[2], c.copyPass == 3 ? 0.00790625f : 0.0f);
        EXPECT_FLOAT_EQ(alpha[3], 1.0f / 1.001f);
        // The draw's own state is untouched by its copies.
        EXPECT_NE(original->snapshot, copy->snapshot);
        EXPECT_EQ(draw->state().snapshot, original->snapshot);
        draw->draw();  // no second set of copies
        EXPECT_EQ(draw->getTagNum(), 2u);
    }
}

// A draw scene whose pass table the test fills.
class PassScene : public nDraw::Scene {
public:
    PassScene() {
        for (PassTargets& row : mPassTargets) row = PassTargets{};
    }
    void set(u32 pass, nDraw::Texture* color, nDraw::Texture* depth) {
        mPassTargets[pass] = PassTargets{{color, nullptr, nullptr, nullptr}, depth};
    }
    void setAttribute(u32 attribute) { mSceneAttribute = attribute; }
};

// A render target and a depth buffer of a scene pass.
struct PassBuffers {
    nDraw::Texture color{16, 16, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET};
    nDraw::Texture depth{16, 16, 1, 15, nDraw::Buffer::USAGE_DEPTH_STENCIL};
};

TEST_F(DrawTest, WithADrawSceneDepthCopiesGoToTheTargetsOfTheirScenePass) {
    nDraw::RenderTargetView color;
    nDraw::DepthStencilView depth;
    nDraw::DepthStencilState writes(nDraw::DepthStencilState::Desc{0x3, 0});
    PassBuffers pass3, pass15, pass17;
    PassScene scene;
    scene.set(3, &pass3.color, &pass3.depth);
    scene.set(15, &pass15.color, &pass15.depth);
    scene.set(17, &pass17.color, &pass17.depth);
    struct Case {
        u32 pass, binding, attribute;
        s32 copyPass;  // -1: no copy
        PassBuffers* targets;
    };
    const Case cases[] = {
        {11, 0x1, 0, 3, &pass3},       {12, 0x1, 0, 3, &pass3},       {15, 0x2, 0, 15, &pass17},
        {16, 0x2, 0, 17, &pass17},     {20, 0x2, 0x80, 17, &pass17},  {20, 0x2, 0, -1, nullptr},
        {20, 0x1, 0x80, -1, nullptr},  {16, 0x1, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        auto draw = std::make_unique<ProgramDraw>();
        DrawList list(64);
        list.begin(draw.get());
        draw->setRenderTarget(&color, &depth, 0x1);
        draw->setRenderTarget(&color, &depth, c.binding);
        scene.setAttribute(c.attribute);
        draw->state().scene = &scene;
        draw->setRenderStates(nullptr, &writes, nullptr);
        draw->setPass(c.pass);
        draw->setPriority(64);
        ASSERT_NE(drawOnce(draw.get()), nullptr) << c.pass;
        if (c.copyPass < 0) {
            EXPECT_EQ(draw->getTagNum(), 1u) << c.pass << " " << c.binding << " " << c.attribute;
            continue;
        }
        ASSERT_EQ(draw->getTagNum(), 2u) << c.pass;
        const cDraw::SortEntry& entry = draw->getList()[1];
        EXPECT_EQ(entry.key >> 27, static_cast<u32>(c.copyPass)) << c.pass;
        const cDraw::TargetGroup& t = testsupport::asDraw(entry.record)->target->target;
        EXPECT_EQ(t.color[0], c.targets->color.getColorView(0)) << c.pass;
        EXPECT_EQ(t.depth, c.targets->depth.getDepthView(0)) << c.pass;
        EXPECT_EQ(t.targetWord & 7, 1u);
    }
    // A scene pass without a depth target takes no copies.
    auto draw = std::make_unique<ProgramDraw>();
    DrawList list(64);
    list.begin(draw.get());
    draw->setRenderTarget(&color, &depth, 0x1);
    scene.set(3, &pass3.color, nullptr);
    draw->state().scene = &scene;
    draw->setRenderStates(nullptr, &writes, nullptr);
    draw->setPass(11);
    ASSERT_NE(drawOnce(draw.get()), nullptr);
    EXPECT_EQ(draw->getTagNum(), 1u);
}

TEST_F(DrawTest, BackFaceCopiesDrawMirroredIntoPassTwoAndKeepTheirRecordsUntilTheStateChanges) {
    // Binding flag 0x40 alone: back-face copies and no depth pre-pass.
    nDraw::RenderTargetView color;
    nDraw::DepthStencilView depth;
    nDraw::DepthStencilState writes(nDraw::DepthStencilState::Desc{0x3, 0});
    nDraw::RasterizerState culls(nDraw::RasterizerState::Desc{1 | 1u << 3, 0, 0, 0});
    PassBuffers pass2;
    PassScene scene;
    scene.set(2, &pass2.color, &pass2.depth);
    auto draw = std::make_unique<ProgramDraw>();
    draw->reads({cDraw::CONST_ALPHA_TEST, 500});
    DrawList list(64);
    list.begin(draw.get());
    draw->setRenderTarget(&color, &depth, 0x40);
    draw->state().scene = &scene;
    draw->setRenderStates(nullptr, &writes, nullptr);
    draw->setPass(11);
    draw->setPriority(5);
    setValue(draw.get(), 500, 1.0f);

    ASSERT_NE(drawOnce(draw.get()), nullptr);
    ASSERT_EQ(draw->getTagNum(), 2u);
    const cDraw::DrawRecord* original = testsupport::asDraw(draw->getList()[0].record);
    const cDraw::SortEntry first = draw->getList()[1];
    EXPECT_EQ(first.key, 2u << 27 | 5u);
    const cDraw::DrawRecord* copy = testsupport::asDraw(first.record);
    EXPECT_EQ(copy->target->target.color[0], pass2.color.getColorView(0));
    EXPECT_EQ(copy->target->target.depth, pass2.depth.getDepthView(0));
    EXPECT_EQ(copy->renderState->state.stencilWord ^ original->renderState->state.stencilWord,
              static_cast<u32>(cDraw::STENCIL_MIRROR));
    EXPECT_EQ(copy->renderState->state.depthStencil, &writes);
    const f32* alpha = static_cast<const f32*>(copy->snapshot->values[0]);
    EXPECT_FLOAT_EQ(alpha[3], 1.1f);
    EXPECT_FLOAT_EQ(alpha[4], 1.0f);
    EXPECT_EQ(valueOf(copy->snapshot, 1), 1.0f);

    // The same state: the copy's three records again.
    drawOnce(draw.get());
    ASSERT_EQ(draw->getTagNum(), 4u);
    const cDraw::DrawRecord* again = testsupport::asDraw(draw->getList()[3].record);
    EXPECT_EQ(again->target, copy->target);
    EXPECT_EQ(again->renderState, copy->renderState);
    EXPECT_EQ(again->snapshot, copy->snapshot);
    EXPECT_NE(again->first, copy->first);

    // A constant changes: the copy's snapshot holds the new value.
    setValue(draw.get(), 500, 2.0f);
    drawOnce(draw.get());
    const cDraw::DrawRecord* changed = testsupport::asDraw(draw->getList()[5].record);
    EXPECT_NE(changed->snapshot, copy->snapshot);
    EXPECT_EQ(valueOf(changed->snapshot, 1), 2.0f);
    EXPECT_EQ(valueOf(copy->snapshot, 1), 1.0f);

    // The render states change: new records, still mirrored against the draw's.
    draw->setRenderStates(nullptr, nullptr, &culls);
    ASSERT_NE(drawOnce(draw.get()), nullptr);
    const cDraw::DrawRecord* culled = testsupport::asDraw(draw->getList()[6].record);
    const cDraw::DrawRecord* remade = testsupport::asDraw(draw->getList()[7].record);
    EXPECT_NE(remade->renderState, changed->renderState);
    EXPECT_EQ(remade->renderState->state.rasterizer, &culls);
    EXPECT_EQ(remade->renderState->state.stencilWord ^ culled->renderState->state.stencilWord,
              static_cast<u32>(cDraw::STENCIL_MIRROR));

    // Without a draw scene there are no pass-2 targets and no copies.
    draw->state().scene = nullptr;
    drawOnce(draw.get());
    EXPECT_EQ(draw->getTagNum(), 9u);
}

// A context that notes what the alpha entry held at each program fetch.
class AlphaWatchDraw : public ProgramDraw {
public:
    std::vector<cDraw::ConstantEntry> atFetch;

protected:
    const sShader2::ShaderRecord* fetchProgram(sShader2::InputRecord* input, u32 optionWord) override {
        atFetch.push_back(getConstant(cDraw::CONST_ALPHA));
        return ProgramDraw::fetchProgram(input, optionWord);
    }
};

TEST_F(DrawTest, ADepthCopyFetchesWithItsOwnAlphaEntryAndSnapshotsTheEarlierOne) {
    // A description whose alpha entries are functions, so that each holds an
    // object of its own.
    shadertest::ShaderRoot root;
    mfx::Builder b(1040, 1);
    for (u32 i = 1027; i <= 1037; ++i) {
        if (i == 1028) continue;
        b.object(i, "FAlpha" + std::to_string(i), rShader2::KIND_FUNCTION, mfx::Builder::bytes(std::vector<u32>(15, 0)));
    }
    root.write(b.finish());
    sShader2 shaders(nullptr, false);
    const void* variant36 = shaders.getObject(1036).object;
    const void* variant37 = shaders.getObject(1037).object;
    ASSERT_TRUE(variant36 && variant37 && variant36 != variant37);

    // The draw's colour view allows alpha-to-coverage, the copy's does not:
    // the draw takes variant 1036, its copy 1037.
    nDraw::Texture coverage(16, 16, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET,
                            nDraw::Texture::FLAG_ALPHA_TO_COVERAGE);
    PassBuffers pass3;
    PassScene scene;
    scene.set(3, &pass3.color, &pass3.depth);
    nDraw::DepthStencilState writes(nDraw::DepthStencilState::Desc{0x3, 0});
    auto draw = std::make_unique<AlphaWatchDraw>();
    draw->reads({cDraw::CONST_ALPHA});
    DrawList list(64);
    list.begin(draw.get());
    draw->setRenderTarget(coverage.getColorView(0), pass3.depth.getDepthView(0), 0x1);
    draw->state().scene = &scene;
    draw->setRenderStates(nullptr, &writes, nullptr);
    draw->setPass(11);
    draw->state().stateFlags |= cDraw::SF_ALPHA_TEST | cDraw::SF_ALPHA_VARIANT | cDraw::SF_ALPHA_COVERAGE |
                                cDraw::SF_CONSTANTS_CHANGED | 128u << 11;
    ASSERT_NE(drawOnce(draw.get()), nullptr);
    ASSERT_EQ(draw->getTagNum(), 2u);
    const cDraw::DrawRecord* original = testsupport::asDraw(draw->getList()[0].record);
    const cDraw::DrawRecord* copy = testsupport::asDraw(draw->getList()[1].record);

    ASSERT_EQ(draw->atFetch.size(), 2u);
    EXPECT_EQ(draw->atFetch[0].object, variant36);
    EXPECT_EQ(draw->atFetch[1].object, variant37);  // the copy's variant chose its program
    EXPECT_EQ(draw->atFetch[1].extra,
              sShader2::choiceWord(0x84F11000u | cDraw::CONST_ALPHA, shaders.getObjectId(1037)));
    EXPECT_EQ(original->snapshot->values[0], variant36);
    EXPECT_EQ(copy->snapshot->values[0], variant36);  // its values take the entry as it was
    // The context keeps the draw's entry.
    EXPECT_EQ(draw->getConstant(cDraw::CONST_ALPHA).object, variant36);
    EXPECT_EQ(draw->getConstant(cDraw::CONST_ALPHA).extra,
              sShader2::choiceWord(0x84F11000u | cDraw::CONST_ALPHA, shaders.getObjectId(1036)));
    // The copy's snapshot says alpha-to-coverage does not apply to it.
    EXPECT_EQ(copy->snapshot->stateFlags & cDraw::SF_ALPHA_COVERAGE, 0u);
    EXPECT_NE(original->snapshot->stateFlags & cDraw::SF_ALPHA_COVERAGE, 0u);
}

TEST_F(DrawTest, AlphaFactorAndTexturesWriteTheirEntries) {
    auto draw = std::make_unique<ProgramDraw>();
    DrawList list(64);
    list.begin(draw.get());
    const void* before = draw->getConstant(cDraw::CONST_ALPHA_TEST).object;
    draw->setAlphaFactor(1.0f);  // unchanged: no new block
    EXPECT_EQ(draw->getConstant(cDraw::CONST_ALPHA_TEST).object, before);
    draw->setAlphaFactor(0.5f);
    const f32* block = static_cast<const f32*>(draw->getConstant(cDraw::CONST_ALPHA_TEST).object);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[4], 0.5f);

    nDraw::Texture texture(4, 4, 1, 7, nDraw::Buffer::USAGE_STATIC);
    draw->commitState();
    EXPECT_EQ(draw->state().stateFlags & cDraw::SF_FETCH_PROGRAM, 0u);
    draw->setTexture(600, &texture);
    EXPECT_EQ(draw->getConstant(600).object, &texture);
    EXPECT_EQ(texture.getRefFrame(), static_cast<s32>(fixture.render->getFrameNumber()) + 1);
    draw->setTexture(600, nullptr);
    EXPECT_EQ(draw->getConstant(600).extra, 0u);
}

}  // namespace
