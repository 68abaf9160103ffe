#include "engine/collision_model/rGeometry2.h"

#include <cmath>

#include "engine/collision/KzCollisionGeometryFactory.h"
#include "engine/collision/nCollisionCopy.h"
#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cGeometryOwnership.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/model/uModel.h"

KZ_DTI_DEFINE(rGeometry2, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rGeometry2::cGeometry, "rGeometry2::cGeometry", nCollision::cGeometry, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rGeometry2::cGeometryArray, "rGeometry2::cGeometryArray", nCollision::cCollisionNode, 0, 0,
                    true);

namespace {

using nJointPlacement::Frame;

// The format version of the resource's object body.
constexpr u16 kGeo2BodyVersion = 0;
constexpr f32 kGeo2NoShapeSize = 0.1f;
constexpr f32 kGeo2OtherShapeSize = 1.0f;

nJointPlacement::Rule geo2Rule(u8 mode) {
    switch (mode) {
        case 0:
        case 2: return nJointPlacement::RULE_TRANSFORM;
        case 1: return nJointPlacement::RULE_OFFSET;
        default: return nJointPlacement::RULE_KEEP;
    }
}

s32 geo2Frame(f32 frame) {
    if (!(frame == frame)) return 0;
    if (frame >= 2147483520.0f) return 0x7FFFFF80;
    if (frame <= -2147483520.0f) return -0x7FFFFF80;
    return static_cast<s32>(std::trunc(frame));
}

}  // namespace

// ---- add-ons ------------------------------------------------------------------------------

namespace nCollision {

bool readAddonObject(KzBufferedReader& reader, KzStream& stream, KzObject*& out) {
    const u32 id = reader.readU32();
    if (id == 0) return true;
    KzDTI* dti = KzDTI::findById(id);
    // Only a class a document may create is made from a stored id.
    if (!dti || !KzDeserializer::mayCreate(dti)) return false;
    KzObject* addon = dti->newInstance();
    if (!addon) return false;
    out = addon;
    reader.seek(0, KzStream::FROM_CURRENT);
    KzDeserializer deserializer;
    return deserializer.load(&stream, getVersion(addon), addon, dti) != nullptr;
}

void writeAddonObject(KzBufferedWriter& writer, KzStream& stream, KzObject* addon) {
    if (!addon) {
        writer.writeU32(0);
        return;
    }
    writer.writeU32(addon->getDTI()->getID());
    writer.flush();
    KzSerializer serializer;
    serializer.save(&stream, getVersion(addon), addon, 2, addon->getDTI());
}

}  // namespace nCollision

// ---- rGeometry2::cGeometry ---------------------------------------------------------------

rGeometry2::cGeometry::~cGeometry() {
    delete mpAttachGeometry;
    mpAttachGeometry = nullptr;
    delete mpAddonObject;
    mpAddonObject = nullptr;
}

void rGeometry2::cGeometry::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using G = rGeometry2::cGeometry;
    list->add(P::pageBegin("WorldGeometry", 0x0006));
    switch (getType()) {
        case KZ_GEOM_SPHERE:
            list->add(P::accessor<P::TYPE_SPHERE, &G::getWorldSphereProperty, &G::setWorldSphereProperty>(
                "WorldGeometry[Sphere]", 0x0082, this));
            break;
        case KZ_GEOM_CAPSULE:
            list->add(P::accessor<P::TYPE_CAPSULE, &G::getWorldCapsuleProperty, &G::setWorldCapsuleProperty>(
                "WorldGeometry[Capsule]", 0x0082, this));
            break;
        case KZ_GEOM_OBB:
            list->add(P::accessor<P::TYPE_OBB, &G::getWorldOBBProperty, &G::setWorldOBBProperty>(
                "WorldGeometry[OBB]", 0x0082, this));
            break;
        case KZ_GEOM_CYLINDER:
            list->add(P::accessor<P::TYPE_CYLINDER, &G::getWorldCylinderProperty, &G::setWorldCylinderProperty>(
                "WorldGeometry[Cylinder]", 0x0082, this));
            break;
        case KZ_GEOM_LINESWEPTSPHERE:
            list->add(P::accessor<P::TYPE_SPHERE, &G::getSweptEndProperty, &G::setSweptEndProperty>(
                "WorldGeometry[SweptSphere]", 0x0082, this));
            break;
        default:
            break;
    }
    list->add(P::field("Scale", P::TYPE_BOOL, 0, this, &mScaleSwitch));
    list->add(P::pageEnd());
    list->add(P::pageBegin("AttachInfo", 0x0006));
    list->add(P::field("mAttachMode", 0, this, &mAttachMode));
    list->add(P::group("Joint", 0x0006));
    list->add(P::field("mJointNo0", 0, this, &mJointNo0));
    list->add(P::field("mJointNo1", 0, this, &mJointNo1));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("AddonInfo", 0x0006));
    list->add(P::group("Addon", 0x0006));
    list->add(P::objectField("mpAddonObject", 0x0004, this, &mpAddonObject, &KzObject::DTI));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::accessor<P::TYPE_U32, &nCollision::cGeometry::getType, &G::setTypeProperty>("Type", 0x0082, this));
    list->add(P::field("Active", P::TYPE_BOOL, 0, this, &mActive));
    list->add(P::field("LocalAllocate", P::TYPE_BOOL, 0x0001, this, &mLocalAllocate));
    list->add(P::field("GeometryAABB", 0x2000, this, &mGeometryAABB));
    P geometry = P::accessor<P::TYPE_CLASSREF, &G::getLocalObject, &G::setLocalObject>("Geometry", 0x0080, this);
    geometry.mpClass = &KzGeometry::DTI;
    list->add(geometry);
    list->add(P::objectField("mpAttachGeometry", P::ATTR_NOSAVE, this, &mpAttachGeometry, &KzGeometry::DTI));
    list->add(P::objectField("mpAttachModel", 0x0012, this, &mpAttachModel, &uModel::DTI));
    list->add(P::field("mBeforeAttachPos0", 0x2000, this, &mBeforeAttachPos0));
    list->add(P::pageBegin("ListUI(rGeometry2::cGeometry)"));
    list->add(P::field("Attach", P::ATTR_NOSAVE, this, &mAttachMode));
    list->add(P::field("Jnt0", P::ATTR_NOSAVE, this, &mJointNo0));
    list->add(P::field("Jnt1", P::ATTR_NOSAVE, this, &mJointNo1));
    nCollision::appendObjectRecords(list, mpAddonObject, 0x2002);
    list->add(P::pageEnd());
}

KzObject* rGeometry2::cGeometry::getLocalObject() const { return mpGeometry; }

void rGeometry2::cGeometry::setLocalObject(KzObject* object) {
    nCollision::adoptLocalObject(mpGeometry, mLocalAllocate, object);
}

void rGeometry2::cGeometry::setAddonObject(KzObject* addon) {
    if (addon == mpAddonObject) return;
    delete mpAddonObject;
    mpAddonObject = addon;
}

KzMatrix rGeometry2::cGeometry::getAttachMatrix(u8 jointNo) const {
    if (!mpAttachModel) return KzMatrix::identity();
    if (mAttachMode == 0) return nJointPlacement::unitPose(*mpAttachModel);
    if (mAttachMode == 1 || mAttachMode == 2) return nJointPlacement::jointMatrix(*mpAttachModel, jointNo);
    return KzMatrix::identity();
}

Frame rGeometry2::cGeometry::makeFrame(bool secondEnd) const {
    Frame f;
    f.hasModel = mpAttachModel != nullptr;
    if (!f.hasModel) return f;
    f.rule = geo2Rule(mAttachMode);
    if (mAttachMode == 0) {
        f.pose = nJointPlacement::unitPose(*mpAttachModel);
        f.m0IsPose = f.m1IsPose = true;
    } else if (mAttachMode <= 2) {
        f.pm0 = &nJointPlacement::jointMatrix(*mpAttachModel, mJointNo0);
        // Only a capsule's second point follows the second end.
        if (secondEnd) f.pm1 = &nJointPlacement::jointMatrix(*mpAttachModel, mJointNo1);
    }
    if (mScaleSwitch) {
        f.s = nJointPlacement::scaleFactor(*mpAttachModel);
        f.S = nJointPlacement::scaleVector(*mpAttachModel);
    }
    return f;
}

KzSphere rGeometry2::cGeometry::getWorldSphere() const {
    if (!mpGeometry) return nJointPlacement::fallbackSphere(kGeo2NoShapeSize);
    if (getType() != KZ_GEOM_SPHERE) return nJointPlacement::fallbackSphere(kGeo2OtherShapeSize);
    return nJointPlacement::worldSphere(makeFrame(), static_cast<KzGeomSphere*>(mpGeometry)->mSphere);
}

KzCapsule rGeometry2::cGeometry::getWorldCapsule() const {
    if (!mpGeometry) return nJointPlacement::fallbackCapsule(kGeo2NoShapeSize);
    if (getType() != KZ_GEOM_CAPSULE) return nJointPlacement::fallbackCapsule(kGeo2OtherShapeSize);
    return nJointPlacement::worldCapsule(makeFrame(true), static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule);
}

KzOBB rGeometry2::cGeometry::getWorldOBB() const {
    if (!mpGeometry) return nJointPlacement::fallbackOBB(kGeo2NoShapeSize);
    if (getType() != KZ_GEOM_OBB) return nJointPlacement::fallbackOBB(kGeo2OtherShapeSize);
    return nJointPlacement::worldOBB(makeFrame(), static_cast<KzGeomOBB*>(mpGeometry)->mOBB);
}

KzCylinder rGeometry2::cGeometry::getWorldCylinder() const {
    if (!mpGeometry) return nJointPlacement::fallbackCylinder(kGeo2NoShapeSize);
    if (getType() != KZ_GEOM_CYLINDER) return nJointPlacement::fallbackCylinder(kGeo2OtherShapeSize);
    return nJointPlacement::worldCylinder(makeFrame(), static_cast<KzGeomCylinder*>(mpGeometry)->mCylinder);
}

KzCapsule rGeometry2::cGeometry::getWorldSweptSphere() const {
    if (!mpGeometry) return nJointPlacement::fallbackCapsule(kGeo2NoShapeSize);
    if (getType() != KZ_GEOM_LINESWEPTSPHERE) return nJointPlacement::fallbackCapsule(kGeo2OtherShapeSize);
    return nJointPlacement::worldSweptSphere(makeFrame(), static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule,
                                             mBeforeAttachPos0);
}

void rGeometry2::cGeometry::setWorldSphere(const KzSphere& world) {
    if (getType() == KZ_GEOM_SPHERE)
        nJointPlacement::localSphere(makeFrame(), world, static_cast<KzGeomSphere*>(mpGeometry)->mSphere);
}

void rGeometry2::cGeometry::setWorldCapsule(const KzCapsule& world) {
    if (getType() == KZ_GEOM_CAPSULE)
        nJointPlacement::localCapsule(makeFrame(true), world, static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule);
}

void rGeometry2::cGeometry::setWorldOBB(const KzOBB& world) {
    if (getType() == KZ_GEOM_OBB) nJointPlacement::localOBB(makeFrame(), world, static_cast<KzGeomOBB*>(mpGeometry)->mOBB);
}

void rGeometry2::cGeometry::setWorldCylinder(const KzCylinder& world) {
    if (getType() == KZ_GEOM_CYLINDER)
        nJointPlacement::localCylinder(makeFrame(), world, static_cast<KzGeomCylinder*>(mpGeometry)->mCylinder);
}

void rGeometry2::cGeometry::setWorldSweptSphere(const KzCapsule& world) {
    if (getType() != KZ_GEOM_LINESWEPTSPHERE) return;
    if (nJointPlacement::localSweptSphere(makeFrame(), world, static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule)) {
        mBeforeAttachPos0 = KzVector3(world.p1.x, world.p1.y, world.p1.z, 0.0f);
    }
}

void rGeometry2::cGeometry::updateAttachGeometry() {
    if (!mpGeometry || !mpAttachGeometry) return;
    switch (getType()) {
        case KZ_GEOM_SPHERE:
            static_cast<KzGeomSphere*>(mpAttachGeometry)->mSphere = getWorldSphere();
            break;
        case KZ_GEOM_CAPSULE:
            static_cast<KzGeomCapsule*>(mpAttachGeometry)->mCapsule.assign(getWorldCapsule());
            break;
        case KZ_GEOM_OBB:
            static_cast<KzGeomOBB*>(mpAttachGeometry)->mOBB.assign(getWorldOBB());
            break;
        case KZ_GEOM_CYLINDER:
            static_cast<KzGeomCylinder*>(mpAttachGeometry)->mCylinder = getWorldCylinder();
            break;
        case KZ_GEOM_LINESWEPTSPHERE: {
            auto* swept = static_cast<KzGeomCapsule*>(mpAttachGeometry);
            mBeforeAttachPos0 = KzVector3(swept->mCapsule.p1.x, swept->mCapsule.p1.y, swept->mCapsule.p1.z, 0.0f);
            swept->mCapsule.assign(getWorldSweptSphere());
            break;
        }
        default:
            mpAttachGeometry->copy(mpGeometry);
            nCollision::cGeometry::updateAABB();
            break;
    }
}

void rGeometry2::cGeometry::claimOwned(nGeometryOwnership::OwnedSet& owned) {
    if (!owned.claim(mpGeometry)) mLocalAllocate = 0;
    owned.claim(mpAddonObject);
    owned.claim(mpAttachGeometry);
}

void rGeometry2::cGeometry::resetSweptSphere() {
    if (getType() != KZ_GEOM_LINESWEPTSPHERE || !mpAttachGeometry) return;
    KzCapsule c = getWorldSweptSphere();
    c.p0 = c.p1;
    static_cast<KzGeomCapsule*>(mpAttachGeometry)->mCapsule.assign(c);
    mBeforeAttachPos0 = KzVector3(c.p1.x, c.p1.y, c.p1.z, 0.0f);
}

void rGeometry2::cGeometry::updateAABB() {
    if (!mpGeometry || !mpAttachGeometry) {
        nCollision::cGeometry::updateAABB();
        return;
    }
    KzVector3 mn, mx;
    switch (getType()) {
        case KZ_GEOM_SPHERE: nJointPlacement::sphereBox(static_cast<KzGeomSphere*>(mpAttachGeometry)->mSphere, mn, mx); break;
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE: {
            const KzCapsule& c = static_cast<KzGeomCapsule*>(mpAttachGeometry)->mCapsule;
            nJointPlacement::capsuleBox(c.p0, c.p1, c.r, mn, mx);
            break;
        }
        case KZ_GEOM_CYLINDER: {
            const KzCylinder& c = static_cast<KzGeomCylinder*>(mpAttachGeometry)->mCylinder;
            nJointPlacement::capsuleBox(c.p0, c.p1, c.r, mn, mx);
            break;
        }
        case KZ_GEOM_OBB: nJointPlacement::obbBox(static_cast<KzGeomOBB*>(mpAttachGeometry)->mOBB, mn, mx); break;
        default:
            nCollision::cGeometry::updateAABB();
            return;
    }
    mGeometryAABB.minpos = mn;
    mGeometryAABB.maxpos = mx;
}

void rGeometry2::cGeometry::update() {
    if (!mActive || !mpGeometry || !mpAttachGeometry) return;
    updateAttachGeometry();
    updateAABB();
}

void rGeometry2::cGeometry::setActive(bool active) {
    if (!mActive && active) updateAttachGeometry();
    mActive = active ? 1 : 0;
}

void rGeometry2::cGeometry::createAttachGeometry() {
    delete mpAttachGeometry;
    mpAttachGeometry = nullptr;
    if (!mpGeometry) return;
    KzObject* made = mpGeometry->getDTI()->newInstance();
    if (!made) return;
    mpAttachGeometry = static_cast<KzGeometry*>(made);
    mpAttachGeometry->copy(mpGeometry);
}

void rGeometry2::cGeometry::setType(u32 type) {
    if (mLocalAllocate && mpGeometry && mpGeometry->getType() == type) return;
    releaseGeometry();
    mpGeometry = KzCollisionUtil::createGeometry(type);
    mLocalAllocate = 1;
    createAttachGeometry();
}

void rGeometry2::cGeometry::copyFrom(const nCollision::cObjectBase* other) {
    if (!other || other == this || !other->isKindOf(rGeometry2::cGeometry::DTI)) return;
    const auto* src = static_cast<const rGeometry2::cGeometry*>(other);
    nCollision::cGeometry::copyFrom(other);
    if (src->mpGeometry) {
        KzDTI* want = src->mpGeometry->getDTI();
        if (!mpAttachGeometry || mpAttachGeometry->getDTI() != want) {
            delete mpAttachGeometry;
            KzObject* made = want->newInstance();
            mpAttachGeometry = made ? static_cast<KzGeometry*>(made) : nullptr;
        }
        if (mpAttachGeometry) mpAttachGeometry->copy(src->mpAttachGeometry ? src->mpAttachGeometry : src->mpGeometry);
    } else {
        delete mpAttachGeometry;
        mpAttachGeometry = nullptr;
    }
    mAttachMode = src->mAttachMode;
    mJointNo0 = src->mJointNo0;
    mJointNo1 = src->mJointNo1;
    mScaleSwitch = src->mScaleSwitch;
    nCollision::copyAddonObject(mpAddonObject, src->mpAddonObject);
    mpAttachModel = src->mpAttachModel;
}

bool rGeometry2::cGeometry::load(KzBufferedReader& reader, KzStream& stream) {
    delete mpAddonObject;
    mpAddonObject = nullptr;
    if (!nCollision::cGeometry::load(reader, stream)) return false;
    mAttachMode = reader.readU8();
    mJointNo0 = reader.readU8();
    mJointNo1 = reader.readU8();
    mScaleSwitch = reader.readU8() == 1 ? 1 : 0;
    return nCollision::readAddonObject(reader, stream, mpAddonObject);
}

bool rGeometry2::cGeometry::save(KzBufferedWriter& writer, KzStream& stream) {
    if (getType() == KZ_GEOM_LINESWEPTSPHERE) {
        auto& c = static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule;
        c.p0 = c.p1;
    }
    nCollision::cGeometry::save(writer, stream);
    writer.writeU8(mAttachMode);
    writer.writeU8(mJointNo0);
    writer.writeU8(mJointNo1);
    writer.writeU8(mScaleSwitch ? 1 : 0);
    nCollision::writeAddonObject(writer, stream, mpAddonObject);
    return true;
}

const KzSphere* rGeometry2::cGeometry::getWorldSphereProperty(KzSphere* scratch) const {
    *scratch = getWorldSphere();
    return scratch;
}

const KzCapsule* rGeometry2::cGeometry::getWorldCapsuleProperty(KzCapsule* scratch) const {
    *scratch = getWorldCapsule();
    return scratch;
}

const KzOBB* rGeometry2::cGeometry::getWorldOBBProperty(KzOBB* scratch) const {
    *scratch = getWorldOBB();
    return scratch;
}

const KzCylinder* rGeometry2::cGeometry::getWorldCylinderProperty(KzCylinder* scratch) const {
    *scratch = getWorldCylinder();
    return scratch;
}

const KzSphere* rGeometry2::cGeometry::getSweptEndProperty(KzSphere* scratch) const {
    const KzCapsule c = getWorldSweptSphere();
    *scratch = KzSphere{KzVector3(c.p1.x, c.p1.y, c.p1.z, c.r)};
    return scratch;
}

void rGeometry2::cGeometry::setSweptEndProperty(const KzSphere* v) {
    KzCapsule c;
    c.p0 = c.p1 = KzVector3(v->pos.x, v->pos.y, v->pos.z, 0.0f);
    c.r = v->pos.w;
    setWorldSweptSphere(c);
}

// ---- rGeometry2::cGeometryArray ------------------------------------------------------------

rGeometry2::cGeometryArray::cGeometryArray() : nCollision::cCollisionNode(&rGeometry2::cGeometry::DTI) {}

rGeometry2::cGeometryArray::~cGeometryArray() {
    delete mpAddonObject;
    mpAddonObject = nullptr;
}

void rGeometry2::cGeometryArray::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    nCollision::cCollisionNode::createProperty(list);
    list->add(P::objectField("mpAddonObject", 0x0004, this, &mpAddonObject, &KzObject::DTI));
    list->add(P::pageBegin("SequenceInfo", 0x0006));
    list->add(P::field("mFlgEnableSequence", 0, this, &mFlgEnableSequence));
    list->add(P::group("Sequence", 0x0006));
    list->add(P::field("mMotionListIndex", 0, this, &mMotionListIndex));
    list->add(P::field("mSequenceIndex", 0, this, &mSequenceIndex));
    list->add(P::field("mTargetSequenceBitIndex", 0, this, &mTargetSequenceBitIndex));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("ListUI(rGeometry2::cGeometryArray)"));
    list->add(P::field("UseSequence", P::ATTR_NOSAVE, this, &mFlgEnableSequence));
    list->add(P::field("Index(Motion)", P::ATTR_NOSAVE, this, &mMotionListIndex));
    list->add(P::field("Index(Sequence)", P::ATTR_NOSAVE, this, &mSequenceIndex));
    list->add(P::field("Bit(Sequence)", P::ATTR_NOSAVE, this, &mTargetSequenceBitIndex));
    list->add(P::pageEnd());
}

rGeometry2::cGeometry* rGeometry2::cGeometryArray::getEntry(u32 index) const {
    nCollision::cGeometry* entry = getGeometryEntry(index);
    return entry && entry->isKindOf(rGeometry2::cGeometry::DTI) ? static_cast<rGeometry2::cGeometry*>(entry) : nullptr;
}

bool rGeometry2::cGeometryArray::hasOnlyOwnEntries() const {
    for (u32 i = 0; i < getGeometryNum(); ++i) {
        if (getGeometryEntry(i) && !getEntry(i)) return false;
    }
    return true;
}

void rGeometry2::cGeometryArray::claimOwned(nGeometryOwnership::OwnedSet& owned) {
    owned.claim(mpAddonObject);
    for (u32 i = 0; i < mGeometryArray.mLength; ++i) {
        if (owned.claimKind(mGeometryArray.mpArray[i], rGeometry2::cGeometry::DTI)) {
            static_cast<rGeometry2::cGeometry*>(mGeometryArray.mpArray[i])->claimOwned(owned);
        }
    }
}

KzGeometry* rGeometry2::cGeometryArray::getAttachGeometry(u32 index) const {
    const rGeometry2::cGeometry* e = getEntry(index);
    return e ? e->getAttachGeometry() : nullptr;
}

KzGeometry* rGeometry2::cGeometryArray::getLocalGeometry(u32 index) const {
    const rGeometry2::cGeometry* e = getEntry(index);
    return e ? e->getGeometry() : nullptr;
}

KzObject* rGeometry2::cGeometryArray::getAddonObject(u32 index) const {
    const rGeometry2::cGeometry* e = getEntry(index);
    return e ? e->getAddonObject() : nullptr;
}

void rGeometry2::cGeometryArray::setAddonObject(KzObject* addon) {
    if (addon == mpAddonObject) return;
    delete mpAddonObject;
    mpAddonObject = addon;
}

void rGeometry2::cGeometryArray::setAttachModel(uModel* model) {
    mpAttachModel = model;
    for (u32 i = 0; i < getGeometryNum(); ++i) {
        if (rGeometry2::cGeometry* e = getEntry(i)) e->setAttachModel(model);
    }
}

void rGeometry2::cGeometryArray::resetSweptSpheres() {
    for (u32 i = 0; i < getGeometryNum(); ++i) {
        if (rGeometry2::cGeometry* e = getEntry(i)) e->resetSweptSphere();
    }
}

void rGeometry2::cGeometryArray::setActive(bool active) {
    if (!mActive && active) {
        for (u32 i = 0; i < getGeometryNum(); ++i) {
            if (rGeometry2::cGeometry* e = getEntry(i)) e->updateAttachGeometry();
        }
    }
    mActive = active ? 1 : 0;
}

bool rGeometry2::cGeometryArray::readSequence(u32* word) {
    if (!mFlgEnableSequence || !mpAttachModel) return false;
    // A layer or track the model does not have counts as no switch.
    if (mMotionListIndex >= uModel::LAYER_NUM || mSequenceIndex >= 4) return false;
    if (!mpAttachModel->getMotionList(mMotionListIndex)) return false;
    const uModel::Motion* layer = mpAttachModel->getMotion(mMotionListIndex);
    if (!layer) return false;
    const s32 frame = geo2Frame(layer->mFrame);
    const u32 motionNo = layer->mMotionNo;
    if (motionNo == mLastMotionNo) {
        *word = layer->mFrame > static_cast<f32>(mLastFrame) ? layer->getSequence(mSequenceIndex, mLastFrame, frame)
                                                               : layer->mSequence[mSequenceIndex];
    } else {
        *word = layer->getSequence(mSequenceIndex, 0, frame);
    }
    mLastFrame = frame;
    mLastMotionNo = motionNo;
    return true;
}

void rGeometry2::cGeometryArray::update() {
    u32 word = 0;
    if (readSequence(&word)) {
        setActive(mTargetSequenceBitIndex < 32 && ((word >> mTargetSequenceBitIndex) & 1u) != 0);
    }
    nCollision::cCollisionNode::update();
}

u32 rGeometry2::cGeometryArray::copyFrom(const nCollision::cObjectBase* other, bool keepEditDTI, bool deep) {
    if (!other || other == this || !other->isKindOf(rGeometry2::cGeometryArray::DTI)) return 0;
    const auto* src = static_cast<const rGeometry2::cGeometryArray*>(other);
    const u32 result = nCollision::cCollisionNode::copyFrom(other, keepEditDTI, deep);
    nCollision::copyAddonObject(mpAddonObject, src->mpAddonObject);
    mFlgEnableSequence = src->mFlgEnableSequence;
    mMotionListIndex = src->mMotionListIndex;
    mSequenceIndex = src->mSequenceIndex;
    mTargetSequenceBitIndex = src->mTargetSequenceBitIndex;
    mLastMotionNo = src->mLastMotionNo;
    mLastFrame = src->mLastFrame;
    return result;
}

bool rGeometry2::cGeometryArray::load(KzBufferedReader& reader, KzStream& stream) {
    delete mpAddonObject;
    mpAddonObject = nullptr;
    if (!nCollision::cCollisionNode::load(reader, stream)) return false;
    mFlgEnableSequence = reader.readU8() == 1;
    mMotionListIndex = reader.readU8();
    mSequenceIndex = reader.readU8();
    mTargetSequenceBitIndex = reader.readU8();
    return nCollision::readAddonObject(reader, stream, mpAddonObject);
}

bool rGeometry2::cGeometryArray::save(KzBufferedWriter& writer, KzStream& stream) {
    if (!nCollision::cCollisionNode::save(writer, stream)) return false;
    writer.writeU8(mFlgEnableSequence ? 1 : 0);
    writer.writeU8(mMotionListIndex);
    writer.writeU8(mSequenceIndex);
    writer.writeU8(mTargetSequenceBitIndex);
    nCollision::writeAddonObject(writer, stream, mpAddonObject);
    return true;
}

// ---- rGeometry2 -------------------------------------------------------------------------------

rGeometry2::rGeometry2() { mAttr = 22; }

rGeometry2::~rGeometry2() { unload(); }

void rGeometry2::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cResource::createProperty(list);
    list->add(P::field("mMagic", 0x0001, this, &mMagic));
    list->add(P::field("mVersion", 0x0001, this, &mVersion));
    list->add(P::objectField("mpGeometry", 0x0001, this, &mpGeometry, &cGeometryArray::DTI));
}

void rGeometry2::unload() {
    delete mpGeometry;
    mpGeometry = nullptr;
}

void rGeometry2::claimOwned(nGeometryOwnership::OwnedSet& owned) {
    if (owned.claim(mpGeometry) && mpGeometry) mpGeometry->claimOwned(owned);
}

void rGeometry2::setGeometry(cGeometryArray* root) {
    if (root == mpGeometry) return;
    delete mpGeometry;
    mpGeometry = root;
}

bool rGeometry2::load(KzStream* stream) {
    unload();
    mMagic = 0;
    mVersion = 0;
    if (!stream) return false;
    u8 header[8] = {};
    if (stream->read(header, 8) != 8) return false;
    mMagic = static_cast<u32>(header[0] | header[1] << 8 | header[2] << 16 | static_cast<u32>(header[3]) << 24);
    mVersion = static_cast<u32>(header[4] | header[5] << 8 | header[6] << 16 | static_cast<u32>(header[7]) << 24);
    if (mMagic != MAGIC || mVersion != VERSION) return false;
    KzDeserializer reader;
    const bool loaded = reader.load(stream, kGeo2BodyVersion, this, &DTI) != nullptr;
    nGeometryOwnership::OwnedSet owned(this);
    claimOwned(owned);
    if (!loaded || !owned.ok()) {
        unload();
        return false;
    }
    return true;
}

bool rGeometry2::save(KzStream* stream) {
    if (!mpGeometry || !stream) return false;
    mMagic = MAGIC;
    mVersion = VERSION;
    u8 header[8];
    for (u32 i = 0; i < 4; ++i) {
        header[i] = static_cast<u8>(MAGIC >> (8 * i));
        header[4 + i] = static_cast<u8>(VERSION >> (8 * i));
    }
    if (stream->write(header, 8) != 8) return false;
    KzSerializer writer;
    return writer.save(stream, kGeo2BodyVersion, this, 0, &DTI);
}
