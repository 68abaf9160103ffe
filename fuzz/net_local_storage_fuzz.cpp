// Drives the local storage's file layer with names, sizes and bytes from the
// input: a sequence of operations (enumerate, delete, open, close, write,
// read), each a kind byte followed by its name (a length byte and the bytes)
// or its size. The storage runs in a folder of its own; after each input no
// file may exist outside the storage's folder, whatever the names held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/network_service/KzNetLocalStorage.h"
#include "engine/network_service/KzNetWinsockContext.h"

namespace {

namespace fs = std::filesystem;

fs::path gLocalStorageRoot;
KzNetWinsockContext* gLocalStorageContext = nullptr;

struct QuietListener : KzNetStorageListener {};

std::string takeName(const std::uint8_t* data, size_t size, size_t& at) {
    if (at >= size) return {};
    const size_t n = data[at++];
    const size_t take = n < size - at ? n : size - at;
    std::string name(reinterpret_cast<const char*>(data + at), take);
    at += take;
    return name.c_str();  // the storage takes C strings
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/quenvar-local-storage-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    gLocalStorageRoot = pattern;
    if (!setCurrentFolder(pattern)) std::abort();
    gLocalStorageContext = new KzNetWinsockContext(0);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(gLocalStorageRoot, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    QuietListener listener;
    KzNetLocalStorage storage(gLocalStorageContext, KzNetLocalStorage::KIND_TITLE);
    storage.setListener(&listener);
    std::vector<std::uint8_t> buffer(4096);
    std::deque<std::string> names;  // a request keeps its name until it runs
    size_t at = 0;
    for (int step = 0; step < 32 && at < size; ++step) {
        const std::uint8_t op = data[at++] % 6;
        u32 sequence = 0;
        switch (op) {
            case 0: storage.postEnumerate(&sequence); break;
            case 1:
                names.push_back(takeName(data, size, at));
                storage.postDelete(&sequence, names.back().c_str());
                break;
            case 2:
                names.push_back(takeName(data, size, at));
                storage.postOpen(&sequence, names.back().c_str());
                break;
            case 3: storage.postClose(&sequence); break;
            case 4:
            case 5: {
                const s32 length = at < size ? static_cast<s32>(data[at++]) * 16 - 8 : 0;
                if (op == 4) {
                    const size_t available = size - at;
                    const s32 n = length < 0 || static_cast<size_t>(length) <= available ? length : static_cast<s32>(available);
                    storage.postWrite(&sequence, data + at, n);
                } else {
                    storage.postRead(&sequence, buffer.data(), length);
                }
                break;
            }
        }
        for (int i = 0; i < 3; ++i) storage.update();
    }
    storage.postClose(nullptr);
    for (int i = 0; i < 3; ++i) storage.update();

    // Whatever the names were, every file the storage made is inside its folder.
    const fs::path inside = gLocalStorageRoot / "KzNetLocalTitleStorage";
    for (auto it = fs::recursive_directory_iterator(gLocalStorageRoot); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (p == inside) continue;
        if (p.parent_path() != inside) {
            std::fprintf(stderr, "a file outside the storage's folder: %s\n", p.c_str());
            std::abort();
        }
    }
    std::error_code ignored;
    fs::remove_all(inside, ignored);
    return 0;
}
