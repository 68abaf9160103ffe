#pragma once
// KzMatrix: 4x4 floats, row-major (element m[r][c] at float index 4r + c),
// 64 bytes. Vectors are row vectors multiplied on the left (v' = v * M); the
// translation sits in row 3 and an affine matrix has column 3 = (0, 0, 0, 1).
// Angles are radians; angle vectors are (x, y, z) = rotations about X, Y, Z.
//
// Elementary rotations (c = cos, s = sin):
//   Rx rows (1, 0, 0), (0, c, s), (0, -s, c)
//   Ry rows (c, 0, -s), (0, 1, 0), (s, 0, c)
//   Rz rows (c, s, 0), (-s, c, 0), (0, 0, 1)
// A rotation order names the rotation applied first: XYZ is Rx * Ry * Rz,
// ZXY is Rz * Rx * Ry, and so on.
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

struct alignas(16) KzMatrix {
    // Rotation order codes, as units store them.
    enum RotationOrder : u32 {
        ORDER_XYZ = 0,
        ORDER_XZY = 1,
        ORDER_YXZ = 2,
        ORDER_YZX = 3,
        ORDER_ZXY = 4,
        ORDER_ZYX = 5,
        ORDER_COUNT = 6,
    };

    f32 m[4][4];

    // Left unset, as every value record of the engine: callers assign.
    KzMatrix() = default;

    static KzMatrix identity();
    void setIdentity() { *this = identity(); }
    // this * o (this acts first on a row vector).
    KzMatrix operator*(const KzMatrix& o) const;
    // A point transformed by the whole matrix (w of the result 0; no divide).
    KzVector3 transformPoint(const KzVector3& p) const;

    // The XYZ rotation (Rx * Ry * Rz) with the translation in row 3.
    void setRotationXYZ(const KzVector3& angles, const KzVector3& translation);
    // M <- M * R, R being what setRotationXYZ builds from the same arguments.
    void rotateXYZ(const KzVector3& angles, const KzVector3& translation);
    // The rotation of any order code (no translation); false and the
    // identity for an unknown code.
    bool setRotation(u32 order, const KzVector3& angles);

    // The blend of two affine transforms, a with weight w and b with 1 - w,
    // into out (three distinct matrices): x and z axes blended as unit rows
    // and made orthogonal again (y = z x x, z = x x y), each axis scaled by
    // the blend of the two rows' lengths, the translation blended.
    static void blendTransform(KzMatrix& out, const KzMatrix& a, const KzMatrix& b, f32 w);

    // Projections of the renderer.
    void setPerspectiveRH(f32 zNear, f32 zFar, f32 fovY, f32 aspect);
    void setPerspectiveLH(f32 zNear, f32 zFar, f32 fovY, f32 aspect);
    void setPerspectiveWidthRH(f32 width, f32 height, f32 zNear, f32 zFar);
    void setPerspectiveWidthLH(f32 width, f32 height, f32 zNear, f32 zFar);
    void setOrthoRH(f32 width, f32 height, f32 zNear, f32 zFar);
    void setOrthoLH(f32 width, f32 height, f32 zNear, f32 zFar);

    // View matrices. A zero view direction or up vector gives zero axes, not NaNs.
    void setLookAtRH(const KzVector3& eye, const KzVector3& target, const KzVector3& up);
    void setLookAtLH(const KzVector3& eye, const KzVector3& target, const KzVector3& up);

    // Reflection across the plane a x + b y + c z + d = 0 given as
    // (x, y, z, w) = (a, b, c, d); the normal need not be of unit length.
    void setReflection(const KzVector3& plane);

    // Euler angles (x, y, z, 0) of a rotation matrix built in the named order.
    // For a middle-axis angle inside (-pi/2, pi/2) they are the angles the
    // matrix was built from; at +-pi/2 (gimbal lock) one angle is set to 0.
    KzVector3 getEulerAnglesXYZ() const;
    KzVector3 getEulerAnglesXZY() const;
    KzVector3 getEulerAnglesYXZ() const;
    KzVector3 getEulerAnglesYZX() const;
    KzVector3 getEulerAnglesZXY() const;
    KzVector3 getEulerAnglesZYX() const;
    // The operation of an order code; false (angles untouched) for an unknown code.
    bool getEulerAngles(u32 order, KzVector3& angles) const;

    // Aim frames (KzMatrixAim.cpp): the first-named axis row lies along aim,
    // the second-named one points toward hint, the third completes a
    // right-handed frame; row 3 is the position as given. When aim x hint is
    // shorter than 2^-23 (squared) only the position row is written.
    void setAimXY(const KzVector3& aim, const KzVector3& hint, const KzVector3& position);
    void setAimXZ(const KzVector3& aim, const KzVector3& hint, const KzVector3& position);
    void setAimYX(const KzVector3& aim, const KzVector3& hint, const KzVector3& position);
    void setAimYZ(const KzVector3& aim, const KzVector3& hint, const KzVector3& position);
    void setAimZX(const KzVector3& aim, const KzVector3& hint, const KzVector3& position);
    void setAimZY(const KzVector3& aim, const KzVector3& hint, const KzVector3& position);
    // By axis codes (low two bits 1 X, 2 Y, 3 Z; bit 2 negates that vector):
    // a code without an axis, or equal axes, leaves the matrix unchanged.
    void setAim(u32 primary, u32 secondary, const KzVector3& aim, const KzVector3& hint, const KzVector3& position);
};

static_assert(sizeof(KzMatrix) == 64 && alignof(KzMatrix) == 16);
