// The scroll visibility's frame update for 2,000 stage units standing on a
// plane of 2,000 entries, against a hash join written here over the same
// units and entries (key: the arrangement triple and the name, the first
// entry of a key wins) that switches the same Draw bits. Goal: at most 1.5x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "prog/game/scroll/rScrollVisibility.h"
#include "prog/game/scroll/sScrollModel.h"
#include "prog/game/scroll/sScrollVisibility.h"
#include "prog/game/scroll/uScrollModel.h"

namespace {

constexpr s32 kScrollBenchUnits = 2000;

class uScrollBenchCamera : public uCamera {
public:
    void getView(KzMatrix* out) override { *out = KzMatrix::identity(); }
    void getProjection(KzMatrix* out) override { *out = KzMatrix::identity(); }
};

bool scrollBenchLine(const KzVector3&, const KzVector3&, u32 attributes[3]) {
    attributes[0] = 5u << 4;
    attributes[1] = 2u;
    attributes[2] = 7u << 4;
    return true;
}

template <class Fn>
double scrollBenchBestSeconds(Fn&& fn) {
    double best = 1e30;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) fn();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / 20);
    }
    return best;
}

struct ScrollBenchKey {
    s32 stage, block, index;
    std::string name;
    bool operator==(const ScrollBenchKey& o) const {
        return stage == o.stage && block == o.block && index == o.index && name == o.name;
    }
};
struct ScrollBenchHash {
    size_t operator()(const ScrollBenchKey& k) const {
        size_t h = std::hash<std::string>()(k.name);
        for (s32 v : {k.stage, k.block, k.index}) h = h * 1000003u ^ static_cast<u32>(v);
        return h;
    }
};

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    sScrollModel registry;
    sScrollVisibility visibility;
    sCamera cameras;
    uScrollBenchCamera camera;
    camera.mCameraPos = KzVector3(0, 100, 0, 0);
    camera.mTargetPos = KzVector3(0, 100, 50, 0);
    cameras.setCamera(0, &camera);
    sScrollVisibility::setStageLineCheck(&scrollBenchLine);

    registry.setUnitGroup(21);
    registry.mCurrentStage = 5;
    registry.mCurrentBlock = 2;
    registry.mNextArrangeIndex = 0;
    std::vector<std::unique_ptr<uWaterSurface>> units;
    for (s32 i = 0; i < kScrollBenchUnits; ++i) units.push_back(std::make_unique<uWaterSurface>());

    auto* data = new rScrollVisibility;
    auto* plane = new cPlaneVisibility;
    plane->PlaneNo = 7;
    // Entries in another order than the units, every third hidden.
    for (s32 i = kScrollBenchUnits - 1; i >= 0; --i) {
        auto* entry = new cUnitVisibility;
        entry->Name = units[static_cast<size_t>(i)]->getName();
        entry->mArrangeStage = 5;
        entry->mArrangeBlock = 2;
        entry->mArrangeIndex = i;
        entry->mVisible = i % 3 == 0 ? 0u : 255u;
        plane->addUnit(entry);
    }
    data->addPlane(plane);
    visibility.registerResource(data, 0, 5, 2);
    data->release();
    visibility.setEnable();
    visibility.Flag |= sScrollVisibility::FLAG_MODELS;

    // The reference: its index built once, as the data's is at load.
    std::unordered_map<ScrollBenchKey, const cUnitVisibility*, ScrollBenchHash> join;
    for (const cUnitVisibility* e : plane->UnitList) {
        join.emplace(ScrollBenchKey{e->mArrangeStage, e->mArrangeBlock, e->mArrangeIndex, e->Name}, e);
    }
    const u32 mask = sScrollVisibility::sectorMask(camera.mCameraPos, camera.mTargetPos);
    auto reference = [&] {
        for (cScrollCore::Link& link : registry.getCoreList()) {
            cScrollCore* core = link.item;
            auto it = join.find(ScrollBenchKey{core->mArrangeStage, core->mArrangeBlock, core->mArrangeIndex,
                                               core->getName()});
            const bool visible = it == join.end() || it->second->isVisible(mask);
            core->mpOwner->setFlagBits(cUnit::FLAG_DRAW, visible);
        }
    };

    u32 hidden = 0;
    visibility.move();
    for (const auto& u : units) hidden += (u->getFlags() & cUnit::FLAG_DRAW) ? 0u : 1u;
    const double tSystem = scrollBenchBestSeconds([&] { visibility.move(); });
    const double tReference = scrollBenchBestSeconds(reference);
    benchmark::DoNotOptimize(hidden);
    const double ratio = tSystem / tReference;
    std::printf("scroll visibility apply, %d units (%u hidden): system %.1f us, hash join %.1f us, ratio %.3f "
                "(goal <= 1.50)%s\n",
                kScrollBenchUnits, hidden, tSystem * 1e6, tReference * 1e6, ratio, ratio <= 1.5 ? "" : "  MISSED");
    sScrollVisibility::setStageLineCheck(nullptr);
    cameras.setCamera(0, nullptr);
    return 0;
}
