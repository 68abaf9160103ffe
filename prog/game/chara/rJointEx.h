#pragma once
// rJointEx ("jex"): the twist entries of a character model. Each entry turns
// one twist joint about one of its local axes by a fixed share of the twist
// of a reference joint about the same axis (a forearm joint following part
// of the wrist's roll).
//
// The file (little-endian): u32 tag "jex\0", u32 version 16, u32 count,
// u32 data size (count x 28 rounded up to 16 when written), then count
// records of six words: twist joint, source joint, axis, ratio (f32) and two
// reserved words carried through. The file is outside input: a wrong tag or
// version, a data size below the records it announces, or a count the
// stream cannot hold fails the load and keeps nothing.
#include <memory>
#include <vector>

#include "engine/resource/cResource.h"

class cJointExBase : public KzObject {
    KZ_DTI_DECLARE(cJointExBase)
};

class cJointTwist : public cJointExBase {
    KZ_DTI_DECLARE(cJointTwist)
public:
    enum : u32 { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2 };
    u32 mTwistJointNo = 0;
    u32 mSourceJointNo = 0;
    u32 mAxis = AXIS_X;  // 1 Y, 2 Z, anything else X
    f32 mRatio = 0.0f;
    u32 mReserved[2] = {};
};

class rJointEx : public cResource {
    KZ_DTI_DECLARE(rJointEx)
public:
    static constexpr u32 TAG = 0x0078656A;  // "jex" and a zero byte
    static constexpr u32 VERSION = 16;
    // Bytes of one record in the file, and the entry size the data-size
    // field is written with.
    static constexpr u32 RECORD_SIZE = 24;
    static constexpr u32 ENTRY_SIZE = 28;

    rJointEx() = default;
    ~rJointEx() override;

    const char* getExtension() override { return "jex"; }
    const char* getGroupName() const { return "rJointEx"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    u32 getEntryCount(u32 group) const { return group == 0 ? static_cast<u32>(mEntries.size()) : 0; }
    cJointExBase* getEntry(u32 group, u32 index) const;
    const cJointTwist* getTwist(u32 index) const;
    // Appends an entry (tools and tests build tables in code).
    void addTwist(const cJointTwist& twist);

private:
    std::vector<std::unique_ptr<cJointTwist>> mEntries;
};
