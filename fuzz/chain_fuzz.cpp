// Loads arbitrary bytes as a chain resource and a chain collision resource
// (the first two bytes give the chain file's length, the rest after it is
// the collision file), binds them to a chain constraint and a chain unit on
// a small model and steps a few frames. Nothing may crash or read out of
// bounds. With CHAIN_SEED_DIR set, writes valid inputs there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/constraint/uChain.h"
#include "engine/constraint/uCnsChain.h"
#include "tests/engine/constraint/ChainTestSupport.h"

namespace {

using chaintest::Bytes;

Bytes chainFuzzJoin(const Bytes& chain, const Bytes& collision) {
    Bytes b{static_cast<uint8_t>(chain.size()), static_cast<uint8_t>(chain.size() >> 8)};
    b.insert(b.end(), chain.begin(), chain.end());
    b.insert(b.end(), collision.begin(), collision.end());
    return b;
}

void chainFuzzWriteSeeds(const char* dir) {
    using namespace chaintest;
    ChainRec spring = springChain(11, 3);
    spring.joints[1].colForm = 2;
    spring.joints[2].angleLimit = 1;
    spring.joints[2].limitMin[0] = -0.5f;
    spring.joints[2].limitMax[0] = 0.5f;
    ChainRec follow = springChain(13, 2);
    follow.type = 2;
    ShapeRec ball;
    ball.flags = 1;
    ball.no = 10;
    ball.p0[1] = -1.5f;
    ShapeRec box = ball;
    box.shape = 3;
    box.p1[0] = box.p1[1] = box.p1[2] = 0.5f;
    box.angles[2] = 0.3f;
    ShapeRec capsule = ball;
    capsule.shape = 1;
    capsule.no2 = 12;
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"spring", chainFuzzJoin(writeChain({spring}), writeCollision({ball, box}))},
        {"two_chains", chainFuzzJoin(writeChain({springChain(11, 2), follow}), writeCollision({capsule}))},
        {"no_collision", chainFuzzJoin(writeChain({follow}), {})},
    };
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out);
            std::fclose(out);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool seeded = [] {
        if (const char* dir = std::getenv("CHAIN_SEED_DIR")) chainFuzzWriteSeeds(dir);
        return true;
    }();
    (void)seeded;
    if (size < 2) return 0;
    size_t chainSize = data[0] | static_cast<size_t>(data[1]) << 8;
    if (chainSize > size - 2) chainSize = size - 2;
    const chaintest::Bytes chainBytes(data + 2, data + 2 + chainSize);
    const chaintest::Bytes collisionBytes(data + 2 + chainSize, data + size);

    chaintest::Loaded<rChain> chain(chainBytes);
    chaintest::Loaded<rChainCollision> collision(collisionBytes);
    if (!chain.ok) return 0;
    chaintest::Rig rig(chaintest::hangingModel(4));

    uCnsChain cns;
    cns.setState(cUnit::STATE_ACTIVE);
    cns.setModel(&rig.unit);
    cns.setColModel(&rig.unit);
    cns.mSim.mCP.mExforceFlag = true;
    cns.mSim.mCP.mRandomExforce = {0.1f, 0.1f, 0.1f, 0.0f};
    if (collision.ok) cns.setCollisionResource(collision.get());
    cns.setChainResource(chain.get());
    uChain unit;
    unit.setState(cUnit::STATE_ACTIVE);
    unit.mpTargetModel = &rig.unit;
    unit.mSim.mpColModel = &rig.unit;
    if (collision.ok) unit.setCollision(collision.get());
    unit.setChain(chain.get());
    for (int frame = 0; frame < 3; ++frame) {
        cns.move();
        rig.unit.updateWorldMatrix();
        unit.move();
        unit.finalMove();
    }
    cns.stabilize(2);
    cns.kill();
    cns.setChainResource(nullptr);
    cns.setCollisionResource(nullptr);
    unit.setChain(nullptr);
    unit.setCollision(nullptr);
    return 0;
}
