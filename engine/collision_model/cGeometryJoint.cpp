#include "engine/collision_model/cGeometryJoint.h"

#include "engine/collision/KzCollisionGeometryFactory.h"
#include "engine/collision/nCollisionCopy.h"
#include "engine/collision_model/cGeometryOwnership.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/model/uModel.h"

KZ_DTI_DEFINE_NAMED(nCollision::cGeometryJoint, "nCollision::cGeometryJoint", nCollision::cGeometry, 0, 0, true);

namespace nCollision {

namespace {

using nJointPlacement::Frame;

// Fallback sizes of the world getters.
constexpr f32 kJointNoShapeSize = 0.1f;
constexpr f32 kJointOtherShapeSize = 1.0f;

nJointPlacement::Rule jointRule(u8 mode) {
    switch (mode) {
        case 0:
        case 2: return nJointPlacement::RULE_TRANSFORM;
        case 1: return nJointPlacement::RULE_OFFSET;
        case 3: return nJointPlacement::RULE_SNAP;
        case 4: return nJointPlacement::RULE_SPAN;
        default: return nJointPlacement::RULE_NONE;
    }
}

}  // namespace

// ---- shared helpers ------------------------------------------------------------------------

void copyAddonObject(KzObject*& own, KzObject* other) {
    if (own && other && own->getDTI()->getID() == other->getDTI()->getID()) {
        KzPropertyList mine, theirs;
        own->createProperty(&mine);
        other->createProperty(&theirs);
        KzProperty* a = mine.getOldest();
        KzProperty* b = theirs.getOldest();
        for (; a && b; a = a->mpNext, b = b->mpNext) KzProperty::copyValue(a, b);
        return;
    }
    delete own;
    own = other ? cloneObject(other, false, 0) : nullptr;
}

void appendObjectRecords(KzPropertyList* list, KzObject* object, u16 extraAttributes) {
    if (!object) return;
    KzPropertyList records;
    object->createProperty(&records);
    for (KzProperty* p = records.getOldest(); p; p = p->mpNext) {
        KzProperty copy = *p;
        copy.mAttr = static_cast<u16>(copy.mAttr | extraAttributes);
        list->add(copy);
    }
}

void adoptLocalObject(KzGeometry*& held, u8& localAllocate, KzObject* object) {
    if (!object || object == held || !object->isKindOf(KzGeometry::DTI)) return;
    if (localAllocate) delete held;
    held = static_cast<KzGeometry*>(object);
    localAllocate = 1;
}

// ---- cGeometryJoint ----------------------------------------------------------------------

cGeometryJoint::~cGeometryJoint() {
    delete mpAttachGeometry;
    mpAttachGeometry = nullptr;
    delete mpFreeObject;
    mpFreeObject = nullptr;
}

void cGeometryJoint::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("ID ", 0x0001, this, &mID));
    const bool typeReadOnly = (mpGeometry && !mLocalAllocate) || (mLocalAllocate && !mpGeometry);
    list->add(P::accessor<P::TYPE_U32, &cGeometryJoint::getTypeProperty, &cGeometryJoint::setTypeProperty>(
        "Type", typeReadOnly ? 0x0083 : 0x0082, this));
    list->add(P::accessor<P::TYPE_U8, &cGeometryJoint::getAttachModeProperty, &cGeometryJoint::setAttachModeProperty>(
        "mAttachMode", 0x0082, this));
    list->add(P::group("Joint", 0x0006));
    list->add(P::array("mJointNo", 0, this, &mJointNo[0], 2));
    list->add(P::groupEnd());
    list->add(P::pageBegin("WorldGeometry", 0x0006));
    switch (getType()) {
        case KZ_GEOM_SPHERE:
            list->add(P::accessor<P::TYPE_SPHERE, &cGeometryJoint::getWorldSphereProperty,
                                  &cGeometryJoint::setWorldSphereProperty>("WorldGeometry[Sphere]", 0x0082, this));
            break;
        case KZ_GEOM_CAPSULE:
            list->add(P::accessor<P::TYPE_CAPSULE, &cGeometryJoint::getWorldCapsuleProperty,
                                  &cGeometryJoint::setWorldCapsuleProperty>("WorldGeometry[Capsule]", 0x0082, this));
            break;
        case KZ_GEOM_OBB:
            list->add(P::accessor<P::TYPE_OBB, &cGeometryJoint::getWorldOBBProperty,
                                  &cGeometryJoint::setWorldOBBProperty>("WorldGeometry[OBB]", 0x0082, this));
            break;
        case KZ_GEOM_CYLINDER:
            list->add(P::accessor<P::TYPE_CYLINDER, &cGeometryJoint::getWorldCylinderProperty,
                                  &cGeometryJoint::setWorldCylinderProperty>("WorldGeometry[Cylinder]", 0x0082, this));
            break;
        case KZ_GEOM_LINESWEPTSPHERE:
            list->add(P::accessor<P::TYPE_SPHERE, &cGeometryJoint::getSweptEndProperty,
                                  &cGeometryJoint::setSweptEndProperty>("WorldGeometry[SweptSphere]", 0x0082, this));
            break;
        default:
            break;
    }
    list->add(P::accessor<P::TYPE_VECTOR3, &cGeometryJoint::getWorldCenterProperty,
                          &cGeometryJoint::setWorldCenterProperty>("WorldCenter", 0x2082, this));
    list->add(P::pageEnd());
    list->add(P::pageBegin("FreeInfo", 0x0006));
    list->add(P::group("FreeFlag", 0x0006));
    list->add(P::field("Free0", 0, this, &mFree[0]));
    list->add(P::field("Free1", 0, this, &mFree[1]));
    list->add(P::field("Free2", 0, this, &mFree[2]));
    list->add(P::field("Free3", 0, this, &mFree[3]));
    list->add(P::groupEnd());
    list->add(P::objectField("mpFreeObject", 0, this, &mpFreeObject, &KzObject::DTI));
    list->add(P::pageEnd());
    list->add(P::pageBegin("SystemInfo"));
    list->add(P::accessor<P::TYPE_U32, &cGeometryJoint::getTypeProperty, &cGeometryJoint::setTypeProperty>(
        "Type", 0x0082, this));
    list->add(P::field("Active", P::TYPE_BOOL, 0, this, &mActive));
    list->add(P::field("LocalAllocate", P::TYPE_BOOL, 0x0001, this, &mLocalAllocate));
    list->add(P::field("GeometryAABB", 0x2000, this, &mGeometryAABB));
    P geometry = P::accessor<P::TYPE_CLASSREF, &cGeometryJoint::getLocalObject, &cGeometryJoint::setLocalObject>(
        "Geometry", 0x0080, this);
    geometry.mpClass = &KzGeometry::DTI;
    list->add(geometry);
    list->add(P::field("mAttachModeIO", 0, this, &mAttachMode));
    list->add(P::objectField("mpAttachGeometry", P::ATTR_NOSAVE, this, &mpAttachGeometry, &KzGeometry::DTI));
    list->add(P::field("mBeforeAttachPos0", 0x2000, this, &mBeforeAttachPos0));
    list->add(P::pageBegin("ListUI(nCollision::cGeometryJoint)"));
    list->add(P::accessor<P::TYPE_U8, &cGeometryJoint::getAttachModeProperty, &cGeometryJoint::setAttachModeProperty>(
        "Attach", 0x0082, this));
    list->add(P::field("Joint0", P::ATTR_NOSAVE, this, &mJointNo[0]));
    list->add(P::field("Joint1", P::ATTR_NOSAVE, this, &mJointNo[1]));
    appendObjectRecords(list, mpFreeObject, 0x2002);
    list->add(P::pageEnd());
    list->add(P::pageEnd());
}

KzObject* cGeometryJoint::getLocalObject() const { return mpGeometry; }

void cGeometryJoint::setLocalObject(KzObject* object) { adoptLocalObject(mpGeometry, mLocalAllocate, object); }

KzMatrix cGeometryJoint::getAttachMatrix(u32 jointNo) const {
    if (!mpModel) return KzMatrix::identity();
    if (mAttachMode == 0) return nJointPlacement::unitPose(*mpModel);
    if (mAttachMode <= 4) {
        if (jointNo == JOINT_UNIT_A || jointNo == JOINT_UNIT_B) return nJointPlacement::unitPose(*mpModel);
        return nJointPlacement::jointMatrix(*mpModel, jointNo);
    }
    return KzMatrix::identity();
}

f32 cGeometryJoint::getScaleFactor() const {
    return mpModel && mScaleSwitch ? nJointPlacement::scaleFactor(*mpModel) : 1.0f;
}

KzVector3 cGeometryJoint::getScaleVector() const {
    return mpModel && mScaleSwitch ? nJointPlacement::scaleVector(*mpModel) : KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
}

Frame cGeometryJoint::makeFrame(bool secondEnd) const {
    Frame f;
    f.hasModel = mpModel != nullptr;
    if (!f.hasModel) return f;
    f.rule = jointRule(mAttachMode);
    // The ends point at the joints' matrices; the unit pose is built once.
    auto end = [&](u32 jointNo, const KzMatrix*& out, bool& isPose) {
        if (mAttachMode == 0 || (mAttachMode <= 4 && (jointNo == JOINT_UNIT_A || jointNo == JOINT_UNIT_B))) {
            if (!f.m0IsPose && !f.m1IsPose) f.pose = nJointPlacement::unitPose(*mpModel);
            isPose = true;
        } else if (mAttachMode <= 4) {
            out = &nJointPlacement::jointMatrix(*mpModel, jointNo);
        }
    };
    end(mJointNo[0], f.pm0, f.m0IsPose);
    // Only a capsule's second point follows the second end.
    if (secondEnd) end(mJointNo[1], f.pm1, f.m1IsPose);
    f.s = getScaleFactor();
    f.S = getScaleVector();
    return f;
}

KzSphere cGeometryJoint::getWorldSphere() const {
    if (!mpGeometry) return nJointPlacement::fallbackSphere(kJointNoShapeSize);
    if (mpGeometry->getType() != KZ_GEOM_SPHERE) return nJointPlacement::fallbackSphere(kJointOtherShapeSize);
    return nJointPlacement::worldSphere(makeFrame(), static_cast<KzGeomSphere*>(mpGeometry)->mSphere);
}

KzCapsule cGeometryJoint::getWorldCapsule() const {
    if (!mpGeometry) return nJointPlacement::fallbackCapsule(kJointNoShapeSize);
    if (mpGeometry->getType() != KZ_GEOM_CAPSULE) return nJointPlacement::fallbackCapsule(kJointOtherShapeSize);
    return nJointPlacement::worldCapsule(makeFrame(true), static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule);
}

KzOBB cGeometryJoint::getWorldOBB() const {
    if (!mpGeometry) return nJointPlacement::fallbackOBB(kJointNoShapeSize);
    if (mpGeometry->getType() != KZ_GEOM_OBB) return nJointPlacement::fallbackOBB(kJointOtherShapeSize);
    return nJointPlacement::worldOBB(makeFrame(), static_cast<KzGeomOBB*>(mpGeometry)->mOBB);
}

KzCylinder cGeometryJoint::getWorldCylinder() const {
    if (!mpGeometry) return nJointPlacement::fallbackCylinder(kJointNoShapeSize);
    if (mpGeometry->getType() != KZ_GEOM_CYLINDER) return nJointPlacement::fallbackCylinder(kJointOtherShapeSize);
    return nJointPlacement::worldCylinder(makeFrame(), static_cast<KzGeomCylinder*>(mpGeometry)->mCylinder);
}

KzCapsule cGeometryJoint::getWorldSweptSphere() const {
    if (!mpGeometry) return nJointPlacement::fallbackCapsule(kJointNoShapeSize);
    if (mpGeometry->getType() != KZ_GEOM_LINESWEPTSPHERE) return nJointPlacement::fallbackCapsule(kJointOtherShapeSize);
    return nJointPlacement::worldSweptSphere(makeFrame(), static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule,
                                             mBeforeAttachPos0);
}

void cGeometryJoint::setWorldSphere(const KzSphere& world) {
    if (getType() != KZ_GEOM_SPHERE) return;
    nJointPlacement::localSphere(makeFrame(), world, static_cast<KzGeomSphere*>(mpGeometry)->mSphere);
}

void cGeometryJoint::setWorldCapsule(const KzCapsule& world) {
    if (getType() != KZ_GEOM_CAPSULE) return;
    nJointPlacement::localCapsule(makeFrame(true), world, static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule);
}

void cGeometryJoint::setWorldOBB(const KzOBB& world) {
    if (getType() != KZ_GEOM_OBB) return;
    nJointPlacement::localOBB(makeFrame(), world, static_cast<KzGeomOBB*>(mpGeometry)->mOBB);
}

void cGeometryJoint::setWorldCylinder(const KzCylinder& world) {
    if (getType() != KZ_GEOM_CYLINDER) return;
    nJointPlacement::localCylinder(makeFrame(), world, static_cast<KzGeomCylinder*>(mpGeometry)->mCylinder);
}

void cGeometryJoint::setWorldSweptSphere(const KzCapsule& world) {
    if (getType() != KZ_GEOM_LINESWEPTSPHERE) return;
    if (nJointPlacement::localSweptSphere(makeFrame(), world, static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule)) {
        mBeforeAttachPos0 = KzVector3(world.p1.x, world.p1.y, world.p1.z, 0.0f);
    }
}

KzSphere cGeometryJoint::getSweptSphereEnd() const {
    const KzCapsule c = getWorldSweptSphere();
    return KzSphere{KzVector3(c.p1.x, c.p1.y, c.p1.z, c.r)};
}

void cGeometryJoint::setSweptSphereEnd(const KzSphere& end) {
    KzCapsule c;
    c.p0 = c.p1 = KzVector3(end.pos.x, end.pos.y, end.pos.z, 0.0f);
    c.r = end.pos.w;
    setWorldSweptSphere(c);
}

KzVector3 cGeometryJoint::getWorldCenter() const {
    if (!mpAttachGeometry) return KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    KzVector3 c;
    if (mpAttachGeometry->isKindOf(KzGeomConvex::DTI)) {
        static_cast<KzGeomConvex*>(mpAttachGeometry)->getCenter(&c);
    } else {
        mpAttachGeometry->getBoundingSphere(&c);
    }
    return KzVector3(c.x, c.y, c.z, 0.0f);
}

void cGeometryJoint::setWorldCenter(const KzVector3& centre) {
    if (!mpGeometry || !mpAttachGeometry) return;
    // The move is taken in world space: the world form shifts by the delta
    // and goes back through the shape's setter.
    const KzVector3 delta = KzVector3(centre.x, centre.y, centre.z, 0.0f) - getWorldCenter();
    switch (getType()) {
        case KZ_GEOM_SPHERE: {
            KzSphere s = getWorldSphere();
            s.pos = KzVector3(s.pos.x + delta.x, s.pos.y + delta.y, s.pos.z + delta.z, s.pos.w);
            setWorldSphere(s);
            break;
        }
        case KZ_GEOM_CAPSULE: {
            KzCapsule c = getWorldCapsule();
            c.p0 += delta;
            c.p1 += delta;
            setWorldCapsule(c);
            break;
        }
        case KZ_GEOM_OBB: {
            KzOBB b = getWorldOBB();
            b.coord.m[3][0] += delta.x;
            b.coord.m[3][1] += delta.y;
            b.coord.m[3][2] += delta.z;
            setWorldOBB(b);
            break;
        }
        case KZ_GEOM_CYLINDER: {
            KzCylinder c = getWorldCylinder();
            c.p0 += delta;
            c.p1 += delta;
            setWorldCylinder(c);
            break;
        }
        case KZ_GEOM_LINESWEPTSPHERE: {
            KzSphere s = getSweptSphereEnd();
            s.pos = KzVector3(s.pos.x + delta.x, s.pos.y + delta.y, s.pos.z + delta.z, s.pos.w);
            setSweptSphereEnd(s);
            break;
        }
        default:
            break;
    }
    writeAttachGeometry();
}

void cGeometryJoint::writeAttachGeometry(bool box) {
    if (!mpGeometry) return;
    if (!mpAttachGeometry) createAttachGeometry();
    if (!mpAttachGeometry) return;
    // The box goes straight into its field: a copy through a temporary made
    // of half-vector stores stalls the load that follows.
    KzVector3 scratchMin, scratchMax;
    KzVector3& mn = box ? mGeometryAABB.minpos : scratchMin;
    KzVector3& mx = box ? mGeometryAABB.maxpos : scratchMax;
    switch (mpGeometry->getType()) {
        case KZ_GEOM_SPHERE: {
            const KzSphere w = getWorldSphere();
            static_cast<KzGeomSphere*>(mpAttachGeometry)->mSphere = w;
            if (box) nJointPlacement::sphereBox(w, mn, mx);
            break;
        }
        case KZ_GEOM_CAPSULE: {
            const KzCapsule w = getWorldCapsule();
            static_cast<KzGeomCapsule*>(mpAttachGeometry)->mCapsule.assign(w);
            if (box) nJointPlacement::capsuleBox(w.p0, w.p1, w.r, mn, mx);
            break;
        }
        case KZ_GEOM_OBB: {
            const KzOBB w = getWorldOBB();
            static_cast<KzGeomOBB*>(mpAttachGeometry)->mOBB.assign(w);
            if (box) nJointPlacement::obbBox(w, mn, mx);
            break;
        }
        case KZ_GEOM_CYLINDER: {
            const KzCylinder w = getWorldCylinder();
            static_cast<KzGeomCylinder*>(mpAttachGeometry)->mCylinder = w;
            if (box) nJointPlacement::capsuleBox(w.p0, w.p1, w.r, mn, mx);
            break;
        }
        case KZ_GEOM_LINESWEPTSPHERE: {
            auto* swept = static_cast<KzGeomCapsule*>(mpAttachGeometry);
            mBeforeAttachPos0 = KzVector3(swept->mCapsule.p1.x, swept->mCapsule.p1.y, swept->mCapsule.p1.z, 0.0f);
            const KzCapsule w = getWorldSweptSphere();
            swept->mCapsule.assign(w);
            if (box) nJointPlacement::capsuleBox(w.p0, w.p1, w.r, mn, mx);
            break;
        }
        default:
            mpAttachGeometry->copy(mpGeometry);
            cGeometry::updateAABB();
            return;
    }
}

void cGeometryJoint::updateAttachGeometry() {
    if (!mActive) return;
    writeAttachGeometry();
}

void cGeometryJoint::resetSweptSphere() {
    if (getType() != KZ_GEOM_LINESWEPTSPHERE) return;
    if (!mpAttachGeometry) createAttachGeometry();
    if (!mpAttachGeometry) return;
    KzCapsule c = getWorldSweptSphere();
    c.p0 = c.p1;
    static_cast<KzGeomCapsule*>(mpAttachGeometry)->mCapsule.assign(c);
    mBeforeAttachPos0 = KzVector3(c.p1.x, c.p1.y, c.p1.z, 0.0f);
}

void cGeometryJoint::updateAABB() {
    if (!mpGeometry) return;
    KzVector3 mn, mx;
    switch (getType()) {
        case KZ_GEOM_SPHERE:
            nJointPlacement::sphereBox(mpAttachGeometry ? static_cast<KzGeomSphere*>(mpAttachGeometry)->mSphere
                                                        : getWorldSphere(),
                                       mn, mx);
            break;
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE: {
            const KzCapsule c = mpAttachGeometry ? static_cast<KzGeomCapsule*>(mpAttachGeometry)->mCapsule
                                                 : static_cast<KzGeomCapsule*>(mpGeometry)->mCapsule;
            nJointPlacement::capsuleBox(c.p0, c.p1, c.r, mn, mx);
            break;
        }
        case KZ_GEOM_CYLINDER: {
            const KzCylinder c = mpAttachGeometry ? static_cast<KzGeomCylinder*>(mpAttachGeometry)->mCylinder
                                                  : static_cast<KzGeomCylinder*>(mpGeometry)->mCylinder;
            nJointPlacement::capsuleBox(c.p0, c.p1, c.r, mn, mx);
            break;
        }
        case KZ_GEOM_OBB:
            nJointPlacement::obbBox(mpAttachGeometry ? static_cast<KzGeomOBB*>(mpAttachGeometry)->mOBB
                                                     : static_cast<KzGeomOBB*>(mpGeometry)->mOBB,
                                    mn, mx);
            break;
        default:
            cGeometry::updateAABB();
            return;
    }
    mGeometryAABB.minpos = mn;
    mGeometryAABB.maxpos = mx;
}

void cGeometryJoint::update() {
    if (!mpGeometry || !mActive) return;
    // The world form and its box in one pass over the same values.
    writeAttachGeometry(true);
}

void cGeometryJoint::setActive(bool active) {
    if (!mActive && active) writeAttachGeometry();
    mActive = active ? 1 : 0;
}

void cGeometryJoint::createAttachGeometry() {
    delete mpAttachGeometry;
    mpAttachGeometry = nullptr;
    if (!mpGeometry) return;
    KzObject* made = mpGeometry->getDTI()->newInstance();
    if (!made) return;
    mpAttachGeometry = static_cast<KzGeometry*>(made);
    mpAttachGeometry->copy(mpGeometry);
}

void cGeometryJoint::setType(u32 type) {
    if (mLocalAllocate && mpGeometry && mpGeometry->getType() == type) return;
    releaseGeometry();
    mpGeometry = KzCollisionUtil::createGeometry(type);
    mLocalAllocate = 1;
    createAttachGeometry();
}

void cGeometryJoint::copyFreeObjectFrom(const cGeometryJoint* src, bool byProperties) {
    if (byProperties) {
        copyAddonObject(mpFreeObject, src->mpFreeObject);
        return;
    }
    if (mpFreeObject && src->mpFreeObject &&
        mpFreeObject->getDTI()->getID() == src->mpFreeObject->getDTI()->getID()) {
        copyObject(src->mpFreeObject, mpFreeObject, false, 0);
        return;
    }
    delete mpFreeObject;
    mpFreeObject = src->mpFreeObject ? cloneObject(src->mpFreeObject, false, 0) : nullptr;
}

void cGeometryJoint::copyFrom(const cObjectBase* other) {
    if (!other || other == this || !other->isKindOf(cGeometryJoint::DTI)) return;
    const auto* src = static_cast<const cGeometryJoint*>(other);
    cGeometry::copyFrom(other);
    if (src->mpGeometry) {
        KzDTI* want = src->mpGeometry->getDTI();
        if (!mpAttachGeometry || mpAttachGeometry->getDTI()->getID() != want->getID()) {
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
    mJointNo[0] = src->mJointNo[0];
    mJointNo[1] = src->mJointNo[1];
    mScaleSwitch = src->mScaleSwitch;
    copyFreeObjectFrom(src, true);
    mpModel = src->mpModel;
}

void cGeometryJoint::copyJointFrom(const cGeometryJoint* other, bool copyFree, bool copyFreeObject) {
    if (!other || other == this) return;
    copyFrom(other);
    if (copyFree) {
        for (u32 i = 0; i < 4; ++i) mFree[i] = other->mFree[i];
    }
    if (copyFreeObject) copyFreeObjectFrom(other, false);
    mpModel = other->mpModel;
}

void cGeometryJoint::claimOwned(nGeometryOwnership::OwnedSet& owned) {
    if (!owned.claim(mpGeometry)) mLocalAllocate = 0;
    owned.claim(mpAttachGeometry);
    owned.claim(mpFreeObject);
}

void cGeometryJoint::setFreeObjectClass(KzDTI* dti) {
    if (dti && mpFreeObject && mpFreeObject->getDTI()->getID() == dti->getID()) return;
    delete mpFreeObject;
    mpFreeObject = nullptr;
    if (dti) mpFreeObject = dti->newInstance();
}

const KzSphere* cGeometryJoint::getWorldSphereProperty(KzSphere* scratch) const {
    *scratch = getWorldSphere();
    return scratch;
}

const KzCapsule* cGeometryJoint::getWorldCapsuleProperty(KzCapsule* scratch) const {
    *scratch = getWorldCapsule();
    return scratch;
}

const KzOBB* cGeometryJoint::getWorldOBBProperty(KzOBB* scratch) const {
    *scratch = getWorldOBB();
    return scratch;
}

const KzCylinder* cGeometryJoint::getWorldCylinderProperty(KzCylinder* scratch) const {
    *scratch = getWorldCylinder();
    return scratch;
}

const KzSphere* cGeometryJoint::getSweptEndProperty(KzSphere* scratch) const {
    *scratch = getSweptSphereEnd();
    return scratch;
}

const KzVector3* cGeometryJoint::getWorldCenterProperty(KzVector3* scratch) const {
    *scratch = getWorldCenter();
    return scratch;
}

}  // namespace nCollision
