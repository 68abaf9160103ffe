#pragma once
// Constants that the zone, collision and physics systems share. They are set
// by static initialisers before the program entry runs (two of them are
// computed at start-up in single precision), so code running in another
// static initialiser must not rely on them.
#include "engine/core/KzTypes.h"

struct alignas(16) KzVec4u {
    u32 x, y, z, w;
};
struct alignas(16) KzVec4f {
    f32 x, y, z, w;
};

// Zone system: the id of an empty handle; no valid handle id reaches it.
extern s32 kInvalidHandleId;

// Collision system's tree traversal.
extern KzVec4f kCollisionHalf;
extern KzVec4f kCollisionEpsilon;

// Physics system: lane masks.
extern KzVec4u kPhysicsMaskAll;
extern KzVec4u kPhysicsMaskXYZ;
extern KzVec4u kPhysicsMaskXY;
extern KzVec4u kPhysicsMaskY;
extern KzVec4u kPhysicsMaskZ;
extern KzVec4u kPhysicsMaskW;
extern KzVec4u kPhysicsMaskSelect;
extern KzVec4u kPhysicsMaskSignXYZ;
extern KzVec4u kPhysicsIntOneX;

// Physics system: float vectors.
extern KzVec4f kPhysicsZero;
extern KzVec4f kPhysicsOne;
extern KzVec4f kPhysicsUnitX;
extern KzVec4f kPhysicsUnitZ;
extern KzVec4f kPhysicsUnitW;
extern KzVec4f kPhysicsSmallCounts;
extern KzVec4f kPhysicsNearOne;
extern KzVec4f kPhysicsCosine;
extern KzVec4f kPhysicsRoot;
