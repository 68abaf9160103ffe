#pragma once
// sGameCommon: what belongs to the whole save rather than to one mode: the
// play time of the campaign and of co-op, the player's display name, the
// furthest campaign progress with four progress marks, the highest clear
// count, per-character selections and three flag sets. Its save record
// (28 bytes) also carries the configuration's two language choices:
//   u8 text language, u8 voice language, u8 first slot, u8 current slot,
//   u32 progress, u8 clear count, u8 switch, u8 x4 marks, u8 x6 selections
//   (class id >> 4, 255 none), u32 flag set B, u32 flag set C.
#include "prog/game/save/cSaveProcBase.h"
#include "prog/game/utility/cGameSystem.h"

class sGameCommon : public cGameSystem<sGameCommon> {
    KZ_DTI_DECLARE(sGameCommon)
public:
    static constexpr f32 PLAY_TIME_MAX = 3599999.0f;
    static constexpr u32 NAME_LENGTH = 16;
    static constexpr u32 PROGRESS_DEFAULT = 0x91010100u;
    static constexpr u32 SELECTION_NONE = 0x80000000u;
    static constexpr u32 SAVE_SIZE = 28;
    static const u32 PROGRESS_THRESHOLDS[4];

    class cSaveProc : public cSaveProcBase {
        KZ_DTI_DECLARE(cSaveProc)
    public:
        explicit cSaveProc(sGameCommon* owner = nullptr);
        bool save(s32 kind, KzBufferedWriter* writer, u32 options) override;
        bool load(s32 kind, KzBufferedReader* reader, u32 options) override;
        void reset(s32 kind, u32 options) override;

    private:
        sGameCommon* mpCommon;
    };

    sGameCommon();
    ~sGameCommon() override;

    // The reset of the scope: everything but flag sets B and C.
    void cleanup() override;
    // Play-time counting.
    void move() override;

    void setPlayTime(f32 seconds, u32 index);
    f32 getPlayTime(u32 index) const { return index < 2 ? mPlayTime[index] : 0.0f; }
    void splitPlayTime(u32 index, u32* hours, u32* minutes, u32* seconds) const;
    // Adds a frame's seconds to a mode's play time (whole seconds only).
    // Returns the whole seconds added.
    u32 addPlayTime(u32 index, f32 seconds);

    // The persona name from the store, else empty; cut to 16 characters.
    void updatePlayerName();
    // Fills the name from UTF-16 text as updatePlayerName does with the store's name.
    void setPlayerName(const char16_t* text, u32 length);
    const char16_t* getPlayerName() const { return mPlayerName; }

    void raiseLevel(u32 n);
    u32 getLevel() const { return mLevel; }
    void setProgressMark(u32 index, u32 value);
    u32 getProgressMark(u32 index) const { return index < 4 ? mProgressMark[index] : 0; }
    // Raises the progress to a scene id (campaign only).
    void updateProgress(u32 sceneId);
    void updateProgress();
    u32 getProgress() const { return mProgress; }

    void setSelection(u32 classId, s32 value);
    s32 getSelection(u32 classId) const;
    s32 getSelectionBySlot(u32 slot) const { return slot < 6 ? mSelection[slot] : static_cast<s32>(SELECTION_NONE); }

    void setFlagA(u32 bit) { mFlagA |= 1u << (bit % 32); }
    void clearFlagA(u32 bit) { mFlagA &= ~(1u << (bit % 32)); }
    bool testFlagA(u32 bit) const { return (mFlagA >> (bit % 32)) & 1u; }
    void setFlagB(u32 bit, bool on);
    bool testFlagB(u32 bit) const { return (mFlagB >> (bit % 32)) & 1u; }
    u32 getFlagB() const { return mFlagB; }
    bool testFlagC(u32 bit) const { return (mFlagC >> (bit % 32)) & 1u; }
    void setOnlineSwitch(bool on);
    bool getOnlineSwitch() const { return testFlagC(1); }
    u32 getFlagC() const { return mFlagC; }

    u32 getFirstSlot() const { return mFirstSlot; }
    void setFirstSlot(s32 slot) { mFirstSlot = slot >= 0 && slot < 13 ? static_cast<u32>(slot) : 0; }
    u32 getCurrentSlot() const { return mCurrentSlot; }
    void setCurrentSlot(s32 slot) { mCurrentSlot = slot >= 0 && slot < 13 ? static_cast<u32>(slot) : 0; }
    bool getSwitch() const { return mSwitch != 0; }

    // The play-time count may be held by a system the game holder knows
    // (the busy word of a further game system); installed by that system.
    using PlayTimeGate = bool (*)();
    static void setPlayTimeGate(PlayTimeGate gate);

private:
    u32 mFlagA = 0;
    f32 mPlayTime[2] = {};
    char16_t mPlayerName[NAME_LENGTH + 1] = {};
    f32 mFraction[2] = {};
    u32 mFirstSlot = 0;
    u32 mCurrentSlot = 0;
    u32 mProgress = PROGRESS_DEFAULT;
    u32 mLevel = 0;
    u32 mProgressMark[4] = {};
    u32 mSwitch = 1;
    s32 mSelection[6];
    u32 mFlagB = 0;
    u32 mFlagC = 0;
    cSaveProc mSaveProc;
};
