#pragma once
// Writes tiny chain resources ("ctc") for the tests and the fuzz seeds.
#include <cstdint>
#include <cstring>
#include <vector>

namespace ctctest {

using Bytes = std::vector<uint8_t>;

struct Node {
    uint8_t jointNo = 0, attr = 0, attach = 0, rotMode = 0, angleMode = 0, refJntNo = 0, shapeObject = 1,
            shapeScroll = 1;
    float r = 5.0f;
    float angleAxis[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float angleLimit = 0.7853982f, mass = 1.0f, elasticCoef = 1.0f;
};

struct Group {
    uint32_t attribute = 0x200;
    float gravity[3] = {0.0f, -980.0f, 0.0f};
    float damping = 0.02f, transForceCoef = 1.0f, springCoef = 0.0f, windCoef = 1.0f, limitForce = 100.0f,
          frictionCoef = 0.0f, reflectCoef = 0.1f;
    std::vector<Node> nodes;
};

struct File {
    uint32_t magic = 0x00435443, version = 22, id = 7, pri = 1200;
    uint32_t attr = 0;
    float stepTime = 0.016666f, gravityScaling = 1.0f, globalDamping = 0.0f, globalTransForceCoef = 1.0f,
          springScaling = 1.0f, windScaling = 1.0f;
    uint8_t solve[6] = {1, 1, 1, 1, 1, 1};  // stretch, angle, model, self, scroll, chain
    std::vector<Group> groups;
    // When set, the node count written in the header instead of the real one.
    int64_t nodeCountOverride = -1;
};

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void putF(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}

inline Bytes write(const File& f) {
    Bytes b;
    uint32_t nodes = 0;
    for (const Group& g : f.groups) nodes += uint32_t(g.nodes.size());
    put32(b, f.magic), put32(b, f.version), put32(b, f.id), put32(b, f.pri);
    put32(b, uint32_t(f.groups.size()));
    put32(b, f.nodeCountOverride >= 0 ? uint32_t(f.nodeCountOverride) : nodes);
    put32(b, f.attr);
    for (float v : {f.stepTime, f.gravityScaling, f.globalDamping, f.globalTransForceCoef, f.springScaling, f.windScaling})
        putF(b, v);
    for (uint8_t s : f.solve) b.push_back(s);
    b.push_back(0), b.push_back(0);
    for (const Group& g : f.groups) {
        put32(b, uint32_t(g.nodes.size()));
        put32(b, g.attribute);
        put32(b, 0xFFFFFFFF), put32(b, 1), put32(b, 1);
        for (int i = 0; i < 3; ++i) put32(b, 0);
        putF(b, g.gravity[0]), putF(b, g.gravity[1]), putF(b, g.gravity[2]), put32(b, 0);
        for (float v : {g.damping, g.transForceCoef, g.springCoef, g.windCoef, g.limitForce, g.frictionCoef,
                        g.reflectCoef})
            putF(b, v);
        put32(b, 0);
    }
    for (const Group& g : f.groups) {
        for (const Node& n : g.nodes) {
            for (uint8_t v : {n.jointNo, n.attr, n.attach, n.rotMode, n.angleMode, n.refJntNo, n.shapeObject, n.shapeScroll})
                b.push_back(v);
            putF(b, n.r), put32(b, 0);
            for (float v : n.angleAxis) putF(b, v);
            putF(b, n.angleLimit), putF(b, n.mass), putF(b, n.elasticCoef), put32(b, 0);
        }
    }
    return b;
}

// One group over joints first..first+count-1; node 0 pinned to its joint.
inline File chainFile(uint8_t first, uint32_t count) {
    File f;
    Group g;
    for (uint32_t i = 0; i < count; ++i) {
        Node n;
        n.jointNo = uint8_t(first + i);
        n.attach = i == 0 ? 1 : 0;
        n.angleMode = 0;
        g.nodes.push_back(n);
    }
    f.groups.push_back(g);
    return f;
}

}  // namespace ctctest
