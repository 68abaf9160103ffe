#pragma once
// Cubic polynomials through four equally spaced samples at t = 0, 1, 2, 3:
// value(t) = c0 + c1 t + c2 t^2 + c3 t^3 per component. The effect code builds
// one from four neighbouring keys and evaluates it between them.
#include <cstddef>

#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

// Memory of the curve objects comes from the GLOBAL heap.
class KzCubicCurveBase {
public:
    virtual ~KzCubicCurveBase() = default;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
};

class alignas(16) KzCubicCurve : public KzCubicCurveBase {
public:
    KzCubicCurve(f32 s0, f32 s1, f32 s2, f32 s3);
    f32 evaluate(f32 t) const { return ((mC[3] * t + mC[2]) * t + mC[1]) * t + mC[0]; }
    f32 coefficient(u32 i) const { return mC[i]; }

private:
    alignas(16) f32 mC[4];
};

// Three components; the fourth lane of each row stays 0.
class alignas(16) KzCubicCurve3 : public KzCubicCurveBase {
public:
    KzCubicCurve3(const KzVector3& s0, const KzVector3& s1, const KzVector3& s2, const KzVector3& s3);
    KzVector3 evaluate(f32 t) const;
    const KzVector3& coefficient(u32 i) const { return mC[i]; }

private:
    KzVector3 mC[4];
};

// Four components, the fourth lane included.
class alignas(16) KzCubicCurve4 : public KzCubicCurveBase {
public:
    KzCubicCurve4(const KzVector3& s0, const KzVector3& s1, const KzVector3& s2, const KzVector3& s3);
    KzVector3 evaluate(f32 t) const;
    const KzVector3& coefficient(u32 i) const { return mC[i]; }

private:
    KzVector3 mC[4];
};
