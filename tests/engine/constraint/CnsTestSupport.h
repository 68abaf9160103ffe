#pragma once
// Constraint fixtures: a small model of four joints numbered 10..13 (each the
// child of the one before), matrix builders and comparisons, and the bytes
// of the fixed-layout constraint files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzStream.h"
#include "engine/model/uModel.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace cnstest {

using Bytes = std::vector<uint8_t>;

// A bound skeletal model whose joints' world matrices a test sets directly.
struct SmallModel {
    SmallModel() {
        unit.setModel(model.get());
        unit.setState(cUnit::STATE_ACTIVE);
        for (u32 i = 0; i < unit.getJointNum(); ++i) unit.mJoint[i].mWmat = KzMatrix::identity();
    }
    ~SmallModel() { unit.setModel(nullptr); }
    uModel::Joint& joint(u32 no) { return unit.mJoint[unit.getJointNoMap()[no]]; }

    modtest::LoadedModel model{skeltest::chainModel(4)};
    uModel unit;
};

inline KzMatrix rotation(u32 order, float x, float y, float z) {
    KzMatrix m;
    m.setRotation(order, KzVector3(x, y, z));
    return m;
}

inline KzMatrix translated(KzMatrix m, float x, float y, float z) {
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

inline KzMatrix scaled(KzMatrix m, float sx, float sy, float sz) {
    const float s[3] = {sx, sy, sz};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) m.m[r][c] *= s[r];
    return m;
}

inline float rowLength(const KzMatrix& m, u32 r) {
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2] + m.m[r][3] * m.m[r][3]);
}

inline ::testing::AssertionResult near(const KzMatrix& a, const KzMatrix& b, float eps = 1e-5f) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= eps))
                return ::testing::AssertionFailure() << "m[" << r << "][" << c << "] " << a.m[r][c] << " vs "
                                                     << b.m[r][c];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult rowIs(const KzMatrix& m, u32 r, float x, float y, float z, float eps = 1e-5f) {
    if (std::fabs(m.m[r][0] - x) <= eps && std::fabs(m.m[r][1] - y) <= eps && std::fabs(m.m[r][2] - z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << r << " (" << m.m[r][0] << ", " << m.m[r][1] << ", " << m.m[r][2]
                                         << ") expected (" << x << ", " << y << ", " << z << ")";
}

inline void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putF32(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(b, v);
}
// Tag, version, mID, mPri.
inline Bytes head(uint32_t tag, uint32_t version = 0, uint32_t id = 3, uint32_t pri = 20) {
    Bytes b;
    putU32(b, tag);
    putU32(b, version);
    putU32(b, id);
    putU32(b, pri);
    return b;
}

template <class R>
bool loadInto(R& resource, const Bytes& bytes) {
    Bytes copy = bytes;
    KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    return resource.load(&stream);
}

}  // namespace cnstest
