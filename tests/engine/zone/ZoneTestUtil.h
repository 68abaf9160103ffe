#pragma once
// Shared helpers of the zone tests: vectors and a shape record written to and
// read back from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoBase.h"

namespace zonetest {

inline KzVector3 v(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }

inline void expectNear(const KzVector3& a, const KzVector3& b, f32 tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The record bytes the shape writes.
inline std::vector<u8> writeRecord(const nZone::ShapeInfoBase& shape) {
    std::vector<u8> buffer(512, 0xCD);
    KzMemoryStream stream(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    {
        KzBufferedWriter writer(stream);
        shape.write(&writer);
        writer.flush();
    }
    buffer.resize(stream.tell());
    return buffer;
}

inline void readRecord(nZone::ShapeInfoBase& shape, std::vector<u8> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(stream);
    shape.read(&reader);
}

}  // namespace zonetest
