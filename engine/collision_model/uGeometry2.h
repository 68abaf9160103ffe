#pragma once
// Geometry units: they put the shapes of a geometry resource on a model.
//
// uGeometry2Base      abstract base of the geometry and collider units
// uGeometry2          one "geo2" resource and a live array of its own
// uGeometry2Group     one "geog" resource and one uGeometry2 per contained
//                     set; above the minimum group count it moves them on
//                     the background workers (a few jobs that each take
//                     units until none is left), taking units itself and
//                     waiting for the rest with a bound
//
//   uGeometry2 unit;
//   unit.setAttachModel(model);     // the model is also the unit's owner
//   unit.setResource(geo2);         // copy, bind, reset sweeps, place
//   unit.move();                    // every frame; gone with its owner
#include <atomic>

#include "engine/collision/KzCollisionUtil.h"
#include "engine/collision/cOwnerSystem.h"
#include "engine/collision_model/rGeometry2.h"
#include "engine/core/KzArray.h"
#include "engine/unit/cUnit.h"

class rGeometry2Group;
class uGeometry2Group;
class uModel;

class uGeometry2Base : public cUnit {
    KZ_DTI_DECLARE(uGeometry2Base)
public:
    void init() override {}
    void move() override {}
    void finalMove() override {}
    void lateMove() override {}
    void draw(cDraw*) override {}
    void shiftPosition(const KzVector3*, u32) override {}

protected:
    uGeometry2Base() = default;
};

class uGeometry2 : public uGeometry2Base {
    KZ_DTI_DECLARE(uGeometry2)
public:
    uGeometry2();
    ~uGeometry2() override;

    void createProperty(KzPropertyList* list) override;
    // Kills itself when its owner is gone; otherwise places the shapes.
    void move() override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    // Copies the resource's root, binds it to the owner model, resets the
    // sweeps and places the shapes.
    virtual void reload();

    void setAttachModel(uModel* model);
    // Takes a reference unless the resource belongs to a group resource.
    bool setResource(rGeometry2* resource);
    rGeometry2* getResource() const { return mpRGeometry2; }
    void setGroupUnit(uGeometry2Group* group) { mpGeometryGroupUnit = group; }
    uGeometry2Group* getGroupUnit() const { return mpGeometryGroupUnit; }

    u32 getGeometryCount() const { return mGeometryArray.getGeometryNum(); }
    // The world shape of entry i (null past the count).
    KzGeometry* getGeometry(u32 i) const { return mGeometryArray.getAttachGeometry(i); }
    KzObject* getGeometryParam(u32 i) const { return mGeometryArray.getAddonObject(i); }
    KzObject* getNodeParam() const { return mGeometryArray.getNodeParam(); }
    bool isActive() const { return mGeometryArray.isActive(); }
    void setActive(bool active) { mGeometryArray.setActive(active); }
    rGeometry2::cGeometryArray& getGeometryArray() { return mGeometryArray; }

private:
    uModel* ownerModel() const;
    KzObject* getResourceObject() const;
    void setResourceObject(KzObject* object);
    bool getDisp() const { return false; }
    void setDisp(bool) {}
    bool getActiveProperty() const { return isActive(); }
    void setActiveProperty(bool v) { setActive(v); }
    u32 getNumProperty() const { return getGeometryCount(); }
    void setNumProperty(u32) {}

    nCollisionUtil::cOwnerSystem mOwnerSystem;
    rGeometry2::cGeometryArray mGeometryArray;
    rGeometry2* mpRGeometry2 = nullptr;
    uGeometry2Group* mpGeometryGroupUnit = nullptr;
    bool mHoldsReference = false;
};

class uGeometry2Group : public uGeometry2Base {
    KZ_DTI_DECLARE(uGeometry2Group)
public:
    static constexpr u32 DEFAULT_MIN_GROUP_COUNT = 10;
    // How long move waits for jobs that a worker has begun.
    static constexpr u32 JOB_WAIT_MS = 10000;

    uGeometry2Group();
    ~uGeometry2Group() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void finalMove() override;
    void lateMove() override;
    void draw(cDraw* draw) override;
    // One unit per contained resource, each given its resource.
    virtual void reload();

    void setAttachModel(uModel* model);
    bool setResource(rGeometry2Group* resource);
    rGeometry2Group* getResource() const { return mpResource; }
    uGeometry2* getGeometryUnit(u32 i) const;
    u32 getGeometryUnitNum() const { return mGeometryGroupArray.mLength; }

    bool mMultiThread = true;
    u32 mMinGroupCount = DEFAULT_MIN_GROUP_COUNT;
    // The bound on the wait for units a worker has taken; past it the
    // program stops through the fatal-error stop.
    u32 mJobWaitMs = JOB_WAIT_MS;

    // One batch of background moves (uGeometry2.cpp).
    struct Batch;

private:
    static void moveJob(void* batch, uintptr_t generation);
    void moveOnWorkers();
    KzObject* getResourceObject() const;
    void setResourceObject(KzObject* object);
    void onDispOn() {}
    void onDispOff() {}
    void onReload() { reload(); }

    nCollisionUtil::cOwnerSystem mOwnerSystem;
    KzArray mGeometryGroupArray;
    KzCollisionUtil::KzDtiObject mElementClass;
    rGeometry2Group* mpResource = nullptr;
    KzDtiSelecter mUnitClass;
};
