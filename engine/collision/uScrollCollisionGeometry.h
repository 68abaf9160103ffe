#pragma once
// uScrollCollisionGeometry: a unit that puts a list of simple shapes
// (sphere, capsule, box, oriented box, triangle) into the scroll collision.
// The shapes sit in the unit's local space; one move matrix, reserved by
// users or synchronised from an owner's pose, places them all. The unit
// registers itself with the collision system, whose registry
// (sCollision::SbcObject) calls update() once per frame and keeps the
// unit's world box in its trees.
//
//   auto* u = new uScrollCollisionGeometry();      // one sphere, radius 100
//   u->getGeometryInfoForWrite(0)->setType(KZ_GEOM_CAPSULE);
//   sUnit::getInstance()->addUnit(line, u, 0);     // init registers it
//   u->setReserveMatrix(world, false);             // applied in the next update
#include <vector>

#include "engine/collision/cScrCollisionMoveMatrix.h"
#include "engine/collision/cScrCommonFilter.h"
#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/collision/uScrollCollision.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzAABB.h"

class cResource;
class KzGeometry;
class uScrollCollisionGeometry;


class uScrollCollisionGeometry : public uScrollCollision {
    KZ_DTI_DECLARE(uScrollCollisionGeometry)
public:
    // The eight words an attribute record carries: the query attribute, four
    // user words and three more kept as they come.
    enum : u32 { ATTR_ATTRIBUTE = 0, ATTR_USER0 = 1, ATTR_WORDS = 5, ATTR_RECORD_WORDS = 8 };
    static constexpr u32 DEFAULT_ATTRIBUTE = 0x3FFFFFFFu;
    static constexpr f32 DEFAULT_RADIUS = 100.0f;
    static constexpr f32 MATRIX_EPSILON = 1.1920929e-7f;

    class cGeometryInfo : public KzObject {
        KZ_DTI_DECLARE(cGeometryInfo)
    public:
        cGeometryInfo();
        cGeometryInfo(uScrollCollisionGeometry* owner, u32 index);
        ~cGeometryInfo() override;
        cGeometryInfo(const cGeometryInfo&) = delete;
        cGeometryInfo& operator=(const cGeometryInfo&) = delete;

        void createProperty(KzPropertyList* list) override;

        // The shape's type number; 0 for an entry left without a shape.
        u32 getType() const;
        // Rebuilds the shape as another kind around the old one's bounding
        // sphere (an entry without a shape starts from the default sphere).
        // A kind outside sphere, capsule, box, oriented box and triangle
        // leaves the entry without a shape.
        void setType(u32 kind);
        // Copies the eight-word record.
        void setAttribute(const u32* record);
        bool isActive() const { return mActive != 0; }
        void setActive(bool on) { mActive = on ? 1 : 0; }
        KzGeometry* getGeometry() const { return mpGeometry; }
        // Takes the shape (the old one is destroyed; the same one is ignored).
        void setGeometry(KzGeometry* geometry);

        uScrollCollisionGeometry* mpOwner = nullptr;
        u32 mElementIndex = 0;
        KzAABB mAABB;
        u32 mAttr[ATTR_WORDS] = {DEFAULT_ATTRIBUTE, 0, 0, 0, 0};
        u32 mExtra[ATTR_RECORD_WORDS - ATTR_WORDS] = {0, 0, 0};
        u8 mActive = 1;

    private:
        KzGeometry* mpGeometry = nullptr;
        bool getActiveProperty() const { return isActive(); }
        void setActiveProperty(bool on) { setActive(on); }
        KzObject* getGeometryObject() const;
        void setGeometryObject(KzObject* object);
        KzObject* getOwnerObject() const;
        void setOwnerObject(KzObject*) {}
    };

    uScrollCollisionGeometry();
    ~uScrollCollisionGeometry() override;
    uScrollCollisionGeometry(const uScrollCollisionGeometry&) = delete;
    uScrollCollisionGeometry& operator=(const uScrollCollisionGeometry&) = delete;

    void createProperty(KzPropertyList* list) override;
    void init() override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    void kill() override;

    // The per-frame step the collision system's registry runs.
    void update();
    // The box of every active shape, through the current move matrix.
    void computeAABB();

    u32 getGeometryNum() const { return mColliderGeometryArray.mLength; }
    cGeometryInfo* getGeometryInfo(u32 index) const;
    cGeometryInfo* getGeometryInfoForWrite(u32 index);
    KzGeometry* getGeometry(u32 index) const;
    KzGeometry* getGeometryForWrite(u32 index);
    const KzAABB* getGeometryAABB(u32 index) const;
    bool isGeometryActive(u32 index) const;
    const u32* getGeometryAttribute(u32 index) const;
    cGeometryInfo* addGeometry();
    cGeometryInfo* addGeometry(const KzGeometry* source, const u32* record);
    // An index at or past the count appends.
    cGeometryInfo* setGeometry(const KzGeometry* source, const u32* record, u32 index);
    void setGeometryNum(u32 count);
    // From an "obc", "geo2" or "geo3" resource; false (nothing changed) for
    // null, another kind or one without shapes.
    bool setGeometryResource(cResource* resource);
    cResource* getGeometryResource() const { return mpGeometryResource; }
    u32 mElementIndex = 0;

    void setOwner(KzObject* owner);
    void clearOwner() { mpOwner = nullptr; }
    KzObject* getOwner() const { return mpOwner; }
    void setAutoSync(bool on);
    bool isAutoSync() const { return mFlgAutoSync != 0; }
    void setReserveMatrix(const KzMatrix& matrix, bool still);
    void setStopSetControl(bool on) { mFlgStopSetControl = on ? 1 : 0; }
    // Type word and group; the group index follows the mask, since the
    // registry files the unit's leaf by the index.
    void setFilter(const nCollision::cScrCommonFilter& filter) {
        mFilter.setScrType(filter.getScrType());
        mFilter.setGroupMask(filter.getGroupMask());
    }
    void setScrollType(u32 type) { mFilter.setScrType(type); }
    u32 getScrollType() const { return mFilter.getScrType(); }
    u32 getScrollGroupIndex() const { return mFilter.getGroupIndex(); }
    u32 getScrollGroupMask() const { return mFilter.getGroupMask(); }
    bool checkScrollFilter(u32 typeBits, u32 groupBits) const {
        return (typeBits & mFilter.getScrType()) != 0 && (groupBits & mFilter.getGroupMask()) != 0;
    }
    bool isMoveMatrixValid() { return mScrMatrix.isValid(); }
    bool isMoveMatrixStill() const { return mScrMatrix.isStill(); }
    nCollision::cScrCollisionMoveMatrix& getMoveMatrixRecord() { return mScrMatrix; }
    const KzAABB* getAABB() const { return &mAABB; }
    // The current move matrix (identity when none); writing reserves it.
    const KzMatrix* getMoveMatrix() const;
    void setMoveMatrix(const KzMatrix& matrix);
    void resetMatrix();
    sCollision::SbcObject::cRegisterInfo* getRegisterInfo() const { return mpRegisterInfo; }
    // The registry is dropping the unit's record (it is being destroyed or
    // emptied): the unit no longer names it.
    void forgetRegistration() { mpRegisterInfo = nullptr; }

    // How an "obc", "geo2" or "geo3" resource lists its shapes. The geometry
    // resources live above this floor: their folder installs a reader.
    struct ResourceShapes {
        std::vector<const KzGeometry*> geometries;  // local shapes, in order
        std::vector<KzObject*> params;              // each shape's parameter object (or null)
        KzObject* groupParam = nullptr;             // the set's parameter object
    };
    using ResourceReader = bool (*)(cResource* resource, u32 elementIndex, ResourceShapes* out);
    static void setResourceReader(ResourceReader reader);

    KzObject* mpOwner = nullptr;
    KzObject* mpPlusData = nullptr;
    KzArray mColliderGeometryArray;
    KzMatrix mReserveMatrix = KzMatrix::identity();
    u8 mFlgReserveResetSet = 1;
    u8 mFlgReserveMatrixSet = 0;
    u8 mFlgAutoSync = 0;
    u8 mFlgAutoSyncEnableMove = 0;
    u8 mFlgAlwayUpdate = 0;
    u8 mFlgUpdateOnce = 0;
    u8 mFlgStopSet = 1;
    u8 mFlgEnableOwner = 0;
    u8 mOwnerIsCoord = 0;
    u8 mOwnerIsUnit = 0;
    u8 mFlgStopSetControl = 0;

private:
    void syncOwner();
    cGeometryInfo* newEntry();
    void copyShapes(cResource* resource, const ResourceShapes& shapes);
    void holdResource(cResource* resource);

    bool getAutoSyncProperty() const { return isAutoSync(); }
    void setAutoSyncProperty(bool on) { setAutoSync(on); }
    u32 getScrollGroupProperty() const { return mFilter.getGroupMask(); }
    void setScrollGroupProperty(u32 mask) { mFilter.setGroupMask(mask); }
    u8 getScrollGroupIndexProperty() const { return static_cast<u8>(mFilter.getGroupIndex()); }
    void setScrollGroupIndexProperty(u8 index) { mFilter.setGroupIndex(index & 31u); }
    u32 getScrollTypeBitProperty() const { return mFilter.getScrType(); }
    void setScrollTypeBitProperty(u32 type) { mFilter.setScrType(type); }

    sCollision::SbcObject::cRegisterInfo* mpRegisterInfo = nullptr;
    KzAABB mAABB;
    nCollision::cScrCommonFilter mFilter;
    nCollision::cScrCollisionMoveMatrix mScrMatrix;
    cResource* mpGeometryResource = nullptr;
    KzVector3* mpLastPosition = nullptr;
    KzVector3* mpLastRotation = nullptr;
};
