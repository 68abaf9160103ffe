// The save file's write and load with 200 registered items (one of them a
// 4 KiB block) through the remote storage stand-in, run synchronously so
// the numbers are the file work alone.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/sSavedata.h"
#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"

namespace {

struct Fixture {
    std::filesystem::path folder;
    store::Hub hub;
    store::Client client{hub, hub.addUser("Bench")};
    sSavedata save;
    std::vector<u32> words = std::vector<u32>(199, 7);
    std::vector<u8> block = std::vector<u8>(4096, 1);

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        hub.setStorageFolder(folder.string());
        client.makeCurrent();
        SteamAPI_Init();
        for (u32 i = 0; i < words.size(); ++i) save.registerItem(&words[i], 1, 4, ("item" + std::to_string(i)).c_str());
        save.registerBlock(block.data(), static_cast<u32>(block.size()), "block");
        save.setFileName("DATA0.DAT");
        save.setSynchronous(true);
    }
    ~Fixture() {
        SteamAPI_Shutdown();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

void BM_SaveWrite(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.save.requestSave();
        benchmark::DoNotOptimize(f.save.getResult());
    }
}
BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMicrosecond);

void BM_SaveLoad(benchmark::State& state) {
    Fixture f;
    f.save.requestSave();
    for (auto _ : state) {
        f.save.requestLoad();
        benchmark::DoNotOptimize(f.save.getResult());
    }
}
BENCHMARK(BM_SaveLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
