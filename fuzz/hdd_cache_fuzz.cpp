// Loads arbitrary bytes as a hard-disk cache setting ("cst"): no crash, no
// read out of bounds, no allocation a count in the file alone decides. A
// setting that loads is saved and loaded again to the same records. With
// HDD_CACHE_SEED_DIR set, writes seeds there first: files of both versions
// that the setting's own writer saved.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/resource/rHDDCacheSettingPS3.h"

namespace {

void putCacheWord(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

void putCacheText(std::vector<u8>& out, const char* text) {
    out.push_back(static_cast<u8>(std::strlen(text)));
    out.insert(out.end(), text, text + std::strlen(text));
}

std::vector<u8> saveCacheSetting(rHDDCacheSettingPS3& setting) {
    std::vector<u8> buffer(64 * 1024);
    KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    if (!setting.save(&out)) return {};
    buffer.resize(out.tell());
    return buffer;
}

void writeCacheSeeds(const char* dir) {
    for (u32 version : {rHDDCacheSettingPS3::VERSION, rHDDCacheSettingPS3::VERSION_OLD}) {
        std::vector<u8> file;
        putCacheWord(file, rHDDCacheSettingPS3::TAG);
        putCacheWord(file, version);
        putCacheWord(file, 2);
        putCacheText(file, "archive/stage/*");
        putCacheWord(file, 1);
        if (version == rHDDCacheSettingPS3::VERSION) putCacheWord(file, 7);
        putCacheText(file, "arc");
        putCacheText(file, "sound/*");
        putCacheWord(file, 2);
        if (version == rHDDCacheSettingPS3::VERSION) putCacheWord(file, 9);
        putCacheText(file, "sngw");
        KzMemoryStream in(file.data(), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
        rHDDCacheSettingPS3 setting;
        // The older version is kept as it is; the current one as the setting writes it.
        const std::vector<u8> seed =
            version == rHDDCacheSettingPS3::VERSION && setting.load(&in) ? saveCacheSetting(setting) : file;
        const std::string path = std::string(dir) + "/v" + std::to_string(version) + ".cst";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("HDD_CACHE_SEED_DIR")) writeCacheSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream in(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rHDDCacheSettingPS3 setting;
    if (!setting.load(&in)) return 0;
    const std::vector<u8> saved = saveCacheSetting(setting);
    if (saved.empty()) std::abort();
    KzMemoryStream again(const_cast<u8*>(saved.data()), static_cast<u32>(saved.size()), KzMemoryStream::MODE_READ);
    rHDDCacheSettingPS3 copy;
    if (!copy.load(&again) || copy.getCacheDataNum() != setting.getCacheDataNum()) std::abort();
    for (u32 i = 0; i < setting.getCacheDataNum(); ++i) {
        const rHDDCacheSettingPS3::cCacheData* a = setting.getCacheData(i);
        const rHDDCacheSettingPS3::cCacheData* b = copy.getCacheData(i);
        if (std::strcmp(a->getCachePath(), b->getCachePath()) != 0 || a->mCacheDriveID != b->mCacheDriveID) std::abort();
    }
    return 0;
}
