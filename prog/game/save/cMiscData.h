#pragma once
// Per-mode small records packed into the campaign and co-op data: each
// cMiscData is one save procedure (owner the save manager) holding an
// ordered list of records (cMiscDataParam) that it forwards save, load and
// reset to, in list order. The campaign's holds the
// campaign player record, the co-op's the co-op one; the sound settings
// record joins in front of it once the game's sound manager provides it.
#include "prog/game/save/cSaveProcBase.h"

class cMiscData;
class cPlayerSaveParam;

class cMiscDataParam : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
    KZ_DTI_DECLARE(cMiscDataParam)
public:
    // Appends the record to the list (none: unlinked); `atFront` puts it
    // before every record already there.
    explicit cMiscDataParam(cMiscData* list, bool atFront = false);
    ~cMiscDataParam() override;

    virtual void write(s32 kind, KzBufferedWriter* writer, u32 options) = 0;
    virtual void read(s32 kind, KzBufferedReader* reader, u32 options) = 0;
    virtual void reset() = 0;
    virtual void collect() {}
    virtual void apply() {}

    cMiscDataParam* getNext() const { return mpNext; }

private:
    friend class cMiscData;
    cMiscData* mpList;
    cMiscDataParam* mpPrev = nullptr;
    cMiscDataParam* mpNext = nullptr;
};

class cMiscData : public cSaveProcBase {
    KZ_DTI_DECLARE(cMiscData)
public:
    cMiscData(KzObject* owner, s32 index, u32 mask);
    ~cMiscData() override;

    bool save(s32 kind, KzBufferedWriter* writer, u32 options) override;
    bool load(s32 kind, KzBufferedReader* reader, u32 options) override;
    void reset(s32 kind, u32 options) override;

    cPlayerSaveParam* getPlayerParam() const { return mpPlayer; }
    // The sound settings record; null until the game's sound manager gives one.
    cMiscDataParam* getSoundParam() const { return mpSound; }
    cMiscDataParam* getFirst() const { return mpFirst; }

    // The sound layer stands above the save data: it installs the maker of
    // its record, which the campaign's misc data calls at construction.
    using SoundParamMaker = cMiscDataParam* (*)(cMiscData* list);
    static void setSoundParamMaker(SoundParamMaker maker);

protected:
    friend class cMiscDataParam;
    cMiscDataParam* mpFirst = nullptr;
    cMiscDataParam* mpLast = nullptr;
    cMiscDataParam* mpSound = nullptr;
    cPlayerSaveParam* mpPlayer = nullptr;
};

class cMiscDataCampaign : public cMiscData {
    KZ_DTI_DECLARE(cMiscDataCampaign)
public:
    explicit cMiscDataCampaign(KzObject* owner = nullptr);
};

class cMiscDataCoop : public cMiscData {
    KZ_DTI_DECLARE(cMiscDataCoop)
public:
    explicit cMiscDataCoop(KzObject* owner = nullptr);
};
