#pragma once
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/core/KzTypes.h"

// One (section, key) pair that writes skip; a list ends with a null section.
struct KzRegistryFixedKey {
    const char* section;
    const char* key;
};

// The settings file config.ini: sections opened by their names in square
// brackets, one "key=value" a line. Reads fall back to the caller's default;
// writes skip the keys of the fixed-key list so that a user's value stays.
class KzRegistry : public KzObject {
    KZ_DTI_DECLARE(KzRegistry)
public:
    enum : s32 { LOCATION_XML = 0, LOCATION_INI = 1, LOCATION_PATH = 2 };
    static constexpr u32 PATH_SIZE = 260;
    static constexpr u32 VALUE_SIZE = 256;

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
    // cannot be written.
    bool writeString(const char* section, const char* key, const char* text);
    bool writeInt(const char* section, const char* key, s32 value);
    bool isFixed(const char* section, const char* key) const;

    void setFixedKeys(const KzRegistryFixedKey* list) { mFixedKeys = list; }
    const char* getPath() const { return mPath; }
    s32 getKind() const { return mKind; }


private:
    // Reads one value into a VALUE_SIZE buffer; answers its length (0 when
    // the key is missing or empty).
    u32 readRaw(const char* section, const char* key, char* out) const;

    char mPath[PATH_SIZE];
    s32 mKind = LOCATION_INI;
    const KzRegistryFixedKey* mFixedKeys = nullptr;
};
