#pragma once
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/core/KzTypes.h"

#include <atomic>
#include <mutex>
#include <string>

// One (section, key) pair that writes skip; a list ends with a null section.
struct KzRegistryFixedKey {
    const char* section;
    const char* key;
};

// The settings file config.ini: sections opened by their names in square
// brackets, one "key=value" a line. Reads fall back to the caller's default;
// writes skip the keys of the fixed-key list so that a user's value stays.
//
// The file is outside input. Only a regular file of at most MAX_FILE_BYTES
// is read, once for as long as it stays unchanged. A file that exists but
// cannot be read (no permission, too large, a device or a pipe) is left
// untouched: reads give the defaults and writes fail, and stderr says so
// once. A location that cannot be used (its folder path too long, no data
// folder) is never replaced by another place: writes fail.
class KzRegistry : public KzObject {
    KZ_DTI_DECLARE(KzRegistry)
public:
    enum : s32 { LOCATION_XML = 0, LOCATION_INI = 1, LOCATION_PATH = 2 };
    static constexpr u32 PATH_SIZE = 260;
    static constexpr u32 VALUE_SIZE = 256;
    static constexpr u32 MAX_FILE_BYTES = 1u << 20;

    // The settings file in the current directory, its folders created.
    KzRegistry();
    ~KzRegistry() override;

    // The program's one registry, built before the program entry runs.
    static KzRegistry& instance();

    // kind 0 or 1: "<base>\<subfolder>\<file>" (or "<base>\<file>" without a
    // subfolder), the base being the local application-data folder when mode is
    // 1, else the current directory; the missing folders are created.
    // kind 2: the subfolder text is the whole path. Other kinds keep the path.
    void setLocation(s32 kind, const char* subfolder, s32 mode);

    KzString readString(const char* section, const char* key, const char* defaultText);
    s32 readInt(const char* section, const char* key, s32 defaultValue);
    bool readBool(const char* section, const char* key, bool defaultValue);
    // Both report success for a fixed key without writing; false when the file
    // cannot be written. A CR or LF in a value is written as a space. The file
    // is replaced whole through a temporary beside it; a symbolic link is
    // written through to its target, the file's mode is kept, and a file
    // without write permission is not replaced.
    bool writeString(const char* section, const char* key, const char* text);
    bool writeInt(const char* section, const char* key, s32 value);
    bool isFixed(const char* section, const char* key) const;

    void setFixedKeys(const KzRegistryFixedKey* list) { mFixedKeys = list; }
    const char* getPath() const { return mPath; }
    s32 getKind() const { return mKind; }
    // False when the location cannot be used; nothing is read or written.
    bool isUsable() const { return mPath[0] != '\0'; }
    // True once a write that should have reached the file did not.
    bool hasWriteFailed() const { return mWriteFailed.load(); }


private:
    // Reads one value into a VALUE_SIZE buffer; answers its length (0 when
    // the key is missing or empty).
    u32 readRaw(const char* section, const char* key, char* out);
    // The file's text, from the cache while the file is unchanged. False when
    // the file exists but cannot be read; a missing file is empty text.
    bool load(std::string& text);
    void noteWriteResult(bool ok);

    char mPath[PATH_SIZE];
    s32 mKind = LOCATION_INI;
    const KzRegistryFixedKey* mFixedKeys = nullptr;
    std::atomic<bool> mWriteFailed{false};

    // Read by the UI thread and the game thread alike.
    std::mutex mCacheLock;
    std::string mCachePath;
    std::string mCacheText;
    bool mCacheValid = false;
    bool mWarned = false;  // the unreadable file was reported
    u64 mCacheStamp[5] = {};
};
