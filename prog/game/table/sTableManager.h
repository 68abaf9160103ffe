#pragma once
// The game tables at run time. sTableManager (made with an episode's game
// systems) keeps the built tables of the episode in two registries keyed by
// the owning class's id: global (kind 0, one line position per sheet shared
// by every user) and local (kind 1, each user keeps its own positions).
// Owners register their "tbl" resources and draw through a cTableUser:
// each draw picks a column with the weights of the current line (sixteenths)
// and moves to the next line, so the lines form a repeating sequence.
//
//   sTableManager::getInstance()->addGlobal(resource, ownerId);
//   cTableUser user; user.attach(ownerId, sTableManager::KIND_GLOBAL);
//   s32 value = user.getS32(sheetNo, entryNo);
//
// A registration is counted; each release lowers the count and the table
// goes at 0. The enemy purge drops enemy tables whatever their count, unless
// their keep mark protects them.
#include <vector>

#include "engine/system/cSystem.h"
#include "prog/game/table/rTable.h"
#include "prog/system/utility/singleton.h"

// One entry of a sheet: its weights (line by line) and its result words.
class cTableDataEntry {
public:
    cTableDataEntry() = default;
    ~cTableDataEntry();
    cTableDataEntry(const cTableDataEntry&) = delete;
    cTableDataEntry& operator=(const cTableDataEntry&) = delete;

    // Sizes the weights (lines x columns bytes) and, for result types 0 and
    // 1, the result words. False when the memory cannot be had.
    bool allocate(s32 valueType, u32 lineNum, u32 valueNum);
    // The column a draw of 0..15 picks on `line`; -1 when none is reached.
    s32 pickColumn(u32 line) const;
    s32 pickColumnWith(u32 line, s32 draw) const;

    u8* getWeights() const { return mpWeights; }
    u32* getValues() const { return mpValues; }

    s32 mNo = 0;
    u32 mLineNum = 0;
    u32 mValueNum = 0;

private:
    u8* mpWeights = nullptr;
    u32* mpValues = nullptr;
};

class cTableSheet {
public:
    cTableSheet(s32 sheetNo, s32 valueType, u32 lineNum, u32 valueNum)
        : mSheetNo(sheetNo), mValueType(valueType), mLineNum(lineNum), mValueNum(valueNum) {}
    ~cTableSheet();
    cTableSheet(const cTableSheet&) = delete;
    cTableSheet& operator=(const cTableSheet&) = delete;

    // A new entry of the sheet's shape; null for a result type outside 0-2.
    cTableDataEntry* addData();
    cTableDataEntry* findData(s32 no) const;
    // The shared line position: 0, 1 .. lines - 1, 0 ..
    void advanceLine() { mLineCounter = mLineNum > 0 && mLineCounter < mLineNum - 1 ? mLineCounter + 1 : 0; }

    s32 mSheetNo;
    s32 mValueType;
    u32 mDataNum = 0;
    u32 mLineNum;
    u32 mValueNum;
    u32 mLineCounter = 0;

private:
    std::vector<cTableDataEntry*> mEntries;
};

class cTable {
public:
    cTable() = default;
    ~cTable();
    cTable(const cTable&) = delete;
    cTable& operator=(const cTable&) = delete;

    // Builds the sheets from the file; false on a repeated sheet number or a
    // result type outside 0-2.
    bool build(const rTable* resource, s32 ownerId);
    cTableSheet* addSheet(s32 sheetNo, s32 valueType, u32 lineNum, u32 valueNum);
    cTableSheet* findSheet(s32 sheetNo, u32* position) const;

    u32 mSheetNum = 0;
    s32 mOwnerId = 0;
    s32 mKeepMark = 0;
    s32 mRefCount = 0;

private:
    std::vector<cTableSheet*> mSheets;
};

class sTableManager : public cSystem, public utility::singleton<sTableManager> {
    KZ_DTI_DECLARE(sTableManager)
public:
    enum : s32 {
        KIND_GLOBAL = 0,
        KIND_LOCAL = 1,
    };
    // The keep mark that protects a table from the enemy purge.
    static constexpr s32 KEEP_MARK = 25;

    using utility::singleton<sTableManager>::getInstance;

    sTableManager();
    ~sTableManager() override;

    bool addGlobal(const rTable* resource, s32 ownerId) { return add(mGlobal, resource, ownerId); }
    bool addLocal(const rTable* resource, s32 ownerId) { return add(mLocal, resource, ownerId); }
    // The owner's table in registry kind (0 global, anything else local).
    cTable* find(s32 kind, s32 ownerId);
    void removeGlobal(s32 ownerId) { remove(mGlobal, ownerId); }
    void removeLocal(s32 ownerId) { remove(mLocal, ownerId); }
    // Drops the enemy tables (class ids 0x8003xxxx under mask 0xF00F0000)
    // of both registries, except those with the keep mark.
    void purgeEnemyTables();

    u32 getTableNum(s32 kind) const { return static_cast<u32>((kind == KIND_GLOBAL ? mGlobal : mLocal).size()); }

private:
    bool add(std::vector<cTable*>& registry, const rTable* resource, s32 ownerId);
    void remove(std::vector<cTable*>& registry, s32 ownerId);

    std::vector<cTable*> mGlobal;
    std::vector<cTable*> mLocal;
};

// The handle through which an owner draws from its table.
class cTableUser : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
    KZ_DTI_DECLARE(cTableUser)
public:
    cTableUser() = default;
    ~cTableUser() override;
    cTableUser(const cTableUser&) = delete;
    cTableUser& operator=(const cTableUser&) = delete;

    void attach(s32 ownerId, s32 kind);
    void detach() {
        mTableId = -1;
        mpTable = nullptr;
    }
    // Marks the bound table (KEEP_MARK protects it from the enemy purge).
    void setKeepMark(s32 mark);

    // One draw each: the column, its result as a signed integer, or as a
    // float. The failure value (0, 0.0) when nothing can be drawn.
    s32 getIndex(s32 sheetNo, s32 entryNo) { return draw(sheetNo, entryNo, DRAW_INDEX).index; }
    s32 getS32(s32 sheetNo, s32 entryNo);
    f32 getF32(s32 sheetNo, s32 entryNo);

    s32 getTableId() const { return mTableId; }
    s32 getKind() const { return mKind; }
    u32 getSheetNum() const { return mSheetNum; }
    u8 getPosition(u32 sheetPosition) const { return sheetPosition < mSheetNum ? mpPositions[sheetPosition] : 0; }

private:
    enum DrawKind { DRAW_INDEX, DRAW_VALUE };
    struct Drawn {
        s32 index;
        const u32* value;  // the result word, null when there is none
    };
    Drawn draw(s32 sheetNo, s32 entryNo, DrawKind kind);
    // The bound table when it is still registered with a count, else null.
    cTable* boundTable();

    s32 mTableId = -1;
    s32 mKind = sTableManager::KIND_GLOBAL;
    u32 mSheetNum = 0;
    u8* mpPositions = nullptr;
    cTable* mpTable = nullptr;
};
