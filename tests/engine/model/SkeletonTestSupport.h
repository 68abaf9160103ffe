#pragma once
// Skeletal fixtures: a chain of joints written as a MOD file, motion lists
// written as LMT files, and the track keys the motion tests use.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/rMotionList.h"
#include "engine/model/uModel.h"
#include "tests/engine/model/LmtFileWriter.h"
#include "tests/engine/model/ModelTestSupport.h"

namespace skeltest {

// n joints numbered 10 + i; joint i's parent is i - 1 (joint 0 a root),
// offsets (0, 1, 0) each, radius 0.5.
inline modtest::Model chainModel(uint32_t n) {
    modtest::Model m;
    for (uint32_t i = 0; i < n; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(10 + i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        j.radius = 0.5f;
        j.offset[1] = i == 0 ? 0.0f : 1.0f;
        m.joints.push_back(j);
        m.jointMap[10 + i] = static_cast<uint8_t>(i);
    }
    return m;
}

// A motion list loaded from written bytes; one reference, dropped at the end.
struct LoadedList {
    explicit LoadedList(const lmttest::File& file) {
        bytes = lmttest::write(file);
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        list = new rMotionList;
        loaded = list->load(&stream);
    }
    ~LoadedList() { list->release(); }
    LoadedList(const LoadedList&) = delete;
    LoadedList& operator=(const LoadedList&) = delete;
    rMotionList* get() const { return list; }

    lmttest::Bytes bytes;
    rMotionList* list = nullptr;
    bool loaded = false;
};

// A linear translation track (codec 3) from `from` at frame 0 to `to` at
// frame `frames`.
inline lmttest::Track linearTrack(uint8_t usage, uint8_t jointNo, const float from[3], const float to[3],
                                  uint32_t frames, float weight = 1.0f) {
    lmttest::Track t;
    t.codec = 3;
    t.usage = usage;
    t.jointNo = jointNo;
    t.weight = weight;
    t.keys = lmttest::join({lmttest::key3(from[0], from[1], from[2], frames), lmttest::key3(to[0], to[1], to[2], 0)});
    return t;
}

// A constant track (codec 2: the constant record) of any usage.
inline lmttest::Track constantTrack(uint8_t usage, uint8_t jointNo, float x, float y, float z, float w,
                                    float weight = 1.0f) {
    lmttest::Track t;
    t.codec = 2;
    t.usage = usage;
    t.jointNo = jointNo;
    t.weight = weight;
    t.constant[0] = x, t.constant[1] = y, t.constant[2] = z, t.constant[3] = w;
    return t;
}

// The quaternion of an angle about y.
inline void yRotation(float radians, float q[4]) {
    q[0] = 0.0f, q[1] = std::sin(radians * 0.5f), q[2] = 0.0f, q[3] = std::cos(radians * 0.5f);
}

}  // namespace skeltest
