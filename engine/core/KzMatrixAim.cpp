// Aim frames built from a direction, a hint and a position.
#include <cmath>

#include "engine/core/KzMatrix.h"

namespace {

constexpr f32 kAimEpsilon = 1.1920929e-7f;

KzVector3 aimDir(const KzVector3& v) { return {v.x, v.y, v.z, 0.0f}; }

// v / |v|; left as it is when shorter than the epsilon.
KzVector3 aimUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l < kAimEpsilon ? aimDir(v) : v * (1.0f / l);
}

void aimRow(KzMatrix& m, u32 r, const KzVector3& v) {
    m.m[r][0] = v.x, m.m[r][1] = v.y, m.m[r][2] = v.z, m.m[r][3] = 0.0f;
}

void aimPosition(KzMatrix& m, const KzVector3& p) {
    m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z, m.m[3][3] = p.w;
}

// Builds rows (first, third, second) = (unit(aim), unit(cross), third x first
// or first x third); `crossAimHint` says whether the third axis is aim x hint
// (else hint x aim), `thirdFirst` whether the second row is third x first.
void aimBuild(KzMatrix& m, const KzVector3& aim, const KzVector3& hint, const KzVector3& position, u32 first,
              u32 second, u32 third, bool crossAimHint, bool thirdFirst) {
    const KzVector3 a = aimDir(aim), h = aimDir(hint);
    const KzVector3 c = crossAimHint ? a.cross(h) : h.cross(a);
    if (c.lengthSq() >= kAimEpsilon) {
        const KzVector3 p = aimUnit(a);
        const KzVector3 t = aimUnit(c);
        aimRow(m, first, p);
        aimRow(m, third, t);
        aimRow(m, second, thirdFirst ? t.cross(p) : p.cross(t));
    }
    aimPosition(m, position);
}

}  // namespace

void KzMatrix::setAimXY(const KzVector3& aim, const KzVector3& hint, const KzVector3& position) {
    aimBuild(*this, aim, hint, position, 0, 1, 2, true, true);  // Z = aim x hint, Y = Z x X
}
void KzMatrix::setAimXZ(const KzVector3& aim, const KzVector3& hint, const KzVector3& position) {
    aimBuild(*this, aim, hint, position, 0, 2, 1, false, false);  // Y = hint x aim, Z = X x Y
}
void KzMatrix::setAimYX(const KzVector3& aim, const KzVector3& hint, const KzVector3& position) {
    aimBuild(*this, aim, hint, position, 1, 0, 2, false, false);  // Z = hint x aim, X = Y x Z
}
void KzMatrix::setAimYZ(const KzVector3& aim, const KzVector3& hint, const KzVector3& position) {
    aimBuild(*this, aim, hint, position, 1, 2, 0, true, true);  // X = aim x hint, Z = X x Y
}
void KzMatrix::setAimZX(const KzVector3& aim, const KzVector3& hint, const KzVector3& position) {
    aimBuild(*this, aim, hint, position, 2, 0, 1, true, true);  // Y = aim x hint, X = Y x Z
}
void KzMatrix::setAimZY(const KzVector3& aim, const KzVector3& hint, const KzVector3& position) {
    aimBuild(*this, aim, hint, position, 2, 1, 0, false, false);  // X = hint x aim, Y = Z x X
}

void KzMatrix::setAim(u32 primary, u32 secondary, const KzVector3& aim, const KzVector3& hint,
                      const KzVector3& position) {
    const u32 p = primary & 3, s = secondary & 3;
    if (p == 0 || s == 0 || p == s) return;
    const KzVector3 a = (primary & 4) ? aimDir(aim) * -1.0f : aimDir(aim);
    const KzVector3 h = (secondary & 4) ? aimDir(hint) * -1.0f : aimDir(hint);
    using Builder = void (KzMatrix::*)(const KzVector3&, const KzVector3&, const KzVector3&);
    static constexpr Builder kBuilders[9] = {nullptr, &KzMatrix::setAimXY, &KzMatrix::setAimXZ,
                                             &KzMatrix::setAimYX, nullptr, &KzMatrix::setAimYZ,
                                             &KzMatrix::setAimZX, &KzMatrix::setAimZY, nullptr};
    (this->*kBuilders[(p - 1) * 3 + (s - 1)])(a, h, position);
}
