#pragma once
// sBGLoad: the cut's background stage loader. Each wanted stage block (a
// 12-bit stage and a 4-bit block, packed as stage << 4 | block) is served by
// one of four load entries: it loads the block's two archives, registers
// what they hold with the stage-unit registry, the scroll visibility and the
// zone managers, starts the block's scene timelines (whose units create the
// stage units, in unit group 21 + entry slot) and later takes it all down.
// Blocks load one at a time.
//
//   s32 stages[4] = {1, -1, -1, -1}, blocks[4] = {2, 0, 0, 0};
//   while (!loader->requestBlocks(stages, blocks)) { ... next frame ... }
#include <string>

#include "prog/game/utility/cGameSystem.h"

class cResource;
class rScheduler;
class uScheduler;
class sBGLoad;

// One load entry (slot 0-3).
class cBGLoadBlock : public KzObject_Game<KzMemoryAllocator::AREA> {
public:
    enum : u32 { FLAG_RELEASE = 1u << 0, FLAG_BUSY = 1u << 1 };
    enum : s32 {
        PROCESS_IDLE = 0,
        PROCESS_WAIT = 1,
        PROCESS_LOAD = 2,
        PROCESS_PAUSE = 3,
        PROCESS_REGISTER = 4,
        PROCESS_FINISH = 5,
        PROCESS_LOADED = 6,
    };
    static constexpr u32 TIMELINE_NUM = 8;
    static constexpr u32 OTHER_TIMELINE_FIRST = 4;
    static constexpr u32 COLLISION_NUM = 6;
    static constexpr u32 NONE = 0x7FFFFFFF;

    cBGLoadBlock(sBGLoad* owner, u32 slot);
    ~cBGLoadBlock() override;
    cBGLoadBlock(const cBGLoadBlock&) = delete;
    cBGLoadBlock& operator=(const cBGLoadBlock&) = delete;
    void createProperty(KzPropertyList* list) override;

    // Takes up a packed block; only an idle entry does.
    bool start(u32 packed);
    void step();
    // Undoes every registration and returns to idle.
    void release();

    u32 mUnitGroupIndex;
    u32 flag = 0;
    s32 mRequestData = 0;
    s32 mStageNo = 0;
    s32 mBlockNo = 0;
    cResource* mArchive[2] = {};
    s32 mProcess = PROCESS_IDLE;
    std::string mArchiveName[2];
    rScheduler* mTimelines[TIMELINE_NUM] = {};
    uScheduler* mTimelineUnits[TIMELINE_NUM] = {};
    cResource* mCollisions[COLLISION_NUM] = {};
    u32 mTmpSdlCount = 0;
    u32 mCollCount = 0;
    u32 mFilterHandle = NONE;
    u32 mLightHandle = NONE;
    u32 mEffectHandle = NONE;
    u32 mArrangeHandle = NONE;

private:
    void forget();
    void registerArchive(cResource* archive);
    void registerMember(cResource* member);
    void startTimelines();

    sBGLoad* mpOwner;
};

class sBGLoad : public cGameSystem<sBGLoad> {
public:
    static constexpr u32 ENTRY_NUM = 4;
    static constexpr u32 FIRST_UNIT_GROUP = 21;
    enum : u32 { FLAG_ACTIVE = 1u << 0, FLAG_CHANGED = 1u << 1, FLAG_STOPPED = 1u << 2 };

    static u32 pack(s32 stage, s32 block) { return (static_cast<u32>(stage) & 0xFFF) << 4 | (static_cast<u32>(block) & 0xF); }

    sBGLoad();
    ~sBGLoad() override;
    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    void move() override;

    // True once the four (stage, block) pairs are settled; an empty pair has
    // stage -1, or stage and block 0.
    bool requestBlocks(const s32 stages[4], const s32 blocks[4]);
    bool isBlockLoaded(s32 stage, s32 block);
    bool areBlocksLoaded(const s32 stages[4], const s32 blocks[4]);
    void setBlocks(const s32 stages[4], const s32 blocks[4]);
    s32 getCurrentStage();
    s32 getCurrentBlock();

    cBGLoadBlock* getEntry(u32 slot) const { return slot < ENTRY_NUM ? mpEntries[slot] : nullptr; }
    bool isAnyBusy(const cBGLoadBlock* except);

    // Where the archives come from: the resource manager. A test loader
    // hands in prepared archives.
    virtual bool archiveExists(const char* path);
    virtual cResource* requestArchive(const char* path);
    virtual u32 getMemberNum(cResource* archive);
    virtual cResource* getMember(cResource* archive, u32 index);

    u32 flag = 0;
    u32 mLastCollInfo[4] = {};

private:
    void activate();
    void updateBlocks();
    cBGLoadBlock* findFree() const;

    cBGLoadBlock* mpEntries[ENTRY_NUM] = {};
    s32 mRequestPhase = 0;
};
