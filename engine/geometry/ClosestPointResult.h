#pragma once
// The record that contact, penetration and sweep tests fill for one shape.
// Its owner prepares it with prepare() before a call; a test writes it only
// when given one, and a field that a path does not write keeps its value.
#include <cfloat>

#include "engine/core/KzVector3.h"

struct alignas(16) ClosestPointResult {
    KzVector3 point;   // on this record's own shape
    KzVector3 normal;  // unit, toward the other shape
    f32 distance;      // signed separation (negative when overlapping)
    f32 param;         // along the own shape, where the test gives one
    u8 hit;            // 1 when the shapes touch or overlap

    // w lanes 0, distance the float maximum, param 0, hit 0; x, y, z unset.
    void prepare() {
        point.w = 0.0f;
        normal.w = 0.0f;
        distance = FLT_MAX;
        param = 0.0f;
        hit = 0;
    }

    // Copies the five fields of another record, w lanes written 0; answers
    // whether that record holds a hit.
    bool assign(const ClosestPointResult& other) {
        copyFrom(other);
        return hit != 0;
    }
    ClosestPointResult& copyFrom(const ClosestPointResult& other) {
        point = KzVector3(other.point.x, other.point.y, other.point.z, 0.0f);
        normal = KzVector3(other.normal.x, other.normal.y, other.normal.z, 0.0f);
        distance = other.distance;
        param = other.param;
        hit = other.hit;
        return *this;
    }
};
