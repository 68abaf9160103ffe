#include "engine/render/nDrawQuery.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/render/cDraw.h"
#include "platform/d3d9/AdapterProfile.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

// One measurement of `samples` samples, ended in the current frame.
void measure(testsupport::RenderFixture& fixture, nDraw::Query& query, DWORD samples) {
    d3d9::headless::setOcclusionResult(fixture.device, samples);
    query.issueBegin();
    query.issueEnd();
}

// Query issues the device has seen.
size_t issues(IDirect3DDevice9* device) {
    size_t n = 0;
    for (const d3d9::Frame& frame : device->frames())
        for (const d3d9::LoggedCall& call : frame.calls) n += call.call == d3d9::Call::IssueQuery;
    return n;
}

void nextFrame(testsupport::RenderFixture& fixture) {
    fixture.render->beginFrame();
    fixture.render->endFrame();
}

TEST(OcclusionQueryTest, ResultsComeInIssueOrderWithTheirFramesAndAFullRingDropsBegins) {
    testsupport::RenderFixture fixture;
    nDraw::OcclusionQuery query;
    ASSERT_TRUE(query.hasQueries());
    EXPECT_TRUE(query.isRegistered());  // remade after device resets
    EXPECT_EQ(query.getResult(), nDraw::Query::NO_RESULT);

    s32 frames[3] = {};
    for (u32 i = 0; i < 3; ++i) {
        frames[i] = static_cast<s32>(fixture.render->getFrameNumber());
        measure(fixture, query, 100 + i);
        nextFrame(fixture);
    }
    // Three ended and unread: the fourth measurement is dropped.
    const size_t before = issues(fixture.device);
    measure(fixture, query, 999);
    EXPECT_EQ(issues(fixture.device), before);

    s32 frame = -1;
    EXPECT_EQ(query.getResult(&frame), 100u);
    EXPECT_EQ(frame, frames[0]);
    // A slot is free again.
    measure(fixture, query, 103);
    for (u32 want : {101u, 102u, 103u}) EXPECT_EQ(query.getResult(), want);
    EXPECT_EQ(query.getResult(), nDraw::Query::NO_RESULT);

    // A result still pending on the device is not taken and not skipped.
    d3d9::headless::setOcclusionResult(fixture.device, 7, 2);
    query.issueBegin();
    query.issueEnd();
    EXPECT_EQ(query.getResult(), nDraw::Query::NO_RESULT);
    EXPECT_EQ(query.getResult(), nDraw::Query::NO_RESULT);
    EXPECT_EQ(query.getResult(), 7u);

    // An end without a begin, and a second begin, issue nothing.
    const size_t quiet = issues(fixture.device);
    query.issueEnd();
    query.issueBegin();
    query.issueBegin();
    EXPECT_EQ(issues(fixture.device), quiet + 1);
    query.issueEnd();
}

TEST(OcclusionQueryTest, ADeviceResetDropsMeasurementsInFlightAndKeepsTheRingUsable) {
    testsupport::RenderFixture fixture;
    nDraw::OcclusionQuery query;
    measure(fixture, query, 5);
    measure(fixture, query, 6);
    query.onDeviceLost();
    EXPECT_FALSE(query.hasQueries());
    query.onDeviceReset();
    ASSERT_TRUE(query.hasQueries());
    // The lost measurements are gone; new ones come back, and the ring can
    // fill up again (it did not stay clogged by unreadable slots).
    EXPECT_EQ(query.getResult(), nDraw::Query::NO_RESULT);
    for (u32 round = 0; round < 3; ++round) {
        measure(fixture, query, 40 + round);
        EXPECT_EQ(query.getResult(), 40u + round);
    }
}

TEST(OcclusionQueryTest, WithoutDeviceSupportEveryMarkIsANoOp) {
    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    profile.occlusionQueries = false;
    d3d9::headless::setAdapterProfile(profile);
    {
        testsupport::RenderFixture fixture;
        nDraw::OcclusionQuery query;
        EXPECT_FALSE(query.hasQueries());
        const size_t before = issues(fixture.device);
        measure(fixture, query, 3);
        EXPECT_EQ(issues(fixture.device), before);
        EXPECT_EQ(query.getResult(), nDraw::Query::NO_RESULT);
    }
    d3d9::headless::resetAdapterProfile();
}

TEST(OcclusionQueryTest, MarksAreRecordedAsCommandsInTheCurrentPass) {
    testsupport::RenderFixture fixture{64, 32, true};
    fixture.render->beginFrame();
    {
        nDraw::OcclusionQuery query;
        auto draw = std::make_unique<cDraw>();
        testsupport::DrawList list(64);
        list.begin(draw.get());
        draw->setPass(17);
        ASSERT_TRUE(draw->beginQuery(&query));
        ASSERT_TRUE(draw->endQuery(&query));
        EXPECT_FALSE(draw->beginQuery(nullptr));
        ASSERT_EQ(draw->getTagNum(), 2u);
        for (u32 i = 0; i < 2; ++i) {
            const cDraw::SortEntry& entry = draw->getList()[i];
            ASSERT_EQ(cDraw::kindOf(entry.record), cDraw::KIND_QUERY);
            const auto* record = reinterpret_cast<const cDraw::QueryRecord*>(entry.record);
            EXPECT_EQ(record->end, i);
            EXPECT_EQ(record->query, &query);
            EXPECT_EQ(entry.key >> 27, 17u);
        }
        EXPECT_EQ(query.getRefFrame(), static_cast<s32>(fixture.render->getFrameNumber()) + 1);
    }
    fixture.render->endFrame();
}

}  // namespace
