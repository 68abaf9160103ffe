#pragma once
// sSaveManager: the one place where game state is saved, loaded and reset.
// It keeps the save procedures of the persisting systems in three lists by
// kind (System, Coop, Campaign), packs their blocks into one buffer per
// kind, keeps the header records and the header block, and drives the save
// file (GreSaveData). Every operation is a chain of steps run one per frame
// from move():
//
//   manager->save(SaveFlag::System | SaveFlag::Campaign, slot, 0);
//   ... while (manager->isExec()) wait a frame ...;  manager->getResult()
//
// The order in which procedures are registered is the order of the blocks
// in every kind's data, and so part of the file format. A procedure of a
// system the program does not have yet has no block.
#include <memory>
#include <mutex>
#include <vector>

#include "prog/game/save/GreSaveData.h"
#include "prog/game/save/cHeaderData.h"
#include "prog/game/save/cMiscData.h"
#include "prog/game/utility/cGameSystem.h"

class KzBufferedReader;
class KzMemoryStream;
class uSaveFlowHD;

class sSaveManager : public cGameSystem<sSaveManager> {
    KZ_DTI_DECLARE(sSaveManager)
public:
    enum : s32 { OP_NONE = 0, OP_SAVE = 1, OP_LOAD_HEADERS = 2, OP_LOAD = 3, OP_COPY = 4, OP_CLEAR = 5 };
    static constexpr u32 FLOW_MAX = 16;
    static constexpr u32 HEADER_PART_MAX = 1024;
    // The registration order: class name and instance index.
    struct Registration {
        const char* className;
        s32 index;
    };
    static const Registration REGISTRATION[17];

    sSaveManager();
    ~sSaveManager() override;

    void move() override;
    bool isExec() const { return mStep != nullptr; }
    s32 getResult() const { return isExec() ? save::RESULT_STORAGE : mResult; }
    s32 getOperation() const { return mOperation; }

    bool save(u32 mask, s32 slot, u32 options);
    bool load(u32 mask, s32 slot, u32 options);
    bool loadHeaders();
    bool copySlot(s32 from, s32 to, u32 options);
    bool clearSlot(s32 slot);
    void reset(u32 mask, u32 options);

    cHeaderData* getHeader(s32 kind, s32 slot);
    cUserHeaderData* getCampaignHeader(s32 slot);
    bool isCampaignSlotValid(s32 slot);
    void clearHeaders(s32 kind, s32 slot);
    void readCampaignHeaders();
    cMiscData* getMiscData();
    cMiscData* getMiscData(s32 mode) { return mode == 1 ? static_cast<cMiscData*>(&mMiscCoop) : &mMiscCampaign; }
    void onGameModeChanged(s32 mode);

    // The save flows' registry.
    bool registerFlow(uSaveFlowHD* flow);
    void unregisterFlow(uSaveFlowHD* flow);
    bool isAnyFlowBusy();

    // Taken out of every list when a procedure goes before the manager.
    void unregisterProc(cSaveProcBase* proc);
    const std::vector<cSaveProcBase*>& getProcs(s32 kind) const { return mProcs[kind]; }
    // Appends a procedure to the lists of its mask (a mask of None is
    // reported and lands nowhere).
    void registerProc(cSaveProcBase* proc);

    s32 getCacheSlot() const { return mCacheSlot; }
    bool isFileReady() const { return mFileReady; }
    void setFileReady(bool ready) { mFileReady = ready; }
    bool isSystemDone() const { return mSystemDone; }
    GreSaveData& getFile() { return mFile; }
    cSaveBuffer* getDataBuffer(s32 kind) const { return mData[kind].get(); }
    cSaveBuffer& getHeaderBuffer(u32 i) { return *mHeaderBuffers[i]; }
    u32 getClassId() const { return DTI.getID(); }

    // Packs the header block: every kind whose part is empty or whose bit is
    // in the mask is written again from its records.
    void packHeaderBlock(u32 kindMask, u32 options);
    // Splits the header block in memory into its three parts; false when
    // its magic is not the manager's or a part does not fit.
    bool splitHeaderBlock();

    // The walk over a kind's packed blocks, each procedure reading through
    // a reader bounded to its own block: 0, or 2 when a block runs past the
    // data. A load answering false is asked again on the next call.
    enum class WalkState { Done, Again };
    WalkState applyKind(s32 kind, const u8* data, u32 length, u32 options, s32* result);

private:
    using Step = void (sSaveManager::*)();

    void setStep(Step step);
    void finish(s32 result);
    void stepLock();
    void stepSavePack();
    void stepSaveHeader();
    void stepSaveRequest();
    void stepSaveWait();
    void stepLoadRequest();
    void stepLoadWait();
    void stepApply();
    void stepHeadersWait();
    void stepCopySave();
    void stepCopySaveWait();
    void stepClearWait();

    u32 modeOptions(u32 options) const;
    s32 nextKind(s32 after) const;
    void packKind(s32 kind, s32 slot);
    void readHeaderPart(s32 kind, u32 options);
    void endBlockWalk();

    s32 mOperation = OP_NONE;
    s32 mResult = 0;
    cSystemHeaderData mSystemHeader;
    cCoopHeaderData mCoopHeader;
    cUserHeaderData mUserHeaders[save::CAMPAIGN_SLOT_NUM];
    cMiscDataCampaign mMiscCampaign;
    cMiscDataCoop mMiscCoop;
    std::vector<cSaveProcBase*> mProcs[3];
    Step mStep = nullptr;
    Step mDeferredStep = nullptr;
    // Current kind, current procedure, then the slot of each kind (copy:
    // the source slot, then the target slot).
    s32 mWork[6] = {};
    std::unique_ptr<cSaveBuffer> mHeaderBuffers[4];
    std::unique_ptr<cSaveBuffer> mData[3];
    s32 mCacheSlot = -1;
    u32 mOptions = 0;
    u32 mKindMask = 0;
    GreSaveData mFile;
    s32 mLastGameMode = -1;
    bool mFileReady = false;
    bool mSystemDone = false;
    bool mLockHeld = false;
    bool mLoadedFromFile = false;
    s32 mApplyResult = 0;

    // The block being read, kept across frames while its load answers false.
    std::unique_ptr<KzMemoryStream> mBlockView;
    std::unique_ptr<KzBufferedReader> mBlockReader;
    u32 mWalkPosition = 0;
    u32 mBlockEnd = 0;

    std::mutex mFlowLock;
    uSaveFlowHD* mFlows[FLOW_MAX] = {};
};
