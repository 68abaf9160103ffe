#pragma once
// cAIFSM: runs hierarchical state machines described by rAIFSM resources.
// A machine holds cores; each core runs one bound resource. At any moment
// one node is current in each cluster along one path from the root cluster:
// one level per cluster. Entering a node runs its processes' "update"
// callbacks, every step while it is current their "state" callbacks, and
// leaving it their "exit" callbacks; transitions follow the node's links or
// jump to a node whose transition-from-all condition holds.
//
//   cAIFSM fsm;
//   fsm.setup(actor, machine, 0, 0);
//   every frame: fsm.update();
//   fsm.clear();
#include <vector>

#include "engine/ai/cAIConditionTree.h"
#include "engine/ai/cAIObject.h"
#include "engine/ai/rAIFSM.h"

class cAIFSM : public cAIObject {
    KZ_DTI_DECLARE(cAIFSM)
public:
    // Machine mStatus bits changed by the level timers.
    enum : u32 { STATUS_TIMER_RUNNING = 1u << 0, STATUS_TIMER_EXPIRED = 1u << 1 };
    // Passes of one level within one step while its node asks to run again.
    static constexpr u32 MAX_LEVEL_PASSES = 64;

    class Core;

    class Core : public KzObject {
        KZ_DTI_DECLARE(Core)
    public:
        // Core mStatus 1 stops the core.
        static constexpr u32 STATUS_STOPPED = 1;
        // mAttribute bits.
        enum : u32 { ATTRIBUTE_LINKS = 1u << 0, ATTRIBUTE_FROM_ALL = 1u << 1 };

        // A member function of the owner, called as (0, core) each time a
        // level runs its entry callbacks.
        using Notification = s32 (*)(KzObject* owner, KzObject* parameter, KzObject* core);

        class ClusterWork;

        class ClusterDriveInfo : public cAIObject {
            KZ_DTI_DECLARE(ClusterDriveInfo)
        public:
            cAIFSMCluster* mpCluster = nullptr;
            ClusterWork* mpWork = nullptr;
            cAIFSMNode* mpNode = nullptr;
            cAIFSMNode* mpNext = nullptr;
            u8 mChanged = 0;
            u8 mFromAll = 0;
            u8 mSkipFirst = 0;
            u8 mEntryPending = 0;
            u32 mTimerOn = 0;
            f32 mTimer = -1.0f;
            u32 mLevelIndex = 0;
            u32 mProcessIndex = 0;
        };

        // The transition-once record of one cluster: the unique ids of nodes
        // already entered through their transition-from-all condition.
        class ClusterWork : public cAIObject {
            KZ_DTI_DECLARE(ClusterWork)
        public:
            ClusterWork() = default;
            ~ClusterWork() override;
            ClusterWork(const ClusterWork&) = delete;
            ClusterWork& operator=(const ClusterWork&) = delete;
            void createProperty(KzPropertyList* list) override;

            bool contains(u32 uniqueId) const;
            // Adds the id unless it is there or the list is full.
            void add(u32 uniqueId);
            // Sizes the list for `capacity` ids, empty; false without memory.
            bool reserve(u32 capacity);
            u32 getCount() const { return mCount; }
            u32 getCapacity() const { return mCapacity; }

            cAIFSMCluster* mpCluster = nullptr;

        private:
            u32 mCapacity = 0;
            u32 mCount = 0;
            u32* mpList = nullptr;
        };

        // No core's owner class takes it: an action that clears
        // transition-once entries may use it.
        class ClearTransitionFromAllOnceParam : public cAICopiableParameter {
            KZ_DTI_DECLARE(ClearTransitionFromAllOnceParam)
        public:
            void copyFrom(const cAICopiableParameter* other) override;
            void createProperty(KzPropertyList* list) override;
            u32 mType = 0;
            u32 mStateID = 0;
        };

        Core() = default;
        ~Core() override;
        Core(const Core&) = delete;
        Core& operator=(const Core&) = delete;

        void createProperty(KzPropertyList* list) override;

        // Binds the resource without a reset (follow with resetAll).
        void setResource(rAIFSM* resource);
        rAIFSM* getResource() const { return mpResource; }
        cAIFSM* getMachine() const { return mpMachine; }
        s32 getIndex() const { return mIndex; }

        u32 getStatus() const { return mStatus; }
        // Stores the status; a change runs the "statuschange" callbacks.
        void setStatus(u32 status);
        u32 mAttribute = ATTRIBUTE_LINKS | ATTRIBUTE_FROM_ALL;

        // Levels.
        u32 getDepth() const { return mDepth; }
        u32 getLevelCapacity() const { return mLevelCapacity; }
        ClusterDriveInfo* getLevel(u32 index) const { return index < mLevelCapacity ? &mpLevels[index] : nullptr; }
        // The level whose processes are being called.
        ClusterDriveInfo* getCurrentLevel() const { return mpCurrentLevel; }
        // The current node of an active level, or null.
        cAIFSMNode* getLevelNode(u32 index) const { return index < mDepth ? mpLevels[index].mpNode : nullptr; }
        u32 getClusterWorkCount() const { return mClusterWorkCount; }
        ClusterWork* getClusterWork(u32 index) const {
            return index < mClusterWorkCount ? &mpClusterWorks[index] : nullptr;
        }

        // Arms a level's timer for `frames` frames: while it runs the level
        // does not transition, and when it runs out the machine's status
        // loses bit 0 and gains bit 1. A negative count disarms it.
        void setLevelTimer(u32 level, f32 frames);
        // Makes the next step first run the "import" callbacks of every level.
        void setImportPending(bool pending) { mImportPending = pending ? 1 : 0; }
        bool isImportPending() const { return mImportPending != 0; }
        void setEntryNotification(Notification notification) { mEntryNotification = notification; }
        bool isRestarting() const { return mRestart != 0; }
        // True when a level ran its entry callbacks in the last step.
        bool hasEntered() const { return mEntered != 0; }

        cAIConditionTree& getConditionTree() { return mConditionTree; }

        s32 mIFree[8] = {};
        f32 mFFree[8] = {};

    private:
        friend class cAIFSM;
        KzObject* getResourceObject() const;
        KzObject* getClusterWorkObject(u32 index) const { return getClusterWork(index); }
        void bindResource(rAIFSM* resource);
        bool enterCluster(cAIFSMCluster* cluster);
        bool setLevelNode(cAIFSMNode* node, u32 index, bool force);
        void freeLevels();
        void freeClusterWorks();
        void invokeLevel(u32 level, u32 kind);
        void statusChanged();
        bool testTransitions(u32 level);
        cAIFSMNode* evaluateLinks(cAIFSMCluster* cluster, cAIFSMNode* node);
        void exitFrom(u32 level);
        void step();

        s32 mIndex = 0;
        rAIFSM* mpResource = nullptr;
        u8 mRestart = 1;
        u8 mEntered = 0;
        u8 mImportPending = 0;
        u32 mLevelCapacity = 0;
        ClusterDriveInfo* mpLevels = nullptr;
        u32 mDepth = 0;
        ClusterDriveInfo* mpCurrentLevel = nullptr;
        u32 mClusterWorkCount = 0;
        ClusterWork* mpClusterWorks = nullptr;
        cAIFSM* mpMachine = nullptr;
        cAIConditionTree mConditionTree;
        Notification mEntryNotification = nullptr;
        u32 mStatus = 0;
        // Scratch for binding, kept so a rebinding reuses its memory.
        std::vector<cAIFSMCluster*> mClusters;
    };

    cAIFSM();
    ~cAIFSM() override;
    cAIFSM(const cAIFSM&) = delete;
    cAIFSM& operator=(const cAIFSM&) = delete;

    // Sets the owner, binds the resource to that core, resets it and stores
    // the status (a change runs the status-change callbacks). Always true.
    bool setup(KzObject* owner, rAIFSM* resource, u32 coreIndex, u32 status);
    virtual bool resetCore(u32 index);
    virtual void resetAll();
    // One step of every core.
    virtual void update();
    virtual void preStep(Core* /*core*/) {}
    virtual void postStep(Core* /*core*/) {}
    // Releases every core's resource.
    void clear();

    Core* getCore(u32 index) const { return index < mCoreCount ? mppCores[index] : nullptr; }
    rAIFSM* getCoreResource(u32 index) const {
        Core* core = getCore(index);
        return core ? core->mpResource : nullptr;
    }
    u32 getCoreCount() const { return mCoreCount; }
    Core* getCurrentCore() const { return mpCurrentCore; }
    KzObject* getOwner() const { return mpOwner; }

    void createProperty(KzPropertyList* list) override;

    u32 mStatus = 0;
    s32 mIFree[8] = {};
    f32 mFFree[8] = {};

private:
    KzObject* getCoreObject(u32 index) const { return getCore(index); }

    KzObject* mpOwner = nullptr;
    u32 mCoreCount = 0;
    Core** mppCores = nullptr;
    Core* mpCurrentCore = nullptr;
};
