#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/cDraw.h"
#include "engine/render/nDrawCommandCache.h"
#include "engine/render/sShader2.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using testsupport::DrawList;

// A context whose program reads any number of constant-table entries.
class WideDraw : public cDraw {
public:
    void reads(const std::vector<u32>& indices) {
        objects = indices;
        program.objects = objects.data();
        program.objectNum = static_cast<u32>(objects.size());
    }
    sShader2::ShaderRecord program{};
    std::vector<u32> objects;

protected:
    const sShader2::ShaderRecord* fetchProgram(sShader2::InputRecord*, u32) override { return &program; }
};

// Constant buffers at entries 1..40 of the shader description.
constexpr u32 kBuffers = 40;

class CommandCacheTest : public ::testing::Test {
protected:
    CommandCacheTest() {
        mfx::Builder b(kBuffers + 1, 0);
        for (u32 i = 1; i <= kBuffers; ++i)
            b.object(i, "Buffer" + std::to_string(i), rShader2::KIND_CONSTANT_BUFFER, mfx::Builder::bytes({4, 0, 0, 0}));
        root.write(b.finish());
        shaders = std::make_unique<sShader2>();
    }
    void SetUp() override {
        fixture.render->beginFrame();
        list.begin(&draw);
    }
    void TearDown() override { fixture.render->endFrame(); }

    // One draw of three vertices under the current state.
    void record() {
        draw.commitState();
        draw.allocVertices(3, 16);
        draw.draw();
    }
    nDraw::CommandCache* cacheOf(const std::vector<u32>& reads) {
        draw.reads(reads);
        draw.state().stateFlags |= cDraw::SF_CONSTANTS_CHANGED;  // a new snapshot for the new reads
        draw.beginCache();
        record();
        return draw.endCache();
    }
    const sShader2::RuntimeEntry* table() const { return &draw.getConstant(0); }

    shadertest::ShaderRoot root;
    testsupport::RenderFixture fixture{64, 32, true};
    std::unique_ptr<sShader2> shaders;
    WideDraw draw;
    DrawList list{256};
};

TEST_F(CommandCacheTest, ACachedDrawKeepsItsKeyAndGetsATargetRecordOnReplay) {
    draw.beginCache();
    EXPECT_EQ(draw.endCache(), nullptr);  // nothing recorded

    draw.setPass(12);
    draw.setPriority(5);
    draw.reads({});
    draw.beginCache();
    record();
    record();
    nDraw::CommandCache* cache = draw.endCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(draw.getTagNum(), 0u);  // taken off the list
    ASSERT_EQ(cache->getEntryCount(), 2u);
    const u32 key = cache->getEntries()[0].key;
    EXPECT_EQ(key >> 27, 12u);

    // A new frame: no target record yet, and another priority.
    list.begin(&draw);
    draw.setPass(12);
    draw.setPriority(40);
    EXPECT_EQ(draw.state().targetRecord, nullptr);
    ASSERT_TRUE(draw.drawCache(cache));
    ASSERT_EQ(draw.getTagNum(), 2u);
    ASSERT_NE(draw.state().targetRecord, nullptr);
    const u8* data = cache->getData();
    for (u32 i = 0; i < 2; ++i) {
        const cDraw::SortEntry& e = draw.getList()[i];
        EXPECT_EQ(e.key, key);
        const cDraw::DrawRecord* d = testsupport::asDraw(e.record);
        EXPECT_EQ(d->target, draw.state().targetRecord);
        // The replay points into its own copy, not into the cache.
        const u8* snapshot = reinterpret_cast<const u8*>(d->snapshot);
        EXPECT_FALSE(snapshot >= data && snapshot < data + cache->getDataSize());
        EXPECT_EQ(d->snapshot->program, &draw.program);
        EXPECT_EQ(d->count, 3u);
    }
    // Both draws share one copied snapshot.
    EXPECT_EQ(testsupport::asDraw(draw.getList()[0].record)->snapshot,
              testsupport::asDraw(draw.getList()[1].record)->snapshot);
    cache->release();
}

TEST_F(CommandCacheTest, RebindingATextureTheProgramReadsMakesTheCacheStale) {
    int textureA = 0, textureB = 0;
    draw.bindObject(700, &textureA, 0x12345000u | 700);
    // 978 (the face entry) never counts as a dependency.
    nDraw::CommandCache* cache = cacheOf({700, 978, 701});
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getDependencyCount(), 2u);
    EXPECT_TRUE(cache->isValid(table()));
    // Only the id word's index bits change: still valid.
    draw.bindObject(700, &textureA, 0x12345000u | 5);
    EXPECT_TRUE(cache->isValid(table()));
    draw.bindObject(700, &textureB, 0x54321000u | 700);
    EXPECT_FALSE(cache->isValid(table()));
    draw.bindObject(700, &textureA, 0x12345000u | 700);
    EXPECT_TRUE(cache->isValid(table()));
    cache->release();
}

TEST_F(CommandCacheTest, PatchesTakeTheReplayingContextsValuesAndFailWithoutOne) {
    std::vector<u32> buffers;
    for (u32 i = 1; i <= 3; ++i) buffers.push_back(i);
    buffers.push_back(cDraw::CONST_ALPHA_TEST);  // never patched: its frame-memory block is copied
    f32* alpha = reinterpret_cast<f32*>(draw.writeConstant(cDraw::CONST_ALPHA_TEST));
    ASSERT_NE(alpha, nullptr);
    alpha[0] = 0.25f;
    nDraw::CommandCache* cache = cacheOf(buffers);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getPatchCount(), 3u);

    // Buffer 2 has no value in the replaying context: no replay, no entries.
    list.begin(&draw);
    draw.writeConstant(1);
    draw.writeConstant(3);
    EXPECT_FALSE(draw.drawCache(cache));
    EXPECT_EQ(draw.getTagNum(), 0u);

    u32* two = draw.writeConstant(2);
    ASSERT_TRUE(draw.drawCache(cache));
    ASSERT_EQ(draw.getTagNum(), 1u);
    const cDraw::ShaderSnapshot* s = testsupport::asDraw(draw.getList()[0].record)->snapshot;
    EXPECT_EQ(s->values[0], draw.getConstant(1).object);
    EXPECT_EQ(s->values[1], two);
    EXPECT_EQ(s->values[2], draw.getConstant(3).object);
    ASSERT_NE(s->values[3], nullptr);
    EXPECT_NE(s->values[3], alpha);
    EXPECT_FLOAT_EQ(static_cast<const f32*>(s->values[3])[0], 0.25f);
    cache->release();
}

TEST_F(CommandCacheTest, ACacheBeyondItsPatchOrDependencyLimitIsNotMade) {
    struct Case {
        std::vector<u32> reads;
        bool made;
    };
    std::vector<u32> patches32, patches33, deps64, deps65;
    for (u32 i = 1; i <= 33; ++i) (i <= 32 ? patches32 : patches33).push_back(i);
    patches33.insert(patches33.begin(), patches32.begin(), patches32.end());
    // Entries past the description have no descriptor: dependencies only.
    for (u32 i = 0; i < 65; ++i) (i < 64 ? deps64 : deps65).push_back(2000 + i);
    deps65.insert(deps65.begin(), deps64.begin(), deps64.end());
    const Case cases[] = {{patches32, true}, {patches33, false}, {deps64, true}, {deps65, false}};
    for (const Case& c : cases) {
        nDraw::CommandCache* cache = cacheOf(c.reads);
        EXPECT_EQ(cache != nullptr, c.made) << c.reads.size();
        EXPECT_EQ(draw.getTagNum(), 0u);
        if (!cache) continue;
        EXPECT_LE(cache->getPatchCount(), nDraw::CommandCache::PATCH_MAX);
        EXPECT_LE(cache->getDependencyCount(), nDraw::CommandCache::DEPENDENCY_MAX);
        cache->release();
    }
}

}  // namespace
