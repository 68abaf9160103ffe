// Feeds arbitrary bytes to the settings file reader as config.ini, then
// writes a key and checks that the write changed that key only. With
// CONFIG_SEED_DIR set, writes a settings file like the program's there
// first, as a seed.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/KzRegistry.h"

namespace {

struct Key {
    const char* section;
    const char* key;
};

// Keys of the program, in sections that differ in case from each other.
const Key kKeys[] = {
    {"Window", "MainX"},      {"Window", "MainY"},    {"DISPLAY", "Resolution"}, {"DISPLAY", "FullScreen"},
    {"GAME", "FrontMove"},    {"game", "BackMove"},   {"JOYPAD", "ProductName"}, {"CPU", "JobThread"},
    {"GRAPHICS", "HDR"},      {"GRAPHICS", "SLI"},
};

const KzRegistryFixedKey kFixed[] = {{"CPU", "JobThread"}, {nullptr, nullptr}};

std::string gFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("CONFIG_SEED_DIR")) {
        const std::string seed = std::string(dir) + "/config.ini";
        if (FILE* f = std::fopen(seed.c_str(), "wb")) {
            std::fputs("; settings\r\n[GAME]\r\nFrontMove=87\r\nBackMove = 83 \r\n[GRAPHICS]\r\nHDR=\"ON\"\r\n"
                       "SLI=off\r\n\r\n[Window]\r\nMainX=-12\r\nMainY=32\r\n[DISPLAY]\r\nResolution=1280x720\r\n"
                       "[JOYPAD]\r\nProductName='Pad'\r\n[CPU]\r\nJobThread=3\r\n",
                       f);
            std::fclose(f);
        }
    }
    char folder[] = "/tmp/config_fuzz_XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    gFile = std::string(folder) + "/config.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > KzRegistry::MAX_FILE_BYTES + 16) return 0;
    // The last byte picks the key written and its value's length.
    const u8 pick = size ? data[size - 1] : 0;
    const int fd = ::open(gFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(fd);

    KzRegistry registry;
    registry.setFixedKeys(kFixed);
    registry.setLocation(KzRegistry::LOCATION_PATH, gFile.c_str(), 0);

    constexpr size_t N = sizeof(kKeys) / sizeof(kKeys[0]);
    std::string before[N];
    for (size_t i = 0; i < N; ++i) {
        before[i] = registry.readString(kKeys[i].section, kKeys[i].key, "\x01").c_str();
        registry.readInt(kKeys[i].section, kKeys[i].key, 7);
        registry.readBool(kKeys[i].section, kKeys[i].key, true);
        if (before[i].size() > KzRegistry::VALUE_SIZE - 1) std::abort();
    }

    const size_t target = pick % N;
    std::string value = "v" + std::to_string(pick) + std::string(pick % 7, 'x');
    const bool written = registry.writeString(kKeys[target].section, kKeys[target].key, value.c_str());
    if (!registry.isFixed(kKeys[target].section, kKeys[target].key) && written) {
        const std::string after = registry.readString(kKeys[target].section, kKeys[target].key, "\x01").c_str();
        if (after != value) std::abort();  // the value written is read back
    }
    for (size_t i = 0; i < N; ++i) {
        // Keys compare without regard to case: a key written may be another
        // entry's key in another case.
        if (strcasecmp(kKeys[i].section, kKeys[target].section) == 0 &&
            strcasecmp(kKeys[i].key, kKeys[target].key) == 0) {
            continue;
        }
        const std::string now = registry.readString(kKeys[i].section, kKeys[i].key, "\x01").c_str();
        if (now != before[i]) std::abort();  // a write changes its own key only
    }
    return 0;
}
