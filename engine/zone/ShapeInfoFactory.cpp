// Creation of the shape kinds by type number.
#include <new>

#include "engine/zone/ShapeInfoArea.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoCone.h"
#include "engine/zone/ShapeInfoPanel.h"
#include "engine/zone/ShapeInfoPointLine.h"
#include "engine/zone/ShapeInfoRound.h"

namespace nZone {

namespace {

template <class T>
ShapeInfoBase* zoneFactoryConstruct(void* block) {
    return block != nullptr ? new (block) T() : new T();
}

}  // namespace

u32 ShapeInfoBase::getShapeSize(u32 type) {
    switch (type) {
        case SHAPE_BASE: return sizeof(ShapeInfoBase);
        case SHAPE_AABB: return sizeof(ShapeInfoAABB);
        case SHAPE_OBB: return sizeof(ShapeInfoOBB);
        case SHAPE_SPHERE: return sizeof(ShapeInfoSphere);
        case SHAPE_CAPSULE: return sizeof(ShapeInfoCapsule);
        case SHAPE_CYLINDER: return sizeof(ShapeInfoCylinder);
        case SHAPE_CONE: return sizeof(ShapeInfoCone);
        case SHAPE_POINT: return sizeof(ShapeInfoPoint);
        case SHAPE_LINE: return sizeof(ShapeInfoLine);
        case SHAPE_PANEL: return sizeof(ShapeInfoPanel);
        case SHAPE_AREA: return sizeof(ShapeInfoArea);
        case SHAPE_GLOBAL: return sizeof(ShapeInfoGlobal);
        default: return 0;
    }
}

ShapeInfoBase* ShapeInfoBase::createInPlace(u32 type, void* block) {
    if (block == nullptr) return nullptr;
    switch (type) {
        case SHAPE_BASE: return zoneFactoryConstruct<ShapeInfoBase>(block);
        case SHAPE_AABB: return zoneFactoryConstruct<ShapeInfoAABB>(block);
        case SHAPE_OBB: return zoneFactoryConstruct<ShapeInfoOBB>(block);
        case SHAPE_SPHERE: return zoneFactoryConstruct<ShapeInfoSphere>(block);
        case SHAPE_CAPSULE: return zoneFactoryConstruct<ShapeInfoCapsule>(block);
        case SHAPE_CYLINDER: return zoneFactoryConstruct<ShapeInfoCylinder>(block);
        case SHAPE_CONE: return zoneFactoryConstruct<ShapeInfoCone>(block);
        case SHAPE_POINT: return zoneFactoryConstruct<ShapeInfoPoint>(block);
        case SHAPE_LINE: return zoneFactoryConstruct<ShapeInfoLine>(block);
        case SHAPE_PANEL: return zoneFactoryConstruct<ShapeInfoPanel>(block);
        case SHAPE_AREA: return zoneFactoryConstruct<ShapeInfoArea>(block);
        case SHAPE_GLOBAL: return zoneFactoryConstruct<ShapeInfoGlobal>(block);
        default: return nullptr;
    }
}

ShapeInfoBase* ShapeInfoBase::create(u32 type) {
    switch (type) {
        case SHAPE_BASE: return zoneFactoryConstruct<ShapeInfoBase>(nullptr);
        case SHAPE_AABB: return zoneFactoryConstruct<ShapeInfoAABB>(nullptr);
        case SHAPE_OBB: return zoneFactoryConstruct<ShapeInfoOBB>(nullptr);
        case SHAPE_SPHERE: return zoneFactoryConstruct<ShapeInfoSphere>(nullptr);
        case SHAPE_CAPSULE: return zoneFactoryConstruct<ShapeInfoCapsule>(nullptr);
        case SHAPE_CYLINDER: return zoneFactoryConstruct<ShapeInfoCylinder>(nullptr);
        case SHAPE_CONE: return zoneFactoryConstruct<ShapeInfoCone>(nullptr);
        case SHAPE_POINT: return zoneFactoryConstruct<ShapeInfoPoint>(nullptr);
        case SHAPE_LINE: return zoneFactoryConstruct<ShapeInfoLine>(nullptr);
        case SHAPE_PANEL: return zoneFactoryConstruct<ShapeInfoPanel>(nullptr);
        case SHAPE_AREA: return zoneFactoryConstruct<ShapeInfoArea>(nullptr);
        case SHAPE_GLOBAL: return zoneFactoryConstruct<ShapeInfoGlobal>(nullptr);
        default: return nullptr;
    }
}

}  // namespace nZone
