// The save body's two passes against OpenSSL's Blowfish over the same bytes:
//  - load: decipher the 1,655,936-byte body and parse four requested slots
//    (goal: ours / BF_ecb_encrypt deciphering the body <= 1.3);
//  - save: write four slots into the body and encipher it
//    (goal: ours / BF_ecb_encrypt enciphering the body <= 1.3).
// Then one whole save through the save manager on a threaded storage,
// printing the longest game-thread step (goal: under 1 ms).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/core/KzDataProtection.h"
#include "engine/network/sSavedata.h"
#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "prog/game/campaign/sCampaignManager.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/game_config/sGameConfig.h"
#include "prog/game/save/GreSaveData.h"
#include "prog/game/save/sSaveManager.h"

namespace {

struct BodyWorld {
    GreSaveData file;
    std::vector<u8> plain, sealed;
    cSaveBuffer header{1024}, system{0x4000}, coop{0x2000}, campaign{0x10000};
    BodyWorld() {
        file.request(0);
        file.update();
        const u32 length = GreSaveData::bodyLength(file.getItems());
        plain.assign(length, 0);
        sealed.assign(length, 0);
        for (cSaveBuffer* b : {&header, &system, &coop, &campaign}) {
            for (u32 i = 0; i < b->getCapacity(); ++i) b->getBuffer()[i] = static_cast<u8>(i * 131 + 7);
            b->setDataLength(b->getCapacity() - 64);
        }
        const GreSaveData::Request r[] = {requests()[0], requests()[1], requests()[2], requests()[3]};
        file.buildBody(plain.data(), length, r, 4);
        GreSaveData::encipher(plain.data(), sealed.data(), length);
    }
    std::vector<GreSaveData::Request> requests() {
        return {{save::Header, 0, &header}, {save::System, 0, &system}, {save::Coop, 0, &coop},
                {save::NewCampaign, 7, &campaign}};
    }
};

BodyWorld& bodyWorld() {
    static BodyWorld* w = new BodyWorld;
    return *w;
}

void BM_LoadBody(benchmark::State& state) {
    BodyWorld& w = bodyWorld();
    std::vector<u8> out(w.sealed.size());
    const std::vector<GreSaveData::Request> r = w.requests();
    for (auto _ : state) {
        GreSaveData::decipher(w.sealed.data(), out.data(), static_cast<u32>(out.size()));
        benchmark::DoNotOptimize(w.file.parseBody(out.data(), static_cast<u32>(out.size()), r.data(), 4));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void BM_SaveBody(benchmark::State& state) {
    BodyWorld& w = bodyWorld();
    std::vector<u8> body = w.plain, out(w.plain.size());
    const std::vector<GreSaveData::Request> r = w.requests();
    for (auto _ : state) {
        w.file.buildBody(body.data(), static_cast<u32>(body.size()), r.data(), 4);
        GreSaveData::encipher(body.data(), out.data(), static_cast<u32>(out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void openSslPass(benchmark::State& state, int direction) {
    BodyWorld& w = bodyWorld();
    std::vector<u8> out(w.sealed.size());
    const char* key = KzDataProtection::defaultKey();
    BF_KEY bf;
    BF_set_key(&bf, static_cast<int>(std::strlen(key)), reinterpret_cast<const unsigned char*>(key));
    for (auto _ : state) {
        for (size_t at = 0; at < out.size(); at += 8) BF_ecb_encrypt(w.sealed.data() + at, out.data() + at, &bf, direction);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
void BM_OpenSslDecipher(benchmark::State& state) { openSslPass(state, BF_DECRYPT); }
void BM_OpenSslEncipher(benchmark::State& state) { openSslPass(state, BF_ENCRYPT); }

double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One save of every kind with a previous file, timing each game-thread step.
void reportLongestStep() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quenvar-save-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    double longest = 0.0;  // the game thread's own time in a step
    double longestWall = 0.0;  // with whatever else the machine ran meanwhile
    int steps = 0;
    int longestAt = -1;
    {
        store::Hub hub;
        hub.setStorageFolder(folder.string());
        store::Client client{hub, hub.addUser("Bench")};
        client.makeCurrent();
        SteamAPI_Init();
        sSavedata storage;
        sGameConfig config;
        sGameCommon common;
        sCampaignManager campaign;
        sCheckPoint checkpoint;
        sSaveManager manager;
        for (int pass = 0; pass < 2; ++pass) {
            // Saves come seconds apart in play; the storage thread finishes
            // its previous command in the meantime.
            if (pass) usleep(50000);
            manager.save(SaveFlag::System | SaveFlag::Coop | SaveFlag::Campaign, 3, 0);
            while (manager.isExec()) {
                const auto t0 = std::chrono::steady_clock::now();
                const double c0 = threadCpuMs();
                manager.move();
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                const double cpu = threadCpuMs() - c0;
                if (pass == 1) {
                    longestWall = ms > longestWall ? ms : longestWall;
                    if (cpu > longest) {
                        longest = cpu;
                        longestAt = steps;
                    }
                    ++steps;
                }
                if (storage.getBusy()) usleep(200);  // the next frame
            }
        }
        SteamAPI_Shutdown();
    }
    std::filesystem::remove_all(folder);
    std::printf("longest game-thread step of a save: %.3f ms thread time (step %d of %d; %.3f ms wall)  goal < 1 ms  %s\n",
                longest, longestAt, steps, longestWall, longest < 1.0 ? "met" : "MISSED");
}

// In CPU time: the save's passes share the machine with the storage thread.
class SaveBodyRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("load body / OpenSSL decipher (CPU time)", cpuRatio("BM_LoadBody", "BM_OpenSslDecipher"), 1.3);
        printAtMost("save body / OpenSSL encipher (CPU time)", cpuRatio("BM_SaveBody", "BM_OpenSslEncipher"), 1.3);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_LoadBody", BM_LoadBody);
    benchmark::RegisterBenchmark("BM_OpenSslDecipher", BM_OpenSslDecipher);
    benchmark::RegisterBenchmark("BM_SaveBody", BM_SaveBody);
    benchmark::RegisterBenchmark("BM_OpenSslEncipher", BM_OpenSslEncipher);
    SaveBodyRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reportLongestStep();
    return 0;
}
