#pragma once
// cFormatVersion: a data format's major and minor number; packed in one word
// the major is the high half.
#include "engine/core/KzTypes.h"

class cFormatVersion {
public:
    explicit cFormatVersion(u32 packed) : mMajor(static_cast<u16>(packed >> 16)), mMinor(static_cast<u16>(packed)) {}
    cFormatVersion(u16 major, u16 minor) : mMajor(major), mMinor(minor) {}
    bool operator!=(const cFormatVersion& o) const { return mMajor != o.mMajor || mMinor != o.mMinor; }
    bool operator==(const cFormatVersion& o) const { return !(*this != o); }

    u16 mMajor;
    u16 mMinor;
};
