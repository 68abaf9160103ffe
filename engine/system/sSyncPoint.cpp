#include "engine/system/sSyncPoint.h"

#include <bit>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(sSyncPoint, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sSyncPoint::syncPointElement, "sSyncPoint::syncPointElement", KzObject, 0, 0, true);

namespace {

sSyncPoint* gpSyncPoint = nullptr;

bool isEmpty(const sSyncPoint::Record& r) { return !r.mpObject && !r.mFunction && r.mArgument == 0; }

void clearRecord(sSyncPoint::Record& r) {
    r.mpObject = nullptr;
    r.mFunction = nullptr;
    r.mArgument = 0;
}

}  // namespace

sSyncPoint* sSyncPoint::create(u32 poolBytes) {
    if (gpSyncPoint) return gpSyncPoint;
    sSyncPoint* system = new sSyncPoint();
    if (!system) return nullptr;
    gpSyncPoint = system;
    if (!system->init(poolBytes)) {
        delete system;
        gpSyncPoint = nullptr;
        return nullptr;
    }
    return system;
}

sSyncPoint* sSyncPoint::getInstance() { return gpSyncPoint; }

sSyncPoint::sSyncPoint() = default;

sSyncPoint::~sSyncPoint() {
    releasePool();
    if (gpSyncPoint == this) gpSyncPoint = nullptr;
}

void sSyncPoint::releasePool() {
    if (mpPool) DTI.getAllocator()->free(mpPool);
    mpPool = nullptr;
    mPoolSize = 0;
    mRowSize = 0;
    for (syncPointElement& e : mCallbackInfo) e.mpRecords = nullptr;
}

bool sSyncPoint::init(u32 poolBytes) {
    if (poolBytes == 0) return false;
    // The largest power of two not above the pool's record units.
    const u32 records = std::bit_floor(poolBytes / RECORD_UNIT);
    // Each row needs at least one record: the ring index steps modulo the
    // records of a row.
    const u32 rowSize = records / ROW_NUM;
    if (rowSize == 0) return false;

    KzAllocator* allocator = DTI.getAllocator();
    if (!allocator) return false;
    auto* pool = static_cast<Record*>(allocator->alloc(sizeof(Record) * records, 16));
    if (!pool) return false;
    releasePool();
    mpPool = pool;
    mPoolSize = records;
    mRowSize = rowSize;
    for (u32 i = 0; i < records; ++i) clearRecord(mpPool[i]);
    mCurrentRow = -1;
    for (u32 row = 0; row < ROW_NUM; ++row) {
        syncPointElement& e = mCallbackInfo[row];
        e.mpRecords = mpPool + row * rowSize;
        e.mCallbackWPtr = rowSize - 1;
        e.mCallbackRPtr = 0;
    }
    return true;
}

void sSyncPoint::runRow(s32 row) {
    if (row < 0 || static_cast<u32>(row) >= ROW_NUM || mRowSize == 0) return;
    mCurrentRow = row;
    syncPointElement& e = mCallbackInfo[row];
    // The indices are reflected, so a loaded document may have set them.
    u32 index = e.mCallbackRPtr % mRowSize;
    // At most one pass round the ring: every record run is cleared, so the
    // walk stops at the latest where it began.
    for (u32 n = 0; n < mRowSize; ++n) {
        Record& r = e.mpRecords[index];
        if (r.mpObject) {
            // Copy first: the callback may post into this row.
            const Record call = r;
            clearRecord(r);
            if (call.mpObject->isValid() && call.mObjectFunction) call.mObjectFunction(call.mpObject, call.mArgument);
        } else {
            if (!r.mFunction && r.mArgument == 0) break;
            const Record call = r;
            clearRecord(r);
            if (call.mPlainFunction) call.mPlainFunction(call.mArgument);
        }
        index = (index + 1) % mRowSize;
    }
    e.mCallbackRPtr = index;
}

bool sSyncPoint::postRecord(s32 row, const Record& record) {
    if (row < 0 || static_cast<u32>(row) >= ROW_NUM || mRowSize == 0 || !record.mFunction) return false;
    syncPointElement& e = mCallbackInfo[row];
    const u32 slot = (e.mCallbackWPtr % mRowSize + 1) % mRowSize;
    // A full ring refuses: the slot still holds a record not yet run.
    if (!isEmpty(e.mpRecords[slot])) return false;
    e.mpRecords[slot] = record;
    e.mCallbackWPtr = slot;
    return true;
}

bool sSyncPoint::post(s32 row, KzObject* object, ObjectFunction function, uintptr_t argument) {
    if (!object) return false;
    Record r{};
    r.mpObject = object;
    r.mObjectFunction = function;
    r.mArgument = argument;
    return postRecord(row, r);
}

bool sSyncPoint::post(s32 row, PlainFunction function, uintptr_t argument) {
    Record r{};
    r.mpObject = nullptr;
    r.mPlainFunction = function;
    r.mArgument = argument;
    return postRecord(row, r);
}

void sSyncPoint::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    // Read through a getter only: a document must not change the pool's cut.
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &sSyncPoint::getPoolSize>("Pool size", KzProperty::ATTR_READONLY,
                                                                                   this));
    list->add(KzProperty::array("mCallbackInfo", 0, this, mCallbackInfo, ROW_NUM));
}

void sSyncPoint::syncPointElement::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mCallbackWPtr", 0, this, &mCallbackWPtr));
    list->add(KzProperty::field("mCallbackRPtr", 0, this, &mCallbackRPtr));
}

sSyncPoint::Scope::Scope(s32 row) {
    if (gpSyncPoint) gpSyncPoint->runRow(row);
}
