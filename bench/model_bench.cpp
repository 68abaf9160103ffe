// Model resource loading and model drawing.
//
// BM_ModelLoad reads a 2 MB MOD file (1,024 primitives, 1.8 MB of vertex
// data) through the model resource onto the stand-in device; BM_FileRead
// reads the same file's bytes with std::fread into a buffer. Goal: the load
// takes at most 1.5 times the plain read.
//
// BM_ModelDrawRecord/<primitives> records a static model's primitives into
// a draw context every time; BM_ModelDrawReplay/<primitives> replays the
// command cache the model recorded once. Goal: the replay at least 4 times
// faster. The frame (and its memory) is renewed every 32 draws with the
// timer paused.
//
// The run ends with both ratios and their goals.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/model/rModel.h"
#include "engine/model/uBaseModel.h"
#include "engine/render/cDraw.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/engine/model/ModFileWriter.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/PlainWindow.h"

namespace {

const char* kModelFile = "model_bench.mod";

sRender* gRender = nullptr;

void makeRender() {
    if (gRender) return;
    HWND window = testsupport::createPlainWindow(WS_POPUP, 64, 32);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = testsupport::createWindowedDevice(d3d, window, 64, 32);
    // Large frame pools: many draws between two frames.
    gRender = new sRender(device, 64u << 20, 4u << 20, 4u << 20);
    device->Release();
}

modtest::Model sampleModel(u32 primitives, u32 vertexBytes) {
    modtest::Model m;
    m.materials = {"A", "B", "C", "D"};
    m.primitives.clear();
    for (u32 i = 0; i < primitives; ++i) {
        modtest::Primitive p;
        p.part = i % 64;
        p.material = (i / 16) % 4;
        p.vertexOffset = (i % 8) * 64;
        p.firstIndex = 3 * i;
        m.primitives.push_back(p);
    }
    m.indices.assign(3 * primitives, 0);
    m.vertices.assign(vertexBytes, 0x5A);
    m.groupParts = {63};
    return m;
}

void writeModelFile() {
    static bool written = false;
    if (written) return;
    const std::vector<uint8_t> bytes = modtest::write(sampleModel(1024, 1800u << 10));
    if (FILE* f = std::fopen(kModelFile, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    written = true;
}

void BM_ModelLoad(benchmark::State& state) {
    makeRender();
    writeModelFile();
    for (auto _ : state) {
        KzFile file;
        if (!file.open(kModelFile, KzFile::MODE_READ)) {
            state.SkipWithError("no model file");
            break;
        }
        KzFileStream stream(&file);
        rModel model;
        if (!model.load(&stream)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.mpPrimitive);
        file.close();
    }
}

void BM_FileRead(benchmark::State& state) {
    writeModelFile();
    std::vector<char> buffer;
    for (auto _ : state) {
        FILE* f = std::fopen(kModelFile, "rb");
        if (!f) {
            state.SkipWithError("no model file");
            break;
        }
        std::fseek(f, 0, SEEK_END);
        buffer.resize(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void drawLoop(benchmark::State& state, bool cached) {
    makeRender();
    const u32 primitives = static_cast<u32>(state.range(0));
    const std::vector<uint8_t> bytes = modtest::write(sampleModel(primitives, 4096));
    KzMemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* model = new rModel;
    if (!model->load(&stream)) {
        state.SkipWithError("load failed");
        model->release();
        return;
    }
    uBaseModel unit;
    unit.setModel(model);
    unit.setState(cUnit::STATE_ACTIVE);
    unit.mPos = KzVector3(0.0f, 0.0f, -50.0f, 0.0f);
    unit.move();
    unit.setCacheMode(cached ? 1 : 0);
    unit.finalMove();
    // The program reads what a model's shaders read: the world matrix, the
    // per-object block, the ambient mask and the model's switches.
    testsupport::ProgramDraw draw;
    draw.reads({346, 350, 625, 1238, 1246, 1367, 1509, 1641});
    testsupport::DrawList list(4 * primitives + 64);
    // A perspective view from the origin down -z; the model lies wholly
    // inside it.
    KzMatrix projection;
    projection.setPerspectiveRH(1.0f, 10000.0f, 1.0f, 1.0f);
    const s32 viewport[4] = {0, 0, 64, 32};
    auto start = [&] {
        list.begin(&draw);
        draw.state().drawMode = 0x0001;
        draw.setPass(5);
        draw.state().viewNumber = 9;
        draw.setView(KzMatrix::identity(), projection, viewport, 0.0f);
    };
    // A frame's move renews the frame memory pools.
    gRender->beginFrame();
    gRender->move();
    start();
    unit.draw(&draw);  // a cached model records its cache here
    u32 inFrame = 0;
    for (auto _ : state) {
        if (++inFrame == 32) {
            state.PauseTiming();
            gRender->endFrame();
            gRender->beginFrame();
            gRender->move();
            inFrame = 0;
            state.ResumeTiming();
        }
        start();
        unit.draw(&draw);
        if (draw.getTagNum() != primitives) {
            state.SkipWithError(("draws missing: " + std::to_string(draw.getTagNum())).c_str());
            break;
        }
    }
    gRender->endFrame();
    unit.setModel(nullptr);
    model->release();
    state.SetItemsProcessed(state.iterations() * primitives);
}

void BM_ModelDrawRecord(benchmark::State& state) { drawLoop(state, false); }
void BM_ModelDrawReplay(benchmark::State& state) { drawLoop(state, true); }

constexpr int kPrimitiveCounts[] = {16, 64, 256};

class ModelRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("ModelLoad / FileRead", ratio("BM_ModelLoad/real_time", "BM_FileRead/real_time"), 1.5);
        for (int n : kPrimitiveCounts) {
            const std::string suffix = "/" + std::to_string(n) + "/real_time";
            printAtLeast("ModelDrawRecord / ModelDrawReplay, " + std::to_string(n) + " primitives",
                         ratio("BM_ModelDrawRecord" + suffix, "BM_ModelDrawReplay" + suffix), 4.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_ModelLoad", BM_ModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_FileRead", BM_FileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int n : kPrimitiveCounts) {
        benchmark::RegisterBenchmark("BM_ModelDrawRecord", BM_ModelDrawRecord)->Arg(n)->UseRealTime();
        benchmark::RegisterBenchmark("BM_ModelDrawReplay", BM_ModelDrawReplay)->Arg(n)->UseRealTime();
    }
    ModelRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete gRender;
    return 0;
}
