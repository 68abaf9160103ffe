#pragma once
// cAISvOpenField: large outdoor maps cut into a grid of square fields, each
// with its own way-point file. The service keeps a square window of fields
// around a tracked object, one way-point service per window slot, stitches
// the slots' search graphs along the field borders (the way points'
// expansion words name their neighbours across a border) and moves the
// window a field at a time as the object crosses into another field, the
// entering fields loading in the background.
//
//   field->setLayout(layout);
//   field->setGrid(grid);
//   field->setWidth(3);
//   field->setTrackedObject(player);   // move() fills and shifts the window
#include <memory>
#include <vector>

#include "engine/ai/cAIGraph.h"
#include "engine/ai/cAIService.h"
#include "engine/core/KzString.h"
#include "engine/geometry/KzAABB.h"

class cAISvWayPathFinding;
class cResource;
class rAIWayPoint;
class uCoord;

class cAISvOpenField : public cAIService {
    KZ_DTI_DECLARE(cAISvOpenField)
public:
    // What the service reads of the map's field layout.
    struct FieldLayout {
        u32 mapColumns = 0;
        u32 mapRows = 0;
        u32 digitWidth = 0;
        u32 namingMode = 0;  // 0: one number per field; else row and column
        u32 firstColumn = 0;
        u32 firstRow = 0;
        std::vector<u16> borderNodes;  // per field id: its first nodes with cross-field words
        KzString prefix;
        KzString middle;
        KzString suffix;
    };
    // The cell grid: one cell per field.
    struct FieldGrid {
        f32 originX = 0.0f;
        f32 originZ = 0.0f;
        f32 inverseWidth = 0.0f;
        f32 inverseDepth = 0.0f;
        u32 columns = 0;
        u32 rows = 0;
    };
    struct Slot {
        u16 fieldId = 0;
        u16 capacity = 0;
        std::vector<cAIGraph::Link> pool;
        u32 used = 0;
        cAISvWayPathFinding* service = nullptr;
    };

    cAISvOpenField();
    ~cAISvOpenField() override;

    void move() override;
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;
    void createProperty(KzPropertyList* list) override;

    // ---- setting up ----
    void setLayout(const FieldLayout& layout);
    void setGrid(const FieldGrid& grid) { mGrid = grid; }
    // An odd window width (an even one is made odd); the window is emptied.
    void setWidth(u32 width);
    void setTrackedObject(uCoord* object) { mpTracked = object; }
    void setArchiveMode(bool archives, const char* folder);
    u32 getDivision() const { return mDivision; }
    void setDivision(u32 division);

    // ---- queries ----
    cAIGraph::Node* findNode(const KzVector3& point, u32 flag, bool insideOnly);
    KzAABB getBounds() const;
    bool hasField(u32 id) const;
    void clearAll();
    s32 neighbourSlot(u32 slot, u32 direction) const;
    void resizeLinkPools();
    // The link capacity of a slot by its place in the window.
    u16 linkCapacity(u32 slot) const;
    // The resource path of a field (at most 127 characters); false, with an
    // empty path, when it does not fit.
    bool fieldPath(u32 id, char* out, u32 size) const;

    u32 getWidth() const { return mWidth; }
    u32 getSlotCount() const { return static_cast<u32>(mSlots.size()); }
    const Slot* getSlot(u32 i) const { return i < mSlots.size() ? &mSlots[i] : nullptr; }
    cAISvWayPathFinding* getService(u32 i) const { return i < mServices.size() ? mServices[i].get() : nullptr; }
    s32 getCentre() const { return mCentre; }
    u32 getTotalNodeCount() const { return mTotalNodes; }
    u32 getResetCount() const { return mResetCount; }
    bool isShifting() const { return mShifting != 0; }
    bool isConnected() const { return mConnected != 0; }
    u32 getPendingCount() const { return static_cast<u32>(mPending.size()); }

    u8 mIgnoreOrigin = 0;
    u8 mLimitEnabled = 0;
    s32 mLimit = 1;
    s32 mLimitColumn = 0;
    s32 mLimitRow = 0;

protected:
    // Asks the resource manager for a field's resource (flags 1 load now,
    // 2 queue for the loader thread); null without one.
    virtual cResource* requestField(const char* path, u32 flags);

private:
    void setField(rAIWayPoint* resource, u32 slot, u32 id);
    rAIWayPoint* wayPointOf(cResource* resource) const;
    void connectAll();
    void disconnectAll();
    // The field ids of the window around a centre field, slot by slot.
    u32 windowField(u32 centre, u32 slot) const;
    bool outsideLimit(u32 column, u32 row) const;
    void beginShift(u32 target, u32 direction);
    void finishShift();

    u32 mDivision = 50;
    std::vector<Slot> mSlots;
    std::vector<std::unique_ptr<cAISvWayPathFinding>> mServices;
    std::unique_ptr<FieldLayout> mpLayout;
    FieldGrid mGrid;
    uCoord* mpTracked = nullptr;
    s32 mCentre = -1;
    u32 mTotalNodes = 0;
    u8 mResetPending = 0;
    u8 mConnected = 0;
    u8 mArchiveMode = 0;
    u8 mShifting = 0;
    u32 mResetCount = 0;
    s32 mShiftTarget = -1;
    s32 mShiftDirection = -1;
    std::vector<cResource*> mPending;  // requested in order, null when refused
    std::vector<u32> mEntering;        // the slots they fill, in order
    KzString mArchiveFolder;
    u32 mWidth = 0;
    u32 mHalfWidth = 0;
    KzVector3 mOriginOffset{0.0f, 0.0f, 0.0f, 0.0f};
};
