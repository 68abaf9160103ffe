#include "engine/collision/sCollisionHitInfo.h"

#include <cmath>
#include <cstring>

#include "engine/collision/cSbcHeightField.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/collision/sCollisionSbcObject.h"
#include "engine/collision/uScrollCollisionGeometry.h"

KZ_DTI_DEFINE_NAMED(sCollision::SbcInfoBase, "sCollision::SbcInfoBase", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::SbcInfo, "sCollision::SbcInfo", sCollision::SbcInfoBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::TriangleInfo, "sCollision::TriangleInfo", sCollision::SbcInfo, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::SbcLockInfo, "sCollision::SbcLockInfo", sCollision::SbcInfo, 0, 0, true);

namespace {

const rCollisionHeightField* hitHeightField(s32 index) {
    sCollision* system = sCollision::getInstance();
    if (!system || index < 0 || !system->getHeightFields()) return nullptr;
    const sCollision::cSbcHeightField::cHeightField* entry = system->getHeightFields()->get(static_cast<u32>(index));
    return entry ? entry->getResource() : nullptr;
}

KzVector3 hitTransformPoint(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2], 0.0f};
}

KzVector3 hitTransformNormal(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

u32 hitSlot(u32 slot) { return slot < nCollision::cScrCollisionMoveMatrix::SLOT_NUM ? slot : 0; }

}  // namespace

// ---- base ----

void sCollision::SbcInfoBase::clear() {
    mSbcIndex = -1;
    mHeightIndex = -1;
    mSource = nullptr;
    mGeometry = nullptr;
    mElement = 0;
    mIsGeometry = 0;
}

sCollision::SbcInfoBase::ListRecord sCollision::SbcInfoBase::toList() const {
    return {mSbcIndex, mSbcIndex2, mPart,   mWord3,    mTriangle,           mSource,    mHeightIndex,
            mCellX,    mCellZ,     mCellTriangle, mGeometry, static_cast<u32>(mElement), mIsGeometry};
}

void sCollision::SbcInfoBase::fromList(const ListRecord& r) {
    mSbcIndex = r.mSbcIndex;
    mSbcIndex2 = r.mSbcIndex2;
    mPart = r.mPart;
    mWord3 = r.mWord3;
    mTriangle = r.mTriangle;
    mSource = r.mSource;
    mHeightIndex = r.mHeightIndex;
    mCellX = r.mCellX;
    mCellZ = r.mCellZ;
    mCellTriangle = r.mCellTriangle;
    mGeometry = r.mGeometry;
    mElement = static_cast<u16>(r.mElement);
    mIsGeometry = r.mIsGeometry;
}

void sCollision::SbcInfoBase::expand(SbcInfo* target) const {
    target->mSource = mSource;
    if (mIsGeometry) {
        // A unit withdrawn since the record was kept expands to nothing.
        sCollision* system = sCollision::getInstance();
        auto* unit = static_cast<uScrollCollisionGeometry*>(mGeometry);
        target->clear();
        if (system && system->getSbcObject()->isRegisteredUnit(unit) && mElement < unit->getGeometryNum()) {
            const u32 slot = getThreadSlot();
            target->setScrollGeometry(unit, mElement, system->mSlotFirstPlacement[slot],
                                      system->mSlotSecondPlacement[slot]);
        }
        return;
    }
    sCollision* system = sCollision::getInstance();
    Sbc* body = system && mSbcIndex >= 0 ? system->getSbc(static_cast<u32>(mSbcIndex)) : nullptr;
    if (body) {
        const rCollision* mesh = body->mpResource;
        const rCollision::Triangle* triangle = mesh ? mesh->getTriangle(mPart, mTriangle) : nullptr;
        const rCollision::Part* partRecord = mesh ? mesh->getPart(mPart) : nullptr;
        const Sbc::Parts* part = body->getPart(mPart);
        if (!triangle || !partRecord || !part) {
            // The mesh was replaced since the record was stored: what it
            // named is gone.
            target->clear();
            target->mSource = mSource;
            return;
        }
        target->mSbcIndex = mSbcIndex;
        target->mSbcIndex2 = mSbcIndex2;
        target->mPart = mPart;
        target->mWord3 = mWord3;
        target->mTriangle = mTriangle;
        target->mHeightIndex = mHeightIndex;
        target->mPartRecord = partRecord;
        target->mTriangleRecord = triangle;
        const KzVector3* corner = mesh->getVertex(mPart, mTriangle, 0);
        target->mVertices = corner ? corner - triangle->mVertex[0] : nullptr;
        const rCollision::Attribute* attribute = mesh->getAttribute(triangle->mAttribute);
        target->mAttribute = attribute ? &attribute->mFlags : nullptr;
        Sbc::Parts* movingPart = const_cast<Sbc::Parts*>(part);
        if (movingPart->mMove.isValid()) {
            target->takePlacements(1, movingPart->mMove.isStill() ? 1 : 0, movingPart->mMove, 0, 2);
        } else if (body->mMove.isValid()) {
            target->takePlacements(1, body->mMove.isStill() ? 1 : 0, body->mMove, 0, 2);
        } else {
            target->mMoving = 0;
            target->mNoPrevious = 1;
            const KzMatrix* identity = &nCollision::cScrCollisionMoveMatrix::identityMatrix();
            target->mPlacement = target->mPlacementInv = target->mPlacement2 = target->mPlacement2Inv = identity;
        }
    }
    if (mHeightIndex >= 0) {
        target->mHeightIndex = mHeightIndex;
        target->mCellX = mCellX;
        target->mCellZ = mCellZ;
        target->mCellTriangle = mCellTriangle;
    }
}

// ---- full record ----

void sCollision::SbcInfo::clear() {
    SbcInfoBase::clear();
    mPartRecord = nullptr;
    mTriangleRecord = nullptr;
    mVertices = nullptr;
    mAttribute = nullptr;
    mMoving = 0;
    mNoPrevious = 1;
    const KzMatrix* identity = &nCollision::cScrCollisionMoveMatrix::identityMatrix();
    mPlacement = mPlacementInv = mPlacement2 = mPlacement2Inv = identity;
}

void sCollision::SbcInfo::takePlacements(u8 moving, u8 noPrevious, const nCollision::cScrCollisionMoveMatrix& move,
                                         u32 first, u32 second) {
    mMoving = moving;
    mNoPrevious = noPrevious;
    mPlacement = &move.getMatrix(hitSlot(first));
    mPlacementInv = &move.getInverse(hitSlot(first));
    mPlacement2 = &move.getMatrix(hitSlot(second));
    mPlacement2Inv = &move.getInverse(hitSlot(second));
}

void sCollision::SbcInfo::setScrollGeometry(uScrollCollisionGeometry* unit, u32 part, u32 first, u32 second) {
    clear();
    mGeometry = unit;
    mElement = static_cast<u16>(part);
    mIsGeometry = 1;
    mAttribute = unit->getGeometryAttribute(part);
    nCollision::cScrCollisionMoveMatrix& move = unit->getMoveMatrixRecord();
    if (move.isValid()) {
        // Its parts sit in the unit's frame, like a placed mesh's triangles.
        takePlacements(1, move.isStill() ? 1 : 0, move, first, second);
    } else {
        const KzMatrix* identity = &nCollision::cScrCollisionMoveMatrix::identityMatrix();
        mPlacement = mPlacementInv = mPlacement2 = mPlacement2Inv = identity;
    }
}

void sCollision::SbcInfo::setStaticObject(u32 slot, u32 first, u32 second) {
    clear();
    sCollision* system = sCollision::getInstance();
    Sbc* body = system ? system->getSbc(slot) : nullptr;
    if (!body) return;
    mSbcIndex = mSbcIndex2 = static_cast<s32>(slot);
    takePlacements(body->mMove.isValid() ? 1 : 0, body->mMove.isStill() ? 1 : 0, body->mMove, first, second);
}

void sCollision::SbcInfo::setPart(u32 part) {
    sCollision* system = sCollision::getInstance();
    Sbc* body = system && mSbcIndex >= 0 ? system->getSbc(static_cast<u32>(mSbcIndex)) : nullptr;
    const rCollision* mesh = body ? body->mpResource : nullptr;
    const rCollision::Part* record = mesh ? mesh->getPart(part) : nullptr;
    if (!record) return;
    mPartRecord = record;
    mPart = part;
    mTriangleRecord = nullptr;
    mVertices = nullptr;
    // The part's vertex base: its first triangle's first corner minus that
    // corner's index (the load checked every index against the table).
    if (const rCollision::Triangle* t = mesh->getTriangle(part, 0)) {
        if (const KzVector3* v = mesh->getVertex(part, 0, 0)) mVertices = v - t->mVertex[0];
    }
    mAttribute = nullptr;
}

void sCollision::SbcInfo::setTriangle(u32 slot, u32 part, u32 first, u32 second) {
    setStaticObject(slot, first, second);
    if (mSbcIndex < 0) return;
    setPart(part);
    Sbc* body = sCollision::getInstance()->getSbc(slot);
    if (Sbc::Parts* p = body->getPart(part)) {
        takePlacements(p->mMove.isValid() ? 1 : 0, p->mMove.isStill() ? 1 : 0, p->mMove, first, second);
    }
}

void sCollision::SbcInfo::setHeightField(u32 index, u32 cellTriangle, u32 cellX, u32 cellZ) {
    clear();
    mHeightIndex = static_cast<s32>(index);
    mCellTriangle = cellTriangle;
    mCellX = cellX;
    mCellZ = cellZ;
    mMoving = 0;
    mNoPrevious = 1;
}

u32 sCollision::SbcInfo::getAttribute() const {
    if (mHeightIndex >= 0) {
        if (const rCollisionHeightField* field = hitHeightField(mHeightIndex)) {
            if (const auto* a = field->getAttributeAt(static_cast<s32>(mCellX), static_cast<s32>(mCellZ), mCellTriangle)) {
                return static_cast<u32>(a->mBytes[0]) | static_cast<u32>(a->mBytes[1]) << 8 |
                       static_cast<u32>(a->mBytes[2]) << 16 | static_cast<u32>(a->mBytes[3]) << 24;
            }
        }
        return 0x3FFFFFFF;
    }
    if (mPartRecord && mAttribute) return *mAttribute;
    return 0x3FFFFFFF;
}

bool sCollision::SbcInfo::localCorners(KzVector3* out) const {
    if (mHeightIndex >= 0) {
        const rCollisionHeightField* field = hitHeightField(mHeightIndex);
        if (!field) return false;
        const u32 record = field->getRecordIndexAt(static_cast<s32>(mCellX), static_cast<s32>(mCellZ));
        return record != rCollisionHeightField::NO_RECORD && field->getTriangle(out, record, mCellTriangle != 0);
    }
    if (!mPartRecord || !mTriangleRecord || !mVertices) return false;
    const auto* triangle = static_cast<const rCollision::Triangle*>(mTriangleRecord);
    for (u32 i = 0; i < 3; ++i) {
        out[i] = mVertices[triangle->mVertex[i]];
        out[i].w = 0.0f;
    }
    return true;
}

bool sCollision::SbcInfo::getTriangleLocal(KzVector3* a, KzVector3* b, KzVector3* c) const {
    KzVector3 corners[3];
    if (!localCorners(corners)) return false;
    *a = corners[0];
    *b = corners[1];
    *c = corners[2];
    return true;
}

bool sCollision::SbcInfo::getTriangle(KzVector3* a, KzVector3* b, KzVector3* c) const {
    KzVector3 corners[3];
    if (!localCorners(corners)) return false;
    if (mHeightIndex < 0 && mMoving && mPlacement) {
        for (KzVector3& v : corners) v = hitTransformPoint(v, *mPlacement);
    }
    *a = corners[0];
    *b = corners[1];
    *c = corners[2];
    return true;
}

KzVector3 sCollision::SbcInfo::getNormalLocal() const {
    if (mHeightIndex >= 0) {
        KzVector3 n{0.0f, 0.0f, 0.0f, 0.0f};
        if (const rCollisionHeightField* field = hitHeightField(mHeightIndex)) {
            if (!field->getNormalAt(static_cast<s32>(mCellX), static_cast<s32>(mCellZ), mCellTriangle, &n)) {
                n = {0.0f, 0.0f, 0.0f, 0.0f};
            }
        }
        n.w = 0.0f;
        return n;
    }
    if (!mPartRecord || !mTriangleRecord) return {0.0f, 0.0f, 0.0f, 0.0f};
    const auto* triangle = static_cast<const rCollision::Triangle*>(mTriangleRecord);
    return {triangle->mNormal[0], triangle->mNormal[1], triangle->mNormal[2], 0.0f};
}

KzVector3 sCollision::SbcInfo::getNormal() const {
    KzVector3 n = getNormalLocal();
    if (mHeightIndex < 0 && mMoving && mPlacement) n = hitTransformNormal(n, *mPlacement);
    return n;
}

bool sCollision::SbcInfo::isEdgeActive(u32 e) const {
    if (!mPartRecord || !mTriangleRecord || e > 2) return true;
    const u8 flags = static_cast<const rCollision::Triangle*>(mTriangleRecord)->mTail[e];
    return flags == 0 || (flags & 0x2) != 0;
}
