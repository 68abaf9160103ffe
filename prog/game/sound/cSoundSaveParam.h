#pragma once
// cSoundSaveParam: the sound layer's record in the campaign's misc save
// data: the music playing (with its position when positional), the music
// request the scripts last issued, a copy of the music taken while no
// checkpoint has been reached, and the six category levels. 22 bytes with
// six levels: music index (16 bits), position x, y, z (three floats),
// request (16 bits), each level as a signed byte of hundredths.
#include "engine/core/KzVector3.h"
#include "prog/game/save/cMiscData.h"

class cSoundSaveParam : public cMiscDataParam {
    KZ_DTI_DECLARE(cSoundSaveParam)
public:
    static constexpr u32 LEVEL_NUM = 6;
    // The unset position's bit pattern, in all four words.
    static constexpr u32 UNSET_BITS = 0xEEEEEEEEu;

    // Made by the class's factory: no level array.
    cSoundSaveParam();
    // Linked in front of the list's records, with six levels.
    explicit cSoundSaveParam(cMiscData* list);
    ~cSoundSaveParam() override;

    void write(s32 kind, KzBufferedWriter* writer, u32 options) override;
    void read(s32 kind, KzBufferedReader* reader, u32 options) override;
    void reset() override;

    void copyLevels();
    void recordBgm(s32 index, const KzVector3* position);
    void clearBgm();
    void setBgmRequest(u32 request);
    void restore();

    static KzVector3 unsetPosition();
    static bool isUnset(const KzVector3& v);
    // Installs the maker of the campaign's record.
    static void installInMiscData();

    s32 mBgm = -1;
    KzVector3 mBgmPosition;
    s32 mBgmRequest = -1;
    f32* mpLevels = nullptr;
    u32 mLevelNum = 0;
    s32 mStartBgm = -1;
    KzVector3 mStartBgmPosition;
    bool mIsLocked = false;
};
