#include "engine/collision/cScrCollisionMoveMatrix.h"

#include "engine/geometry/KzGeomMath.h"

#include <cmath>
#include <utility>

#include "engine/core/KzAllocator.h"

KZ_DTI_DEFINE_NAMED(nCollision::cScrCollisionMoveMatrix, "nCollision::cScrCollisionMoveMatrix", KzObject, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcMoveMatrix, "sCollision::cSbcMoveMatrix", nCollision::cScrCollisionMoveMatrix,
                    0, 0, true);

namespace nCollision {

const KzMatrix& cScrCollisionMoveMatrix::identityMatrix() {
    static const KzMatrix identity = KzMatrix::identity();
    return identity;
}

cScrCollisionMoveMatrix::cScrCollisionMoveMatrix() {
    for (u32 i = 0; i < SLOT_NUM; ++i) {
        mpMatrix[i] = const_cast<KzMatrix*>(&identityMatrix());
        mpInverse[i] = const_cast<KzMatrix*>(&identityMatrix());
    }
}

cScrCollisionMoveMatrix::~cScrCollisionMoveMatrix() {
    for (u32 i = 0; i < SLOT_NUM; ++i) release(i);
}

// A slot's matrix and inverse are one 128-byte block.
bool cScrCollisionMoveMatrix::allocate(u32 slot) {
    if (mAllocated[slot]) return true;
    auto* pair = static_cast<KzMatrix*>(DTI.getAllocator()->alloc(2 * sizeof(KzMatrix), 16));
    if (!pair) return false;
    mpMatrix[slot] = pair;
    mpInverse[slot] = pair + 1;
    mAllocated[slot] = 1;
    return true;
}

void cScrCollisionMoveMatrix::release(u32 slot) {
    if (mAllocated[slot]) DTI.getAllocator()->free(mpMatrix[slot]);
    mAllocated[slot] = 0;
    mpMatrix[slot] = const_cast<KzMatrix*>(&identityMatrix());
    mpInverse[slot] = const_cast<KzMatrix*>(&identityMatrix());
}

void cScrCollisionMoveMatrix::store(u32 slot, const KzMatrix& m) {
    *mpMatrix[slot] = m;
    if (mGeneralInverse) generalInverse(m, mpInverse[slot]);
    else rigidInverse(m, mpInverse[slot]);
}

void cScrCollisionMoveMatrix::clear() {
    for (u32 i = 0; i < SLOT_NUM; ++i) release(i);
    mValid = 0;
    mStill = 1;
}

u32 cScrCollisionMoveMatrix::setMatrix(const KzMatrix* matrix, bool forceStill, bool compare) {
    if (!matrix) {
        const u32 code = !mValid ? CHANGE_NONE : (mStill ? CHANGE_CLEARED_STILL : CHANGE_CLEARED_MOVING);
        clear();
        return code;
    }
    bool same = forceStill;
    if (compare && !forceStill) {
        same = true;
        const KzMatrix& current = *mpMatrix[SLOT_CURRENT];
        for (u32 r = 0; r < 4 && same; ++r) {
            for (u32 c = 0; c < 4; ++c) {
                if (!(std::fabs(matrix->m[r][c] - current.m[r][c]) <= 1.1920929e-7f)) {
                    same = false;
                    break;
                }
            }
        }
    }
    const bool still = compare ? (same || mReset) : forceStill;
    u32 code;
    if (!mValid) code = still ? CHANGE_FIRST_STILL : CHANGE_FIRST_MOVING;
    else if (mStill) code = still ? CHANGE_NONE : CHANGE_STARTED;
    else code = still ? CHANGE_STOPPED : CHANGE_NONE;
    mValid = 1;
    mStill = still ? 1 : 0;
    const KzMatrix m = *matrix;  // the caller's matrix may be one of the slots
    if (still) {
        if (!same) mReset = 0;
        allocate(SLOT_CURRENT);
        for (u32 i = SLOT_HALF; i < SLOT_NUM; ++i) {
            release(i);
            mpMatrix[i] = mpMatrix[SLOT_CURRENT];
            mpInverse[i] = mpInverse[SLOT_CURRENT];
        }
        if (mAllocated[SLOT_CURRENT]) store(SLOT_CURRENT, m);
        return code;
    }
    allocate(SLOT_CURRENT);
    allocate(SLOT_PREVIOUS);
    std::swap(mpMatrix[SLOT_CURRENT], mpMatrix[SLOT_PREVIOUS]);
    std::swap(mpInverse[SLOT_CURRENT], mpInverse[SLOT_PREVIOUS]);
    std::swap(mAllocated[SLOT_CURRENT], mAllocated[SLOT_PREVIOUS]);
    if (mAllocated[SLOT_CURRENT]) store(SLOT_CURRENT, m);
    if (allocate(SLOT_HALF)) {
        KzMatrix half;
        const KzMatrix& previous = *mpMatrix[SLOT_PREVIOUS];
        for (u32 r = 0; r < 4; ++r) {
            for (u32 c = 0; c < 4; ++c) half.m[r][c] = (previous.m[r][c] + m.m[r][c]) * 0.5f;
        }
        store(SLOT_HALF, half);
    }
    return code;
}

void cScrCollisionMoveMatrix::rigidInverse(const KzMatrix& m, KzMatrix* out) {
    KzMatrix r;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i];
        r.m[i][3] = 0.0f;
    }
    for (u32 j = 0; j < 3; ++j) {
        r.m[3][j] = -(m.m[3][0] * m.m[j][0] + m.m[3][1] * m.m[j][1] + m.m[3][2] * m.m[j][2]);
    }
    r.m[3][3] = 1.0f;
    *out = r;
}

void cScrCollisionMoveMatrix::generalInverse(const KzMatrix& src, KzMatrix* out) {
    *out = kzgeom::cofactorInverseOrIdentity(src);
}

}  // namespace nCollision
