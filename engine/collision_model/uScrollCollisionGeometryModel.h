#pragma once
// Scroll-geometry model units: they put the shapes of a geometry resource,
// placed on an owner model's joints, into the scroll collision.
//
// uScrollCollisionGeometryModel       one "geo2": a uGeometry2 places the
//                                     shapes, a uScrollCollisionGeometry
//                                     (one move line later) copies them
//                                     every frame
// uScrollCollisionGeometryGroupModel  one "geog": a uGeometry2Group and one
//                                     model unit per contained set
//
//   auto* m = new uScrollCollisionGeometryModel();
//   sUnit::getInstance()->addUnit(line, m, 0);
//   m->setResource(geo2);
//   m->setOwnerModel(model);     // the model moves on an earlier line
//
// This file also lets scroll-geometry units take their shapes from "geo2"
// and "geo3" resources (uScrollCollisionGeometry::setGeometryResource).
#include "engine/collision/KzCollisionUtil.h"
#include "engine/collision/uScrollCollision.h"
#include "engine/core/KzArray.h"

class rGeometry2;
class rGeometry2Group;
class uGeometry2;
class uGeometry2Group;
class uModel;
class uScrollCollisionGeometry;
class uScrollCollisionGeometryGroupModel;

class uScrollCollisionGeometryModel : public uScrollCollision {
    KZ_DTI_DECLARE(uScrollCollisionGeometryModel)
public:
    uScrollCollisionGeometryModel();
    ~uScrollCollisionGeometryModel() override;
    uScrollCollisionGeometryModel(const uScrollCollisionGeometryModel&) = delete;
    uScrollCollisionGeometryModel& operator=(const uScrollCollisionGeometryModel&) = delete;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void lateMove() override;

    bool setResource(rGeometry2* resource);
    // Refused unless the model moves on an earlier line than this unit.
    void setOwnerModel(uModel* model);
    void attachToGroup(uModel* owner, uScrollCollisionGeometryGroupModel* group, uGeometry2* geometryUnit);
    void rebuild();

    rGeometry2* getResource() const { return mpResource; }
    uModel* getOwnerModel() const { return mpOwnerModel; }
    uGeometry2* getGeometryUnit() const { return mpGeometryUnit; }
    uScrollCollisionGeometry* getScrollUnit() const { return mpScrollUnit; }
    bool isGroupMode() const { return mGroupMode; }

private:
    void deleteGeometryUnit();
    bool getActiveProperty() const;
    void setActiveProperty(bool on);
    bool getDrawProperty() const;
    void setDrawProperty(bool on);
    u32 getShapeCountProperty() const;
    void setShapeCountProperty(u32) {}
    KzObject* getResourceObject() const;
    void setResourceObject(KzObject* object);
    KzObject* getOwnerObject() const;
    void setOwnerObject(KzObject* object);
    KzObject* getGeometryUnitObject() const;
    void setGeometryUnitObject(KzObject*) {}
    KzObject* getScrollUnitObject() const;
    void setScrollUnitObject(KzObject*) {}
    KzObject* getParentObject() const;
    void setParentObject(KzObject*) {}

    rGeometry2* mpResource = nullptr;
    uGeometry2* mpGeometryUnit = nullptr;
    uScrollCollisionGeometry* mpScrollUnit = nullptr;
    bool mOwnerRegistered = false;
    uModel* mpOwnerModel = nullptr;
    uScrollCollisionGeometryGroupModel* mpParentGroup = nullptr;
    bool mGroupMode = false;
    // Without a unit system the scroll unit has no line to live on: this
    // unit then keeps and deletes it.
    bool mOwnsScrollUnit = false;
};

class uScrollCollisionGeometryGroupModel : public uScrollCollision {
    KZ_DTI_DECLARE(uScrollCollisionGeometryGroupModel)
public:
    uScrollCollisionGeometryGroupModel();
    ~uScrollCollisionGeometryGroupModel() override;
    uScrollCollisionGeometryGroupModel(const uScrollCollisionGeometryGroupModel&) = delete;
    uScrollCollisionGeometryGroupModel& operator=(const uScrollCollisionGeometryGroupModel&) = delete;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void finalMove() override;
    void lateMove() override;

    bool setResource(rGeometry2Group* resource);
    void setOwnerModel(uModel* model);
    void rebuild();

    rGeometry2Group* getResource() const { return mpResource; }
    uGeometry2Group* getGroupUnit() const { return mpGroupUnit; }
    u32 getModelNum() const { return mModelList.mLength; }
    uScrollCollisionGeometryModel* getModel(u32 i) const;

private:
    // The passes run only with a live owner and a filled group unit.
    bool passesRun();
    KzObject* getResourceObject() const;
    void setResourceObject(KzObject* object);
    KzObject* getOwnerObject() const;
    void setOwnerObject(KzObject* object);
    KzObject* getGroupUnitObject() const;
    void setGroupUnitObject(KzObject*) {}

    rGeometry2Group* mpResource = nullptr;
    uGeometry2Group* mpGroupUnit = nullptr;
    KzArray mModelList;
    KzCollisionUtil::KzDtiObject mElementClass;
    bool mOwnerRegistered = false;
    uModel* mpOwnerModel = nullptr;
};
