#pragma once
// cAISvDynamicPathFinding: the service that watches moving obstacles for the
// path traces. Watched units are clustered into groups of units that stand
// close together; each group gets a convex outline on the ground plane, and
// every registered trace that goes around a group whose members changed is
// told to look for its group again. One instance, "DynamicPathFinding",
// made by the first path-finding service.
//
//   auto* dyn = static_cast<cAISvDynamicPathFinding*>(ai->findService(&cAISvDynamicPathFinding::DTI, nullptr));
//   dyn->addUnit(crate, crateBox, true);   // obstacles enter through addUnit
//   const auto* group = dyn->getGroup(trace->mDynamicGroupIndex);
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ai/cAIService.h"
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzOBB.h"

class cAIPathTrace;
class cResource;
class uCoord;

class cAISvDynamicPathFinding : public cAIService {
    KZ_DTI_DECLARE(cAISvDynamicPathFinding)
public:
    class UnitManagement : public KzObject {
        KZ_DTI_DECLARE(UnitManagement)
    public:
        class Unit : public KzObject {
            KZ_DTI_DECLARE(Unit)
        public:
            uCoord* mpUnit = nullptr;
            KzOBB mBox{};  // the obstacle in the unit's local space
            KzVector3 mLastPos{0.0f, 0.0f, 0.0f, 0.0f};
            s32 mGroup = -1;
            u8 mWatched = 0;
        };
        std::vector<std::unique_ptr<Unit>> mUnits;
    };

    class TraceManagement : public KzObject {
        KZ_DTI_DECLARE(TraceManagement)
    public:
        std::vector<cAIPathTrace*> mTraces;
    };

    class GroupManagement : public KzObject {
        KZ_DTI_DECLARE(GroupManagement)
    public:
        class Group : public KzObject {
            KZ_DTI_DECLARE(Group)
        public:
            KzAABB mBounds{};
            std::vector<KzVector3> mOutline;  // on the ground plane, at the highest corner's y
            std::vector<u32> mMembers;        // unit indices
        };
        enum : u32 { PLANE_YZ = 1, PLANE_XZ = 2, PLANE_XY = 4 };

        GroupManagement();
        void createProperty(KzPropertyList* list) override;

        // Regroups when there are units and one moved or the range changed;
        // true when it did. `traceLock` guards the trace list (traces come
        // and go on job threads).
        bool update(std::mutex* traceLock);
        // The bounds and convex outline of a point set. `plane` names the
        // coordinate dropped (1 x, 2 y, 4 z); the hull is built on the
        // ground plane (2): with another plane the outline is the points
        // without duplicates. Fewer than three points are the outline as
        // they are.
        static void buildOutline(Group* group, u32 plane, const KzVector3* points, u32 count);

        f32 getRange() const { return mRange; }
        void setRange(f32 range) {
            mRange = range;
            mDirty = 1;
        }
        u32 getGroupCount() const { return static_cast<u32>(mGroups.size()); }

        f32 mTimer = 0.0f;
        f32 mDeltaTime = 30.0f;
        std::vector<std::unique_ptr<Group>> mGroups;
        UnitManagement mUnits;
        TraceManagement mTraces;
        u8 mDirty = 0;
        u8 mForceAllChanged = 0;
        u8 mWatchedOnly = 1;

    private:
        bool unitMoved(const UnitManagement::Unit& unit) const;
        f32 mRange = 50.0f;
    };

    cAISvDynamicPathFinding();
    ~cAISvDynamicPathFinding() override;

    void move() override;
    void createProperty(KzPropertyList* list) override;

    void registerTrace(cAIPathTrace* trace);
    void unregisterTrace(cAIPathTrace* trace);
    bool hasTrace(const cAIPathTrace* trace);

    // Watched obstacles: a unit with its box in the unit's local space. A
    // unit already listed has its box and flag replaced. The unit must stay
    // alive while it is listed. Either change regroups every unit at the next
    // regrouping.
    u32 addUnit(uCoord* unit, const KzOBB& box, bool watched);
    bool removeUnit(const uCoord* unit);
    u32 getUnitCount() const { return static_cast<u32>(mGroup.mUnits.mUnits.size()); }
    const UnitManagement::Unit* getUnit(u32 index) const {
        return index < getUnitCount() ? mGroup.mUnits.mUnits[index].get() : nullptr;
    }

    const GroupManagement::Group* getGroup(u32 index) const {
        return index < mGroup.getGroupCount() ? mGroup.mGroups[index].get() : nullptr;
    }
    u32 getGroupCount() const { return mGroup.getGroupCount(); }
    GroupManagement& getGroupManagement() { return mGroup; }

    // Takes a reference to the resource (the old one released).
    void setDynamicPath(cResource* resource);

private:
    GroupManagement mGroup;
    cResource* mpDynamicPath = nullptr;
    std::mutex mTraceLock;
};
