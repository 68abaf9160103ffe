#include "engine/core/KzCubicCurve.h"

#include "engine/core/KzAllocator.h"

namespace {
// Lagrange basis through t = 0, 1, 2, 3: row r gives coefficient c_r from the samples.
constexpr f32 kBasis[4][4] = {
    {1.0f, 0.0f, 0.0f, 0.0f},
    {-11.0f / 6.0f, 3.0f, -1.5f, 1.0f / 3.0f},
    {1.0f, -2.5f, 2.0f, -0.5f},
    {-1.0f / 6.0f, 0.5f, -0.5f, 1.0f / 6.0f},
};

void solve(const f32 (*lanes)[4], u32 laneCount, f32 (*out)[4]) {
    // lanes[lane][sample] -> out[row][lane]
    for (u32 r = 0; r < 4; ++r)
        for (u32 l = 0; l < 4; ++l) {
            f32 v = 0.0f;
            if (l < laneCount)
                for (u32 s = 0; s < 4; ++s) v += kBasis[r][s] * lanes[l][s];
            out[r][l] = v;
        }
}

void solveVectors(const KzVector3* s[4], u32 laneCount, KzVector3* c) {
    f32 lanes[4][4];
    for (u32 i = 0; i < 4; ++i) {
        lanes[0][i] = s[i]->x;
        lanes[1][i] = s[i]->y;
        lanes[2][i] = s[i]->z;
        lanes[3][i] = s[i]->w;
    }
    f32 out[4][4];
    solve(lanes, laneCount, out);
    for (u32 r = 0; r < 4; ++r) c[r] = KzVector3(out[r][0], out[r][1], out[r][2], out[r][3]);
}

KzVector3 horner(const KzVector3* c, f32 t) {
    auto lane = [&](f32 KzVector3::*m) { return ((c[3].*m * t + c[2].*m) * t + c[1].*m) * t + c[0].*m; };
    return KzVector3(lane(&KzVector3::x), lane(&KzVector3::y), lane(&KzVector3::z), lane(&KzVector3::w));
}
}  // namespace

void* KzCubicCurveBase::operator new(size_t size) noexcept {
    return getAllocator(KzMemoryAllocator::GLOBAL)->alloc(size, 16);
}

void KzCubicCurveBase::operator delete(void* block) noexcept {
    if (block) getAllocator(KzMemoryAllocator::GLOBAL)->free(block);
}

KzCubicCurve::KzCubicCurve(f32 s0, f32 s1, f32 s2, f32 s3) {
    const f32 lanes[1][4] = {{s0, s1, s2, s3}};
    f32 out[4][4];
    solve(lanes, 1, out);
    for (u32 r = 0; r < 4; ++r) mC[r] = out[r][0];
}

KzCubicCurve3::KzCubicCurve3(const KzVector3& s0, const KzVector3& s1, const KzVector3& s2, const KzVector3& s3) {
    const KzVector3* s[4] = {&s0, &s1, &s2, &s3};
    solveVectors(s, 3, mC);
}

KzVector3 KzCubicCurve3::evaluate(f32 t) const {
    KzVector3 v = horner(mC, t);
    v.w = 0.0f;
    return v;
}

KzCubicCurve4::KzCubicCurve4(const KzVector3& s0, const KzVector3& s1, const KzVector3& s2, const KzVector3& s3) {
    const KzVector3* s[4] = {&s0, &s1, &s2, &s3};
    solveVectors(s, 4, mC);
}

KzVector3 KzCubicCurve4::evaluate(f32 t) const { return horner(mC, t); }
