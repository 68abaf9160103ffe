#include "prog/game/table/sTableManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "tests/support/Stops.h"

namespace {

using Lines = std::vector<std::vector<u32>>;

struct EntrySpec {
    s32 no;
    Lines weights;
    std::vector<u32> row;
};

rTable::ValueTableBase* words(const std::vector<u32>& w, bool asFloat = false) {
    rTable::ValueTableBase* t = asFloat ? static_cast<rTable::ValueTableBase*>(new rTable::F32Table)
                                        : static_cast<rTable::ValueTableBase*>(new rTable::ValueTable);
    t->setCount(static_cast<u32>(w.size()));
    for (u32 i = 0; i < w.size(); ++i) t->setWord(i, w[i]);
    t->mValueNum = static_cast<u32>(w.size());
    return t;
}

rTable::cSheetData* sheet(s32 no, s32 type, u32 lines, u32 columns, std::initializer_list<EntrySpec> entries) {
    auto* s = new rTable::cSheetData;
    s->mSheetNo = no;
    s->mValueType = type;
    s->mLineNum = lines;
    s->mValueNum = columns;
    for (const EntrySpec& e : entries) {
        auto* d = new rTable::cTableData;
        d->mNo = e.no;
        d->mValueType = type;
        d->mLineNum = lines;
        d->mValueNum = columns;
        for (const auto& line : e.weights) d->mValueTable.add(words(line));
        if (!e.row.empty()) d->mDataTable.add(words(e.row, type == rTable::VALUE_F32));
        s->mData.add(d);
    }
    s->mDataNum = s->mData.mLength;
    return s;
}

u32 floatBits(f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A table file: sheet 1 walks three lines, one column each; sheet 2 has
// float results; sheet 3 only column numbers; sheet 4 no lines at all.
std::unique_ptr<rTable> sampleTable() {
    auto table = std::make_unique<rTable>();
    table->mMagic = rTable::MAGIC;
    table->addSheet(sheet(1, rTable::VALUE_S32, 3, 3, {{7, {{16, 0, 0}, {0, 16, 0}, {0, 0, 16}}, {100, 200, 300}}}));
    table->addSheet(sheet(2, rTable::VALUE_F32, 1, 2, {{0, {{0, 16}}, {floatBits(1.5f), floatBits(-2.25f)}}}));
    table->addSheet(sheet(3, rTable::VALUE_INDEX, 1, 3, {{0, {{0, 0, 16}}, {}}}));
    table->addSheet(sheet(4, rTable::VALUE_S32, 0, 2, {{0, {}, {5, 6}}}));
    return table;
}

std::vector<u8> saveTable(rTable& table) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    EXPECT_TRUE(table.save(&out));
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool loadTable(rTable& into, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return into.load(&in);
}

TEST(TableTest, ColumnsByWeight) {
    struct {
        std::vector<u8> weights;
        std::vector<s32> columnsByDraw;  // draws 0..15
    } cases[] = {
        {{4, 0, 12}, {0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {{4, 4}, {0, 0, 0, 0, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {{0, 0, 0}, std::vector<s32>(16, -1)},
        {{200}, std::vector<s32>(16, 0)},
    };
    for (const auto& c : cases) {
        cTableSheet s(0, rTable::VALUE_INDEX, 1, static_cast<u32>(c.weights.size()));
        cTableDataEntry* e = s.addData();
        ASSERT_NE(e, nullptr);
        e->mLineNum = 1;
        e->mValueNum = static_cast<u32>(c.weights.size());
        std::memcpy(e->getWeights(), c.weights.data(), c.weights.size());
        for (s32 draw = 0; draw < 16; ++draw) EXPECT_EQ(e->pickColumnWith(0, draw), c.columnsByDraw[draw]) << draw;
        EXPECT_EQ(e->pickColumnWith(1, 0), -1);  // no such line
    }
    cTableSheet bad(0, 3, 1, 1);
    EXPECT_EQ(bad.addData(), nullptr);
}

class TableManagerTest : public ::testing::Test {
protected:
    sTableManager manager;
};

TEST_F(TableManagerTest, GlobalLinesAreSharedAndLocalLinesAreOwn) {
    auto file = sampleTable();
    ASSERT_TRUE(manager.addGlobal(file.get(), 0x80031000));
    ASSERT_TRUE(manager.addLocal(file.get(), 0x80031000));
    cTableUser a, b;
    a.attach(0x80031000, sTableManager::KIND_GLOBAL);
    b.attach(0x80031000, sTableManager::KIND_GLOBAL);
    EXPECT_EQ(a.getSheetNum(), 4u);
    std::vector<s32> shared;
    for (cTableUser* u : {&a, &b, &a, &b, &a}) shared.push_back(u->getIndex(1, 7));
    EXPECT_EQ(shared, (std::vector<s32>{0, 1, 2, 0, 1}));

    cTableUser c, d;
    c.attach(0x80031000, sTableManager::KIND_LOCAL);
    d.attach(0x80031000, sTableManager::KIND_LOCAL);
    std::vector<s32> own;
    for (cTableUser* u : {&c, &c, &d, &c, &d}) own.push_back(u->getS32(1, 7));
    EXPECT_EQ(own, (std::vector<s32>{100, 200, 100, 300, 200}));

    // Results by type: float bits, the float itself, column numbers only.
    EXPECT_EQ(c.getS32(2, 0), static_cast<s32>(floatBits(-2.25f)));
    EXPECT_EQ(c.getF32(2, 0), -2.25f);
    EXPECT_EQ(c.getS32(3, 0), 0);
    EXPECT_EQ(c.getIndex(3, 0), 2);
    // A sheet without lines, an unknown sheet or entry: the failure value.
    EXPECT_EQ(c.getS32(4, 0), 0);
    EXPECT_EQ(c.getIndex(4, 0), -1);
    EXPECT_EQ(c.getIndex(9, 0), 0);
    EXPECT_EQ(c.getS32(1, 8), 0);
    cTableUser never;
    EXPECT_EQ(never.getIndex(1, 7), 0);
    cTableUser nobody;
    nobody.attach(0x1234, sTableManager::KIND_GLOBAL);
    EXPECT_EQ(nobody.getF32(2, 0), 0.0f);
}

TEST_F(TableManagerTest, RegistrationsAreCountedAndReleased) {
    auto file = sampleTable();
    rTable other;
    other.mMagic = rTable::MAGIC;
    ASSERT_TRUE(manager.addGlobal(file.get(), 0x80011000));
    ASSERT_TRUE(manager.addGlobal(&other, 0x80011000));  // counted, not rebuilt
    cTable* table = manager.find(sTableManager::KIND_GLOBAL, 0x80011000);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->mRefCount, 2);
    EXPECT_EQ(table->mSheetNum, 4u);
    EXPECT_EQ(manager.find(sTableManager::KIND_LOCAL, 0x80011000), nullptr);

    cTableUser user;
    user.attach(0x80011000, sTableManager::KIND_GLOBAL);
    manager.removeGlobal(0x80011000);
    EXPECT_EQ(manager.find(sTableManager::KIND_GLOBAL, 0x80011000), table);
    EXPECT_EQ(user.getS32(1, 7), 100);
    manager.removeGlobal(0x80011000);
    EXPECT_EQ(manager.find(sTableManager::KIND_GLOBAL, 0x80011000), nullptr);
    EXPECT_EQ(user.getS32(1, 7), 0);  // the old handle no longer draws
    manager.removeGlobal(0x80011000);  // nothing left to release

    // A file with no sheets builds an empty table.
    ASSERT_TRUE(manager.addLocal(&other, 5));
    user.attach(5, sTableManager::KIND_LOCAL);
    EXPECT_EQ(user.getIndex(1, 7), 0);
}

TEST_F(TableManagerTest, EnemyPurgeHonoursTheKeepMark) {
    auto file = sampleTable();
    const s32 enemy = static_cast<s32>(0x80031000u), kept = static_cast<s32>(0x80032000u),
              player = static_cast<s32>(0x80011000u);
    for (s32 owner : {enemy, kept, player}) {
        ASSERT_TRUE(manager.addGlobal(file.get(), owner));
        ASSERT_TRUE(manager.addLocal(file.get(), owner));
    }
    cTableUser keeper, victim;
    keeper.attach(kept, sTableManager::KIND_LOCAL);
    keeper.setKeepMark(sTableManager::KEEP_MARK);
    manager.find(sTableManager::KIND_GLOBAL, kept)->mKeepMark = sTableManager::KEEP_MARK;
    victim.attach(enemy, sTableManager::KIND_GLOBAL);
    manager.purgeEnemyTables();
    for (s32 kind : {sTableManager::KIND_GLOBAL, sTableManager::KIND_LOCAL}) {
        EXPECT_EQ(manager.find(kind, enemy), nullptr);
        EXPECT_NE(manager.find(kind, kept), nullptr);
        EXPECT_NE(manager.find(kind, player), nullptr);
    }
    EXPECT_EQ(victim.getS32(1, 7), 0);
    victim.setKeepMark(sTableManager::KEEP_MARK);  // a purged table is not written
    EXPECT_EQ(keeper.getS32(1, 7), 100);
}

TEST_F(TableManagerTest, FilesLoadWholeOrNotAtAll) {
    auto file = sampleTable();
    const std::vector<u8> good = saveTable(*file);
    rTable loaded;
    ASSERT_TRUE(loadTable(loaded, good));
    EXPECT_EQ(loaded.mNum, 4u);
    EXPECT_STREQ(loaded.getExtension(), "tbl");
    EXPECT_EQ(loaded.getAttr(), 0x16u);
    ASSERT_TRUE(manager.addLocal(&loaded, 3));
    cTableUser user;
    user.attach(3, sTableManager::KIND_LOCAL);
    EXPECT_EQ(user.getS32(1, 7), 100);
    EXPECT_EQ(user.getF32(2, 0), -2.25f);

    EXPECT_FALSE(loadTable(loaded, {}));
    EXPECT_EQ(loaded.getSheet(0), nullptr);

    struct {
        const char* what;
        void (*spoil)(rTable&);
    } spoils[] = {
        {"magic", [](rTable& t) { t.mMagic = 0x4C4254; t.mMagic ^= 1; }},
        {"sheet count", [](rTable& t) { t.mNum = 5; }},
        {"entry count", [](rTable& t) { t.getSheet(0)->mDataNum = 2; }},
        {"line count", [](rTable& t) { t.getSheet(0)->mLineNum = 4; }},
        {"column count", [](rTable& t) { t.getSheet(0)->mValueNum = 4; }},
        {"shared entry", [](rTable& t) { t.getSheet(2)->mData.add(t.getSheet(0)->mData.at(0)); }},
    };
    for (const auto& s : spoils) {
        auto spoilt = sampleTable();
        s.spoil(*spoilt);
        EXPECT_FALSE(loadTable(loaded, saveTable(*spoilt))) << s.what;
        EXPECT_EQ(loaded.getSheet(0), nullptr) << s.what;
        EXPECT_EQ(loaded.mNum, 0u) << s.what;
    }

    // An entry of another class is not taken: the row the sheet needs is missing.
    auto foreign = sampleTable();
    rTable::cTableData* entry = foreign->getSheet(0)->mData.at(0);
    delete entry->mDataTable.at(0);
    entry->mDataTable.clear(true);
    auto* wrongClass = new rTable::cSheetData;
    entry->mDataTable.add(wrongClass);
    EXPECT_FALSE(loadTable(loaded, saveTable(*foreign)));
    EXPECT_EQ(loaded.getSheet(0), nullptr);
    entry->mDataTable.clear(true);
    delete wrongClass;

    // Well-formed files the manager refuses: a value type outside 0-2, two equal sheet numbers.
    auto badType = sampleTable();
    badType->getSheet(2)->mValueType = 3;
    ASSERT_TRUE(loadTable(loaded, saveTable(*badType)));
    EXPECT_FALSE(manager.addGlobal(&loaded, 8));
    auto twice = sampleTable();
    twice->getSheet(3)->mSheetNo = 1;
    ASSERT_TRUE(loadTable(loaded, saveTable(*twice)));
    EXPECT_FALSE(manager.addGlobal(&loaded, 8));
    EXPECT_EQ(manager.find(sTableManager::KIND_GLOBAL, 8), nullptr);
}

TEST(TableManagerSingleton, OneAtATime) {
    EXPECT_EQ(sTableManager::ptr(0), nullptr);
    sTableManager manager;
    EXPECT_EQ(sTableManager::getInstance(), &manager);
    EXPECT_TRUE(testsupport::stopMessage([] { sTableManager second; }).find("!ptr(index)") != std::string::npos);
}

}  // namespace
