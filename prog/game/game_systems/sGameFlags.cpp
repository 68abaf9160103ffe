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
    {"\x83\x47\x83\x8A\x83\x41\x8F\x89\x8A\xFA\x89\xBB\x8A\xAE\x97\xB9", 0x1},  // エリア初期化完了
    {"\x83\x5E\x83\x43\x83\x67\x83\x8B\x83\x81\x83\x43\x83\x93\x89\xE6\x96\xCA\x82\xDC\x82\xC5\x90\x69\x82\xF1\x82\xBE", 0x2},  // タイトルメイン画面まで進んだ
};
const game_flags::MaskName kGameFlagsCommon0[] = {
    {"\x83\x7C\x81\x5B\x83\x59\x92\x86", 0x1},  // ポーズ中
    {"\x83\x52\x83\x93\x83\x65\x83\x42\x83\x6A\x83\x85\x81\x5B\x8C\xE3", 0x2},  // コンティニュー後
    {"BGM\x82\xF0\x83\x52\x83\x93\x83\x65\x83\x42\x83\x6A\x83\x85\x81\x5B\x82\xB3\x82\xB9\x82\xC8\x82\xA2", 0x4},  // BGMをコンティニューさせない
    {"\x83\x52\x83\x93\x83\x65\x83\x42\x83\x6A\x83\x85\x81\x5B\x91\x49\x91\xF0\x92\xBC\x8C\xE3", 0x8},  // コンティニュー選択直後
};
const game_flags::MaskName kGameFlagsPlayer0[] = {{"\x96\xB3\x93\x47", 0x1}};  // 無敵
const game_flags::MaskName kGameFlagsEnemy0[] = {{"\x8D\x73\x93\xAE\x82\xB5\x82\xC8\x82\xA2", 0x1}};  // 行動しない
const game_flags::MaskName kGameFlagsLoadRoom0[] = {{"\x89\x89\x8F\x6F\x8A\x4A\x8E\x6E", 0x1}, {"\x89\x89\x8F\x6F\x8F\x49\x97\xB9", 0x2}};  // 演出開始 / 演出終了
const game_flags::MaskName kGameFlagsGame0[] = {
    {"\x83\x56\x81\x5B\x83\x93\x8A\xD4\x88\xDA\x93\xAE", 0x1},  // シーン間移動
    {"\x83\x4A\x83\x62\x83\x67\x8A\xD4\x88\xDA\x93\xAE", 0x2},  // カット間移動
    {"UDS\x92\x8D\x88\xD3\x8A\xAB\x8B\x4E\x8F\x49\x97\xB9", 0x4},  // UDS注意喚起終了
    {"NEX\x92\x8D\x88\xD3\x8A\xAB\x8B\x4E\x8F\x49\x97\xB9", 0x8},  // NEX注意喚起終了
    {"\x83\x5E\x83\x43\x83\x67\x83\x8B\x83\x81\x83\x6A\x83\x85\x81\x5B\x89\xE6\x96\xCA\x82\xC9\x83\x57\x83\x83\x83\x93\x83\x76", 0x10},  // タイトルメニュー画面にジャンプ
    {"\x83\x8A\x83\x58\x83\x5E\x81\x5B\x83\x67\x8F\x88\x97\x9D\x92\x86", 0x40},  // リスタート処理中
    {"Sortie:\x83\x8A\x83\x5E\x83\x43\x83\x41", 0x80},  // Sortie:リタイア
    {"Sortie:\x8E\x80\x96\x53", 0x100},  // Sortie:死亡
    {"\x92\xCA\x90\x4D\x83\x47\x83\x89\x81\x5B\x82\xC9\x82\xE6\x82\xE8QUIT", 0x200},  // 通信エラーによりQUIT
    {"\x92\xCA\x90\x4D\x83\x47\x83\x89\x81\x5B\x82\xCC\x8D\xDB\x82\xC9\x83\x4A\x83\x62\x83\x67\x83\x43\x83\x93\x82\xF0\x95\x5C\x8E\xA6\x82\xB5\x82\xBD\x82\xA9", 0x400},  // 通信エラーの際にカットインを表示したか
    {"\x90\x55\x93\xAE\x83\x8A\x83\x4E\x83\x47\x83\x58\x83\x67\x82\xF0\x96\xB3\x8C\xF8\x82\xC9\x82\xB7\x82\xE9\x82\xA9", 0x800},  // 振動リクエストを無効にするか
};
const game_flags::MaskName kGameFlagsEpisode0[] = {
    {"\x83\x56\x81\x5B\x83\x93\x8F\x89\x8A\xFA\x89\xBB", 0x1},  // シーン初期化
    {"\x83\x56\x81\x5B\x83\x93\x8A\x4A\x8E\x6E", 0x2},  // シーン開始
    {"\x83\x56\x81\x5B\x83\x93\x8F\x49\x97\xB9", 0x4},  // シーン終了
    {"\x83\x4A\x83\x62\x83\x67\x83\x57\x83\x83\x83\x93\x83\x76", 0x8},  // カットジャンプ
    {"CutJump-\x93\xAF\x8A\xFA", 0x10},  // CutJump-同期
    {"CutJump-\x8D\xC0\x95\x57\x82\xF0\x8C\x70\x91\xB1", 0x20},  // CutJump-座標を継続
    {"RESTART/QUIT", 0x40},
    {"\x8F\x89\x89\xF1\x83\x56\x81\x5B\x83\x93(\x96\x60\x93\xAA" "FIX\x83\x43\x83\x78\x83\x93\x83\x67\x8D\xC4\x90\xB6)", 0x80},  // 初回シーン(冒頭FIXイベント再生)
    {"\x83\x56\x81\x5B\x83\x93\x8A\x4A\x8E\x6E" "FIX\x83\x66\x83\x82\x8F\x49\x97\xB9", 0x100},  // シーン開始FIXデモ終了
    {"\x83\x4A\x83\x62\x83\x67\x88\xDA\x93\xAE\x8E\x9E" "FIX\x83\x66\x83\x82\x82\xC5" "BGM\x82\xF0\x8D\xC4\x90\xB6\x82\xB5\x82\xBD", 0x200},  // カット移動時FIXデモでBGMを再生した
    {"\x92\xCA\x90\x4D\x97\x70\x81\x41QUIT\x82\xF0\x82\xE0\x82\xE7\x82\xC1\x82\xBD", 0x400},  // 通信用、QUITをもらった
    {"\x83\x53\x81\x5B\x83\x58\x83\x67\x83\x56\x83\x62\x83\x76\x82\xC5\x90\x5E\x82\xCC\x83\x53\x81\x5B\x83\x8B\x82\xC9\x93\x9E\x92\x42\x81\x69\x83\x65\x83\x93\x83\x7C\x83\x89\x83\x8A\x81\x6A", 0x800},  // ゴーストシップで真のゴールに到達（テンポラリ）
    {"\x82\xA2\x82\xB8\x82\xEA\x82\xA9\x82\xCC\x83\x4A\x83\x62\x83\x67\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x8F\x88\x97\x9D\x82\xF0\x92\xCA\x82\xC1\x82\xBD", 0x1000},  // いずれかのカットの初期化処理を通った
    {"AC\x8E\x67\x97\x70\x83\x43\x83\x78\x83\x93\x83\x67", 0x2000},  // AC使用イベント
    {"AC\x96\xB3\x8C\xF8", 0x4000},  // AC無効
};
const game_flags::MaskName kGameFlagsCut0[] = {
    {"\x83\x4A\x83\x62\x83\x67\x8F\x89\x8A\xFA\x89\xBB", 0x1},  // カット初期化
    {"\x83\x4A\x83\x62\x83\x67\x8A\x4A\x8E\x6E", 0x2},  // カット開始
    {"\x83\x4A\x83\x62\x83\x67\x8F\x49\x97\xB9", 0x4},  // カット終了
    {"\x8E\xB8\x94\x73", 0x8},  // 失敗
    {"\x8E\x80\x96\x53", 0x10},  // 死亡
    {"\x83\x89\x83\x62\x83\x56\x83\x85\x83\x82\x81\x5B\x83\x68", 0x20},  // ラッシュモード
    {"\x83\x89\x83\x62\x83\x56\x83\x85\x8F\x49\x97\xB9", 0x40},  // ラッシュ終了
    {"\x95\xCA\x83\x75\x83\x8D\x83\x62\x83\x4E\x83\x70\x81\x5B\x83\x67\x83\x69\x81\x5B\x8E\x80\x96\x53", 0x80},  // 別ブロックパートナー死亡
    {"\x83\x4A\x83\x62\x83\x67\x8A\x4A\x8E\x6E\x8E\x9E\x92\xCA\x90\x4D\x93\xAF\x8A\xFA\x8F\x49\x97\xB9", 0x100},  // カット開始時通信同期終了
    {"\x83\x56\x81\x5B\x83\x93\x8A\x4A\x8E\x6E" "FIX\x83\x66\x83\x82\x82\xF0\x8D\xC4\x90\xB6\x82\xB5\x82\xBD", 0x200},  // シーン開始FIXデモを再生した
    {"\x8F\x89\x8A\xFA\x94\x7A\x92\x75\x8F\x49\x97\xB9", 0x400},  // 初期配置終了
};

#define GAME_FLAGS_EVENT(n) {"\x83\x43\x83\x78\x83\x93\x83\x67" #n, 1u << (n % 32)}  // イベント
const game_flags::MaskName kGameFlagsEvent0[] = {
    GAME_FLAGS_EVENT(00), GAME_FLAGS_EVENT(01), GAME_FLAGS_EVENT(02), GAME_FLAGS_EVENT(03), GAME_FLAGS_EVENT(04),
    GAME_FLAGS_EVENT(05), GAME_FLAGS_EVENT(06), GAME_FLAGS_EVENT(07), {"\x83\x43\x83\x78\x83\x93\x83\x67" "08", 1u << 8}, {"\x83\x43\x83\x78\x83\x93\x83\x67" "09", 1u << 9},  // イベント08 / イベント09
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

// The class record's specialisation comes before the explicit instantiation,
// which would otherwise have instantiated the general one.
#define GAME_FLAGS_HOLDER_DEFINE(Kind)                                                                   \
    template <>                                                                                          \
    KZ_DTI_DEFINE_NAMED(cGameFlagsHolder<game_flags::Kind>, "cGameFlagsHolder<" #Kind ">", cFlagsInterface, 0, 0, \
                        true);                                                                           \
    template class cGameFlagsHolder<game_flags::Kind>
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
