#pragma once
// Settings resources of the simple constraint kinds. Four read a small
// little-endian layout (a tag of three upper-case letters and a zero byte,
// version 0, mID, mPri, then the data); rCnsMatrix and rCnsJointOffset are
// one object in the binary object form and can be saved back.
//
//   "pan" rCnsParentN   24 + 2n bytes: n, attr, n joint numbers, n parent joint numbers
//   "par" rCnsParent    20 bytes: attr (u16), joint, parent joint
//   "lat" rCnsLookAt    32 bytes: dir, up, joint, target joint, target position
//   "scl" rCnsScaleNormalize 20 bytes: joint number (u32)
//   "mtx" rCnsMatrix, "jof" rCnsJointOffset: object form
//
// A short file, a wrong tag or a non-zero version fails the load; the data
// is then as unload leaves it (parent-N, look-at) or unchanged (the others).
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/model/uConstraint.h"

namespace nCnsFile {
// The object-form version of the object-form constraint resources.
constexpr u16 OBJECT_VERSION = 15;
u32 getU32(const u8* p);
f32 getF32(const u8* p);
}  // namespace nCnsFile

class rCnsParentN : public rConstraint {
    KZ_DTI_DECLARE(rCnsParentN)
public:
    static constexpr u32 TAG = 0x004E4150;  // "PAN\0"
    struct Data {
        u32 jointNum = 0;
        u32 attr = 0;
    };

    rCnsParentN();
    ~rCnsParentN() override;
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "pan"; }
    bool load(KzStream* stream) override;
    void unload() override;

    Data mData;
    u8* mpJointNo = nullptr;  // 2 x jointNum: node joints, then parent joints
};

class rCnsParent : public rConstraint {
    KZ_DTI_DECLARE(rCnsParent)
public:
    static constexpr u32 TAG = 0x00524150;  // "PAR\0"
    struct Data {
        u16 attr = 0;
        u8 jointNo = 0;
        u8 parentNo = 0;
    };

    rCnsParent();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "par"; }
    bool load(KzStream* stream) override;

    Data mData;
};

class rCnsLookAt : public rConstraint {
    KZ_DTI_DECLARE(rCnsLookAt)
public:
    static constexpr u32 TAG = 0x0054414C;  // "LAT\0"
    struct Data {
        u8 dir = 0;
        u8 up = 0;
        u8 jointNo = 0;
        u8 targetJointNo = 0;
        f32 targetPos[3] = {0.0f, 0.0f, 0.0f};
    };

    rCnsLookAt();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "lat"; }
    bool load(KzStream* stream) override;
    void unload() override;

    Data mData;
};

class rCnsScaleNormalize : public rConstraint {
    KZ_DTI_DECLARE(rCnsScaleNormalize)
public:
    static constexpr u32 TAG = 0x004C4353;  // "SCL\0"

    rCnsScaleNormalize();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "scl"; }
    bool load(KzStream* stream) override;
    void copyFromUnit(const uConstraint*) override {}

    u32 mJointNo = 0;
};

class rCnsMatrix : public rConstraint {
    KZ_DTI_DECLARE(rCnsMatrix)
public:
    rCnsMatrix();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "mtx"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void copyFromUnit(const uConstraint*) override {}
    void copySettings(const rCnsMatrix& other);

    u32 mJoint = 0;
    KzMatrix mMat = KzMatrix::identity();
};

class rCnsJointOffset : public rConstraint {
    KZ_DTI_DECLARE(rCnsJointOffset)
public:
    rCnsJointOffset();
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "jof"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void copyFromUnit(const uConstraint*) override {}
    void copySettings(const rCnsJointOffset& other);

    u32 mOrder = 0;
    KzVector3 mRot{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mScl{1.0f, 1.0f, 1.0f, 0.0f};
    KzVector3 mTrans{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mJoint = 0;
};
