#pragma once
// rHDDCacheSettingPS3: the "cst" resource that lists which archive paths and
// resource types a hard-disk cache should hold. It is loaded, edited through
// its reflected fields and saved; nothing else in the program reads it.
//
// File (little-endian): u32 0x33534348 ("HCS3"), u32 version 2012011200
// (2011122601 is read too), u32 record count, then per record: u8 path
// length and the path, u32 drive id, u32 resource type (not in 2011122601),
// u8 extension length and the extension.
#include "engine/core/KzObject.h"
#include "engine/resource/cResource.h"

class rHDDCacheSettingPS3 : public cResource {
    KZ_DTI_DECLARE(rHDDCacheSettingPS3)
public:
    static constexpr u32 TAG = 0x33534348;
    static constexpr u32 VERSION = 2012011200;
    static constexpr u32 VERSION_OLD = 2011122601;

    class cCacheData : public KzObject {
        KZ_DTI_DECLARE(cCacheData)
    public:
        static constexpr u32 PATH_SIZE = 64;
        // Files hold up to 5 characters; the reflected setter keeps 4.
        static constexpr u32 EXT_SIZE = 6;

        cCacheData();
        void createProperty(KzPropertyList* list) override;
        // Copies at most 63 characters.
        void setCachePath(const char* path);
        // Copies at most 4 characters.
        void setResourceExt(const char* ext);
        const char* getCachePath() const { return mCachePath; }
        const char* getResourceExt() const { return mResourceExt; }

        u32 mCacheDriveID = 1;
        u32 mResourceType = 0;

    private:
        friend class rHDDCacheSettingPS3;
        char mCachePath[PATH_SIZE] = "archive/*";
        char mResourceExt[EXT_SIZE] = {};
    };

    rHDDCacheSettingPS3();
    ~rHDDCacheSettingPS3() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "cst"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // Record `index`, null at or past the count.
    cCacheData* getCacheData(u32 index) const { return index < mCacheDataNum ? &mpCacheDataArray[index] : nullptr; }
    u32 getCacheDataNum() const { return mCacheDataNum; }

private:
    cCacheData* mpCacheDataArray = nullptr;
    u32 mCacheDataNum = 0;
};
