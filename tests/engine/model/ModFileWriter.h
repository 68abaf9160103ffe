#pragma once
// Writes MOD model files for tests, the benchmark and the fuzz seeds: a
// description of joints, groups, materials, primitives with their bounding
// records, vertex and index data and an optional deform section, laid out
// section after section with the header offsets pointing at them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace modtest {

struct Joint {
    uint8_t no = 0;
    uint8_t parent = 255;
    uint8_t symmetry = 255;
    float radius = 1.0f;
    float length = 1.0f;
    float offset[3] = {0, 0, 0};
};

struct Bounds {
    uint32_t joint = 0;
    float sphere[4] = {0, 0, 0, 1};
    float min[3] = {-1, -1, -1};
    float max[3] = {1, 1, 1};
    float obb[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float extent[3] = {1, 1, 1};
};

struct Primitive {
    uint32_t passMask = 0xFFFF;
    uint32_t part = 0;
    uint32_t material = 0;
    uint32_t lod = 7;
    uint8_t flags = 1;  // drawn
    uint8_t sortBias = 0;
    uint8_t stride = 16;
    uint8_t kind = 2;  // triangle list
    uint32_t vertexOffset = 0;
    uint32_t formatKey = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 3;
    uint32_t baseVertex = 0;
    std::vector<Bounds> bounds{Bounds{}};
};

struct Model {
    uint16_t version = 0xD2;
    std::vector<Joint> joints;
    std::vector<uint8_t> jointMap = std::vector<uint8_t>(256, 255);
    // Local bind matrices and the second per-joint matrices (16 floats a
    // joint, rows first); a joint past the end gets the identity.
    std::vector<std::vector<float>> localMatrices;
    std::vector<std::vector<float>> secondMatrices;
    std::vector<uint32_t> groupParts;
    std::vector<std::string> materials{"Mat0"};
    std::vector<Primitive> primitives{Primitive{}};
    std::vector<uint8_t> vertices = std::vector<uint8_t>(48, 0);
    std::vector<uint16_t> indices{0, 1, 2};
    float sphere[4] = {0, 0, 0, 2};
    float boxMin[3] = {-1, -1, -1};
    float boxMax[3] = {1, 1, 1};
    int32_t lodMid = 3000;
    int32_t lodLow = 1000;
    // Deform section: written when `deform` is not 0.
    uint32_t deform = 0;
    uint16_t deformWidth = 0;
    uint16_t deformHeight = 0;
    std::vector<uint32_t> deformOffsets;
    std::vector<uint8_t> deformA;
    std::vector<uint8_t> deformB;
    // Extra bytes between sections (each section moved back by this much).
    uint32_t gap = 0;
    // Bounding record count written into the file; -1 the real total.
    int64_t boundsCountOverride = -1;
};

class Bytes {
public:
    void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t size() const { return data.size(); }
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> write(const Model& m) {
    Bytes b;
    b.u32(0x00444F4D);
    b.u16(m.version);
    b.u16(static_cast<uint32_t>(m.joints.size()));
    b.u16(static_cast<uint32_t>(m.primitives.size()));
    b.u16(static_cast<uint32_t>(m.materials.size()));
    b.u32(static_cast<uint32_t>(m.vertices.size() / 16));
    b.u32(static_cast<uint32_t>(m.indices.size()));
    b.u32(static_cast<uint32_t>(m.indices.size() / 3));
    b.u32(static_cast<uint32_t>(m.vertices.size()));
    b.u32(0);
    b.u32(static_cast<uint32_t>(m.groupParts.size()));
    const size_t offsets = b.size();
    b.zeros(7 * 4);
    for (float f : m.sphere) b.f32(f);
    for (float f : m.boxMin) b.f32(f);
    b.f32(0);
    for (float f : m.boxMax) b.f32(f);
    b.f32(0);
    b.u32(static_cast<uint32_t>(m.lodMid));
    b.u32(static_cast<uint32_t>(m.lodLow));
    for (int i = 0; i < 8; ++i) b.u8(0xA0 + i);
    uint32_t boundsTotal = 0;
    for (const Primitive& p : m.primitives) boundsTotal += static_cast<uint32_t>(p.bounds.size());
    b.u32(m.boundsCountOverride >= 0 ? static_cast<uint32_t>(m.boundsCountOverride) : boundsTotal);

    auto start = [&](int slot) {
        b.zeros(m.gap);
        b.put32(offsets + 4 * slot, static_cast<uint32_t>(b.size()));
    };
    if (!m.joints.empty()) {
        start(0);
        for (const Joint& j : m.joints) {
            b.u8(j.no);
            b.u8(j.parent);
            b.u8(j.symmetry);
            b.u8(0);
            b.f32(j.radius);
            b.f32(j.length);
            for (float f : j.offset) b.f32(f);
        }
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<std::vector<float>>& given = pass == 0 ? m.localMatrices : m.secondMatrices;
            for (size_t i = 0; i < m.joints.size(); ++i)
                for (int e = 0; e < 16; ++e)
                    b.f32(i < given.size() && given[i].size() == 16 ? given[i][e] : (e % 5 == 0 ? 1.0f : 0.0f));
        }
        for (uint8_t v : m.jointMap) b.u8(v);
    }
    if (!m.groupParts.empty()) {
        start(1);
        for (uint32_t part : m.groupParts) {
            b.u32(part);
            b.zeros(28);
        }
    }
    start(2);
    for (const std::string& name : m.materials) {
        std::string field = name.substr(0, 127);
        for (char c : field) b.u8(static_cast<uint8_t>(c));
        b.zeros(128 - field.size());
    }
    start(3);
    for (const Primitive& p : m.primitives) {
        b.u32(p.passMask);
        b.u32((p.part & 0xFFF) | (p.material & 0xFFF) << 12 | (p.lod & 0xFF) << 24);
        b.u8(p.flags);
        b.u8(p.sortBias);
        b.u8(p.stride);
        b.u8(p.kind);
        b.u32(0);
        b.u32(p.vertexOffset);
        b.u32(p.formatKey);
        b.u32(p.firstIndex);
        b.u32(p.indexCount);
        b.u32(p.baseVertex);
        b.u8(0);
        b.u8(static_cast<uint32_t>(p.bounds.size()));
        b.u16(0);
        b.u32(0);
        b.u32(0);
    }
    for (const Primitive& p : m.primitives)
        for (const Bounds& r : p.bounds) {
            b.u32(r.joint);
            b.zeros(12);
            for (float f : r.sphere) b.f32(f);
            for (float f : r.min) b.f32(f);
            b.f32(0);
            for (float f : r.max) b.f32(f);
            b.f32(0);
            for (float f : r.obb) b.f32(f);
            for (float f : r.extent) b.f32(f);
            b.f32(0);
        }
    if (!m.vertices.empty()) {
        start(4);
        b.data.insert(b.data.end(), m.vertices.begin(), m.vertices.end());
    }
    start(5);
    for (uint16_t i : m.indices) b.u16(i);
    start(6);
    b.u32(m.deform);
    if (m.deform) {
        b.u16(m.deformWidth);
        b.u16(m.deformHeight);
        for (size_t i = 0; i < m.primitives.size(); ++i) b.u32(i < m.deformOffsets.size() ? m.deformOffsets[i] : 0);
        b.u32(static_cast<uint32_t>(m.deformA.size()));
        b.data.insert(b.data.end(), m.deformA.begin(), m.deformA.end());
        b.u32(static_cast<uint32_t>(m.deformB.size()));
        b.data.insert(b.data.end(), m.deformB.begin(), m.deformB.end());
    }
    return b.data;
}

// Header offsets of the sections, as write() stores them.
enum Section : size_t { JOINTS = 36, GROUPS = 40, NAMES = 44, PRIMITIVES = 48, VERTICES = 52, INDICES = 56, DEFORM = 60 };

}  // namespace modtest
