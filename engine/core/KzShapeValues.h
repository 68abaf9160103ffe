#pragma once
// Builders of three geometric values that the object readers fill from
// attributes: the ellipsoid, the horizontal rectangle and the oriented
// rectangle.
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

// ellpsoid: centre and radii as two points (w 0).
struct KzEllipsoid {
    KzVector3 center;
    KzVector3 radii;
};
static_assert(sizeof(KzEllipsoid) == 32);

// rect3d_xz: four corners as (u, v) pairs (min u min v, min u max v, max u
// min v, max u max v), then the height; nine floats in a 48-byte slot.
struct KzRect3dXZ {
    f32 corner[4][2];
    f32 height;
    f32 reserved[3];
};
static_assert(sizeof(KzRect3dXZ) == 48);
// The convex layer's name of the value: corner 0 holds the minimum x and z,
// corner 2's x the maximum x, corner 3's z the maximum z.
using KzRectXZ = KzRect3dXZ;

// rect3d: normal x, y, z, size x, centre x, y, z, size y.
struct KzRect3d {
    f32 normal[3];
    f32 sizeX;
    f32 center[3];
    f32 sizeY;
};
static_assert(sizeof(KzRect3d) == 32);

KzEllipsoid buildEllipsoid(const KzVector3& center, const KzVector3& radii);
KzRect3dXZ buildRect3dXz(f32 centerX, f32 centerY, f32 sizeX, f32 sizeY, f32 height);
KzRect3d buildRect3d(const KzVector3& normal, const KzVector3& center, f32 sizeX, f32 sizeY);
