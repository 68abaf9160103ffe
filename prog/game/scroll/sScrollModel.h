#pragma once
// sScrollModel: the cut's registry of live stage units (their cScrollCore
// records, in creation order). The block loader sets the unit group, stage,
// block and creation counter before it starts a block's timelines, so every
// stage unit created then is numbered within its block and joins the block's
// unit group; the sound manager's script callbacks find units and timelines
// by name through it.
#include "prog/game/scroll/cScrollCore.h"
#include "prog/game/utility/cGameSystem.h"

class uScheduler;

class sScrollModel : public cGameSystem<sScrollModel> {
    KZ_DTI_DECLARE(sScrollModel)
public:
    static constexpr u32 STAGE_GROUP = 20;  // every stage unit

    sScrollModel();
    ~sScrollModel() override;

    // Stage units created from now on join `group` and the stage group.
    void setUnitGroup(u32 group);
    u64 getStageUnitGroup() const { return mStageUnitGroup; }

    utility::list<cScrollCore::Link>& getCoreList() { return mCores; }
    void append(cScrollCore* core);

    // The first core in creation order whose owner has the name; null for a
    // null name.
    cScrollCore* findCore(const char* name);
    bool setVisibleByName(const char* name, bool visible);
    bool setTextureSlotByName(const char* name, u32 slot, u32 value);
    // The first timeline unit on move line 2 whose name after its last
    // backslash is `name`.
    uScheduler* findScheduler(const char* name);

    s32 mCurrentStage = 0;
    s32 mCurrentBlock = -1;
    s32 mNextArrangeIndex = -1;

private:
    utility::list<cScrollCore::Link> mCores;
    u64 mStageUnitGroup = 1ull << STAGE_GROUP;
};
