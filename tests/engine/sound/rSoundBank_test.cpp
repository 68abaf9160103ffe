#include "engine/sound/rSoundBank.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sound/sSound.h"
#include "tests/engine/sound/SoundFileWriter.h"

namespace {

struct BankEntry {
    std::string path;
    u8 weight = 0;
    u16 windowLow = 0, windowHigh = 0;
    u8 keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
    bool linked = false;
    u8 link = 0;
};

struct BankSound {
    u16 number;
    u32 first, count, totalWeight;
    bool noRepeat = false;
};

soundtest::Bytes bankFile(const std::vector<BankSound>& sounds, const std::vector<BankEntry>& entries,
                          u32 version = 2, u32 groups = 0) {
    soundtest::Bytes b;
    b.tag("SBKR").u32v(version).u32v(static_cast<u32>(sounds.size())).u32v(static_cast<u32>(entries.size())).u32v(groups);
    for (const BankSound& s : sounds)
        b.u32v(s.number | s.count << 17 | (s.noRepeat ? 0x80000000u : 0)).u32v(s.first).u32v(s.totalWeight);
    for (const BankEntry& e : entries) {
        b.text(e.path);
        std::vector<u8> body(80, 0);  // bytes 4..83 of the entry
        body[10 - 4] = e.linked ? 1 : 0;
        body[12 - 4] = e.weight;
        body[19 - 4] = e.link;
        body[28 - 4] = e.velocityLow;
        body[29 - 4] = e.velocityHigh;
        body[66 - 4] = static_cast<u8>(e.windowLow);
        body[67 - 4] = static_cast<u8>(e.windowLow >> 8);
        body[68 - 4] = static_cast<u8>(e.windowHigh);
        body[69 - 4] = static_cast<u8>(e.windowHigh >> 8);
        body[80 - 4] = e.keyLow;
        body[81 - 4] = e.keyHigh;
        b.raw(body);
    }
    for (u32 g = 0; g < groups; ++g) b.f32v(0.5f).u8v(g + 3).u8v(0).u16v(static_cast<u16>(-100 * static_cast<s32>(g)));
    return b;
}

struct Handed {
    std::vector<std::pair<s32, u32>> notes;  // entry index, variation
    const rSoundBank* bank = nullptr;
    size_t stopAfter = 1000;
};

bool collectNote(const rSoundBank::Entry* entry, void* user, u32 variation) {
    Handed* h = static_cast<Handed*>(user);
    h->notes.emplace_back(h->bank->getEntryIndex(entry), variation);
    return h->notes.size() < h->stopAfter;
}

std::vector<std::pair<s32, u32>> notesOf(const rSoundBank& bank, u16 sound, u8 key, u8 velocity, u32 draw,
                                         size_t stopAfter = 1000, u32* count = nullptr) {
    Handed h;
    h.bank = &bank;
    h.stopAfter = stopAfter;
    const u32 n = bank.forEachNoteDrawn(collectNote, &h, sound, key, velocity, draw);
    if (count) *count = n;
    return h.notes;
}

using Notes = std::vector<std::pair<s32, u32>>;

void loadThreeWeighted(rSoundBank& bank, bool noRepeat) {
    std::vector<BankEntry> e(3);
    for (u32 i = 0; i < 3; ++i) {
        e[i].weight = 10;
        e[i].windowLow = static_cast<u16>(10 * i);
        e[i].windowHigh = static_cast<u16>(10 * i + 9);
    }
    ASSERT_TRUE(soundtest::loadBytes(bank, bankFile({{7, 0, 3, 30, noRepeat}}, e).data()));
}

}  // namespace

TEST(rSoundBank, WeightedWindowsPickOneEntryEach) {
    rSoundBank bank;
    loadThreeWeighted(bank, false);
    EXPECT_EQ(notesOf(bank, 7, 255, 64, 5), (Notes{{0, 0}}));
    EXPECT_EQ(notesOf(bank, 7, 255, 64, 15), (Notes{{1, 1}}));
    EXPECT_EQ(notesOf(bank, 7, 255, 64, 30 + 29), (Notes{{2, 2}}));  // drawn modulo the total weight
    EXPECT_EQ(notesOf(bank, 8, 255, 64, 0), Notes{});                // no such sound
}

TEST(rSoundBank, NoRepeatStepsOverTheLastPick) {
    sSound sound;
    rSoundBank bank;
    loadThreeWeighted(bank, true);
    sound.recordVariation(&bank, 7, 1);
    // R runs over [0, 20): below 10 the first entry, 10 to 19 steps to the third.
    EXPECT_EQ(notesOf(bank, 7, 255, 64, 9), (Notes{{0, 0}}));
    EXPECT_EQ(notesOf(bank, 7, 255, 64, 10), (Notes{{2, 2}}));
    EXPECT_EQ(notesOf(bank, 7, 255, 64, 19), (Notes{{2, 2}}));
    EXPECT_EQ(notesOf(bank, 7, 255, 64, 20), (Notes{{0, 0}}));  // 20 mod 20
    // Another bank's history does not count.
    rSoundBank other;
    loadThreeWeighted(other, true);
    EXPECT_EQ(notesOf(other, 7, 255, 64, 15), (Notes{{1, 1}}));
}

TEST(rSoundBank, LayersRangesAndLinkedEntries) {
    rSoundBank bank;
    std::vector<BankEntry> e(5);
    e[0].keyLow = 40;  // layer, keys 40..60
    e[0].keyHigh = 60;
    e[0].link = 3;
    e[1].velocityLow = 100;  // layer for loud notes only
    e[2].linked = true;       // follows entry 0
    e[2].link = 3;
    e[3].weight = 5;  // window [1, 4]: not picked by R = 0
    e[3].windowLow = 1;
    e[3].windowHigh = 4;
    e[4].weight = 5;  // window [0, 0]
    ASSERT_TRUE(soundtest::loadBytes(bank, bankFile({{1, 0, 5, 0}}, e).data()));

    // Total weight 0: R is 0.
    EXPECT_EQ(notesOf(bank, 1, 50, 64, 3), (Notes{{0, 0}, {2, 0}, {4, 4}}));
    EXPECT_EQ(notesOf(bank, 1, 70, 120, 3), (Notes{{1, 1}, {4, 4}}));
    EXPECT_EQ(notesOf(bank, 1, 255, 120, 3), (Notes{{0, 0}, {2, 0}, {1, 1}, {4, 4}}));
    // A callback that stops at once hands out nothing; one that stops on the
    // linked note counts only the main one.
    u32 count = 99;
    notesOf(bank, 1, 50, 64, 0, 1, &count);
    EXPECT_EQ(count, 0u);
    notesOf(bank, 1, 50, 64, 0, 2, &count);
    EXPECT_EQ(count, 1u);
}

TEST(rSoundBank, SavesWhatItLoadsAndFindsGroups) {
    rSoundBank bank;
    std::vector<BankEntry> e(2);
    e[0].weight = 4;
    e[1].link = 9;
    soundtest::Bytes file = bankFile({{3, 0, 1, 4}, {4, 1, 1, 0}}, e, 2, 2);
    ASSERT_TRUE(soundtest::loadBytes(bank, file.data()));
    EXPECT_EQ(soundtest::saveBytes(bank), file.data());
    ASSERT_NE(bank.findGroup(4), nullptr);
    EXPECT_EQ(bank.findGroup(4)->getPitch(), -100);
    EXPECT_EQ(bank.findGroup(9), nullptr);
    ASSERT_NE(bank.findSound(4), nullptr);
    EXPECT_EQ(bank.findSound(4)->firstEntry, 1u);
}

TEST(rSoundBank, RefusesBadFilesAndKeepsItsContent) {
    rSoundBank bank;
    std::vector<BankEntry> one(1);
    ASSERT_TRUE(soundtest::loadBytes(bank, bankFile({{3, 0, 1, 0}}, one).data()));

    std::vector<BankEntry> longPath(1);
    longPath[0].path = std::string(64, 'a');
    std::vector<BankEntry> okPath(1);
    okPath[0].path = std::string(63, 'a');
    soundtest::Bytes truncated = bankFile({{3, 0, 1, 0}}, one);
    truncated.data().pop_back();
    soundtest::Bytes hugeCount = bankFile({}, {});
    hugeCount.putU32(12, 0x10000000u);
    const std::vector<std::vector<u8>> bad = {
        bankFile({{3, 0, 1, 0}}, one, 1).data(),            // version 1
        bankFile({{3, 0, 2, 0}}, one).data(),               // entries past the table
        bankFile({{3, 0xFFFFFFFFu, 1, 0}}, one).data(),     // first entry wraps
        bankFile({{3, 0, 1, 0}}, longPath).data(),          // path of 64 bytes
        truncated.data(),
        hugeCount.data(),
        {'S', 'B', 'K', 'R', 2, 0},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(soundtest::loadBytes(bank, bad[i])) << i;
        EXPECT_EQ(bank.getSoundNum(), 1u) << i;
        EXPECT_NE(bank.findSound(3), nullptr) << i;
    }
    // 63 characters fit; the source class is unknown, so the entry has no source.
    EXPECT_TRUE(soundtest::loadBytes(bank, bankFile({{5, 0, 1, 0}}, okPath).data()));
    EXPECT_EQ(bank.getEntry(0)->source, nullptr);
}
