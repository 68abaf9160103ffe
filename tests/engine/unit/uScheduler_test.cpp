#include "engine/unit/uScheduler.h"

#include <gtest/gtest.h>

#include "engine/system/cFrameClock.h"
#include "engine/unit/sUnit.h"
#include "tests/engine/unit/MetaTestSupport.h"

namespace {

using namespace metatest;
using R = rScheduler;

struct Track {
    u8 kind;
    u8 type = 0;
    u32 word4 = 0;
    const char* name = "";
    u32 word12 = 0;
    std::vector<u32> keys = {};    // frame | code << 24
    std::vector<u32> words = {};   // value table as words (kinds 6, 8, 10, 11, 13, 7, 14)
    std::vector<u8> bytes = {};    // value table as bytes (kind 9)
    std::vector<const char*> texts = {};  // kind 12: pool texts, null for none
};

u32 key(u32 frame, u32 code) { return frame | code << 24; }

u32 floatWord(f32 v) {
    u32 w;
    std::memcpy(&w, &v, 4);
    return w;
}

// Header, track records, key and value tables, then the string pool (which
// starts with an empty text so that no value names offset 0).
std::vector<u8> buildSdl(u32 frameWord, u32 marker, const std::vector<Track>& tracks, u16 version = 19) {
    Bytes pool;
    pool.put8(0);
    Bytes b;
    b.put32(R::MAGIC);
    b.put16(version);
    b.put16(static_cast<u16>(tracks.size()));
    b.put32(0);
    b.put32(frameWord);
    b.put32(marker);
    const u32 poolWord = b.put32(0);
    std::vector<u32> recordAt;
    for (const Track& t : tracks) {
        recordAt.push_back(b.size());
        b.put8(t.kind);
        b.put8(t.type);
        b.put16(static_cast<u16>(t.keys.size()));
        b.put32(t.word4);
        b.put32(pool.putText(t.name));
        b.put32(t.word12);
        b.put32(0);
        b.put32(0);
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (t.kind < R::KIND_INTEGER) continue;
        b.align(4);
        b.u32At(recordAt[i] + 16, b.size());
        for (u32 k : t.keys) b.put32(k);
        b.u32At(recordAt[i] + 20, b.size());
        for (u32 w : t.words) b.put32(w);
        for (u8 v : t.bytes) b.put8(v);
        for (const char* text : t.texts) b.put32(text ? pool.putText(text) : 0);
    }
    b.align(4);
    b.u32At(poolWord, b.size());
    b.data.insert(b.data.end(), pool.data.begin(), pool.data.end());
    return b.data;
}

rScheduler* loadSdl(const std::vector<u8>& bytes) {
    auto* r = new rScheduler;
    Reader in(bytes);
    if (!r->load(&in.stream)) {
        r->release();
        return nullptr;
    }
    return r;
}

// ---- the resource --------------------------------------------------------------------

TEST(SchedulerResource, HeaderWords) {
    rScheduler* r = loadSdl(buildSdl(0x01000078, 0, {}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getTrackNum(), 0u);
    EXPECT_EQ(r->getFrameNum(), 120u);
    EXPECT_TRUE(r->isFloorFrame());
    EXPECT_EQ(r->getMarkerTrack(), nullptr);
    r->release();

    EXPECT_EQ(loadSdl(buildSdl(100, 0, {}, 18)), nullptr);
    std::vector<u8> magic = buildSdl(100, 0, {});
    magic[0] = 'X';
    EXPECT_EQ(loadSdl(magic), nullptr);

    rScheduler empty;
    EXPECT_EQ(empty.getFrameNum(), 0u);
    EXPECT_FALSE(empty.isFloorFrame());
}

TEST(SchedulerResource, TracksAreResolvedOnce) {
    const std::vector<Track> tracks = {
        {R::KIND_UNIT, 0, 3, "unit", uMetaUnit::DTI.getID()},
        {R::KIND_SYSTEM, 0, 0, "system", 0x7FFFFFF0},  // unknown class
        {R::KIND_STRING, P::TYPE_STRING, 0, "mText", 0, {key(0, 0), key(5, 0)}, {}, {}, {"hello", nullptr}},
        {R::KIND_RESOURCE, 0, 0, "mRes", 0, {key(0, 0)}, {}, {}, {"\x7F\x7F\x7F\x7Fpath"}},  // {class id, path}: class unknown
    };
    rScheduler* r = loadSdl(buildSdl(60, 2, tracks));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getTrack(0)->dti, &uMetaUnit::DTI);
    EXPECT_STREQ(r->getTrack(0)->name, "unit");
    EXPECT_EQ(r->getTrack(1)->dti, nullptr);
    EXPECT_STREQ(r->getTrack(2)->strings[0], "hello");
    EXPECT_EQ(r->getTrack(2)->strings[1], nullptr);
    EXPECT_EQ(r->getTrack(3)->resources[0], nullptr);  // plays as no resource
    EXPECT_EQ(r->getMarkerTrack(), r->getTrack(2));
    r->release();
}

TEST(SchedulerResource, MalformedFilesAreRefused) {
    const Track named{R::KIND_NAMED, 0, 0, "n"};
    const Track value{R::KIND_INTEGER, P::TYPE_S32, 0, "mValue", 0, {key(0, 0)}, {5}};
    rScheduler* good = loadSdl(buildSdl(60, 1, {named, value}));
    ASSERT_NE(good, nullptr) << "the good file";
    good->release();

    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<Case> cases = {
        {"owner past the tracks", buildSdl(60, 0, {named, Track{R::KIND_INTEGER, 10, 2, "v", 0, {key(0, 0)}, {1}}})},
        {"unit reference past the tracks",
         buildSdl(60, 0, {named, Track{R::KIND_UNITREF, 2, 0, "r", 0, {key(0, 0)}, {2}}})},
        {"marker index past the tracks", buildSdl(60, 2, {named, value})},
        {"marker track without keys", buildSdl(60, 1, {named, named})},
        {"unknown kind", buildSdl(60, 0, {Track{15}})},
        {"kind 0", buildSdl(60, 0, {Track{0}})},
    };
    // Offsets and texts that leave the image.
    std::vector<u8> keys = buildSdl(60, 0, {named, value});
    const u32 far = 0x7FFFFFF0;
    std::memcpy(keys.data() + 24 + 24 + 16, &far, 4);
    cases.push_back({"key table past the end", keys});
    std::vector<u8> values = buildSdl(60, 0, {named, value});
    std::memcpy(values.data() + 24 + 24 + 20, &far, 4);
    cases.push_back({"value table past the end", values});
    std::vector<u8> name = buildSdl(60, 0, {named, value});
    name.pop_back();  // the pool's last text loses its terminator
    cases.push_back({"unterminated name", name});
    std::vector<u8> tracks = buildSdl(60, 0, {named});
    tracks[6] = 50;
    cases.push_back({"more tracks than the file holds", tracks});
    for (const Case& c : cases) EXPECT_EQ(loadSdl(c.bytes), nullptr) << c.what;
}

// ---- the unit ----------------------------------------------------------------------------

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        units = new sUnit;
        scheduler = new uScheduler;
        units->addUnit(1, scheduler, 0);
    }
    void TearDown() override {
        delete units;  // deletes the scheduler and the units of its tracks
        EXPECT_EQ(uMetaUnit::sAlive, 0);
    }
    void play(const std::vector<u8>& bytes) {
        rScheduler* r = loadSdl(bytes);
        ASSERT_NE(r, nullptr);
        scheduler->setScheduler(r);
        r->release();  // the scheduler holds its own reference
    }
    // One frame of the unit system, with the main object's reference check first.
    void frame() {
        getUnitRefList().checkAll();
        units->move();
        units->lateMove();
        units->finalMove();
    }
    uMetaUnit* unit() { return static_cast<uMetaUnit*>(scheduler->getUnitList(0)); }

    sUnit* units = nullptr;
    uScheduler* scheduler = nullptr;
};

// A unit track (0) and a value track writing into the unit's field.
std::vector<Track> unitWith(const Track& value) {
    return {Track{R::KIND_UNIT, 0, 2, "unit", uMetaUnit::DTI.getID()}, value};
}

// Writes the frame number itself: v - kf + n with v = 0 and kf = 0.
const Track kFrameWriter{R::KIND_INTEGER, P::TYPE_S32, 0, "mValue", 0, {key(0, 1)}, {0}};

TEST_F(SchedulerTest, LoopingAndStoppingAtTheEnd) {
    play(buildSdl(100, 0, unitWith(kFrameWriter)));
    scheduler->setPause(false);
    scheduler->setFrame(98.0f);
    std::vector<s32> seen;
    for (int i = 0; i < 3; ++i) {
        frame();
        seen.push_back(unit()->mValue);
    }
    EXPECT_EQ(seen, (std::vector<s32>{98, 99, 0}));
    EXPECT_EQ(unit()->getMoveLine(), 2u);

    scheduler->mLoop = false;
    scheduler->setFrame(99.0f);
    frame();
    frame();  // evaluates once at 100
    EXPECT_EQ(unit()->mValue, 100);
    const s32 writes = unit()->mSetCount;
    frame();
    frame();
    EXPECT_EQ(scheduler->getFrame(), 100.0f);
    EXPECT_EQ(unit()->mSetCount, writes);  // no further writes at the end

    // Backwards from 0.5: to the end when looping, to 0 when not.
    scheduler->mSpeed = -1.0f;
    scheduler->setFrame(0.5f);
    frame();
    EXPECT_EQ(scheduler->getFrame(), 0.0f);
    scheduler->mLoop = true;
    scheduler->setFrame(0.5f);
    frame();
    EXPECT_EQ(scheduler->getFrame(), 100.0f);
}

TEST_F(SchedulerTest, InterpolationCodes) {
    struct Case {
        const char* what;
        Track track;
        f32 frame;
        f32 expected;  // mValue for integers, mReal for reals, mVector[1] for vectors
    };
    const std::vector<Case> cases = {
        {"integer linear", {R::KIND_INTEGER, 10, 0, "mValue", 0, {key(0, 3), key(10, 0)}, {10, 20}}, 2.5f, 12},
        {"integer past the last key", {R::KIND_INTEGER, 10, 0, "mValue", 0, {key(0, 3), key(10, 0)}, {10, 20}}, 15, 20},
        {"integer hold", {R::KIND_INTEGER, 10, 0, "mValue", 0, {key(0, 0), key(10, 0)}, {10, 20}}, 7.5f, 10},
        {"integer cubic", {R::KIND_INTEGER, 10, 0, "mValue", 0, {key(0, 5), key(10, 0)}, {10, 20}}, 5, 15},
        {"integer elapsed", {R::KIND_INTEGER, 10, 0, "mValue", 0, {key(2, 4)}, {100}}, 7.5f, 105},
        {"real linear", {R::KIND_REAL, 12, 0, "mReal", 0, {key(0, 3), key(4, 0)}, {floatWord(1), floatWord(3)}}, 1, 1.5f},
        {"real elapsed", {R::KIND_REAL, 12, 0, "mReal", 0, {key(2, 1)}, {floatWord(1)}}, 3.5f, 2.5f},
        // Catmull-Rom through 0, 0, 10, 10 at the middle of the second segment.
        {"real cubic",
         {R::KIND_REAL, 12, 0, "mReal", 0, {key(0, 5), key(1, 5), key(2, 5), key(3, 5)},
          {floatWord(0), floatWord(0), floatWord(10), floatWord(10)}},
         1.5f, 5},
        {"real cubic from the first key",
         {R::KIND_REAL, 12, 0, "mReal", 0, {key(0, 5), key(2, 5)}, {floatWord(0), floatWord(8)}}, 1, 4},
        {"vector linear",
         {R::KIND_VECTOR, 21, 0, "mVector", 0, {key(0, 3), key(2, 0)},
          {0, floatWord(2), 0, 0, 0, floatWord(4), 0, 0}},
         1, 3},
    };
    for (const Case& c : cases) {
        play(buildSdl(100, 0, unitWith(c.track)));
        scheduler->setFrame(c.frame);
        frame();
        uMetaUnit* u = unit();
        ASSERT_NE(u, nullptr) << c.what;
        const f32 got = c.track.kind == R::KIND_INTEGER ? static_cast<f32>(u->mValue)
                        : c.track.kind == R::KIND_REAL  ? u->mReal
                                                        : u->mVector[1];
        EXPECT_FLOAT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(SchedulerTest, TriggerKeysFireWhenTheFramePassesThem) {
    play(buildSdl(100, 0, unitWith(Track{R::KIND_EVENT, P::TYPE_EVENT, 0, "Fire", 0, {key(5, 2)}, {0}})));
    scheduler->setPause(false);
    scheduler->setFrame(4.5f);
    frame();  // at 4.5: not yet
    EXPECT_EQ(unit()->mEvents, 0);
    scheduler->mPause = true;
    frame();  // from 4.5 to 5.5
    EXPECT_EQ(unit()->mEvents, 1);
    frame();  // staying at 5.5
    EXPECT_EQ(unit()->mEvents, 1);
    scheduler->setFrame(4.5f);
    frame();
    scheduler->setFrame(5.5f);
    frame();
    EXPECT_EQ(unit()->mEvents, 2);
    // Pausing and unpausing at the same frame evaluates once more (from the
    // frame before, so the key fires again).
    scheduler->setPause(false);
    scheduler->setPause(true);
    frame();
    EXPECT_EQ(unit()->mEvents, 3);
}

TEST_F(SchedulerTest, Markers) {
    const Track markers{R::KIND_INTEGER, P::TYPE_S32, 0, "none", 0, {key(0, 0), key(30, 0), key(60, 0)}, {0, 0, 0}};
    play(buildSdl(100, 2, {Track{R::KIND_NAMED, 0, 0, "n"}, Track{R::KIND_NAMED, 0, 0, "n"}, markers}));
    scheduler->setFrame(45.0f);
    EXPECT_EQ(scheduler->getMarkerNo(), 1u);
    EXPECT_FLOAT_EQ(scheduler->getMarkerFrame(), 15.0f);
    scheduler->setMarkerFrame(100.0f);
    EXPECT_EQ(scheduler->getFrame(), 59.0f);
    scheduler->setFrame(75.0f);
    scheduler->setMarkerFrame(100.0f);
    EXPECT_EQ(scheduler->getFrame(), 99.0f);  // after the last marker the end bounds it
    scheduler->jumpToMarker(7);
    EXPECT_EQ(scheduler->getFrame(), 60.0f);

    // With marker adjustment the evaluation holds one frame before a marker.
    const Track real{R::KIND_REAL, P::TYPE_F32, 0, "mReal", 0, {key(0, 1)}, {0}};
    const Track marker{R::KIND_INTEGER, P::TYPE_S32, 0, "none", 0, {key(30, 0)}, {0}};
    for (f32 at : {29.0f, 29.5f, 29.99f}) {
        play(buildSdl(100, 2, {Track{R::KIND_UNIT, 0, 2, "unit", uMetaUnit::DTI.getID()}, real, marker}));
        scheduler->setFrame(at);
        frame();
        EXPECT_EQ(unit()->mReal, 29.0f) << at;
    }
    scheduler->mMarkerAdjust = false;
    scheduler->setFrame(29.5f);
    frame();
    EXPECT_EQ(unit()->mReal, 29.5f);
}

TEST_F(SchedulerTest, FrameFieldsAndTheUnitList) {
    KzPropertyList list;
    scheduler->createProperty(&list);
    KzProperty* frameField = list.findTyped(P::TYPE_U32, "Frame");
    KzProperty* frameF = list.findTyped(P::TYPE_F32, "FrameF");
    ASSERT_NE(frameField, nullptr);
    ASSERT_NE(frameF, nullptr);
    frameField->setU32(7);  // no scheduler yet: ignored
    EXPECT_EQ(scheduler->getFrame(), 0.0f);
    frameF->setF32(7.5f);
    EXPECT_EQ(scheduler->getFrame(), 7.5f);

    play(buildSdl(100, 0, unitWith(kFrameWriter)));
    frameField->setU32(12);
    EXPECT_EQ(scheduler->getFrame(), 12.0f);
    frame();
    ASSERT_EQ(scheduler->getUnitListNum(), 1u);
    KzProperty* unitList = list.findTyped(P::TYPE_CLASSREF, "mpUnitList");
    ASSERT_NE(unitList, nullptr);
    EXPECT_EQ(unitList->getCount(), 1u);
    unitList->mIndex = 0;
    EXPECT_EQ(unitList->getObject(), unit());
    EXPECT_EQ(scheduler->findUnitTrack(&cUnit::DTI, "unit"), 0u);
    EXPECT_EQ(scheduler->findUnitTrack(&cUnit::DTI, "other"), uScheduler::NO_TRACK);
    EXPECT_EQ(scheduler->getUnitList(1), nullptr);
}

TEST_F(SchedulerTest, ARefreshRevivesTracksWhoseFieldAppearedLater) {
    play(buildSdl(100, 0, unitWith(Track{R::KIND_INTEGER, P::TYPE_S32, 0, "mLate", 0, {key(0, 0)}, {7}})));
    scheduler->setPause(false);
    frame();
    ASSERT_NE(unit(), nullptr);
    EXPECT_FALSE(scheduler->isTrackActive(1));  // no such field: the track gave up
    uMetaUnit* first = unit();
    first->mLateListed = true;
    frame();
    EXPECT_EQ(first->mLate, 0);  // it stays given up
    scheduler->refreshTracks();
    EXPECT_TRUE(scheduler->isTrackActive(1));
    frame();
    EXPECT_EQ(first->mLate, 7);
    EXPECT_EQ(unit(), first);  // the unit of the unit track stays
}

TEST_F(SchedulerTest, KilledUnitsAreReplacedAndNeverTouchedAgain) {
    play(buildSdl(100, 0, unitWith(kFrameWriter)));
    scheduler->setPause(false);
    frame();
    uMetaUnit* first = unit();
    ASSERT_NE(first, nullptr);
    first->kill();
    // The unit dies over the next frames and is deleted; the scheduler's
    // reference has let go of it by then.
    frame();
    frame();
    frame();
    ASSERT_NE(unit(), nullptr);
    EXPECT_EQ(uMetaUnit::sAlive, 1);
    EXPECT_GT(unit()->mValue, 0);

    // Killing the scheduler kills the units it made.
    uMetaUnit* second = unit();
    scheduler->kill();
    EXPECT_EQ(second->getState(), cUnit::STATE_KILL);
    frame();
    frame();
    frame();
    EXPECT_EQ(uMetaUnit::sAlive, 0);
}

TEST_F(SchedulerTest, TeardownDeletesUnitsBeforeTheScheduler) {
    // The unit hangs on a line the unit system deletes before the
    // scheduler's: the scheduler's teardown must not touch it.
    play(buildSdl(100, 0, {Track{R::KIND_UNIT, 0, 0, "unit", uMetaUnit::DTI.getID()}}));
    frame();
    ASSERT_NE(unit(), nullptr);
    EXPECT_EQ(unit()->getMoveLine(), 0u);
}

// A main object whose reflected fields name one "system".
class FakeMain : public KzObject, public cFrameClock {
public:
    FakeMain() { install(this); }
    ~FakeMain() override { uninstall(this); }
    f32 getDeltaTime() const override { return 1.0f; }
    bool isPaused() const override { return false; }
    bool isEnding() const override { return false; }
    KzObject* getMainObject() override { return this; }
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mpNothing", 0, this, &mNothing));
        list->add(P::field("mpSystem", 0, this, &mSystem));
    }
    KzObject* mNothing = nullptr;
    cMetaProbe* mSystem = nullptr;
};

TEST_F(SchedulerTest, SystemTracksFindTheMainObjectsSystems) {
    const std::vector<Track> tracks = {
        {R::KIND_SYSTEM, 0, 0, "system", cMetaProbe::DTI.getID()},
        {R::KIND_INTEGER, P::TYPE_U32, 0, "mValue", 0, {key(0, 0)}, {31}},
        {R::KIND_OBJECT, 0, 0, "mPart", 0},
        {R::KIND_INTEGER, P::TYPE_S32, 2, "mValue", 0, {key(0, 0)}, {static_cast<u32>(-4)}},
        {R::KIND_UNITREF, P::TYPE_CLASSREF, 0, "mRef", 0, {key(0, 0)}, {2}},
    };
    // Without a main object the track gives up.
    play(buildSdl(100, 0, tracks));
    frame();
    EXPECT_FALSE(scheduler->isTrackActive(0));

    cMetaProbe system;
    FakeMain main;
    main.mSystem = &system;
    play(buildSdl(100, 0, tracks));
    frame();
    EXPECT_TRUE(scheduler->isTrackActive(0));
    EXPECT_EQ(system.mValue, 31u);
    EXPECT_EQ(system.mPart.mValue, -4);  // through the object track
    EXPECT_EQ(system.mRef, &system.mPart);

    // A reference field that names its values' class takes no other object:
    // the system itself (track 1) is refused, its part (track 2) taken.
    for (u32 source : {1u, 2u}) {
        const std::vector<Track> typed = {
            {R::KIND_NAMED, 0, 0, "n"},
            {R::KIND_SYSTEM, 0, 0, "system", cMetaProbe::DTI.getID()},
            {R::KIND_OBJECT, 0, 1, "mPart", 0},
            {R::KIND_UNITREF, P::TYPE_CLASSREF, 1, "mPartRef", 0, {key(0, 0)}, {source}},
        };
        system.mPartRef = nullptr;
        play(buildSdl(100, 0, typed));
        frame();
        EXPECT_EQ(system.mPartRef, source == 2 ? &system.mPart : nullptr) << source;
    }
}

}  // namespace
