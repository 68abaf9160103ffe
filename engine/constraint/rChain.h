#pragma once
// The two resources of the chain simulation: the chain resource (rChain,
// "chn") with one ChainInfo per chain and its ChainJointInfo records, and
// the chain collision resource (rChainCollision, "ccl") with one ColInfo per
// collision shape. The chain constraint, the chain unit and the tiny chain's
// model collision read them.
//
// Files are little-endian and read field by field:
//   "CHN\0" version 1: chain count (u32, at most 255), joint record count
//     (u32); then one 32-byte chain record per chain:
//       0 u8 joint count, 1 u8 type, 4 s32 byte offset from this record to
//       the chain's first joint record, 16 f32 gravity scale, 20 f32 time
//       scale, 24 f32 damping scale;
//     then the 92-byte joint records:
//       0 u32 flags, 4 u16 joint number, 6 u8 link count, 16 3 f32 lower
//       limits, 28 f32 stiffness (carry factor), 32 3 f32 upper limits,
//       44 f32 link damping, 48 f32 mass, 52 u8 angle limit, 53 u8 collision
//       form, 56 f32 radius, 60 f32 damping, 64 4 u8 linked joint numbers,
//       68 f32 friction, 72 f32 follow damping, 76 f32 bend stiffness.
//   "CCL\0" version 1: shape count (u32); then the 64-byte shape records:
//       0 u32 flags, 4 u16 joint number, 6 u16 second joint number (low 12
//       bits, 0xFFF none), 8 u8 shape (0 sphere, 1 capsule, 2 box, 3 rotated
//       box), 16 3 f32 first point or centre, 28 u32 attribute, 32 3 f32
//       second point or size, 44 f32 radius, 48 3 f32 Euler angles.
//
// A file fails when its tag or version differs, when its counts ask for
// more bytes than it holds, when a chain's joint records lie outside the
// joint block, when a joint has more than four links or a link names no
// other joint of its own chain, or when a shape kind is above 3. A failed
// load leaves the resource empty. Every load and unload gives the resource a
// new stamp, so a holder sees that its data was replaced.
#include "engine/core/KzTypes.h"
#include "engine/resource/cResource.h"

// One joint of a chain.
struct ChainJointInfo {
    enum : u32 { FLAG_FIXED = 0x1, FLAG_KEEP_ORIENTATION = 0x4 };
    static constexpr u32 LINK_MAX = 4;
    u32 flags;
    u16 jointNo;
    u8 linkNum;
    u8 angleLimit;
    u8 colForm;  // 2 capsules along the links, else a sphere
    u8 links[LINK_MAX];
    f32 limitMin[3];
    f32 stiffness;  // spring network: link stiffness; follow: carry factor
    f32 limitMax[3];
    f32 linkDamping;
    f32 mass;
    f32 radius;
    f32 damping;
    f32 friction;
    f32 followDamping;
    f32 bendStiffness;

    bool isFixed() const { return (flags & FLAG_FIXED) != 0; }
    bool keepsOrientation() const { return (flags & FLAG_KEEP_ORIENTATION) != 0; }
};

// One chain.
struct ChainInfo {
    enum : u8 { TYPE_SPRING = 1, TYPE_FOLLOW = 2 };
    u8 jointNum;
    u8 type;
    f32 gravityScale;
    f32 timeScale;
    f32 dampScale;
    const ChainJointInfo* joints;
};

// One collision shape.
struct ColInfo {
    enum : u32 { FLAG_ATTACHED = 0x1 };
    enum : u8 { SHAPE_SPHERE = 0, SHAPE_CAPSULE = 1, SHAPE_BOX = 2, SHAPE_ROTATED_BOX = 3 };
    static constexpr u16 NO_SECOND_JOINT = 0xFFF;
    u32 flags;
    u16 jointNo;
    u16 jointNo2;  // low 12 bits
    u8 shape;
    f32 p0[3];
    u32 attribute;
    f32 p1[3];
    f32 radius;
    f32 angles[3];

    bool isAttached() const { return (flags & FLAG_ATTACHED) != 0; }
};

namespace nChainFile {
constexpr u32 CHAIN_TAG = 0x004E4843;      // "CHN\0"
constexpr u32 COLLISION_TAG = 0x004C4343;  // "CCL\0"
constexpr u32 VERSION = 1;
constexpr u32 HEADER_SIZE = 16;
constexpr u32 COLLISION_HEADER_SIZE = 12;
constexpr u32 CHAIN_RECORD_SIZE = 32;
constexpr u32 JOINT_RECORD_SIZE = 92;
constexpr u32 SHAPE_RECORD_SIZE = 64;
// A fresh stamp, never 0.
u32 nextStamp();
}  // namespace nChainFile

class rChain : public cResource {
    KZ_DTI_DECLARE(rChain)
public:
    rChain();
    ~rChain() override;
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "chn"; }
    bool load(KzStream* stream) override;
    void unload() override;

    u32 getChainNum() const { return mChainNum; }
    const ChainInfo* getChainInfo(u32 index) const { return index < mChainNum ? &mpChains[index] : nullptr; }
    u32 getJointInfoNum() const { return mJointNum; }
    u32 getStamp() const { return mStamp; }

private:
    u8 mChainNum = 0;
    u32 mJointNum = 0;
    ChainInfo* mpChains = nullptr;
    ChainJointInfo* mpJoints = nullptr;
    u32 mStamp = 0;

    u32 getChainNumProperty() const { return mChainNum; }
};

class rChainCollision : public cResource {
    KZ_DTI_DECLARE(rChainCollision)
public:
    rChainCollision();
    ~rChainCollision() override;
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "ccl"; }
    bool load(KzStream* stream) override;
    void unload() override;

    u32 getColInfoNum() const { return mColInfoNum; }
    const ColInfo* getColInfo(u32 index) const { return index < mColInfoNum ? &mpColInfo[index] : nullptr; }
    const ColInfo* getColInfoArray() const { return mpColInfo; }
    u32 getStamp() const { return mStamp; }

private:
    u32 mColInfoNum = 0;
    ColInfo* mpColInfo = nullptr;
    u32 mStamp = 0;
};
