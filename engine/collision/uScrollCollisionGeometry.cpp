#include "engine/collision/uScrollCollisionGeometry.h"

#include <cfloat>
#include <cmath>

#include "engine/collision/cScrGeometryParam.h"
#include "engine/collision/rCollisionObj.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/resource/cResource.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uScrollCollisionGeometry, uScrollCollision, 0, 0);
KZ_DTI_DEFINE_NAMED(uScrollCollisionGeometry::cGeometryInfo, "uScrollCollisionGeometry::cGeometryInfo", KzObject, 0,
                    0, true);

namespace {

uScrollCollisionGeometry::ResourceReader gScrollGeometryReader = nullptr;

u32 scrollGeometryDefaultAttribute() {
    sCollision* col = sCollision::getInstance();
    return col ? col->mNoAttribute : uScrollCollisionGeometry::DEFAULT_ATTRIBUTE;
}

KzGeometry* scrollGeometryDefaultShape() {
    auto* sphere = new KzGeomSphere();
    sphere->mSphere.pos = KzVector3(0.0f, 0.0f, 0.0f, uScrollCollisionGeometry::DEFAULT_RADIUS);
    sphere->setMargin(KzGeometry::DEFAULT_MARGIN);
    return sphere;
}

// A shape of the kind around centre c and radius r; null for other kinds.
KzGeometry* scrollGeometryBuild(u32 kind, const KzVector3& c, f32 r) {
    switch (kind) {
    case KZ_GEOM_SPHERE: {
        auto* g = new KzGeomSphere();
        g->mSphere.pos = KzVector3(c.x, c.y, c.z, r);
        return g;
    }
    case KZ_GEOM_CAPSULE: {
        auto* g = new KzGeomCapsule();
        g->mCapsule.p0 = KzVector3(c.x, c.y - r * 0.5f, c.z, 0.0f);
        g->mCapsule.p1 = KzVector3(c.x, c.y + r * 0.5f, c.z, 0.0f);
        g->mCapsule.r = r;
        return g;
    }
    case KZ_GEOM_AABB:
        return new KzGeomAABB(KzVector3(c.x - r, c.y - r, c.z - r, 0.0f), KzVector3(c.x + r, c.y + r, c.z + r, 0.0f));
    case KZ_GEOM_OBB: {
        auto* g = new KzGeomOBB();
        g->mOBB.coord = KzMatrix::identity();
        g->mOBB.coord.m[3][0] = c.x;
        g->mOBB.coord.m[3][1] = c.y;
        g->mOBB.coord.m[3][2] = c.z;
        g->mOBB.extent = KzVector3(r, r, r, 0.0f);
        return g;
    }
    case KZ_GEOM_TRIANGLE: {
        auto* g = new KzGeomTriangle();
        g->mTriangle.p0 = KzVector3(c.x + r, c.y, c.z, 0.0f);
        g->mTriangle.p1 = KzVector3(c.x, c.y + r, c.z, 0.0f);
        g->mTriangle.p2 = KzVector3(c.x, c.y, c.z + r, 0.0f);
        return g;
    }
    default:
        return nullptr;
    }
}

KzAABB scrollGeometryEmptyBox() {
    return {KzVector3(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), KzVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f)};
}

f32 scrollGeometryMin(f32 a, f32 b) { return b < a ? b : a; }
f32 scrollGeometryMax(f32 a, f32 b) { return b > a ? b : a; }

void scrollGeometryJoin(KzAABB* box, const KzAABB& other) {
    box->minpos = KzVector3(scrollGeometryMin(box->minpos.x, other.minpos.x),
                            scrollGeometryMin(box->minpos.y, other.minpos.y),
                            scrollGeometryMin(box->minpos.z, other.minpos.z), 0.0f);
    box->maxpos = KzVector3(scrollGeometryMax(box->maxpos.x, other.maxpos.x),
                            scrollGeometryMax(box->maxpos.y, other.maxpos.y),
                            scrollGeometryMax(box->maxpos.z, other.maxpos.z), 0.0f);
}

// The box of the eight corners of `box` under m (row vectors): per output
// axis, each input axis adds the smaller and the larger of its two terms,
// which is what the extreme corners add.
KzAABB scrollGeometryTransformBox(const KzAABB& box, const KzMatrix& m) {
    const f32 lo[3] = {box.minpos.x, box.minpos.y, box.minpos.z};
    const f32 hi[3] = {box.maxpos.x, box.maxpos.y, box.maxpos.z};
    f32 outMin[3], outMax[3];
    for (u32 c = 0; c < 3; ++c) {
        f32 mn = m.m[3][c], mx = m.m[3][c];
        for (u32 r = 0; r < 3; ++r) {
            const f32 a = lo[r] * m.m[r][c], b = hi[r] * m.m[r][c];
            mn += scrollGeometryMin(a, b);
            mx += scrollGeometryMax(a, b);
        }
        outMin[c] = mn;
        outMax[c] = mx;
    }
    return {KzVector3(outMin[0], outMin[1], outMin[2], 0.0f), KzVector3(outMax[0], outMax[1], outMax[2], 0.0f)};
}

bool scrollGeometryNear(f32 a, f32 b) { return std::fabs(a - b) <= uScrollCollisionGeometry::MATRIX_EPSILON; }

bool scrollGeometryIsIdentity(const KzMatrix& m) {
    const KzMatrix& id = KzMatrix::identity();
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (!scrollGeometryNear(m.m[r][c], id.m[r][c])) return false;
    return true;
}

void scrollGeometryTranslate(KzGeometry* g, const KzVector3& v) {
    if (g && g->getDTI()->isKindOf(&KzGeomConvex::DTI)) static_cast<KzGeomConvex*>(g)->translate(v);
}

const u32 kScrollGeometryDefaultRecord[uScrollCollisionGeometry::ATTR_RECORD_WORDS] = {
    uScrollCollisionGeometry::DEFAULT_ATTRIBUTE, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// ---- entries ----

uScrollCollisionGeometry::cGeometryInfo::cGeometryInfo() : cGeometryInfo(nullptr, 0) {}

uScrollCollisionGeometry::cGeometryInfo::cGeometryInfo(uScrollCollisionGeometry* owner, u32 index)
    : mpOwner(owner), mElementIndex(index), mpGeometry(scrollGeometryDefaultShape()) {
    mAABB.minpos.w = 0.0f;
    mAABB.maxpos.w = 0.0f;
    mAttr[ATTR_ATTRIBUTE] = scrollGeometryDefaultAttribute();
}

uScrollCollisionGeometry::cGeometryInfo::~cGeometryInfo() { delete mpGeometry; }

u32 uScrollCollisionGeometry::cGeometryInfo::getType() const { return mpGeometry ? mpGeometry->getType() : 0; }

void uScrollCollisionGeometry::cGeometryInfo::setType(u32 kind) {
    if (mpGeometry && mpGeometry->getType() == kind) return;
    // An entry without a shape rebuilds from the default sphere.
    KzVector3 sphere(0.0f, 0.0f, 0.0f, DEFAULT_RADIUS);
    if (mpGeometry) mpGeometry->getBoundingSphere(&sphere);
    delete mpGeometry;
    mpGeometry = scrollGeometryBuild(kind, sphere, sphere.w);
    if (mpGeometry && mpGeometry->getDTI()->isKindOf(&KzGeomConvex::DTI))
        static_cast<KzGeomConvex*>(mpGeometry)->setMargin(KzGeometry::DEFAULT_MARGIN);
}

void uScrollCollisionGeometry::cGeometryInfo::setAttribute(const u32* record) {
    if (!record) return;
    for (u32 i = 0; i < ATTR_WORDS; ++i) mAttr[i] = record[i];
    for (u32 i = ATTR_WORDS; i < ATTR_RECORD_WORDS; ++i) mExtra[i - ATTR_WORDS] = record[i];
}

void uScrollCollisionGeometry::cGeometryInfo::setGeometry(KzGeometry* geometry) {
    if (geometry == mpGeometry) return;
    delete mpGeometry;
    mpGeometry = geometry;
}

KzObject* uScrollCollisionGeometry::cGeometryInfo::getGeometryObject() const { return mpGeometry; }

void uScrollCollisionGeometry::cGeometryInfo::setGeometryObject(KzObject* object) {
    if (object && !object->getDTI()->isKindOf(&KzGeometry::DTI)) return;
    setGeometry(static_cast<KzGeometry*>(object));
}

KzObject* uScrollCollisionGeometry::cGeometryInfo::getOwnerObject() const { return mpOwner; }

void uScrollCollisionGeometry::cGeometryInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using G = uScrollCollisionGeometry::cGeometryInfo;
    list->add(P::accessor<P::TYPE_CLASSREF, &G::getOwnerObject, &G::setOwnerObject>("mpOwner", P::ATTR_REFERENCE,
                                                                                   this));
    list->add(P::field("mElementIndex", 0x0001, this, &mElementIndex));
    list->add(P::accessor<P::TYPE_U32, &G::getType, &G::setType>("Type", 0x0080, this));
    list->add(P::accessor<P::TYPE_BOOL, &G::getActiveProperty, &G::setActiveProperty>("Active", 0x0080, this));
    list->add(P::accessor<P::TYPE_CLASSREF, &G::getGeometryObject, &G::setGeometryObject>("Geometry", 0x0084, this));
    static const char* const kNames[ATTR_WORDS] = {"Attribute", "UserAttr0", "UserAttr1", "UserAttr2", "UserAttr3"};
    static const char* const kListNames[ATTR_WORDS] = {"Attribute(List)", "UserAttr0(List)", "UserAttr1(List)",
                                                       "UserAttr2(List)", "UserAttr3(List)"};
    for (u32 i = 0; i < ATTR_WORDS; ++i) list->add(P::field(kNames[i], 0, this, &mAttr[i]));
    list->add(P::pageBegin("ListUI"));
    for (u32 i = 0; i < ATTR_WORDS; ++i) list->add(P::field(kListNames[i], P::ATTR_NOSAVE, this, &mAttr[i]));
    list->add(P::pageEnd());
    list->add(P::group("OwnerInformation", 0x0006));
    list->add(P::accessor<P::TYPE_CLASSREF, &G::getOwnerObject, &G::setOwnerObject>("mpOwner", P::ATTR_REFERENCE,
                                                                                   this));
    list->add(P::groupEnd());
}

// ---- the unit ----

void uScrollCollisionGeometry::setResourceReader(ResourceReader reader) { gScrollGeometryReader = reader; }

uScrollCollisionGeometry::uScrollCollisionGeometry() {
    setFlagBits(FLAG_DRAW, false);
    mColliderGeometryArray.mAutoDelete = true;
    mAABB = scrollGeometryEmptyBox();
    addGeometry();
}

uScrollCollisionGeometry::~uScrollCollisionGeometry() {
    // A unit deleted without being killed still withdraws: nothing may
    // reach it through the registry afterwards.
    if (mpRegisterInfo) {
        if (sCollision* col = sCollision::getInstance()) col->getSbcObject()->requestUnregist(mpRegisterInfo);
        mpRegisterInfo = nullptr;
    }
    mColliderGeometryArray.clear(true);
    delete mpLastPosition;
    delete mpLastRotation;
    if (mpGeometryResource) mpGeometryResource->release();
    mpGeometryResource = nullptr;
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::newEntry() {
    return new cGeometryInfo(this, mColliderGeometryArray.mLength);
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::getGeometryInfo(u32 index) const {
    return index < getGeometryNum() ? static_cast<cGeometryInfo*>(mColliderGeometryArray.mpArray[index]) : nullptr;
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::getGeometryInfoForWrite(u32 index) {
    cGeometryInfo* info = getGeometryInfo(index);
    if (info) mFlgUpdateOnce = 1;
    return info;
}

KzGeometry* uScrollCollisionGeometry::getGeometry(u32 index) const {
    cGeometryInfo* info = getGeometryInfo(index);
    return info ? info->getGeometry() : nullptr;
}

KzGeometry* uScrollCollisionGeometry::getGeometryForWrite(u32 index) {
    cGeometryInfo* info = getGeometryInfoForWrite(index);
    return info ? info->getGeometry() : nullptr;
}

const KzAABB* uScrollCollisionGeometry::getGeometryAABB(u32 index) const {
    cGeometryInfo* info = getGeometryInfo(index);
    return info ? &info->mAABB : nullptr;
}

bool uScrollCollisionGeometry::isGeometryActive(u32 index) const {
    cGeometryInfo* info = getGeometryInfo(index);
    return info && info->isActive();
}

const u32* uScrollCollisionGeometry::getGeometryAttribute(u32 index) const {
    cGeometryInfo* info = getGeometryInfo(index);
    return info ? info->mAttr : nullptr;
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::addGeometry() {
    cGeometryInfo* info = newEntry();
    mColliderGeometryArray.add(info);
    return info;
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::addGeometry(const KzGeometry* source,
                                                                               const u32* record) {
    cGeometryInfo* info = addGeometry();
    if (source) {
        info->setType(source->getType());
        if (KzGeometry* g = info->getGeometry()) {
            g->copy(source);
        } else if (auto* made = static_cast<KzGeometry*>(source->getDTI()->newInstance())) {
            // A kind the type table does not build comes from its class.
            made->copy(source);
            info->setGeometry(made);
        }
    }
    info->setAttribute(record ? record : kScrollGeometryDefaultRecord);
    mFlgUpdateOnce = 1;
    return info;
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::setGeometry(const KzGeometry* source,
                                                                               const u32* record, u32 index) {
    if (index >= getGeometryNum()) return addGeometry(source, record);
    cGeometryInfo* info = getGeometryInfo(index);
    if (source) {
        KzGeometry* own = info->getGeometry();
        if (own && own->getType() == source->getType() && own->getDTI() == source->getDTI()) {
            own->copy(source);
        } else if (auto* made = static_cast<KzGeometry*>(source->getDTI()->newInstance())) {
            made->copy(source);
            info->setGeometry(made);
        }
    }
    info->setAttribute(record ? record : kScrollGeometryDefaultRecord);
    mFlgUpdateOnce = 1;
    return info;
}

void uScrollCollisionGeometry::setGeometryNum(u32 count) {
    while (getGeometryNum() > count) mColliderGeometryArray.eraseAt(getGeometryNum() - 1);
    while (getGeometryNum() < count) addGeometry();
    mFlgUpdateOnce = 1;
}

void uScrollCollisionGeometry::holdResource(cResource* resource) {
    if (resource == mpGeometryResource) return;
    if (resource) resource->addRef();
    if (mpGeometryResource) mpGeometryResource->release();
    mpGeometryResource = resource;
}

bool uScrollCollisionGeometry::setGeometryResource(cResource* resource) {
    if (!resource) return false;
    if (resource->getDTI()->isKindOf(&rCollisionObj::DTI)) {
        // Every part's shapes, in part order.
        const auto* obj = static_cast<const rCollisionObj*>(resource);
        u32 total = 0;
        for (u32 p = 0; p < obj->getPartsNum(); ++p) total += obj->getPart(p)->getGeometryNum();
        if (total == 0) return false;
        mColliderGeometryArray.clear(false);
        u32 index = 0;
        for (u32 p = 0; p < obj->getPartsNum(); ++p) {
            const rCollisionObj::cPartsData* part = obj->getPart(p);
            for (u32 g = 0; g < part->getGeometryNum(); ++g)
                setGeometry(part->getGeometry(g), kScrollGeometryDefaultRecord, index++);
        }
        holdResource(resource);
        mFlgUpdateOnce = 1;
        return true;
    }
    ResourceShapes shapes;
    if (!gScrollGeometryReader || !gScrollGeometryReader(resource, mElementIndex, &shapes) ||
        shapes.geometries.empty()) {
        return false;
    }
    copyShapes(resource, shapes);
    return true;
}

void uScrollCollisionGeometry::copyShapes(cResource* resource, const ResourceShapes& shapes) {
    mColliderGeometryArray.clear(false);
    for (u32 i = 0; i < shapes.geometries.size(); ++i) {
        u32 record[ATTR_RECORD_WORDS] = {DEFAULT_ATTRIBUTE, 0, 0, 0, 0, 0, 0, 0};
        KzObject* param = i < shapes.params.size() ? shapes.params[i] : nullptr;
        if (param && param->getDTI()->isKindOf(&nCollision::cScrGeometryParam::DTI)) {
            const auto* p = static_cast<const nCollision::cScrGeometryParam*>(param);
            record[ATTR_ATTRIBUTE] = p->mAttribute;
            for (u32 k = 0; k < 4; ++k) record[ATTR_USER0 + k] = p->mUserAttribute[k];
        }
        setGeometry(shapes.geometries[i], record, i);
    }
    if (shapes.groupParam && shapes.groupParam->getDTI()->isKindOf(&nCollision::cScrGeometryGroupParam::DTI))
        setFilter(static_cast<const nCollision::cScrGeometryGroupParam*>(shapes.groupParam)->mFilter);
    holdResource(resource);
    mFlgUpdateOnce = 1;
}

void uScrollCollisionGeometry::setOwner(KzObject* owner) {
    if (!owner) {
        mOwnerIsCoord = 0;
        return;
    }
    mpOwner = owner;
    mFlgEnableOwner = 1;
    mOwnerIsCoord = owner->getDTI()->isKindOf(&uCoord::DTI) ? 1 : 0;
    mOwnerIsUnit = owner->getDTI()->isKindOf(&cUnit::DTI) ? 1 : 0;
}

void uScrollCollisionGeometry::setAutoSync(bool on) {
    mFlgAutoSync = on ? 1 : 0;
    if (on && !mpLastPosition) {
        mpLastPosition = new KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        mpLastRotation = new KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

void uScrollCollisionGeometry::setReserveMatrix(const KzMatrix& matrix, bool still) {
    mReserveMatrix = matrix;
    mFlgReserveMatrixSet = 1;
    mFlgUpdateOnce = 1;
    mFlgReserveResetSet = still ? 1 : 0;
}

const KzMatrix* uScrollCollisionGeometry::getMoveMatrix() const {
    auto& move = const_cast<nCollision::cScrCollisionMoveMatrix&>(mScrMatrix);
    return move.isValid() ? &move.getMatrix(nCollision::cScrCollisionMoveMatrix::SLOT_CURRENT)
                          : &nCollision::cScrCollisionMoveMatrix::identityMatrix();
}

void uScrollCollisionGeometry::setMoveMatrix(const KzMatrix& matrix) {
    if (scrollGeometryIsIdentity(matrix)) {
        mReserveMatrix = matrix;
        return;
    }
    setReserveMatrix(matrix, mFlgStopSet != 0);
}

void uScrollCollisionGeometry::resetMatrix() { mScrMatrix.setMatrix(nullptr, true, true); }

void uScrollCollisionGeometry::init() {
    sCollision* col = sCollision::getInstance();
    if (col && !mpRegisterInfo) mpRegisterInfo = col->getSbcObject()->requestRegist(this);
    computeAABB();
}

void uScrollCollisionGeometry::kill() {
    const u32 state = getState();
    if ((state != STATE_NEW && state != STATE_ACTIVE) || isFix()) return;
    if (mpRegisterInfo) {
        if (sCollision* col = sCollision::getInstance()) col->getSbcObject()->requestUnregist(mpRegisterInfo);
        mpRegisterInfo = nullptr;
    }
    setState(STATE_KILL);
}

void uScrollCollisionGeometry::syncOwner() {
    if (!mFlgAutoSync || !mpOwner || !mOwnerIsCoord) return;
    if (!mpLastPosition) setAutoSync(true);
    const auto* owner = static_cast<const uCoord*>(mpOwner);
    const KzVector3& p = owner->mPos;
    const KzVector3& q = owner->mQuat;
    const KzVector3& lp = *mpLastPosition;
    const KzVector3& lq = *mpLastRotation;
    const bool same = scrollGeometryNear(p.x, lp.x) && scrollGeometryNear(p.y, lp.y) && scrollGeometryNear(p.z, lp.z) &&
                      scrollGeometryNear(q.x, lq.x) && scrollGeometryNear(q.y, lq.y) &&
                      scrollGeometryNear(q.z, lq.z) && scrollGeometryNear(q.w, lq.w);
    if (same) {
        const bool atRest = p.x == 0.0f && p.y == 0.0f && p.z == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f &&
                            q.w == 1.0f;
        if (atRest) {
            mScrMatrix.setMatrix(nullptr, false, true);
            mFlgUpdateOnce = 1;
        } else if (!mScrMatrix.isStill()) {
            // Same pose as last frame: the placement stops moving, once.
            const KzMatrix current = mScrMatrix.getMatrix(nCollision::cScrCollisionMoveMatrix::SLOT_CURRENT);
            mScrMatrix.setMatrix(&current, true, false);
            mFlgUpdateOnce = 1;
        }
        return;
    }
    KzMatrix m = quaternionToMatrix(q);
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    m.m[3][3] = 1.0f;
    mReserveMatrix = m;
    mFlgReserveResetSet = mFlgAutoSyncEnableMove ? 0 : 1;
    *mpLastPosition = KzVector3(p.x, p.y, p.z, 0.0f);
    *mpLastRotation = q;
    mScrMatrix.setMatrix(&mReserveMatrix, mFlgReserveResetSet != 0, true);
    mFlgUpdateOnce = 1;
}

void uScrollCollisionGeometry::update() {
    const u32 state = getState();
    if (state != STATE_NEW && state != STATE_ACTIVE) return;
    if (mFlgEnableOwner) {
        bool ownerGone = !mpOwner;
        if (!ownerGone && mOwnerIsUnit) {
            const u32 ownerState = static_cast<cUnit*>(mpOwner)->getState();
            ownerGone = ownerState == STATE_KILL || ownerState == STATE_DYING;
        }
        if (ownerGone) {
            kill();
            return;
        }
    }
    syncOwner();
    if (!mFlgUpdateOnce && !mFlgAlwayUpdate) return;
    if (mFlgReserveMatrixSet) {
        mScrMatrix.setMatrix(&mReserveMatrix, mFlgReserveResetSet != 0, mFlgStopSetControl != 0);
        mFlgStopSet = mFlgReserveResetSet;
        mFlgReserveMatrixSet = 0;
    }
    computeAABB();
    if (mpRegisterInfo) {
        if (sCollision* col = sCollision::getInstance()) col->getSbcObject()->updateRegistered(mpRegisterInfo);
    }
    mFlgUpdateOnce = 0;
}

void uScrollCollisionGeometry::computeAABB() {
    KzAABB box = scrollGeometryEmptyBox();
    for (u32 i = 0; i < getGeometryNum(); ++i) {
        cGeometryInfo* info = getGeometryInfo(i);
        if (!info || !info->isActive() || !info->getGeometry()) continue;
        info->getGeometry()->getAABB(&info->mAABB);
        info->mAABB.minpos.w = 0.0f;
        info->mAABB.maxpos.w = 0.0f;
        scrollGeometryJoin(&box, info->mAABB);
    }
    if (mScrMatrix.isValid() && box.minpos.x <= box.maxpos.x)
        box = scrollGeometryTransformBox(box, mScrMatrix.getMatrix(nCollision::cScrCollisionMoveMatrix::SLOT_CURRENT));
    mAABB = box;
}

void uScrollCollisionGeometry::shiftPosition(const KzVector3* offset, u32) {
    // An owner moves the unit; a move matrix is shifted by the collision
    // system's registry, so shifting the local shapes too would move twice.
    if (mFlgEnableOwner || !offset || mScrMatrix.isValid()) return;
    for (u32 i = 0; i < getGeometryNum(); ++i) scrollGeometryTranslate(getGeometry(i), *offset);
    mFlgUpdateOnce = 1;
}

void uScrollCollisionGeometry::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using U = uScrollCollisionGeometry;
    list->add(P::pageBegin("ParentUI"));
    uScrollCollision::createProperty(list);
    list->add(P::pageEnd());
    list->add(P::group("OwnerInformation", 0x0006));
    list->add(P::field("mFlgEnableOwner", 0, this, &mFlgEnableOwner));
    list->add(P::field("mpOwner", P::TYPE_CLASSREF, P::ATTR_REFERENCE, this, &mpOwner));
    list->add(P::group("PlusDataInformation", 0x0006));
    list->add(P::field("mpPlusData", P::TYPE_CLASSREF, 0, this, &mpPlusData));
    list->add(P::group("Flag", 0x0006));
    list->add(P::field("mFlgAlwayUpdate", P::TYPE_BOOL, 0, this, &mFlgAlwayUpdate));
    list->add(P::field("mFlgUpdateOnce", P::TYPE_BOOL, 0, this, &mFlgUpdateOnce));
    list->add(P::field("mFlgStopSet", P::TYPE_BOOL, 0, this, &mFlgStopSet));
    list->add(P::field("mFlgStopSetControl", P::TYPE_BOOL, 0, this, &mFlgStopSetControl));
    list->add(P::groupEnd());
    list->add(P::group("GeometryArray", 0x0006));
    list->add(P::objectField("mColliderGeometryArray", P::TYPE_CLASS, 0, this, &mColliderGeometryArray, &KzArray::DTI));
    list->add(P::group("ScrollCollisionFilter", 0x0006));
    list->add(P::field("ScrollType", 0, this, &mFilter.mScrType));
    list->add(P::accessor<P::TYPE_U32, &U::getScrollGroupProperty, &U::setScrollGroupProperty>("ScrollGroup", 0x0081,
                                                                                              this));
    list->add(P::accessor<P::TYPE_U8, &U::getScrollGroupIndexProperty, &U::setScrollGroupIndexProperty>(
        "ScrollGroupIndex", 0x0081, this));
    list->add(P::accessor<P::TYPE_U32, &U::getScrollTypeBitProperty, &U::setScrollTypeBitProperty>(
        "ScrollType(Bit)", 0x0082, this));
    list->add(P::groupEnd());
    list->add(P::event<&U::resetMatrix>("MatrixReset", this));
    list->add(P::pageBegin("AutoSyncMode", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &U::getAutoSyncProperty, &U::setAutoSyncProperty>("mFlgAutoSync", 0x0080,
                                                                                         this));
    list->add(P::field("mFlgAutoSyncEnableMove", P::TYPE_BOOL, 0, this, &mFlgAutoSyncEnableMove));
    list->add(P::pageEnd());
    list->add(P::pageBegin("Matrix"));
    list->add(P::group("ReserveMatrixInfoFlags", 0x0006));
    list->add(P::field("mFlgReserveMatrixSet", P::TYPE_BOOL, 0, this, &mFlgReserveMatrixSet));
    list->add(P::field("mFlgReserveResetSet", P::TYPE_BOOL, 0, this, &mFlgReserveResetSet));
    list->add(P::groupEnd());
    list->add(P::field("mReserveMatrix", 0, this, &mReserveMatrix));
    list->add(P::group("NowMatrix", 0x0006));
    list->add(P::accessor<P::TYPE_MATRIX44, &U::getMoveMatrix, &U::setMoveMatrix>("MoveMatrix", 0x0080, this));
    list->add(P::groupEnd());
    list->add(P::objectField("mScrMatrix", P::TYPE_CLASS, 0, this, &mScrMatrix,
                             &nCollision::cScrCollisionMoveMatrix::DTI));
    list->add(P::pageEnd());
}
