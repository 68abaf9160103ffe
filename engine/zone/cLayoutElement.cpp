#include "engine/zone/cLayoutElement.h"

#include <algorithm>

#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/collision/nCollisionCopy.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoArea.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoCone.h"
#include "engine/zone/ShapeInfoPointLine.h"
#include "engine/zone/ShapeInfoRound.h"
#include "engine/zone/cZoneContents.h"
#include "engine/zone/cZoneExtendObject.h"
#include "engine/zone/cZoneLayout.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(cLayoutElement, "nZone::cLayoutElement", KzObject, 0, 0, true);

namespace {

// The two points and radius of the kinds built around a segment.
struct LayoutElementSegment {
    KzVector3 p0;
    KzVector3 p1;
    f32 r;
};

bool layoutElementSegmentOf(const ShapeInfoBase* shape, LayoutElementSegment* out) {
    switch (shape->getShapeType()) {
        case SHAPE_CAPSULE: {
            const KzCapsule& c = static_cast<const ShapeInfoCapsule*>(shape)->mValue;
            *out = {c.p0, c.p1, c.r};
            return true;
        }
        case SHAPE_CYLINDER: {
            const KzCylinder& c = static_cast<const ShapeInfoCylinder*>(shape)->mValue;
            *out = {c.p0, c.p1, c.r};
            return true;
        }
        case SHAPE_LINE: {
            const KzLineSegment& s = static_cast<const ShapeInfoLine*>(shape)->mSegment;
            *out = {s.p0, s.p1, 50.0f};
            return true;
        }
        default:
            return false;
    }
}

void layoutElementSetSegment(ShapeInfoBase* shape, const LayoutElementSegment& s) {
    switch (shape->getShapeType()) {
        case SHAPE_CAPSULE: {
            KzCapsule& c = static_cast<ShapeInfoCapsule*>(shape)->mValue;
            c.p0 = s.p0;
            c.p1 = s.p1;
            c.r = s.r;
            break;
        }
        case SHAPE_CYLINDER: {
            KzCylinder& c = static_cast<ShapeInfoCylinder*>(shape)->mValue;
            c.p0 = s.p0;
            c.p1 = s.p1;
            c.r = s.r;
            break;
        }
        case SHAPE_LINE: {
            KzLineSegment& l = static_cast<ShapeInfoLine*>(shape)->mSegment;
            l.p0 = s.p0;
            l.p1 = s.p1;
            break;
        }
        default:
            break;
    }
}

bool layoutElementIsSegmentKind(u32 type) {
    return type == SHAPE_CAPSULE || type == SHAPE_CYLINDER || type == SHAPE_LINE;
}

KzVector3 layoutElementPoint(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }

// Builds the new kind from the old shape's box.
void layoutElementFromBox(ShapeInfoBase* made, const ShapeInfoBase* old) {
    if (!old->hasAABB()) return;
    KzAABB box = old->getAABB();
    f32* lo = &box.minpos.x;
    f32* hi = &box.maxpos.x;
    for (u32 axis = 0; axis < 3; ++axis) {
        if (hi[axis] - lo[axis] < 0.001f) {
            lo[axis] -= 1.0f;
            hi[axis] += 1.0f;
        }
    }
    box.minpos.w = 0.0f;
    box.maxpos.w = 0.0f;
    switch (made->getShapeType()) {
        case SHAPE_AABB:
            static_cast<ShapeInfoAABB*>(made)->mAABB = box;
            break;
        case SHAPE_OBB: {
            KzOBB& obb = static_cast<ShapeInfoOBB*>(made)->mOBB;
            obb.coord = KzMatrix::identity();
            obb.coord.m[3][0] = (box.minpos.x + box.maxpos.x) * 0.5f;
            obb.coord.m[3][1] = (box.minpos.y + box.maxpos.y) * 0.5f;
            obb.coord.m[3][2] = (box.minpos.z + box.maxpos.z) * 0.5f;
            obb.extent = layoutElementPoint((box.maxpos.x - box.minpos.x) * 0.5f, (box.maxpos.y - box.minpos.y) * 0.5f,
                                            (box.maxpos.z - box.minpos.z) * 0.5f);
            break;
        }
        case SHAPE_AREA: {
            auto* area = static_cast<ShapeInfoArea*>(made);
            const f32 y = box.minpos.y;
            const KzVector3 corners[4] = {
                layoutElementPoint(box.maxpos.x, y, box.maxpos.z),
                layoutElementPoint(box.maxpos.x, y, box.minpos.z),
                layoutElementPoint(box.minpos.x, y, box.minpos.z),
                layoutElementPoint(box.minpos.x, y, box.maxpos.z),
            };
            for (u32 i = 0; i < 4; ++i) area->setVertex(&corners[i], i);
            area->setHeight(box.maxpos.y - box.minpos.y);
            area->setCenterPos(old->getCenterPos());
            break;
        }
        default:
            break;
    }
}

// Builds the new kind from the old shape's bounding sphere.
void layoutElementFromSphere(ShapeInfoBase* made, const ShapeInfoBase* old) {
    if (!old->hasBoundingSphere()) return;
    const KzSphere sphere = old->getBoundingSphere();
    const KzVector3 c = layoutElementPoint(sphere.pos.x, sphere.pos.y, sphere.pos.z);
    const f32 radius = sphere.pos.w > 1.0f ? sphere.pos.w : 1.0f;
    const KzVector3 low = layoutElementPoint(c.x, c.y - 0.75f * radius, c.z);
    const KzVector3 high = layoutElementPoint(c.x, c.y + 0.75f * radius, c.z);
    switch (made->getShapeType()) {
        case SHAPE_SPHERE:
            static_cast<ShapeInfoSphere*>(made)->mSphere.pos = KzVector3(c.x, c.y, c.z, radius);
            return;
        case SHAPE_CAPSULE:
        case SHAPE_CYLINDER:
            layoutElementSetSegment(made, {low, high, 0.25f * radius});
            break;
        case SHAPE_CONE: {
            auto* cone = static_cast<ShapeInfoCone*>(made);
            cone->mPos = low;
            cone->setHeight(1.5f * radius);
            cone->setTopRadius(0.25f * radius);
            cone->setBottomRadius(0.25f * radius);
            break;
        }
        default:
            return;
    }
    made->setCenterPos(old->getCenterPos());
}

}  // namespace

cLayoutElement::~cLayoutElement() {
    dropShape();
    delete mpExtendObj;
    mpExtendObj = nullptr;
}

void cLayoutElement::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using E = cLayoutElement;
    KzObject::createProperty(list);
    list->add(P::pageBegin("SystemUI", 0x0002));
    list->add(P::field("mpOwner", P::ATTR_NOSAVE | P::ATTR_REFERENCE, this, &mpOwner));
    list->add(P::field("mpContentsPool", P::ATTR_REFERENCE, this, &mpContentsPool));
    list->add(P::accessor<P::TYPE_S32, &E::getContentsPoolIDProperty, &E::setContentsPoolIDProperty>(
        "mContentsPoolID", P::ATTR_ACCESSOR, this));
    list->add(P::pageEnd());
    list->add(P::field("mIndex", 0x0003, this, &mIndex));
    list->add(P::field("mLayoutGroupIndex", 0x0003, this, &mLayoutGroupIndex));
    list->add(P::field("mIndexOfLayoutGroup", 0x0003, this, &mIndexOfLayoutGroup));
    list->add(P::field("mUniqueID", P::ATTR_READONLY, this, &mUniqueID));
    list->add(P::field("mGroupID", 0, this, &mGroupID));
    list->add(P::accessor<P::TYPE_S32, &E::getGNoProperty, &E::setGNoProperty>("GNo", P::ATTR_ACCESSOR, this));
    list->add(P::accessor<P::TYPE_S32, &E::getGNoProperty, &E::setGNoProperty>("GNo(Direct)", 0x0082, this));
    list->add(P::field("mIsEnable", 0, this, &mIsEnable));
    list->add(P::field("mIsDynamic", 0x0003, this, &mIsDynamic));
    list->add(P::field("mpExtendObj", 0, this, &mpExtendObj));
    list->add(P::accessor<P::TYPE_U32, &E::getShapeTypeProperty, &E::setShapeTypeProperty>("mShapeType", 0x0081, this));
    list->add(P::accessor<P::TYPE_CLASSREF, &E::getShapeObject, &E::setShapeObject>("mpShapeInfo", 0x0084, this));
    list->add(P::field("mPriority", 0, this, &mPriority));
}

KzObject* cLayoutElement::getShapeObject() const { return mpShapeInfo; }

void cLayoutElement::setShapeObject(KzObject* object) {
    if (object != nullptr && !object->isKindOf(ShapeInfoBase::DTI)) return;
    setShape(static_cast<ShapeInfoBase*>(object));
}

u32 cLayoutElement::getShapeTypeProperty() const { return mpShapeInfo != nullptr ? mpShapeInfo->getShapeType() : 0; }

void cLayoutElement::dropShape() {
    if (mpShapeInfo != nullptr && !mIsSharedShape) delete mpShapeInfo;
    mpShapeInfo = nullptr;
    mIsSharedShape = false;
}

void cLayoutElement::adoptExtension(KzObject* object) {
    if (object != mpExtendObj) delete mpExtendObj;
    mpExtendObj = object;
    if (object != nullptr && object->isKindOf(cZoneExtendObject::DTI)) {
        static_cast<cZoneExtendObject*>(object)->mpOwner = this;
    }
}

void cLayoutElement::notifyEnable() {
    if (mpExtendObj != nullptr && mpExtendObj->isKindOf(cZoneExtendObject::DTI)) {
        static_cast<cZoneExtendObject*>(mpExtendObj)->onEnable(mIsEnable);
    }
}

// ---- the file record ---------------------------------------------------------------

bool cLayoutElement::read(KzBufferedReader* reader) {
    mPriority = reader->readS32();
    if (mpShapeInfo != nullptr) mpShapeInfo->read(reader);
    mContentsPoolID = reader->readS32();
    mGNo = reader->readS32();
    mIsEnable = reader->readU8() == 1;
    mIndex = reader->readU32();
    mLayoutGroupIndex = reader->readU32();
    mIndexOfLayoutGroup = reader->readU32();
    mUniqueID = reader->readU32();
    mGroupID = reader->readS32();
    // A missing flag byte reads as 0: no extension object.
    if (reader->readU8() != 1) return true;
    if (reader->getStream() == nullptr) return false;
    // The object reader works on the stream itself: put the stream where
    // this reader stands.
    reader->seek(0, KzStream::FROM_CURRENT);
    KzDeserializer deserializer;
    KzObject* object = deserializer.load(reader->getStream(), ZONE_OBJECT_VERSION, nullptr, &KzObject::DTI);
    if (object == nullptr) return false;
    adoptExtension(object);
    return true;
}

bool cLayoutElement::write(KzBufferedWriter* writer, const ShapeInfoBase* shapeStandIn) const {
    writer->writeS32(mPriority);
    if (mpShapeInfo != nullptr) {
        mpShapeInfo->write(writer);
    } else if (shapeStandIn != nullptr) {
        shapeStandIn->write(writer);
    }
    writer->writeS32(mContentsPoolID);
    writer->writeS32(mGNo);
    writer->writeU8(mIsEnable ? 1 : 0);
    writer->writeU32(mIndex);
    writer->writeU32(mLayoutGroupIndex);
    writer->writeU32(mIndexOfLayoutGroup);
    writer->writeU32(mUniqueID);
    writer->writeS32(mGroupID);
    writer->writeU8(mpExtendObj != nullptr ? 1 : 0);
    if (mpExtendObj == nullptr) return true;
    if (writer->getStream() == nullptr) return false;
    writer->flush();
    KzSerializer serializer;
    return serializer.save(writer->getStream(), ZONE_OBJECT_VERSION, mpExtendObj, 0, nullptr);
}

bool cLayoutElement::createShapeInBlock(cCollisionLoadBlock* block, u32 type) {
    dropShape();
    mIsSharedShape = true;
    if (type >= SHAPE_TYPE_COUNT) return true;
    void* place = block != nullptr ? block->take(ShapeInfoBase::getShapeSize(type)) : nullptr;
    if (place == nullptr) {
        mIsSharedShape = false;
        return false;
    }
    mpShapeInfo = ShapeInfoBase::createInPlace(type, place);
    return mpShapeInfo != nullptr;
}

// ---- set-up from the resource ------------------------------------------------------

void cLayoutElement::takeShape(const cLayoutElement* source, bool shared) {
    if (source->mpShapeInfo == nullptr) {
        dropShape();
        return;
    }
    if (shared) {
        if (mpShapeInfo != source->mpShapeInfo) dropShape();
        mpShapeInfo = source->mpShapeInfo;
        mIsSharedShape = true;
        return;
    }
    setShapeType(source->mpShapeInfo->getShapeType());
    if (mpShapeInfo != nullptr && mpShapeInfo->getShapeType() == source->mpShapeInfo->getShapeType()) {
        mpShapeInfo->copyFrom(source->mpShapeInfo);
    }
    mIsSharedShape = false;
}

void cLayoutElement::setup(cZoneLayout* layout, const cLayoutElement* source, cContentsPool* pool, u32 index,
                           bool sharedShape) {
    if (source == nullptr) return;
    mPriority = source->mPriority;
    mUniqueID = source->mUniqueID;
    mGroupID = source->mGroupID;
    takeShape(source, sharedShape);
    // The pool is the one the element had so far: its lists check the index.
    setContentsPoolID(source->mContentsPoolID);
    setGNo(source->mGNo);
    mIsEnable = source->mIsEnable;
    notifyEnable();
    if (!sharedShape) {
        const bool movable = mpShapeInfo == nullptr || !mpShapeInfo->mIsNativeData;
        if (movable && (source->mIsDynamic || source->mIsDynamic != mIsDynamic)) {
            mIsDynamic = source->mIsDynamic;
            if (mpOwner != nullptr) mpOwner->queueElementUpdate(this);
        }
    }
    mIndex = index;
    mIndexOfLayoutGroup = source->mIndexOfLayoutGroup;
    mLayoutGroupIndex = source->mLayoutGroupIndex;
    mpContentsPool = pool;
    if (source->mpExtendObj != nullptr) {
        KzObject* from = source->mpExtendObj;
        if (mpExtendObj != nullptr && mpExtendObj->getDTI()->getID() == from->getDTI()->getID()) {
            nCollision::copyObject(from, mpExtendObj, false, 0);
            adoptExtension(mpExtendObj);
        } else {
            adoptExtension(nCollision::cloneObject(from, false, 0));
        }
    }
    mpOwner = layout;
}

void cLayoutElement::copyFrom(const cLayoutElement* other) {
    if (other == nullptr || other == this) return;
    mPriority = other->mPriority;
    mIsEnable = other->mIsEnable;
    if (other->mpShapeInfo != nullptr) {
        const ShapeInfoBase* from = other->mpShapeInfo;
        setShapeType(from->getShapeType());
        if (mpShapeInfo != nullptr && mpShapeInfo != from && mpShapeInfo->getShapeType() == from->getShapeType()) {
            mpShapeInfo->copyFrom(from);
        }
    } else {
        dropShape();
    }
    mIsSharedShape = false;
    cContentsPool::cContentsList* mine = getContentsList();
    const cContentsPool::cContentsList* theirs = other->getContentsList();
    if (mine != nullptr && theirs != nullptr) mine->copyFrom(theirs);
}

ShapeInfoBase* cLayoutElement::getResourceShape() const {
    if (mpOwner == nullptr) return nullptr;
    const cLayoutElement* source = mpOwner->getResourceElement(mIndex);
    return source != nullptr ? source->mpShapeInfo : nullptr;
}

void cLayoutElement::restoreShapeFromResource() {
    if (mpShapeInfo == nullptr) return;
    const ShapeInfoBase* from = getResourceShape();
    if (from == nullptr) {
        dropShape();
        return;
    }
    setShapeType(from->getShapeType());
    if (mpShapeInfo != nullptr && mpShapeInfo->getShapeType() == from->getShapeType()) mpShapeInfo->copyFrom(from);
}

// ---- kind change -------------------------------------------------------------------

void cLayoutElement::setShapeType(u32 type) {
    ShapeInfoBase* old = mpShapeInfo;
    if (old != nullptr && !mIsSharedShape && old->getShapeType() == type) return;
    ShapeInfoBase* made = ShapeInfoBase::create(type);
    if (made == nullptr) return;
    if (old != nullptr) {
        const f32 decay = old->mDecay;
        const u32 oldType = old->getShapeType();
        LayoutElementSegment segment;
        if (oldType == type) {
            made->copyFrom(old);
        } else if (layoutElementIsSegmentKind(oldType) && (type == SHAPE_CAPSULE || type == SHAPE_CYLINDER ||
                                                           type == SHAPE_LINE) &&
                   layoutElementSegmentOf(old, &segment)) {
            // Capsule, cylinder and line keep their two points; a line's
            // radius was never there, so it starts at 50.
            layoutElementSetSegment(made, segment);
        } else {
            switch (type) {
                case SHAPE_AREA:
                case SHAPE_AABB:
                case SHAPE_OBB:
                    layoutElementFromBox(made, old);
                    break;
                case SHAPE_SPHERE:
                case SHAPE_CAPSULE:
                case SHAPE_CYLINDER:
                case SHAPE_CONE:
                    layoutElementFromSphere(made, old);
                    break;
                default:
                    made->setCenterPos(old->getCenterPos());
                    break;
            }
        }
        if (!mIsSharedShape) delete old;
        made->mDecay = std::clamp(decay, 0.1f, 1.0f);
    }
    mpShapeInfo = made;
    mIsSharedShape = false;
}

void cLayoutElement::setShape(ShapeInfoBase* shape) {
    if (shape == mpShapeInfo) return;
    dropShape();
    mpShapeInfo = shape;
    mIsSharedShape = false;
}

// ---- flags -------------------------------------------------------------------------

void cLayoutElement::setEnable(bool enable) {
    mIsEnable = enable;
    notifyEnable();
}

void cLayoutElement::setDynamic(bool dynamic) {
    if (mpShapeInfo != nullptr && mpShapeInfo->mIsNativeData) return;
    if (!dynamic && dynamic == mIsDynamic) return;
    mIsDynamic = dynamic;
    if (mpOwner != nullptr) mpOwner->queueElementUpdate(this);
}

bool cLayoutElement::isActive() const {
    if (!mIsEnable) return false;
    if (mpOwner == nullptr) return true;
    const cZoneLayout::cInGameGroupManager* group = mpOwner->findGroupManagerOf(this);
    return group == nullptr || group->mFlgEnable;
}

// ---- contents ----------------------------------------------------------------------

void cLayoutElement::setContentsPoolID(s32 id) {
    if (mpContentsPool != nullptr && (id < 0 || static_cast<u32>(id) >= mpContentsPool->getListNum())) return;
    mContentsPoolID = id;
}

void cLayoutElement::setGNo(s32 group) {
    if (mpContentsPool == nullptr) {
        mGNo = group;
        return;
    }
    if (group == mGNo) return;
    for (u32 i = 0; i < mpContentsPool->getListNum(); ++i) {
        const cContentsPool::cContentsList* list = mpContentsPool->getList(static_cast<s32>(i));
        if (list != nullptr && list->mGroupID == group) {
            mGNo = group;
            mContentsPoolID = static_cast<s32>(i);
            return;
        }
    }
}

cContentsPool::cContentsList* cLayoutElement::getContentsList() const {
    if (mpContentsPool == nullptr) return nullptr;
    return mpContentsPool->getList(mContentsPoolID);
}

cZoneContents* cLayoutElement::getContents(u32 index) const {
    const cContentsPool::cContentsList* list = getContentsList();
    return list != nullptr ? list->getContents(index) : nullptr;
}

s32 cLayoutElement::findContentsIndex(const KzDTI* dti, u32 start) const {
    const cContentsPool::cContentsList* list = getContentsList();
    if (list == nullptr || dti == nullptr) return -1;
    for (u32 i = start; i < list->getContentsNum(); ++i) {
        const cZoneContents* contents = list->getContents(i);
        if (contents != nullptr && contents->getDTI()->getID() == dti->getID()) return static_cast<s32>(i);
    }
    return -1;
}

cZoneContents* cLayoutElement::getContentsByClass(const KzDTI* dti, u32 start) const {
    const s32 index = findContentsIndex(dti, start);
    return index >= 0 ? getContents(static_cast<u32>(index)) : nullptr;
}

}  // namespace nZone
