#include "engine/resource/rHDDCacheSettingPS3.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rHDDCacheSettingPS3, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rHDDCacheSettingPS3::cCacheData, "rHDDCacheSettingPS3::cCacheData", KzObject, 0, 0, true);

namespace {

bool read32(KzStream* stream, u32* value) {
    u8 raw[4];
    if (stream->read(raw, 4) != 4) return false;
    *value = raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<u32>(raw[3]) << 24);
    return true;
}

bool write32(KzStream* stream, u32 value) {
    const u8 raw[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                       static_cast<u8>(value >> 24)};
    return stream->write(raw, 4) == 4;
}

// A length byte and that many characters into `out` (NUL-terminated); false
// when the text is longer than `max` or the stream ends first.
bool readText(KzStream* stream, char* out, u32 max) {
    u8 length = 0;
    if (stream->read(&length, 1) != 1 || length > max) return false;
    if (length && stream->read(out, length) != length) return false;
    out[length] = '\0';
    return true;
}

bool writeText(KzStream* stream, const char* text) {
    const u8 length = static_cast<u8>(std::strlen(text));
    return stream->write(&length, 1) == 1 && (length == 0 || stream->write(text, length) == length);
}

void copyText(char* out, const char* text, u32 max) {
    std::strncpy(out, text ? text : "", max);
    out[max] = '\0';
}

}  // namespace

// ---- cCacheData -----------------------------------------------------------------

rHDDCacheSettingPS3::cCacheData::cCacheData() = default;

void rHDDCacheSettingPS3::cCacheData::setCachePath(const char* path) { copyText(mCachePath, path, PATH_SIZE - 1); }

void rHDDCacheSettingPS3::cCacheData::setResourceExt(const char* ext) { copyText(mResourceExt, ext, 4); }

void rHDDCacheSettingPS3::cCacheData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_CSTRING, &cCacheData::getCachePath, &cCacheData::setCachePath>("mCachePath", 0,
                                                                                                 this));
    list->add(P::field("mCacheDriveID", 0, this, &mCacheDriveID));
    list->add(P::field("mResourceType", 0, this, &mResourceType));
    list->add(P::accessor<P::TYPE_CSTRING, &cCacheData::getResourceExt, &cCacheData::setResourceExt>("mResourceExt",
                                                                                                     0, this));
}

// ---- rHDDCacheSettingPS3 ----------------------------------------------------------

rHDDCacheSettingPS3::rHDDCacheSettingPS3() { mAttr = 0x16; }

rHDDCacheSettingPS3::~rHDDCacheSettingPS3() { unload(); }

void rHDDCacheSettingPS3::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    if (mCacheDataNum != 0) {
        list->add(P::group("CacheDataArray"));
        list->add(P::array("mpCacheDataArray", 0, this, mpCacheDataArray, mCacheDataNum));
        list->add(P::groupEnd());
    }
    list->add(P::field("mCacheDataNum", P::ATTR_NOSAVE, this, &mCacheDataNum));
}

void rHDDCacheSettingPS3::unload() {
    delete[] mpCacheDataArray;
    mpCacheDataArray = nullptr;
    mCacheDataNum = 0;
}

bool rHDDCacheSettingPS3::load(KzStream* stream) {
    unload();
    u32 tag = 0;
    u32 version = 0;
    u32 count = 0;
    if (!stream || !read32(stream, &tag) || tag != TAG) return false;
    if (!read32(stream, &version) || (version != VERSION && version != VERSION_OLD)) return false;
    if (!read32(stream, &count)) return false;
    // Every record takes at least 6 bytes (10 in the current version): a
    // count the file cannot hold fails before anything is allocated.
    const u64 smallest = version == VERSION ? 10 : 6;
    const u64 size = stream->getSize();
    if (count * smallest + 12 > size) return false;
    if (count == 0) return true;
    mpCacheDataArray = new cCacheData[count];
    if (!mpCacheDataArray) return false;
    mCacheDataNum = count;
    for (u32 i = 0; i < count; ++i) {
        cCacheData& record = mpCacheDataArray[i];
        bool ok = readText(stream, record.mCachePath, cCacheData::PATH_SIZE - 1) &&
                  read32(stream, &record.mCacheDriveID);
        if (ok && version == VERSION) ok = read32(stream, &record.mResourceType);
        ok = ok && readText(stream, record.mResourceExt, cCacheData::EXT_SIZE - 1);
        if (!ok) {
            unload();
            return false;
        }
    }
    return true;
}

bool rHDDCacheSettingPS3::save(KzStream* stream) {
    if (!stream || !write32(stream, TAG) || !write32(stream, VERSION) || !write32(stream, mCacheDataNum)) return false;
    for (u32 i = 0; i < mCacheDataNum; ++i) {
        const cCacheData& record = mpCacheDataArray[i];
        if (!writeText(stream, record.mCachePath) || !write32(stream, record.mCacheDriveID) ||
            !write32(stream, record.mResourceType) || !writeText(stream, record.mResourceExt))
            return false;
    }
    return true;
}
