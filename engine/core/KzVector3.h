#pragma once
// Four-lane float vector: x, y, z and a fourth word w, 16-byte aligned so that
// whole vectors move with aligned four-wide loads. Points and directions keep
// w at 0; the operations below write w = 0 unless they say otherwise.
#include <cmath>

#include "engine/core/KzTypes.h"

struct alignas(16) KzVector3 {
    f32 x, y, z, w;

    // Left unset, as every value record of the engine: callers assign.
    KzVector3() = default;
    constexpr KzVector3(f32 ax, f32 ay, f32 az, f32 aw = 0.0f) : x(ax), y(ay), z(az), w(aw) {}

    constexpr KzVector3 operator+(const KzVector3& o) const { return {x + o.x, y + o.y, z + o.z, 0.0f}; }
    constexpr KzVector3 operator-(const KzVector3& o) const { return {x - o.x, y - o.y, z - o.z, 0.0f}; }
    constexpr KzVector3 operator*(f32 s) const { return {x * s, y * s, z * s, 0.0f}; }
    constexpr KzVector3 operator-() const { return {-x, -y, -z, 0.0f}; }
    KzVector3& operator+=(const KzVector3& o) { return *this = *this + o; }
    KzVector3& operator-=(const KzVector3& o) { return *this = *this - o; }
    KzVector3& operator*=(f32 s) { return *this = *this * s; }

    // Dot product of the x, y, z lanes.
    constexpr f32 dot(const KzVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr KzVector3 cross(const KzVector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x, 0.0f};
    }
    constexpr f32 lengthSq() const { return dot(*this); }
    f32 length() const { return std::sqrt(lengthSq()); }
};

static_assert(sizeof(KzVector3) == 16 && alignof(KzVector3) == 16);
