// Sound occlusion: uSoundOcclusion::calcOcclusion over walls built in pairs
// (two faces 10 apart) with 50 hollows (a window of higher priority in each of
// 50 walls), for 10,000 segments, against a brute-force pass in this file over
// every panel's two triangles with the same hollow and fade rules, in the same
// run. A second part times the sound generator's frame with 500 elements
// against the zone test alone. Goals, printed at the end with `met` or
// `MISSED`:
//   - at 2,000 panels, calcOcclusion at least 10x faster than brute force;
//   - growth of calcOcclusion from 200 to 20,000 panels (reported);
//   - uSoundGenerator::move with 500 elements at most 3x sZone::checkListener.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzStream.h"
#include "engine/sound_unit/uSoundGenerator.h"
#include "engine/sound_unit/uSoundOcclusion.h"
#include "engine/zone/ShapeInfoBox.h"
#include "engine/zone/ShapeInfoPanel.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"
#include "tests/support/ZonWriter.h"

namespace {

constexpr u32 kOcclusionSegments = 10000;
constexpr f32 kOcclusionSpacing = 60.0f;

nZone::ShapeInfoPanel* occlusionBenchPanel(f32 x, f32 z, f32 half) {
    auto* p = new nZone::ShapeInfoPanel();
    p->mVertex[0] = KzVector3(x - half, 0.0f, z, 0.0f);
    p->mVertex[1] = KzVector3(x + half, 0.0f, z, 0.0f);
    p->mVertex[2] = KzVector3(x + half, 2.0f * half, z, 0.0f);
    p->mVertex[3] = KzVector3(x - half, 2.0f * half, z, 0.0f);
    return p;
}

struct OcclusionBenchCase {
    u32 panels = 0;
    f32 extent = 0.0f;
    rZone* zone = nullptr;
    std::unique_ptr<uSoundOcclusion> unit;
    std::vector<KzLineSegment> segments;
    f32 checksum = 0.0f;
};

// Walls in pairs on a square grid; 50 of them carry a window of their hollow.
OcclusionBenchCase* occlusionBenchBuild(u32 panels) {
    auto* c = new OcclusionBenchCase();
    c->panels = panels;
    testsupport::ZonDesc desc;
    desc.groups.resize(2);
    desc.groups[0].id = -1;
    desc.groups[1].id = 1;
    const u32 walls = panels / 2;
    const u32 side = static_cast<u32>(std::ceil(std::sqrt(static_cast<f32>(walls))));
    c->extent = static_cast<f32>(side) * kOcclusionSpacing;
    u32 hollows = 0;
    auto add = [&](nZone::ShapeInfoPanel* shape, u32 group, f32 rate, s16 hollow, s16 priority) {
        auto* base = new nSoundOcclusion::cBaseContents();
        base->mVolumeRate = rate;
        base->mHollowID = hollow;
        base->mHollowPriority = priority;
        base->mLine[0] = base->mLine[1] = base->mLine[2] = base->mLine[3] = 3.0f;
        auto* info = new cSoundOcclusionLayoutInfo();
        info->mContentsIndex[0] = 0;
        info->mHollowManagerIndex = hollow;
        const u32 e = desc.addElement(shape);
        desc.join(e, group);
        desc.elements[e].extension = info;
        testsupport::ZonList list;
        list.groupId = desc.groups[group].id;
        list.contents.push_back(base);
        desc.lists.push_back(list);
        desc.elements[e].list = static_cast<s32>(desc.lists.size() - 1);
    };
    for (u32 w = 0; w < walls; ++w) {
        const f32 x = static_cast<f32>(w % side) * kOcclusionSpacing;
        const f32 z = static_cast<f32>(w / side) * kOcclusionSpacing;
        const bool hollow = hollows < 50 && w % 3 == 0 && desc.elements.size() + 3 <= panels;
        if (hollow) {
            const s16 id = static_cast<s16>(hollows++);
            add(occlusionBenchPanel(x, z, 20.0f), 1, 0.5f, id, 0);
            add(occlusionBenchPanel(x, z + 0.5f, 5.0f), 1, 0.9f, id, 1);
        } else {
            add(occlusionBenchPanel(x, z, 20.0f), 0, 0.5f, -1, 0);
        }
        if (desc.elements.size() < panels) add(occlusionBenchPanel(x, z + 10.0f, 20.0f), 0, 0.5f, -1, 0);
    }
    std::vector<u8> bytes = testsupport::writeZon(desc);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    c->zone = new rZone();
    if (!c->zone->load(&stream)) std::abort();
    c->unit = std::make_unique<uSoundOcclusion>();
    c->unit->setZone(c->zone);
    std::mt19937 rng(panels);
    std::uniform_real_distribution<f32> along(-20.0f, c->extent + 20.0f);
    std::uniform_real_distribution<f32> height(0.0f, 40.0f);
    std::uniform_real_distribution<f32> step(-90.0f, 90.0f);
    for (u32 i = 0; i < kOcclusionSegments; ++i) {
        const KzVector3 a(along(rng), height(rng), along(rng), 0.0f);
        const KzVector3 b(a.x + step(rng), height(rng), a.z + step(rng), 0.0f);
        c->segments.push_back({a, b});
    }
    return c;
}

// The reference: every panel's two triangles for every segment, with the
// same hollow and fade rules and group order.
f32 occlusionBrute(const uSoundOcclusion& unit, cZoneLayout* layout, const KzLineSegment& s) {
    f32 result = 1.0f;
    for (u32 g = 0; g < layout->getGroupManagerNum(); ++g) {
        const cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(g);
        const bool whole = uSoundZoneBase::groupId(group) != -1;
        for (u32 i = 0; i < uSoundZoneBase::groupElementNum(group); ++i) {
            const nZone::cLayoutElement* e = uSoundZoneBase::groupElement(group, i);
            const auto* panel = static_cast<const nZone::ShapeInfoPanel*>(e->getShape());
            uSoundOcclusion::PanelHit hit;
            if (!e->isActive() || !uSoundOcclusion::segmentHitsPanel(panel, s, &hit)) continue;
            auto* base = static_cast<nSoundOcclusion::cBaseContents*>(unit.getContentsOfKind(e, 0));
            const nZone::cLayoutElement* h = e;
            const auto* info = static_cast<const cSoundOcclusionLayoutInfo*>(e->mpExtendObj);
            if (e->mGroupID != -1 && info->mHollowManagerIndex >= 0) {
                for (u32 index : unit.getHollowManager(static_cast<u32>(info->mHollowManagerIndex))->mIndexArray) {
                    const nZone::cLayoutElement* m = layout->getElement(index);
                    auto* mb = static_cast<nSoundOcclusion::cBaseContents*>(unit.getContentsOfKind(m, 0));
                    if (mb->mHollowPriority <= base->mHollowPriority) break;
                    uSoundOcclusion::PanelHit other;
                    if (uSoundOcclusion::segmentHitsPanel(static_cast<const nZone::ShapeInfoPanel*>(m->getShape()), s,
                                                          &other)) {
                        hit = other;
                        h = m;
                        break;
                    }
                }
            }
            auto* hb = static_cast<nSoundOcclusion::cBaseContents*>(unit.getContentsOfKind(h, 0));
            const f32 m = uSoundOcclusion::edgeFactor(static_cast<const nZone::ShapeInfoPanel*>(h->getShape()), hb, hit);
            result *= hb->mVolumeRate + (1.0f - hb->mVolumeRate) * (1.0f - m);
            if (whole) break;
        }
    }
    return result;
}

void occlusionBenchUnit(benchmark::State& state, OcclusionBenchCase* c) {
    for (auto _ : state) {
        f32 sum = 0.0f;
        for (const KzLineSegment& s : c->segments) sum += c->unit->calcOcclusion(s.p0, s.p1);
        c->checksum = sum;
        benchmark::DoNotOptimize(sum);
    }
}

void occlusionBenchBrute(benchmark::State& state, OcclusionBenchCase* c) {
    cZoneLayout* layout = c->unit->getZoneLayout();
    for (auto _ : state) {
        f32 sum = 0.0f;
        for (const KzLineSegment& s : c->segments) sum += occlusionBrute(*c->unit, layout, s);
        benchmark::DoNotOptimize(sum);
        // The two passes must agree before their times mean anything.
        if (c->checksum != 0.0f && std::fabs(sum - c->checksum) > 1e-2f * kOcclusionSegments) {
            state.SkipWithError("brute force and calcOcclusion disagree");
            break;
        }
    }
}

// ---- Generator ----

struct GeneratorBenchCase {
    rZone* zone = nullptr;
    std::unique_ptr<uSoundGenerator> unit;
    std::unique_ptr<cSoundZoneListener> plain;
    std::vector<KzVector3> points;
};

GeneratorBenchCase* generatorBenchBuild(sZone& system) {
    auto* c = new GeneratorBenchCase();
    testsupport::ZonDesc desc;
    desc.mode = 2;
    desc.groups.resize(1);
    for (u32 i = 0; i < 500; ++i) {
        const f32 x = static_cast<f32>(i % 25) * 40.0f, z = static_cast<f32>(i / 25) * 40.0f;
        auto* b = new nZone::ShapeInfoAABB();
        b->mAABB.minpos = KzVector3(x, 0, z, 0);
        b->mAABB.maxpos = KzVector3(x + 30, 10, z + 30, 0);
        auto* info = new cSoundGeneratorLayoutInfo();
        for (u32 k = 0; k < 4; ++k) info->mContentsIndex[k] = static_cast<s32>(k);
        const u32 e = desc.addElement(b);
        desc.join(e, 0);
        desc.elements[e].extension = info;
        desc.elements[e].uniqueId = e;
        desc.lookup.push_back(e);
        testsupport::ZonList list;
        auto* base = new nSoundGenerator::cBaseContents();
        base->mStopDist = 100.0f;
        list.contents = {base, new nSoundGenerator::cSeContents(), new nSoundGenerator::cStreamContents(),
                         new nSoundGenerator::cSeqSeContents()};
        desc.lists.push_back(list);
        desc.elements[e].list = static_cast<s32>(desc.lists.size() - 1);
    }
    std::vector<u8> bytes = testsupport::writeZon(desc);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    c->zone = new rZone();
    if (!c->zone->load(&stream)) std::abort();
    c->unit = std::make_unique<uSoundGenerator>();
    c->unit->setZone(c->zone);
    c->plain = std::make_unique<cSoundZoneListener>();
    system.bindListener(c->plain.get(), c->unit->getZoneSlot());
    std::mt19937 rng(3);
    std::uniform_real_distribution<f32> along(0.0f, 1000.0f);
    for (u32 i = 0; i < 256; ++i) c->points.emplace_back(along(rng), 5.0f, along(rng) * 0.8f, 0.0f);
    return c;
}

void generatorBenchMove(benchmark::State& state, GeneratorBenchCase* c) {
    size_t i = 0;
    for (auto _ : state) {
        c->unit->setListenerPosition(c->points[i++ % c->points.size()]);
        c->unit->move();
    }
}

void generatorBenchCheck(benchmark::State& state, GeneratorBenchCase* c) {
    size_t i = 0;
    sZone* system = sZone::getInstance();
    for (auto _ : state) {
        c->plain->setPosition(c->points[i++ % c->points.size()]);
        benchmark::DoNotOptimize(system->checkListener(c->plain.get()));
    }
}

class OcclusionBenchReporter : public SameRunReporter {
protected:
    void printRatios() override {
        const double unit = realTime("calcOcclusion/2000"), brute = realTime("bruteForce/2000");
        printAtLeast("brute force / calcOcclusion at 2,000 panels", unit > 0 ? brute / unit : -1.0, 10.0);
        const double small = realTime("calcOcclusion/200"), large = realTime("calcOcclusion/20000");
        if (small > 0 && large > 0)
            std::printf("  %-56s %7.2f  (100x the panels; reported)\n", "calcOcclusion growth 200 -> 20,000 panels",
                        large / small);
        printAtMost("uSoundGenerator::move / sZone::checkListener (500)", ratio("generatorMove", "checkListener"),
                    3.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    sZone system;
    std::vector<std::unique_ptr<OcclusionBenchCase>> cases;
    for (u32 n : {200u, 2000u, 20000u}) cases.emplace_back(occlusionBenchBuild(n));
    for (auto& c : cases) {
        char name[64];
        std::snprintf(name, sizeof(name), "calcOcclusion/%u", c->panels);
        benchmark::RegisterBenchmark(name, occlusionBenchUnit, c.get())->Unit(benchmark::kMillisecond);
        if (c->panels == 2000) {
            std::snprintf(name, sizeof(name), "bruteForce/%u", c->panels);
            benchmark::RegisterBenchmark(name, occlusionBenchBrute, c.get())->Unit(benchmark::kMillisecond);
        }
    }
    std::unique_ptr<GeneratorBenchCase> gen(generatorBenchBuild(system));
    benchmark::RegisterBenchmark("generatorMove", generatorBenchMove, gen.get());
    benchmark::RegisterBenchmark("checkListener", generatorBenchCheck, gen.get());
    benchmark::Initialize(&argc, argv);
    OcclusionBenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    system.resetHandle(gen->plain.get());
    gen.reset();
    for (auto& c : cases) {
        c->unit.reset();
        c->zone->release();
    }
    return 0;
}
