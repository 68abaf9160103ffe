#pragma once
// Chain fixtures: the bytes of chain ("CHN") and chain collision ("CCL")
// files, resources loaded from them, and a small model whose joints hang
// from a root.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/constraint/rChain.h"
#include "engine/core/KzStream.h"
#include "engine/model/uModel.h"
#include "tests/engine/model/ModelTestSupport.h"

namespace chaintest {

using Bytes = std::vector<uint8_t>;

struct JointRec {
    uint32_t flags = 0;
    uint16_t no = 0;
    std::vector<uint8_t> links;
    float limitMin[3] = {0, 0, 0};
    float stiffness = 1.0f;
    float limitMax[3] = {0, 0, 0};
    float linkDamping = 0.0f;
    float mass = 1.0f;
    uint8_t angleLimit = 0;
    uint8_t colForm = 0;
    float radius = 0.1f;
    float damping = 0.0f;
    float friction = 0.0f;
    float followDamping = 0.0f;
    float bendStiffness = 0.0f;
};

struct ChainRec {
    uint8_t type = 1;
    float gravityScale = 1.0f;
    float timeScale = 1.0f;
    float dampScale = 1.0f;
    std::vector<JointRec> joints;
};

struct ShapeRec {
    uint32_t flags = 0;
    uint16_t no = 0;
    uint16_t no2 = 0xFFF;
    uint8_t shape = 0;
    float p0[3] = {0, 0, 0};
    uint32_t attribute = 0;
    float p1[3] = {0, 0, 0};
    float radius = 0.5f;
    float angles[3] = {0, 0, 0};
};

inline void put(Bytes& b, size_t at, const void* v, size_t n) {
    if (b.size() < at + n) b.resize(at + n);
    std::memcpy(b.data() + at, v, n);
}
template <class T>
void putAt(Bytes& b, size_t at, T v) {
    put(b, at, &v, sizeof(v));
}

// Chains with their joints in order; offsets point each chain at its joints.
inline Bytes writeChain(const std::vector<ChainRec>& chains, uint32_t tag = nChainFile::CHAIN_TAG,
                        uint32_t version = nChainFile::VERSION) {
    uint32_t jointNum = 0;
    for (const ChainRec& c : chains) jointNum += static_cast<uint32_t>(c.joints.size());
    Bytes b;
    putAt<uint32_t>(b, 0, tag);
    putAt<uint32_t>(b, 4, version);
    putAt<uint32_t>(b, 8, static_cast<uint32_t>(chains.size()));
    putAt<uint32_t>(b, 12, jointNum);
    const size_t jointBlock = 16 + 32 * chains.size();
    b.resize(jointBlock + 92 * jointNum, 0);
    uint32_t first = 0;
    for (size_t c = 0; c < chains.size(); ++c) {
        const size_t at = 16 + 32 * c;
        b[at] = static_cast<uint8_t>(chains[c].joints.size());
        b[at + 1] = chains[c].type;
        putAt<int32_t>(b, at + 4, static_cast<int32_t>(jointBlock + 92 * first - at));
        putAt<float>(b, at + 16, chains[c].gravityScale);
        putAt<float>(b, at + 20, chains[c].timeScale);
        putAt<float>(b, at + 24, chains[c].dampScale);
        for (const JointRec& j : chains[c].joints) {
            const size_t r = jointBlock + 92 * first++;
            putAt<uint32_t>(b, r, j.flags);
            putAt<uint16_t>(b, r + 4, j.no);
            b[r + 6] = static_cast<uint8_t>(j.links.size());
            put(b, r + 16, j.limitMin, 12);
            putAt<float>(b, r + 28, j.stiffness);
            put(b, r + 32, j.limitMax, 12);
            putAt<float>(b, r + 44, j.linkDamping);
            putAt<float>(b, r + 48, j.mass);
            b[r + 52] = j.angleLimit;
            b[r + 53] = j.colForm;
            putAt<float>(b, r + 56, j.radius);
            putAt<float>(b, r + 60, j.damping);
            for (size_t k = 0; k < j.links.size() && k < 4; ++k) b[r + 64 + k] = j.links[k];
            putAt<float>(b, r + 68, j.friction);
            putAt<float>(b, r + 72, j.followDamping);
            putAt<float>(b, r + 76, j.bendStiffness);
        }
    }
    return b;
}

inline Bytes writeCollision(const std::vector<ShapeRec>& shapes) {
    Bytes b;
    putAt<uint32_t>(b, 0, nChainFile::COLLISION_TAG);
    putAt<uint32_t>(b, 4, nChainFile::VERSION);
    putAt<uint32_t>(b, 8, static_cast<uint32_t>(shapes.size()));
    for (size_t i = 0; i < shapes.size(); ++i) {
        const size_t r = 12 + 64 * i;
        b.resize(r + 64, 0);
        const ShapeRec& s = shapes[i];
        putAt<uint32_t>(b, r, s.flags);
        putAt<uint16_t>(b, r + 4, s.no);
        putAt<uint16_t>(b, r + 6, s.no2);
        b[r + 8] = s.shape;
        put(b, r + 16, s.p0, 12);
        putAt<uint32_t>(b, r + 28, s.attribute);
        put(b, r + 32, s.p1, 12);
        putAt<float>(b, r + 44, s.radius);
        put(b, r + 48, s.angles, 12);
    }
    return b;
}

template <class R>
bool loadBytes(R& resource, const Bytes& bytes) {
    Bytes copy = bytes;
    KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    return resource.load(&stream);
}

// A resource loaded from bytes, one reference dropped at the end.
template <class R>
struct Loaded {
    explicit Loaded(const Bytes& bytes) : res(new R) { ok = loadBytes(*res, bytes); }
    ~Loaded() { res->release(); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    R* get() const { return res; }
    R* res;
    bool ok = false;
};

// A root joint 10 at the origin and `n` joints 11.. each the child of the one
// before, `step` apart.
inline modtest::Model hangingModel(uint32_t n, float sx = 0.0f, float sy = -1.0f, float sz = 0.0f) {
    modtest::Model m;
    for (uint32_t i = 0; i <= n; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(10 + i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        j.radius = 0.1f;
        if (i > 0) j.offset[0] = sx, j.offset[1] = sy, j.offset[2] = sz;
        m.joints.push_back(j);
        m.jointMap[10 + i] = static_cast<uint8_t>(i);
    }
    return m;
}

// A bound, moving model with world matrices computed.
struct Rig {
    explicit Rig(const modtest::Model& m) : model(m) {
        unit.setModel(model.get());
        unit.setState(cUnit::STATE_ACTIVE);
        unit.updateWorldMatrix();
    }
    ~Rig() { unit.setModel(nullptr); }
    uModel::Joint& joint(u32 no) { return unit.mJoint[unit.getJointNoMap()[no]]; }
    KzVector3 pos(u32 no) {
        const KzMatrix& w = joint(no).mWmat;
        return {w.m[3][0], w.m[3][1], w.m[3][2], 0.0f};
    }
    modtest::LoadedModel model;
    uModel unit;
};

// A spring chain along joints first..first+n-1, the first fixed, each
// linked to the one before (and the one after).
inline ChainRec springChain(uint16_t first, uint32_t n) {
    ChainRec c;
    c.type = 1;
    for (uint32_t i = 0; i < n; ++i) {
        JointRec j;
        j.no = static_cast<uint16_t>(first + i);
        j.flags = i == 0 ? 1 : 0;
        if (i > 0) j.links.push_back(static_cast<uint8_t>(first + i - 1));
        if (i + 1 < n) j.links.push_back(static_cast<uint8_t>(first + i + 1));
        j.stiffness = 2.0f;
        c.joints.push_back(j);
    }
    return c;
}

}  // namespace chaintest
