#include "prog/game/game_systems/sGameFlags.h"

#include <cstdio>
#include <new>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/system/utility/check.h"

namespace {

constexpr const char* kGameFlagsFile = "prog/game/game_systems/sGameFlags";


// The named bits of each kind, by word, as (name, mask) pairs.
const game_flags::MaskName kGameFlagsSystem0[] = {
    {"エリア初期化完了", 0x1},
    {"タイトルメイン画面まで進んだ", 0x2},
};
const game_flags::MaskName kGameFlagsCommon0[] = {
    {"ポーズ中", 0x1},
    {"コンティニュー後", 0x2},
    {"BGMをコンティニューさせない", 0x4},
    {"コンティニュー選択直後", 0x8},
};
const game_flags::MaskName kGameFlagsPlayer0[] = {{"無敵", 0x1}};
const game_flags::MaskName kGameFlagsEnemy0[] = {{"行動しない", 0x1}};
const game_flags::MaskName kGameFlagsLoadRoom0[] = {{"演出開始", 0x1}, {"演出終了", 0x2}};
const game_flags::MaskName kGameFlagsGame0[] = {
    {"シーン間移動", 0x1},
    {"カット間移動", 0x2},
    {"UDS注意喚起終了", 0x4},
    {"NEX注意喚起終了", 0x8},
    {"タイトルメニュー画面にジャンプ", 0x10},
    {"リスタート処理中", 0x40},
    {"Sortie:リタイア", 0x80},
    {"Sortie:死亡", 0x100},
    {"通信エラーによりQUIT", 0x200},
    {"通信エラーの際にカットインを表示したか", 0x400},
    {"振動リクエストを無効にするか", 0x800},
};
const game_flags::MaskName kGameFlagsEpisode0[] = {
    {"シーン初期化", 0x1},
    {"シーン開始", 0x2},
    {"シーン終了", 0x4},
    {"カットジャンプ", 0x8},
    {"CutJump-同期", 0x10},
    {"CutJump-座標を継続", 0x20},
    {"RESTART/QUIT", 0x40},
    {"初回シーン(冒頭FIXイベント再生)", 0x80},
    {"シーン開始FIXデモ終了", 0x100},
    {"カット移動時FIXデモでBGMを再生した", 0x200},
    {"通信用、QUITをもらった", 0x400},
    {"ゴーストシップで真のゴールに到達（テンポラリ）", 0x800},
    {"いずれかのカットの初期化処理を通った", 0x1000},
    {"AC使用イベント", 0x2000},
    {"AC無効", 0x4000},
};
const game_flags::MaskName kGameFlagsCut0[] = {
    {"カット初期化", 0x1},
    {"カット開始", 0x2},
    {"カット終了", 0x4},
    {"失敗", 0x8},
    {"死亡", 0x10},
    {"ラッシュモード", 0x20},
    {"ラッシュ終了", 0x40},
    {"別ブロックパートナー死亡", 0x80},
    {"カット開始時通信同期終了", 0x100},
    {"シーン開始FIXデモを再生した", 0x200},
    {"初期配置終了", 0x400},
};

#define GAME_FLAGS_EVENT(n) {"イベント" #n, 1u << (n % 32)}
const game_flags::MaskName kGameFlagsEvent0[] = {
    GAME_FLAGS_EVENT(00), GAME_FLAGS_EVENT(01), GAME_FLAGS_EVENT(02), GAME_FLAGS_EVENT(03), GAME_FLAGS_EVENT(04),
    GAME_FLAGS_EVENT(05), GAME_FLAGS_EVENT(06), GAME_FLAGS_EVENT(07), {"イベント08", 1u << 8}, {"イベント09", 1u << 9},
    GAME_FLAGS_EVENT(10), GAME_FLAGS_EVENT(11), GAME_FLAGS_EVENT(12), GAME_FLAGS_EVENT(13), GAME_FLAGS_EVENT(14),
    GAME_FLAGS_EVENT(15), GAME_FLAGS_EVENT(16), GAME_FLAGS_EVENT(17), GAME_FLAGS_EVENT(18), GAME_FLAGS_EVENT(19),
    GAME_FLAGS_EVENT(20), GAME_FLAGS_EVENT(21), GAME_FLAGS_EVENT(22), GAME_FLAGS_EVENT(23), GAME_FLAGS_EVENT(24),
    GAME_FLAGS_EVENT(25), GAME_FLAGS_EVENT(26), GAME_FLAGS_EVENT(27), GAME_FLAGS_EVENT(28), GAME_FLAGS_EVENT(29),
    GAME_FLAGS_EVENT(30), GAME_FLAGS_EVENT(31),
};
const game_flags::MaskName kGameFlagsEvent1[] = {
    GAME_FLAGS_EVENT(32), GAME_FLAGS_EVENT(33), GAME_FLAGS_EVENT(34), GAME_FLAGS_EVENT(35), GAME_FLAGS_EVENT(36),
    GAME_FLAGS_EVENT(37), GAME_FLAGS_EVENT(38), GAME_FLAGS_EVENT(39), GAME_FLAGS_EVENT(40), GAME_FLAGS_EVENT(41),
    GAME_FLAGS_EVENT(42), GAME_FLAGS_EVENT(43), GAME_FLAGS_EVENT(44), GAME_FLAGS_EVENT(45), GAME_FLAGS_EVENT(46),
    GAME_FLAGS_EVENT(47), GAME_FLAGS_EVENT(48), GAME_FLAGS_EVENT(49), GAME_FLAGS_EVENT(50), GAME_FLAGS_EVENT(51),
    GAME_FLAGS_EVENT(52), GAME_FLAGS_EVENT(53), GAME_FLAGS_EVENT(54), GAME_FLAGS_EVENT(55), GAME_FLAGS_EVENT(56),
    GAME_FLAGS_EVENT(57), GAME_FLAGS_EVENT(58), GAME_FLAGS_EVENT(59), GAME_FLAGS_EVENT(60),
};
#undef GAME_FLAGS_EVENT

template <class Kind>
struct GameFlagsNames;
#define GAME_FLAGS_NAMES_ONE(Kind, table)                                           \
    template <>                                                                     \
    struct GameFlagsNames<game_flags::Kind> {                                       \
        static constexpr const game_flags::MaskName* words[1] = {table};                       \
        static constexpr u32 counts[1] = {sizeof(table) / sizeof(table[0])};        \
    };
GAME_FLAGS_NAMES_ONE(System, kGameFlagsSystem0)
GAME_FLAGS_NAMES_ONE(Common, kGameFlagsCommon0)
GAME_FLAGS_NAMES_ONE(Player, kGameFlagsPlayer0)
GAME_FLAGS_NAMES_ONE(Enemy, kGameFlagsEnemy0)
GAME_FLAGS_NAMES_ONE(LoadRoom, kGameFlagsLoadRoom0)
GAME_FLAGS_NAMES_ONE(Game, kGameFlagsGame0)
GAME_FLAGS_NAMES_ONE(Episode, kGameFlagsEpisode0)
GAME_FLAGS_NAMES_ONE(Cut, kGameFlagsCut0)
#undef GAME_FLAGS_NAMES_ONE
template <>
struct GameFlagsNames<game_flags::Event> {
    static constexpr const game_flags::MaskName* words[2] = {kGameFlagsEvent0, kGameFlagsEvent1};
    static constexpr u32 counts[2] = {sizeof(kGameFlagsEvent0) / sizeof(kGameFlagsEvent0[0]),
                                      sizeof(kGameFlagsEvent1) / sizeof(kGameFlagsEvent1[0])};
};

// The bit a one-bit mask names, found by rotating 1 left; -1 for any other mask.
s32 gameFlagsBitOfMask(u32 mask) {
    u32 probe = 1;
    for (s32 bit = 0; bit < 32; ++bit) {
        if (probe == mask) return bit;
        probe = probe << 1 | probe >> 31;
    }
    return -1;
}

}  // namespace

KZ_DTI_DEFINE_NO_FACTORY(cFlagsInterface, KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, KzDTI::FLAG_ABSTRACT);

cFlagsInterface::~cFlagsInterface() { delete[] mpNameTable; }

const char* cFlagsInterface::getFlagName(u32 bit) const {
    for (s32 i = 0; mpNameTable && i < mNameRowNum && mpNameTable[i].name; ++i)
        if (static_cast<u32>(mpNameTable[i].bit) == bit) return mpNameTable[i].name;
    return nullptr;
}

void cFlagsInterface::buildNameTable(const game_flags::MaskName* const* words, const u32* counts, u32 wordNum) {
    u32 rows = 1;
    for (u32 w = 0; w < wordNum; ++w) rows += counts[w];
    delete[] mpNameTable;
    mpNameTable = new (std::nothrow) game_flags::NameRow[rows];
    UTILITY_CHECK(kGameFlagsFile, 212, mpNameTable != nullptr, "ptr_ != nullptr");
    s32 n = 0;
    for (u32 w = 0; w < wordNum; ++w) {
        for (u32 i = 0; i < counts[w]; ++i) {
            const s32 bit = gameFlagsBitOfMask(words[w][i].mask);
            if (bit < 0) continue;
            mpNameTable[n++] = {words[w][i].name, bit + static_cast<s32>(32 * w)};
        }
    }
    mpNameTable[n++] = {nullptr, 0};
    mNameRowNum = n;
}

template <class Kind>
cGameFlagsHolder<Kind>::cGameFlagsHolder() {
    using Names = GameFlagsNames<Kind>;
    buildNameTable(Names::words, Names::counts, Kind::WORD_NUM);
    sGameFlags* flags = sGameFlags::peekInstance();
    UTILITY_CHECK(kGameFlagsFile, 95, flags != nullptr, "false");
    sRegistrationIndex = static_cast<s32>(flags->getHolderNum());
}

template <class Kind>
cGameFlagsHolder<Kind>::~cGameFlagsHolder() {
    sRegistrationIndex = -1;
}

template <class Kind>
u32* cGameFlagsHolder<Kind>::getWord(u32 index) {
    if constexpr (Kind::WORD_NUM == 1) {
        UTILITY_CHECK(kGameFlagsFile, 183, index < 1, "index < 1");
    } else {
        UTILITY_CHECK(kGameFlagsFile, 354, index < Kind::WORD_NUM, "index < buf_size");
    }
    return &mWords[index];
}

template <class Kind>
void cGameFlagsHolder<Kind>::createProperty(KzPropertyList* list) {
    cFlagsInterface::createProperty(list);
    // The entry's name is formatted once for the kind.
    static char sName[128];
    if (sName[0] == '\0') std::snprintf(sName, sizeof(sName), "mGameFlag<%s>", Kind::NAME);
    list->add(KzProperty::array(sName, static_cast<u16>(KzProperty::ATTR_ARRAY | mPropertyAttr), this, mWords,
                                Kind::WORD_NUM));
}

#define GAME_FLAGS_HOLDER_DEFINE(Kind)                                                                   \
    template class cGameFlagsHolder<game_flags::Kind>;                                                   \
    template <>                                                                                          \
    KZ_DTI_DEFINE_NAMED(cGameFlagsHolder<game_flags::Kind>, "cGameFlagsHolder<" #Kind ">", cFlagsInterface, 0, 0, \
                        true)
GAME_FLAGS_HOLDER_DEFINE(System);
GAME_FLAGS_HOLDER_DEFINE(Common);
GAME_FLAGS_HOLDER_DEFINE(Player);
GAME_FLAGS_HOLDER_DEFINE(Enemy);
GAME_FLAGS_HOLDER_DEFINE(LoadRoom);
GAME_FLAGS_HOLDER_DEFINE(Game);
GAME_FLAGS_HOLDER_DEFINE(Episode);
GAME_FLAGS_HOLDER_DEFINE(Cut);
GAME_FLAGS_HOLDER_DEFINE(Event);
#undef GAME_FLAGS_HOLDER_DEFINE

KZ_DTI_DEFINE(sGameFlags, cSystem, 0, 0);

namespace {
template <class Kind>
void gameFlagsAppend(KzArray& array) {
    // The constructor reads the array's length as its registration index.
    array.add(new cGameFlagsHolder<Kind>());
}
}  // namespace

sGameFlags::sGameFlags() {
    mFlags.mAutoDelete = true;
    gameFlagsAppend<game_flags::System>(mFlags);
    gameFlagsAppend<game_flags::Common>(mFlags);
    gameFlagsAppend<game_flags::Player>(mFlags);
    gameFlagsAppend<game_flags::Enemy>(mFlags);
    gameFlagsAppend<game_flags::LoadRoom>(mFlags);
    gameFlagsAppend<game_flags::Game>(mFlags);
    gameFlagsAppend<game_flags::Episode>(mFlags);
    gameFlagsAppend<game_flags::Cut>(mFlags);
    gameFlagsAppend<game_flags::Event>(mFlags);

    mKindRowNum = static_cast<s32>(mFlags.mLength) + 1;
    mpKindList = new (std::nothrow) KindRow[mKindRowNum];
    UTILITY_CHECK(kGameFlagsFile, 240, mpKindList != nullptr, "ptr_ != nullptr");
    for (u32 i = 0; i < mFlags.mLength; ++i) {
        KzObject* object = mFlags.mpArray[i];
        cFlagsInterface* holder =
            object && object->getDTI()->isKindOf(&cFlagsInterface::DTI) ? static_cast<cFlagsInterface*>(object) : nullptr;
        mpKindList[i] = {holder ? holder->getName() : nullptr, object ? object->getDTI()->getID() : 0};
    }
    mpKindList[mFlags.mLength] = {nullptr, 0};
}

sGameFlags::~sGameFlags() {
    mFlags.clear(true);
    delete[] mpKindList;
    mpKindList = nullptr;
}

void sGameFlags::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::objectField("mGameFlags", 0, this, &mFlags, &KzArray::DTI));
}

cFlagsInterface* sGameFlags::getFlagsByClassId(u32 classId) const {
    for (u32 i = 0; i < mFlags.mLength; ++i) {
        KzObject* object = mFlags.mpArray[i];
        if (object && object->getDTI()->getID() == classId) return static_cast<cFlagsInterface*>(object);
    }
    return nullptr;
}
