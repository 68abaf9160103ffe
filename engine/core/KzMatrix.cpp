#include "engine/core/KzMatrix.h"

#include <cmath>

namespace {

// The length below which a vector is left as it is instead of normalised.
constexpr f32 kEpsilon = 1.1920929e-7f;
constexpr f32 kHalfPi = 1.5707964f;

KzVector3 normalized(const KzVector3& v)
{
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length < kEpsilon) {
        return v;
    }
    const f32 inv = 1.0f / length;
    return {v.x * inv, v.y * inv, v.z * inv, v.w * inv};
}

// atan2 in double precision from float elements.
f32 atan2d(f32 y, f32 x) { return static_cast<f32>(std::atan2(static_cast<f64>(y), static_cast<f64>(x))); }

// asin in single precision.
f32 asinSingle(f32 v) { return std::asin(v); }

void setRows(KzMatrix& mat, const f32 (&rows)[16])
{
    for (int i = 0; i < 16; ++i) {
        mat.m[i / 4][i % 4] = rows[i];
    }
}

KzMatrix elementary(int axis, f32 angle)
{
    const f32 s = std::sin(angle);
    const f32 c = std::cos(angle);
    KzMatrix r = KzMatrix::identity();
    switch (axis) {
    case 0:
        r.m[1][1] = c, r.m[1][2] = s, r.m[2][1] = -s, r.m[2][2] = c;
        break;
    case 1:
        r.m[0][0] = c, r.m[0][2] = -s, r.m[2][0] = s, r.m[2][2] = c;
        break;
    default:
        r.m[0][0] = c, r.m[0][1] = s, r.m[1][0] = -s, r.m[1][1] = c;
        break;
    }
    return r;
}

}  // namespace

KzMatrix KzMatrix::identity()
{
    KzMatrix r;
    setRows(r, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    return r;
}

KzMatrix KzMatrix::operator*(const KzMatrix& o) const
{
    KzMatrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
        }
    }
    return r;
}

KzVector3 KzMatrix::transformPoint(const KzVector3& p) const
{
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2], 0.0f};
}

void KzMatrix::setRotationXYZ(const KzVector3& angles, const KzVector3& translation)
{
    const f32 sx = std::sin(angles.x), cx = std::cos(angles.x);
    const f32 sy = std::sin(angles.y), cy = std::cos(angles.y);
    const f32 sz = std::sin(angles.z), cz = std::cos(angles.z);
    setRows(*this, {cy * cz, cy * sz, -sy, 0,                                   //
                    sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0,  //
                    cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0,  //
                    translation.x, translation.y, translation.z, 1});
}

void KzMatrix::rotateXYZ(const KzVector3& angles, const KzVector3& translation)
{
    KzMatrix r;
    r.setRotationXYZ(angles, translation);
    *this = *this * r;
}

bool KzMatrix::setRotation(u32 order, const KzVector3& angles)
{
    // The axes in the order they act, for each order code.
    static const int kAxes[ORDER_COUNT][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    setIdentity();
    if (order >= ORDER_COUNT) {
        return false;
    }
    const f32 byAxis[3] = {angles.x, angles.y, angles.z};
    for (int axis : kAxes[order]) {
        *this = *this * elementary(axis, byAxis[axis]);
    }
    return true;
}

void KzMatrix::setPerspectiveRH(f32 zNear, f32 zFar, f32 fovY, f32 aspect)
{
    setIdentity();
    const f32 h = 1.0f / std::tan(fovY * 0.5f);
    const f32 q = zFar / (zFar - zNear);
    m[0][0] = h / aspect;
    m[1][1] = h;
    m[2][2] = -q;
    m[2][3] = -1.0f;
    m[3][2] = -q * zNear;
    m[3][3] = 0.0f;
}

void KzMatrix::setPerspectiveLH(f32 zNear, f32 zFar, f32 fovY, f32 aspect)
{
    setIdentity();
    const f32 h = 1.0f / std::tan(fovY * 0.5f);
    const f32 q = zFar / (zFar - zNear);
    m[0][0] = h / aspect;
    m[1][1] = h;
    m[2][2] = q;
    m[2][3] = 1.0f;
    m[3][2] = -q * zNear;
    m[3][3] = 0.0f;
}

void KzMatrix::setPerspectiveWidthRH(f32 width, f32 height, f32 zNear, f32 zFar)
{
    setRows(*this, {2 * zNear / width, 0, 0, 0,             //
                    0, 2 * zNear / height, 0, 0,            //
                    0, 0, zFar / (zNear - zFar), -1,        //
                    0, 0, zNear * zFar / (zNear - zFar), 0});
}

void KzMatrix::setPerspectiveWidthLH(f32 width, f32 height, f32 zNear, f32 zFar)
{
    setRows(*this, {2 * zNear / width, 0, 0, 0,             //
                    0, 2 * zNear / height, 0, 0,            //
                    0, 0, zFar / (zFar - zNear), 1,         //
                    0, 0, zNear * zFar / (zNear - zFar), 0});
}

void KzMatrix::setOrthoRH(f32 width, f32 height, f32 zNear, f32 zFar)
{
    setRows(*this, {2 / width, 0, 0, 0,       //
                    0, 2 / height, 0, 0,      //
                    0, 0, 1 / (zNear - zFar), 0,  //
                    0, 0, zNear / (zNear - zFar), 1});
}

void KzMatrix::setOrthoLH(f32 width, f32 height, f32 zNear, f32 zFar)
{
    setRows(*this, {2 / width, 0, 0, 0,       //
                    0, 2 / height, 0, 0,      //
                    0, 0, 1 / (zFar - zNear), 0,  //
                    0, 0, zNear / (zNear - zFar), 1});
}

void KzMatrix::setLookAtRH(const KzVector3& eye, const KzVector3& target, const KzVector3& up)
{
    const KzVector3 d = normalized(target - eye);
    const KzVector3 s = normalized(up.cross(d));
    const KzVector3 u = d.cross(s);
    setRows(*this, {-s.x, u.x, -d.x, 0,  //
                    -s.y, u.y, -d.y, 0,  //
                    -s.z, u.z, -d.z, 0,  //
                    eye.dot(s), -eye.dot(u), eye.dot(d), 1});
}

void KzMatrix::setLookAtLH(const KzVector3& eye, const KzVector3& target, const KzVector3& up)
{
    const KzVector3 d = normalized(target - eye);
    const KzVector3 s = normalized(up.cross(d));
    const KzVector3 u = d.cross(s);
    setRows(*this, {s.x, u.x, d.x, 0,  //
                    s.y, u.y, d.y, 0,  //
                    s.z, u.z, d.z, 0,  //
                    -eye.dot(s), -eye.dot(u), -eye.dot(d), 1});
}

void KzMatrix::setReflection(const KzVector3& plane)
{
    f32 a = plane.x, b = plane.y, c = plane.z;
    f32 e = plane.w;
    const f32 length = std::sqrt(a * a + b * b + c * c);
    if (length >= kEpsilon) {
        const f32 inv = 1.0f / length;
        a *= inv, b *= inv, c *= inv;
        e = plane.w / length;
    }
    setRows(*this, {1 - 2 * a * a, -2 * a * b, -2 * a * c, 0,  //
                    -2 * a * b, 1 - 2 * b * b, -2 * b * c, 0,  //
                    -2 * a * c, -2 * b * c, 1 - 2 * c * c, 0,  //
                    -2 * a * e, -2 * b * e, -2 * c * e, 1});
}

KzVector3 KzMatrix::getEulerAnglesXYZ() const
{
    const f32 s = m[0][2];
    if (s > -1.0f && s < 1.0f) {
        return {atan2d(m[1][2], m[2][2]), -asinSingle(s), atan2d(m[0][1], m[0][0]), 0};
    }
    if (s <= -1.0f) {
        return {atan2d(m[1][0], m[1][1]), kHalfPi, 0, 0};
    }
    return {-atan2d(m[1][0], m[1][1]), -kHalfPi, 0, 0};
}

KzVector3 KzMatrix::getEulerAnglesXZY() const
{
    const f32 s = m[0][1];
    if (s > -1.0f && s < 1.0f) {
        return {-atan2d(m[2][1], m[1][1]), -atan2d(m[0][2], m[0][0]), asinSingle(s), 0};
    }
    if (s <= -1.0f) {
        return {-atan2d(m[2][0], m[2][2]), 0, -kHalfPi, 0};
    }
    return {atan2d(m[2][0], m[2][2]), 0, kHalfPi, 0};
}

KzVector3 KzMatrix::getEulerAnglesYXZ() const
{
    const f32 s = m[1][2];
    if (s > -1.0f && s < 1.0f) {
        return {asinSingle(s), -atan2d(m[0][2], m[2][2]), -atan2d(m[1][0], m[1][1]), 0};
    }
    if (s <= -1.0f) {
        return {-kHalfPi, -atan2d(m[0][1], m[0][0]), 0, 0};
    }
    return {kHalfPi, atan2d(m[0][1], m[0][0]), 0, 0};
}

KzVector3 KzMatrix::getEulerAnglesYZX() const
{
    const f32 s = m[1][0];
    if (s > -1.0f && s < 1.0f) {
        return {atan2d(m[1][2], m[1][1]), atan2d(m[2][0], m[0][0]), -asinSingle(s), 0};
    }
    if (s <= -1.0f) {
        return {0, atan2d(m[2][1], m[2][2]), kHalfPi, 0};
    }
    return {0, -atan2d(m[2][1], m[2][2]), -kHalfPi, 0};
}

KzVector3 KzMatrix::getEulerAnglesZXY() const
{
    const f32 s = m[2][1];
    if (s > -1.0f && s < 1.0f) {
        return {-asinSingle(s), atan2d(m[2][0], m[2][2]), atan2d(m[0][1], m[1][1]), 0};
    }
    if (s <= -1.0f) {
        // Row 0 is (cos z, 0, sin z) here; m20 is 0 and says nothing about z.
        return {kHalfPi, 0, atan2d(m[0][2], m[0][0]), 0};
    }
    return {-kHalfPi, 0, -atan2d(m[0][2], m[0][0]), 0};
}

KzVector3 KzMatrix::getEulerAnglesZYX() const
{
    const f32 s = m[2][0];
    if (s > -1.0f && s < 1.0f) {
        return {-atan2d(m[2][1], m[2][2]), asinSingle(s), -atan2d(m[1][0], m[0][0]), 0};
    }
    if (s <= -1.0f) {
        return {0, -kHalfPi, atan2d(m[0][1], m[0][2]), 0};
    }
    return {0, kHalfPi, -atan2d(-m[0][1], -m[0][2]), 0};
}

bool KzMatrix::getEulerAngles(u32 order, KzVector3& angles) const
{
    switch (order) {
    case ORDER_XYZ:
        angles = getEulerAnglesXYZ();
        return true;
    case ORDER_XZY:
        angles = getEulerAnglesXZY();
        return true;
    case ORDER_YXZ:
        angles = getEulerAnglesYXZ();
        return true;
    case ORDER_YZX:
        angles = getEulerAnglesYZX();
        return true;
    case ORDER_ZXY:
        angles = getEulerAnglesZXY();
        return true;
    case ORDER_ZYX:
        angles = getEulerAnglesZYX();
        return true;
    default:
        return false;
    }
}

namespace {

KzVector3 matrixRow(const KzMatrix& m, int r) { return KzVector3(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]); }

f32 rowLength(const KzVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w); }

// Divided by its four-lane length when that is at least the float epsilon.
KzVector3 normalizedRow(const KzVector3& v) {
    const f32 l = rowLength(v);
    if (!(l >= 1.1920929e-7f)) return v;
    return KzVector3(v.x / l, v.y / l, v.z / l, v.w / l);
}

KzVector3 blendRows(const KzVector3& a, f32 wa, const KzVector3& b, f32 wb) {
    return KzVector3(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
}

void setRow(KzMatrix& m, int r, const KzVector3& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
    m.m[r][3] = v.w;
}

}  // namespace

void KzMatrix::blendTransform(KzMatrix& out, const KzMatrix& a, const KzMatrix& b, f32 w) {
    const f32 wb = 1.0f - w;
    KzVector3 x = blendRows(normalizedRow(matrixRow(a, 0)), w, normalizedRow(matrixRow(b, 0)), wb);
    KzVector3 z = blendRows(normalizedRow(matrixRow(a, 2)), w, normalizedRow(matrixRow(b, 2)), wb);
    setRow(out, 3, blendRows(matrixRow(a, 3), w, matrixRow(b, 3), wb));
    x = normalizedRow(x);
    z = normalizedRow(z);
    KzVector3 y = z.cross(x);  // w lane 0
    y = normalizedRow(y);
    z = x.cross(y);
    const f32 sx = rowLength(matrixRow(b, 0)) * wb + rowLength(matrixRow(a, 0)) * w;
    const f32 sy = rowLength(matrixRow(b, 1)) * wb + rowLength(matrixRow(a, 1)) * w;
    const f32 sz = rowLength(matrixRow(b, 2)) * wb + rowLength(matrixRow(a, 2)) * w;
    setRow(out, 0, KzVector3(x.x * sx, x.y * sx, x.z * sx, x.w * sx));
    setRow(out, 1, y * sy);
    setRow(out, 2, z * sz);
}
