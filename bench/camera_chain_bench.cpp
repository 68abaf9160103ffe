// One pass of a camera manager with the third-person camera and the whole
// process chain (slope, motion blend, offset, curve, adjust, lag) while the
// followed character walks a loop over a 10,000-triangle test stage (a bumpy
// ground and scattered walls), against the adjust process's two stage sweeps
// alone (from the character's axis to the look point, from the look point to
// the eye) for the same frames, in the same run.
// Goal: the pass takes at most 1.5 times the sweeps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzSphere.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cAdjustProc.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/cOffsetProc.h"
#include "prog/game/camera/cTPSCamera.h"
#include "prog/game/camera/uCameraManage.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;

constexpr unsigned kChainGroundSide = 70;  // 70 x 70 cells, 9,800 triangles
constexpr float kChainCell = 20.0f;
constexpr unsigned kChainWalls = 100;      // 200 triangles
constexpr unsigned kChainFrames = 256;
constexpr unsigned kChainPartTriangles = 2048;

float chainGround(float x, float z) { return 6.0f * std::sin(x * 0.013f) * std::cos(z * 0.011f); }

std::vector<SbcTri> chainStage() {
    std::vector<SbcTri> t;
    const float half = kChainGroundSide * kChainCell * 0.5f;
    for (unsigned j = 0; j < kChainGroundSide; ++j) {
        for (unsigned i = 0; i < kChainGroundSide; ++i) {
            const float xa = -half + i * kChainCell, xb = xa + kChainCell;
            const float za = -half + j * kChainCell, zb = za + kChainCell;
            t.push_back(SbcTri{{{xa, chainGround(xa, za), za}, {xa, chainGround(xa, zb), zb}, {xb, chainGround(xb, za), za}}, 0});
            t.push_back(SbcTri{{{xb, chainGround(xb, za), za}, {xa, chainGround(xa, zb), zb}, {xb, chainGround(xb, zb), zb}}, 0});
        }
    }
    // Walls 40 wide and 300 high just outside the walked loop, facing its centre.
    for (unsigned k = 0; k < kChainWalls; ++k) {
        const float a = 6.2831853f * k / kChainWalls;
        const float r = k % 2 ? 430.0f : 470.0f;
        const float cx = r * std::cos(a), cz = r * std::sin(a);
        const float tx = -std::sin(a) * 20.0f, tz = std::cos(a) * 20.0f;
        const float x0 = cx - tx, z0 = cz - tz, x1 = cx + tx, z1 = cz + tz;
        t.push_back(SbcTri{{{x0, -20.0f, z0}, {x1, -20.0f, z1}, {x0, 280.0f, z0}}, 0});
        t.push_back(SbcTri{{{x1, -20.0f, z1}, {x1, 280.0f, z1}, {x0, 280.0f, z0}}, 0});
    }
    return t;
}

struct ChainPlayer : cCameraFollowInfo {
    bool isFemale() const override { return false; }
    u32 getLowerStatus() const override { return 0; }
    u32 getActiveStatus() const override { return 0; }
    bool isWaistEngaged() const override { return false; }
};

void chainPut(std::vector<u8>& b, u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}
void chainPutF(std::vector<u8>& b, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    chainPut(b, bits);
}

template <class R>
R* chainLoad(std::vector<u8> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    R* r = new R();
    if (!r->load(&stream)) {
        std::fprintf(stderr, "a camera settings file did not load\n");
        std::exit(1);
    }
    return r;
}

// The third-person settings: one base element (behind and above, 300 back),
// one zero offset element and one look-at element.
void chainSettings(cTPSCamera* tps) {
    std::vector<u8> tcm, tcp, tca;
    chainPut(tcm, rTPSCamera::TAG);
    chainPut(tcm, 0);
    chainPut(tcm, 1);
    tcm.push_back(1);
    const f32 interp[5] = {0.75f, 0.75f, 0, 0, 0.4f};
    for (f32 f : interp) chainPutF(tcm, f);
    for (int i = 0; i < 16; ++i) chainPutF(tcm, i == 0 || i == 8 ? 0.0f : 1.0f);
    const f32 vectors[12] = {-40, 180, 0, 0, 0, 120, 0, 0, 0, 0, 1, 0};
    for (f32 f : vectors) chainPutF(tcm, f);
    const f32 keys[13] = {45, -60, 0, 40, 0, -300, 60, 60, -300, 60, 60, 30, 30};
    for (f32 f : keys) chainPutF(tcm, f);
    chainPut(tcp, rTPSCameraParam::TAG);
    chainPut(tcp, 0);
    chainPut(tcp, 1);
    for (int i = 0; i < 30; ++i) chainPut(tcp, 0);
    chainPut(tcp, 1);
    chainPut(tcp, 1);
    tcp.push_back(0);
    chainPut(tca, rTPSCameraAttention::TAG);
    chainPut(tca, 1);
    for (f32 f : interp) chainPutF(tca, f);
    for (int i = 0; i < 16; ++i) chainPutF(tca, 1.0f);
    for (int i = 0; i < 4; ++i) chainPutF(tca, 0.0f);
    const f32 look[4] = {0, -150, 30, 100};
    for (f32 f : look) chainPutF(tca, f);
    rTPSCamera* base = chainLoad<rTPSCamera>(tcm);
    rTPSCameraParam* param = chainLoad<rTPSCameraParam>(tcp);
    rTPSCameraAttention* attention = chainLoad<rTPSCameraAttention>(tca);
    tps->setResource(base);
    tps->setParam(param);
    tps->setAttention(attention);
    base->release();
    param->release();
    attention->release();
}

struct ChainWorld {
    sCollision* col = nullptr;
    std::vector<rCollision*> meshes;
    uCoord owner;
    uCoord chara;
    ChainPlayer player;
    uCameraManage* manager = nullptr;
    // The placements of the walked loop, and the eye and look point of each
    // frame for the sweeps-alone reference.
    std::vector<KzVector3> positions;
    std::vector<f32> angles;
    std::vector<KzVector3> eyes;
    std::vector<KzVector3> looks;
    unsigned stop = 0;

    ChainWorld() {
        col = new sCollision;
        const std::vector<SbcTri> tris = chainStage();
        std::vector<std::vector<SbcTri>> parts;
        for (size_t i = 0; i < tris.size(); i += kChainPartTriangles)
            parts.emplace_back(tris.begin() + i, tris.begin() + std::min(tris.size(), i + kChainPartTriangles));
        std::vector<unsigned char> bytes = testsupport::makeSbc(parts, testsupport::SbcOptions{});
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        auto* mesh = new rCollision;
        if (!mesh->load(&stream)) {
            std::fprintf(stderr, "the stage did not load\n");
            std::exit(1);
        }
        meshes.push_back(mesh);
        col->registSbc(mesh, 1, 0, true, false);
        std::printf("stage: %zu triangles\n", tris.size());

        // An owner keeps setup from loading the game's files; the cameras
        // and the chain are made here in the manager's order.
        manager = new uCameraManage(&owner);
        manager->setup();
        manager->setState(cUnit::STATE_ACTIVE);
        chara.setState(cUnit::STATE_ACTIVE);
        manager->setTarget(&chara, &player);
        const s32 index = manager->createCamera(uCameraManage::CAM_TPS);
        chainSettings(manager->getTPSCamera());
        for (s32 kind : {uCameraManage::PROC_SLOPE, uCameraManage::PROC_BLEND0, uCameraManage::PROC_OFFSET,
                         uCameraManage::PROC_HCURVE, uCameraManage::PROC_ADJUST, uCameraManage::PROC_LAG1})
            manager->createProc(kind);
        manager->getOffsetProc()->mbMove = false;
        manager->changeCameraKeepMode(index, 0);

        for (unsigned f = 0; f < kChainFrames; ++f) {
            const float a = 6.2831853f * f / kChainFrames;
            positions.push_back(KzVector3(400.0f * std::cos(a), 0.0f, 400.0f * std::sin(a), 0.0f));
            positions.back().y = chainGround(positions.back().x, positions.back().z);
            angles.push_back(-a + (f % 32 < 16 ? 0.0f : 3.1415927f));
        }
        // One lap to settle, one to record what the adjust sweeps between.
        for (unsigned f = 0; f < kChainFrames; ++f) pass(f);
        unsigned hits = 0, pulled = 0;
        for (unsigned f = 0; f < kChainFrames; ++f) {
            pass(f);
            const KzVector3 c = chara.getWorldPos();
            const KzVector3 eye = manager->getCameraOfKind(uCameraManage::CAM_TPS)->mCameraPos;
            // The look point 40 over the character, pulled to 10 in front of it on the eye's line.
            KzVector3 look = c + KzVector3(0.0f, 40.0f, 0.0f, 0.0f);
            KzVector3 flat = look - eye;
            flat.y = 0.0f;
            const f32 l = flat.length();
            if (l > 1e-3f) look = look + flat * (10.0f / l);
            if (std::getenv("CHAIN_TRACE") && f % 16 == 0)
                std::printf("%u chara %.0f %.0f %.0f eye %.0f %.0f %.0f look %.0f %.0f %.0f\n", f, c.x, c.y, c.z, eye.x, eye.y,
                            eye.z, look.x, look.y, look.z);
            if ((manager->mCameraPos - c).length() + 50.0f < (eye - c).length()) ++pulled;
            eyes.push_back(eye);
            looks.push_back(look);
            const sCollision::Param param = chainParam();
            KzVector3 end = eye;
            if (col->castSphereParam(&end, look, KzSphere{KzVector3(0.0f, 0.0f, 0.0f, 18.0f)}, nullptr, &param)) ++hits;
        }
        std::printf("frames whose eye the stage stops: %u of %u; the chain pulled the eye in on %u\n", hits, kChainFrames,
                    pulled);
        // The pass must do the adjust's work, not skip it.
        if (!hits || pulled < hits / 2) {
            std::fprintf(stderr, "the walls do not come between the character and the camera the chain shows\n");
            std::exit(1);
        }
    }
    ~ChainWorld() {
        delete manager;
        delete col;
        for (rCollision* m : meshes) m->release();
    }
    static sCollision::Param chainParam() {
        sCollision::Param param;
        param.setFilter(3, 4096, 1, 0);
        return param;
    }
    void place(unsigned f) {
        chara.mPos = positions[f];
        chara.setAngleY(angles[f]);
        chara.updateLocalMatrix();
        chara.updateWorldMatrix();
    }
    void pass(unsigned f) {
        place(f);
        manager->finalMove();
    }
    void sweeps(unsigned f) {
        place(f);
        const sCollision::Param param = chainParam();
        const KzSphere ball{KzVector3(0.0f, 0.0f, 0.0f, 18.0f)};
        const KzVector3 c = chara.getWorldPos();
        KzVector3 look = looks[f];
        col->castSphereParam(&look, KzVector3(c.x, look.y, c.z, 0.0f), ball, nullptr, &param);
        KzVector3 eye = eyes[f];
        col->castSphereParam(&eye, look, ball, nullptr, &param);
        benchmark::DoNotOptimize(eye);
    }
};

ChainWorld* gChainWorld = nullptr;

void BM_CameraChainPass(benchmark::State& state) {
    unsigned f = 0;
    for (auto _ : state) {
        gChainWorld->pass(f);
        f = (f + 1) % kChainFrames;
    }
    benchmark::DoNotOptimize(gChainWorld->manager->mCameraPos);
}

void BM_AdjustSweeps(benchmark::State& state) {
    unsigned f = 0;
    for (auto _ : state) {
        gChainWorld->sweeps(f);
        f = (f + 1) % kChainFrames;
    }
}

class ChainRatios : public SameRunReporter {
    void printRatios() override {
        const double pass = medianRealTime("BM_CameraChainPass/repeats:5/real_time");
        const double sweeps = medianRealTime("BM_AdjustSweeps/repeats:5/real_time");
        printAtMost("BM_CameraChainPass / BM_AdjustSweeps", pass > 0 && sweeps > 0 ? pass / sweeps : -1.0, 1.5);
        printReported("the same in CPU time",
                      cpuRatio("BM_CameraChainPass/repeats:5/real_time", "BM_AdjustSweeps/repeats:5/real_time"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ChainWorld world;
    gChainWorld = &world;
    benchmark::RegisterBenchmark("BM_CameraChainPass", BM_CameraChainPass)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("BM_AdjustSweeps", BM_AdjustSweeps)->UseRealTime()->Repetitions(5);
    ChainRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gChainWorld = nullptr;
    return 0;
}
