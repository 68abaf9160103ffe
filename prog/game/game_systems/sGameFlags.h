#pragma once
// The game's run-time switches, grouped by kind into flag objects of one or
// two 32-bit words with named bits (System, Common, Player, Enemy, LoadRoom,
// Game, Episode, Cut and the script switches of Event). sGameFlags owns one
// holder of every kind; all flags start clear whenever it is made. Event
// scripts reach a kind through its class id (getFlagsByClassId).
//
//   sGameFlags::getInstance()->getSystemFlags()->check(game_flags::SYSTEM_AREA_READY)
#include "engine/core/KzArray.h"
#include "engine/core/KzObject.h"
#include "prog/game/utility/cGameSystem.h"

namespace game_flags {
// System kind: the current area has finished initialising (the episode and
// cut systems move only while it is set).
inline constexpr u32 SYSTEM_AREA_READY = 0;

// The kinds, in registration order.
struct System {
    static constexpr const char* NAME = "System";
    static constexpr u32 FLAG_NUM = 2, WORD_NUM = 1, INDEX = 0;
};
struct Common {
    static constexpr const char* NAME = "Common";
    static constexpr u32 FLAG_NUM = 4, WORD_NUM = 1, INDEX = 1;
};
struct Player {
    static constexpr const char* NAME = "Player";
    static constexpr u32 FLAG_NUM = 1, WORD_NUM = 1, INDEX = 2;
};
struct Enemy {
    static constexpr const char* NAME = "Enemy";
    static constexpr u32 FLAG_NUM = 1, WORD_NUM = 1, INDEX = 3;
};
struct LoadRoom {
    static constexpr const char* NAME = "LoadRoom";
    static constexpr u32 FLAG_NUM = 2, WORD_NUM = 1, INDEX = 4;
};
struct Game {
    static constexpr const char* NAME = "Game";
    static constexpr u32 FLAG_NUM = 12, WORD_NUM = 1, INDEX = 5;
};
struct Episode {
    static constexpr const char* NAME = "Episode";
    static constexpr u32 FLAG_NUM = 16, WORD_NUM = 1, INDEX = 6;
};
struct Cut {
    static constexpr const char* NAME = "Cut";
    static constexpr u32 FLAG_NUM = 11, WORD_NUM = 1, INDEX = 7;
};
struct Event {
    static constexpr const char* NAME = "Event";
    static constexpr u32 FLAG_NUM = 61, WORD_NUM = 2, INDEX = 8;
};
inline constexpr u32 KIND_NUM = 9;

// One row of a kind's name table; the table ends with {nullptr, 0}.
struct NameRow {
    const char* name;
    s32 bit;
};
// One named bit of a word as the kinds list them: the mask has its bit set.
struct MaskName {
    const char* name;
    u32 mask;
};
}  // namespace game_flags

// One kind of flags.
class cFlagsInterface : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
    KZ_DTI_DECLARE(cFlagsInterface)
public:
    ~cFlagsInterface() override;

    virtual void on(u32 bit) = 0;
    virtual void off(u32 bit) = 0;
    virtual void reverse(u32 bit) = 0;
    void set(u32 bit, bool value) {
        if (value) on(bit);
        else off(bit);
    }
    virtual bool check(u32 bit) const = 0;
    virtual s32 getFlagNum() const = 0;
    virtual s32 getWordNum() const = 0;
    virtual bool isAny() const = 0;
    virtual void clear() = 0;
    virtual const char* getName() const = 0;
    // Word `index`; an index past the kind's words stops the program.
    virtual u32* getWord(u32 index) = 0;

    // The named bits, ending with a null row; the row count includes it.
    const game_flags::NameRow* getNameTable() const { return mpNameTable; }
    s32 getNameRowNum() const { return mNameRowNum; }
    // The name of a bit, or null when it has none.
    const char* getFlagName(u32 bit) const;

protected:
    cFlagsInterface() = default;
    // Builds the name table from (name, mask) pairs of each word; a mask
    // naming no single bit is skipped.
    void buildNameTable(const game_flags::MaskName* const* words, const u32* counts, u32 wordNum);

    game_flags::NameRow* mpNameTable = nullptr;
    s32 mNameRowNum = 0;
};

// The holder of one kind.
template <class Kind>
class cGameFlagsHolder final : public cFlagsInterface {
    KZ_DTI_DECLARE(cGameFlagsHolder)
public:
    cGameFlagsHolder();
    ~cGameFlagsHolder() override;

    void on(u32 bit) override {
        if (u32* w = wordOf(bit)) *w |= 1u << (bit & 31);
    }
    void off(u32 bit) override {
        if (u32* w = wordOf(bit)) *w &= ~(1u << (bit & 31));
    }
    void reverse(u32 bit) override {
        if (u32* w = wordOf(bit)) *w ^= 1u << (bit & 31);
    }
    bool check(u32 bit) const override {
        const u32* w = const_cast<cGameFlagsHolder*>(this)->wordOf(bit);
        return w && ((*w >> (bit & 31)) & 1u);
    }
    s32 getFlagNum() const override { return Kind::FLAG_NUM; }
    s32 getWordNum() const override { return Kind::WORD_NUM; }
    bool isAny() const override {
        for (u32 w : mWords)
            if (w) return true;
        return false;
    }
    void clear() override {
        for (u32& w : mWords) w = 0;
    }
    const char* getName() const override { return Kind::NAME; }
    u32* getWord(u32 index) override;
    void createProperty(KzPropertyList* list) override;

    // Ored into the attributes of the kind's property.
    u32 mPropertyAttr = 0;

    // The kind's position in sGameFlags' array; -1 while no holder exists.
    static inline s32 sRegistrationIndex = -1;

private:
    // A one-word kind takes the bit modulo 32; a kind of more words ignores a
    // bit past its last word (null).
    u32* wordOf(u32 bit) {
        if constexpr (Kind::WORD_NUM == 1) {
            return &mWords[0];
        } else {
            return bit / 32 < Kind::WORD_NUM ? &mWords[bit / 32] : nullptr;
        }
    }

    u32 mWords[Kind::WORD_NUM] = {};
};

class sGameFlags : public cGameSystem<sGameFlags> {
    KZ_DTI_DECLARE(sGameFlags)
public:
    struct KindRow {
        const char* name;
        u32 classId;
    };

    sGameFlags();
    ~sGameFlags() override;

    void createProperty(KzPropertyList* list) override;

    cFlagsInterface* getSystemFlags() const { return at(cGameFlagsHolder<game_flags::System>::sRegistrationIndex); }
    cFlagsInterface* getCommonFlags() const { return at(cGameFlagsHolder<game_flags::Common>::sRegistrationIndex); }
    cFlagsInterface* getPlayerFlags() const { return at(cGameFlagsHolder<game_flags::Player>::sRegistrationIndex); }
    cFlagsInterface* getEnemyFlags() const { return at(cGameFlagsHolder<game_flags::Enemy>::sRegistrationIndex); }
    cFlagsInterface* getLoadRoomFlags() const {
        return at(cGameFlagsHolder<game_flags::LoadRoom>::sRegistrationIndex);
    }
    cFlagsInterface* getGameFlags() const { return at(cGameFlagsHolder<game_flags::Game>::sRegistrationIndex); }
    cFlagsInterface* getEpisodeFlags() const {
        return at(cGameFlagsHolder<game_flags::Episode>::sRegistrationIndex);
    }
    cFlagsInterface* getCutFlags() const { return at(cGameFlagsHolder<game_flags::Cut>::sRegistrationIndex); }
    cFlagsInterface* getEventFlags() const { return at(cGameFlagsHolder<game_flags::Event>::sRegistrationIndex); }
    // The first holder whose class id is `classId`; null when none.
    cFlagsInterface* getFlagsByClassId(u32 classId) const;

    u32 getHolderNum() const { return mFlags.mLength; }
    // The kind list: one row per holder, then a row of zeros.
    const KindRow* getKindList() const { return mpKindList; }
    s32 getKindRowNum() const { return mKindRowNum; }

private:
    cFlagsInterface* at(s32 index) const {
        return index >= 0 && static_cast<u32>(index) < mFlags.mLength ? static_cast<cFlagsInterface*>(mFlags.mpArray[index])
                                                                       : nullptr;
    }

    KzArray mFlags;
    KindRow* mpKindList = nullptr;
    s32 mKindRowNum = 0;
};
