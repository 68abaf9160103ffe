#pragma once
// A four-joint test model (joints 10..13, each the child of the one before)
// whose joint matrices the tests set directly, with the motion starts it
// was asked for recorded, and the helpers the joint-control tests share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/uModel.h"
#include "tests/engine/model/ModelTestSupport.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace joint_test {

using Bytes = std::vector<u8>;

class tRecordModel : public uModel {
public:
    struct Start {
        u32 layer, id;
        f32 frames;
    };
    bool setMotion(u32 layer, u32 id, f32 interFrames, f32 start, f32 speed, u32 flags) override {
        starts.push_back({layer, id, interFrames});
        if (uModel::Motion* m = getMotion(layer)) m->mMotionNo = static_cast<u16>(id);
        return true;
    }
    void setWorld(const KzMatrix& m) { mWorldMatrix = m; }
    void move() override {
        ++moves;
        uModel::move();
    }
    u32 moves = 0;
    std::vector<Start> starts;
};

struct JointModel {
    JointModel() {
        unit.setModel(model.get());
        unit.setState(cUnit::STATE_ACTIVE);
        for (u32 i = 0; i < unit.getJointNum(); ++i) unit.mJoint[i].mWmat = KzMatrix::identity();
    }
    ~JointModel() { unit.setModel(nullptr); }
    uModel::Joint& joint(u32 no) { return unit.mJoint[unit.getJointNoMap()[no]]; }
    // Runs the constraint chain linked to a joint, as the joint update does.
    void solve(u32 no) {
        uModel::Joint& j = joint(no);
        if (j.mpConstraint) j.mpConstraint->solve(&j, &unit);
    }

    modtest::LoadedModel model{skeltest::chainModel(4)};
    tRecordModel unit;
};

// A sequence track whose value table holds `values` at the given bits.
struct SequenceTable {
    rMotionList::SequenceTrack track{};
    void set(u32 bit, u16 value) {
        track.raw[2 * bit] = static_cast<u8>(value);
        track.raw[2 * bit + 1] = static_cast<u8>(value >> 8);
    }
};

inline void putU32(Bytes& b, u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}
inline void putF32(Bytes& b, f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    putU32(b, v);
}

template <class R>
bool loadBytes(R& resource, const Bytes& bytes) {
    Bytes copy = bytes;
    KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    return resource.load(&stream);
}

template <class R>
Bytes saveBytes(R& resource) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    EXPECT_TRUE(resource.save(&out));
    const u8* p = static_cast<const u8*>(out.getBuffer());
    return Bytes(p, p + out.tell());
}

inline ::testing::AssertionResult rowIs(const KzMatrix& m, u32 r, f32 x, f32 y, f32 z, f32 eps = 1e-5f) {
    if (std::fabs(m.m[r][0] - x) <= eps && std::fabs(m.m[r][1] - y) <= eps && std::fabs(m.m[r][2] - z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << r << " (" << m.m[r][0] << ", " << m.m[r][1] << ", " << m.m[r][2]
                                         << ") expected (" << x << ", " << y << ", " << z << ")";
}

inline ::testing::AssertionResult matrixNear(const KzMatrix& a, const KzMatrix& b, f32 eps = 1e-5f) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= eps))
                return ::testing::AssertionFailure() << "m[" << r << "][" << c << "] " << a.m[r][c] << " vs "
                                                     << b.m[r][c];
    return ::testing::AssertionSuccess();
}

// Counter-clockwise turn by `a` about one world axis, row-vector form.
inline KzMatrix axisTurn(u32 axis, f32 a) {
    KzMatrix m = KzMatrix::identity();
    const f32 c = std::cos(a), s = std::sin(a);
    const u32 i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.m[i][i] = c, m.m[i][j] = s, m.m[j][i] = -s, m.m[j][j] = c;
    return m;
}

}  // namespace joint_test
