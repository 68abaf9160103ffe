#pragma once
// nCollision::cScrCollisionMoveMatrix: a collision body's placements: the
// current one (slot 0), a half-way one (slot 1) and the one before the last
// move (slot 2), each with its inverse, and how the last set changed it.
// sCollision::cSbcMoveMatrix is the form static collision bodies embed.
//
//   switch (move.setMatrix(&world, false, true)) {
//   case 1: case 3:  // first placement (still / moving)
//   case 5:          // started moving       case 6: stopped
//   }
#include "engine/collision/sCollision.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzObject.h"

namespace nCollision {

class cScrCollisionMoveMatrix : public KzObject {
    KZ_DTI_DECLARE(cScrCollisionMoveMatrix)
public:
    // Change codes of setMatrix.
    enum : u32 {
        CHANGE_NONE = 0,
        CHANGE_FIRST_STILL = 1,
        CHANGE_CLEARED_STILL = 2,
        CHANGE_FIRST_MOVING = 3,
        CHANGE_CLEARED_MOVING = 4,
        CHANGE_STARTED = 5,
        CHANGE_STOPPED = 6,
    };
    enum : u32 { SLOT_CURRENT = 0, SLOT_HALF = 1, SLOT_PREVIOUS = 2, SLOT_NUM = 3 };

    cScrCollisionMoveMatrix();
    ~cScrCollisionMoveMatrix() override;
    cScrCollisionMoveMatrix(const cScrCollisionMoveMatrix&) = delete;
    cScrCollisionMoveMatrix& operator=(const cScrCollisionMoveMatrix&) = delete;

    // Sets the current placement (null clears) and answers how it changed:
    // null gives 0 never set, 2 was still, 4 was moving; otherwise 1/3 for a
    // first still/moving placement, 5 started moving, 6 stopped, 0 same kind.
    // With compare, a placement within 1.1920929e-7 of the current one (or
    // the first one after construction) counts as still; without it,
    // exactly when forceStill is set.
    u32 setMatrix(const KzMatrix* matrix, bool forceStill, bool compare);
    // Frees the slots; every slot shows the identity; valid 0, still 1.
    void clear();

    const KzMatrix& getMatrix(u32 slot) const { return *mpMatrix[slot]; }
    const KzMatrix& getInverse(u32 slot) const { return *mpInverse[slot]; }
    bool isValid() override { return mValid != 0; }
    bool isStill() const { return mStill != 0; }
    bool isReset() const { return mReset != 0; }
    void setReset(bool on) { mReset = on ? 1 : 0; }
    // 1: full 4x4 inverse; 0: rigid inverse (rotation and translation).
    void setGeneralInverse(bool on) { mGeneralInverse = on ? 1 : 0; }

    static const KzMatrix& identityMatrix();
    // Row-vector matrices with the translation in row 3.
    static void rigidInverse(const KzMatrix& m, KzMatrix* out);
    // Cofactor inverse; the identity for a singular matrix.
    static void generalInverse(const KzMatrix& m, KzMatrix* out);

private:
    bool allocate(u32 slot);
    void release(u32 slot);
    void store(u32 slot, const KzMatrix& m);

    u8 mAllocated[SLOT_NUM] = {0, 0, 0};
    u8 mValid = 0;
    u8 mStill = 1;
    KzMatrix* mpMatrix[SLOT_NUM];
    KzMatrix* mpInverse[SLOT_NUM];
    u8 mReset = 1;
    u8 mGeneralInverse = 0;
};

}  // namespace nCollision

class sCollision::cSbcMoveMatrix : public nCollision::cScrCollisionMoveMatrix {
    KZ_DTI_DECLARE(cSbcMoveMatrix)
};
