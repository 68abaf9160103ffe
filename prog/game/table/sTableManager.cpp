#include "prog/game/table/sTableManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "prog/system/utility/game_random.h"

KZ_DTI_DEFINE(sTableManager, cSystem, 0, 0);
KZ_DTI_DEFINE(cTableUser, KzObject_Game<KzMemoryAllocator::RESOURCE>, 0, 0);

// ---- entries ------------------------------------------------------------------------

cTableDataEntry::~cTableDataEntry() {
    delete[] mpWeights;
    delete[] mpValues;
}

bool cTableDataEntry::allocate(s32 valueType, u32 lineNum, u32 valueNum) {
    delete[] mpWeights;
    mpWeights = nullptr;
    const u64 bytes = static_cast<u64>(lineNum) * valueNum;
    if (bytes) {
        mpWeights = new (std::nothrow) u8[bytes]();
        if (!mpWeights) return false;
    }
    if (valueType == rTable::VALUE_S32 || valueType == rTable::VALUE_F32) {
        delete[] mpValues;
        mpValues = valueNum ? new (std::nothrow) u32[valueNum]() : nullptr;
        if (valueNum && !mpValues) return false;
    }
    return true;
}

s32 cTableDataEntry::pickColumn(u32 line) const { return pickColumnWith(line, randIntRange(0, 15)); }

s32 cTableDataEntry::pickColumnWith(u32 line, s32 draw) const {
    // An entry without lines or weights has nothing to pick from.
    if (!mpWeights || line >= mLineNum) return -1;
    const u8* weights = mpWeights + static_cast<u64>(line) * mValueNum;
    s32 sum = 0;
    for (u32 c = 0; c < mValueNum; ++c) {
        if (!weights[c]) continue;
        sum += weights[c];
        if (sum > draw) return static_cast<s32>(c);
    }
    return -1;
}

// ---- sheets -------------------------------------------------------------------------

cTableSheet::~cTableSheet() {
    for (cTableDataEntry* e : mEntries) delete e;
}

cTableDataEntry* cTableSheet::addData() {
    if (mValueType < rTable::VALUE_S32 || mValueType > rTable::VALUE_INDEX) return nullptr;
    auto* entry = new (std::nothrow) cTableDataEntry;
    if (!entry) return nullptr;
    if (!entry->allocate(mValueType, mLineNum, mValueNum)) {
        delete entry;
        return nullptr;
    }
    mEntries.push_back(entry);
    ++mDataNum;
    return entry;
}

cTableDataEntry* cTableSheet::findData(s32 no) const {
    for (cTableDataEntry* e : mEntries)
        if (e->mNo == no) return e;
    return nullptr;
}

// ---- tables -------------------------------------------------------------------------

cTable::~cTable() {
    for (cTableSheet* s : mSheets) delete s;
}

cTableSheet* cTable::addSheet(s32 sheetNo, s32 valueType, u32 lineNum, u32 valueNum) {
    for (cTableSheet* s : mSheets)
        if (s->mSheetNo == sheetNo) return nullptr;
    auto* sheet = new (std::nothrow) cTableSheet(sheetNo, valueType, lineNum, valueNum);
    if (sheet) mSheets.push_back(sheet);
    return sheet;
}

cTableSheet* cTable::findSheet(s32 sheetNo, u32* position) const {
    for (u32 i = 0; i < mSheets.size(); ++i) {
        if (mSheets[i]->mSheetNo == sheetNo) {
            if (position) *position = i;
            return mSheets[i];
        }
    }
    return nullptr;
}

bool cTable::build(const rTable* resource, s32 ownerId) {
    if (!resource) return false;
    mSheetNum = resource->mNum;
    mOwnerId = ownerId;
    for (u32 i = 0; i < resource->mNum; ++i) {
        const rTable::cSheetData* file = resource->getSheet(i);
        if (!file) continue;
        cTableSheet* sheet = addSheet(file->mSheetNo, file->mValueType, file->mLineNum, file->mValueNum);
        if (!sheet) return false;
        for (u32 j = 0; j < file->mDataNum && j < file->mData.mLength; ++j) {
            const rTable::cTableData* data = file->mData.at(j);
            if (!data) continue;
            cTableDataEntry* entry = sheet->addData();
            if (!entry) return false;
            entry->mNo = data->mNo;
            entry->mLineNum = file->mLineNum;
            entry->mValueNum = file->mValueNum;
            u8* weights = entry->getWeights();
            for (u32 l = 0; l < file->mLineNum && l < data->mValueTable.mLength; ++l) {
                const rTable::ValueTableBase* line = data->mValueTable.at(l);
                for (u32 c = 0; line && c < file->mValueNum; ++c)
                    weights[static_cast<u64>(l) * file->mValueNum + c] = static_cast<u8>(line->getWord(c));
            }
            if (u32* values = entry->getValues()) {
                const rTable::ValueTableBase* row = data->mDataTable.at(0);
                for (u32 c = 0; row && c < file->mValueNum; ++c) values[c] = row->getWord(c);
            }
        }
    }
    return true;
}

// ---- the manager ----------------------------------------------------------------------

sTableManager::sTableManager() = default;

sTableManager::~sTableManager() {
    for (cTable* t : mGlobal) delete t;
    for (cTable* t : mLocal) delete t;
}

bool sTableManager::add(std::vector<cTable*>& registry, const rTable* resource, s32 ownerId) {
    for (cTable* t : registry) {
        if (t->mOwnerId == ownerId) {
            ++t->mRefCount;
            return true;
        }
    }
    auto* table = new (std::nothrow) cTable;
    if (!table) return false;
    if (!table->build(resource, ownerId)) {
        delete table;
        return false;
    }
    table->mRefCount = 1;
    registry.push_back(table);
    return true;
}

cTable* sTableManager::find(s32 kind, s32 ownerId) {
    lock();
    cTable* found = nullptr;
    for (cTable* t : kind == KIND_GLOBAL ? mGlobal : mLocal) {
        if (t->mOwnerId == ownerId) {
            found = t;
            break;
        }
    }
    unlock();
    return found;
}

void sTableManager::remove(std::vector<cTable*>& registry, s32 ownerId) {
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        cTable* t = *it;
        if (t->mOwnerId != ownerId) continue;
        // Each registration is released once; the last release deletes.
        if (--t->mRefCount <= 0) {
            registry.erase(it);
            delete t;
        }
        return;
    }
}

void sTableManager::purgeEnemyTables() {
    for (std::vector<cTable*>* registry : {&mGlobal, &mLocal}) {
        auto isEnemy = [](const cTable* t) {
            return (static_cast<u32>(t->mOwnerId) & 0xF00F0000u) == 0x80030000u && t->mKeepMark != KEEP_MARK;
        };
        for (cTable*& t : *registry) {
            if (isEnemy(t)) {
                delete t;
                t = nullptr;
            }
        }
        registry->erase(std::remove(registry->begin(), registry->end(), nullptr), registry->end());
    }
}

// ---- the user's handle ---------------------------------------------------------------------

cTableUser::~cTableUser() { delete[] mpPositions; }

void cTableUser::attach(s32 ownerId, s32 kind) {
    mTableId = ownerId;
    mKind = kind;
    sTableManager* manager = sTableManager::ptr(0);
    mpTable = manager ? manager->find(kind, ownerId) : nullptr;
    if (!mpTable) return;
    mSheetNum = mpTable->mSheetNum;
    delete[] mpPositions;
    mpPositions = mSheetNum ? new (std::nothrow) u8[mSheetNum]() : nullptr;
    if (!mpPositions) mSheetNum = 0;
}

cTable* cTableUser::boundTable() {
    sTableManager* manager = sTableManager::ptr(0);
    if (!manager || mTableId == -1) return nullptr;
    if (!mpTable) mpTable = manager->find(mKind, mTableId);
    if (!mpTable) return nullptr;
    // A rebuilt or removed table is not used through an old handle.
    cTable* registered = manager->find(mKind, mTableId);
    if (!registered || registered->mRefCount == 0 || registered != mpTable) return nullptr;
    return registered;
}

void cTableUser::setKeepMark(s32 mark) {
    // Only a table still registered: the one bound may have been purged.
    if (cTable* table = mpTable ? boundTable() : nullptr) table->mKeepMark = mark;
}

cTableUser::Drawn cTableUser::draw(s32 sheetNo, s32 entryNo, DrawKind kind) {
    const Drawn none{kind == DRAW_INDEX ? 0 : -1, nullptr};
    cTable* table = boundTable();
    if (!table) return none;
    u32 p = 0;
    cTableSheet* sheet = table->findSheet(sheetNo, &p);
    if (!sheet) return none;
    cTableDataEntry* entry = sheet->findData(entryNo);
    // The position is the handle's own: a table at a deleted one's address
    // may have more sheets than the handle has positions.
    if (!entry || p >= mSheetNum || !mpPositions) return none;
    if (mKind == sTableManager::KIND_GLOBAL) {
        mpPositions[p] = static_cast<u8>(sheet->mLineCounter);
        sheet->advanceLine();
    }
    const s32 column = entry->pickColumn(mpPositions[p]);
    mpPositions[p] = sheet->mLineNum > 0 && mpPositions[p] < sheet->mLineNum - 1 ? mpPositions[p] + 1 : 0;
    Drawn drawn{column, nullptr};
    if (column >= 0 && entry->getValues()) drawn.value = entry->getValues() + column;
    return drawn;
}

s32 cTableUser::getS32(s32 sheetNo, s32 entryNo) {
    const Drawn d = draw(sheetNo, entryNo, DRAW_VALUE);
    return d.value ? static_cast<s32>(*d.value) : 0;
}

f32 cTableUser::getF32(s32 sheetNo, s32 entryNo) {
    const Drawn d = draw(sheetNo, entryNo, DRAW_VALUE);
    if (!d.value) return 0.0f;
    f32 f;
    std::memcpy(&f, d.value, 4);
    return f;
}
