#include "engine/zone/rZone.h"

#include <cstdio>
#include <new>
#include <vector>

#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/cLayoutElement.h"

KZ_DTI_DEFINE(rZone, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rZone::cGroupManager, "rZone::cGroupManager", KzObject, 0, 0, true);

namespace {

// The least bytes an element record takes in the file (without its shape).
constexpr u64 kZoneElementRecordMin = 34;
// The grid block's fixed part: tag, version, two corners, sizes, formats.
constexpr u64 kZoneGridHeaderSize = 46;

u64 zoneRound16(u64 n) { return (n + 15u) & ~u64{15}; }

bool zoneReadU32(KzBufferedReader& reader, u32& v) { return nCollisionRead::u32v(reader, v); }

// Whether `count` items of `size` bytes can still be in the file.
bool zoneFits(u64 count, u64 size, u64& budget) {
    const u64 need = count * size;
    if (size != 0 && count > budget / size) return false;
    budget -= need;
    return true;
}

// An index into a table of `limit` entries, or none where none is allowed.
bool zoneIndexOk(u32 index, u32 limit, bool noneAllowed) { return index < limit || (noneAllowed && index == rZone::NONE); }

}  // namespace

rZone::cGroupManager::~cGroupManager() {
    if (mpGrid != nullptr) mpGrid->~cGridCollision();
    mpGrid = nullptr;
}

rZone::rZone() { mAttr = 0x12; }

rZone::~rZone() {
    unload();
    mContentsPool.clear();
}

// ---- loading -----------------------------------------------------------------------

bool rZone::readSizeRecord(KzBufferedReader& reader, SizeRecord& size) {
    // Bytes the file still holds; every count must fit in them.
    u64 budget = nCollisionRead::remaining(reader);
    u32 n = 0;
    if (!zoneReadU32(reader, n) || !zoneFits(n, 4, budget)) return false;
    // Grown as the words arrive: a stream that cannot tell its size still
    // ends before a count it does not hold.
    for (u32 i = 0; i < n; ++i) {
        u32 type = 0;
        if (!zoneReadU32(reader, type)) return false;
        size.shapeTypes.push_back(type);
    }
    // Each element record still comes after the size record.
    u64 elementBudget = budget;
    if (!zoneFits(n, kZoneElementRecordMin, elementBudget)) return false;
    u32 g = 0;
    if (!zoneReadU32(reader, g) || !zoneFits(g, size.mode == MODE_PER_GROUP ? 16 : 8, budget)) return false;
    u64 tableBudget = budget;
    for (u32 j = 0; j < g; ++j) {
        size.groups.emplace_back();
        SizeSummary::Group& group = size.groups.back();
        if (!zoneReadU32(reader, group.elementNum) || !zoneReadU32(reader, group.globalNum)) return false;
        if (size.mode == MODE_PER_GROUP) {
            if (!zoneReadU32(reader, group.gridIndexNum) || !zoneReadU32(reader, group.gridCellNum)) return false;
            if (!zoneFits(group.gridCellNum, 4, tableBudget) || !zoneFits(group.gridIndexNum, 2, tableBudget)) return false;
            if (group.gridCellNum != 0 && !zoneFits(group.elementNum, cGridCollision::FILE_ELEMENT_SIZE, tableBudget)) {
                return false;
            }
        }
        if (!zoneFits(group.elementNum, 4, tableBudget) || !zoneFits(group.globalNum, 4, tableBudget)) return false;
    }
    if (!zoneReadU32(reader, size.listNum) || !zoneReadU32(reader, size.globalNum) ||
        !zoneReadU32(reader, size.lookupNum)) {
        return false;
    }
    if (!zoneFits(size.listNum, 4, tableBudget) || !zoneFits(size.globalNum, 4, tableBudget) ||
        !zoneFits(size.lookupNum, 4, tableBudget)) {
        return false;
    }
    if (size.mode == MODE_WHOLE) {
        if (!zoneReadU32(reader, size.gridIndexNum) || !zoneReadU32(reader, size.gridCellNum)) return false;
        if (!zoneFits(size.gridCellNum, 4, tableBudget) || !zoneFits(size.gridIndexNum, 2, tableBudget) ||
            !zoneFits(n, cGridCollision::FILE_ELEMENT_SIZE, tableBudget)) {
            return false;
        }
    }
    return true;
}

bool rZone::layOut(const SizeRecord& size) {
    const u32 n = static_cast<u32>(size.shapeTypes.size());
    const u32 g = static_cast<u32>(size.groups.size());
    // The block's size in 64 bits: every take below is rounded to 16.
    u64 bytes = sizeof(cCollisionLoadBlock) + 16;
    bytes += zoneRound16(u64{n} * sizeof(nZone::cLayoutElement*)) + u64{n} * zoneRound16(sizeof(nZone::cLayoutElement));
    bytes += zoneRound16(u64{g} * sizeof(cGroupManager*)) + u64{g} * zoneRound16(sizeof(cGroupManager));
    for (const SizeSummary::Group& group : size.groups) {
        bytes += zoneRound16(u64{group.elementNum} * 4) + zoneRound16(u64{group.globalNum} * 4);
        if (size.mode == MODE_PER_GROUP && group.gridCellNum != 0) {
            bytes += zoneRound16(sizeof(cGridCollision)) + zoneRound16(u64{group.elementNum} * sizeof(BoundRecord));
            bytes += zoneRound16(u64{group.gridCellNum} * sizeof(cGridCollision::CompactCell));
            bytes += zoneRound16(u64{group.gridIndexNum} * 4);
        }
    }
    bytes += u64{size.listNum} * zoneRound16(sizeof(nZone::cContentsPool::cContentsList));
    bytes += zoneRound16(u64{size.globalNum} * 4) + zoneRound16(u64{size.lookupNum} * 4);
    for (u32 type : size.shapeTypes) bytes += zoneRound16(nZone::ShapeInfoBase::getShapeSize(type));
    if (size.mode == MODE_WHOLE) {
        bytes += zoneRound16(sizeof(cGridCollision)) + zoneRound16(u64{n} * sizeof(BoundRecord));
        bytes += zoneRound16(u64{size.gridCellNum} * sizeof(cGridCollision::CompactCell));
        bytes += zoneRound16(u64{size.gridIndexNum} * 4);
    }
    KzAllocator* allocator = DTI.getAllocator();
    void* raw = bytes <= 0xFFFFFFFFull && allocator != nullptr ? allocator->alloc(static_cast<size_t>(bytes), 16) : nullptr;
    if (raw == nullptr) return false;
    mpBlock = raw;
    auto* block = new (raw) cCollisionLoadBlock();
    block->mpBase = static_cast<u8*>(raw);
    block->mSize = bytes;
    block->take(sizeof(cCollisionLoadBlock));
    mpLoadBlock = block;

    mpElements = static_cast<nZone::cLayoutElement**>(block->take(u64{n} * sizeof(nZone::cLayoutElement*)));
    for (u32 i = 0; i < n; ++i) mpElements[i] = new (block->take(sizeof(nZone::cLayoutElement))) nZone::cLayoutElement();
    mElementNum = n;
    mpGroups = static_cast<cGroupManager**>(block->take(u64{g} * sizeof(cGroupManager*)));
    for (u32 j = 0; j < g; ++j) {
        auto* group = new (block->take(sizeof(cGroupManager))) cGroupManager();
        group->mpOwner = this;
        group->mElementNum = size.groups[j].elementNum;
        group->mGlobalNum = size.groups[j].globalNum;
        group->mpElementTable = static_cast<u32*>(block->take(u64{group->mElementNum} * 4));
        group->mpGlobalTable = static_cast<u32*>(block->take(u64{group->mGlobalNum} * 4));
        group->mMode = size.mode;
        mpGroups[j] = group;
    }
    mGroupNum = g;
    if (!mContentsPool.allocateLists(block, size.listNum)) return false;
    mGlobalNum = size.globalNum;
    mpGlobalTable = static_cast<u32*>(block->take(u64{mGlobalNum} * 4));
    mLookupNum = size.lookupNum;
    mpLookupTable = static_cast<u32*>(block->take(u64{mLookupNum} * 4));
    for (u32 i = 0; i < mGlobalNum; ++i) mpGlobalTable[i] = NONE;
    for (u32 i = 0; i < mLookupNum; ++i) mpLookupTable[i] = NONE;
    for (u32 i = 0; i < n; ++i) {
        if (!mpElements[i]->createShapeInBlock(block, size.shapeTypes[i])) return false;
    }
    if (size.mode == MODE_PER_GROUP) {
        for (u32 j = 0; j < g; ++j) {
            cGroupManager* group = mpGroups[j];
            if (size.groups[j].gridCellNum == 0) continue;
            group->mpGrid = new (block->take(sizeof(cGridCollision))) cGridCollision();
            group->mpBounds = static_cast<BoundRecord*>(block->take(u64{group->mElementNum} * sizeof(BoundRecord)));
            for (u32 i = 0; i < group->mElementNum; ++i) new (&group->mpBounds[i]) BoundRecord();
        }
    } else if (size.mode == MODE_WHOLE) {
        mpGrid = new (block->take(sizeof(cGridCollision))) cGridCollision();
        mpBounds = static_cast<BoundRecord*>(block->take(u64{n} * sizeof(BoundRecord)));
        for (u32 i = 0; i < n; ++i) new (&mpBounds[i]) BoundRecord();
    }
    return true;
}

bool rZone::readGrid(KzBufferedReader& reader, cGridCollision* grid, u32 cellNum, u32 indexNum, u32 indexLimit) {
    const u32 start = reader.tell();
    if (grid->load(reader, mpLoadBlock) && grid->indicesBelow(indexLimit)) return true;
    grid->clear();
    if (!mReported) {
        std::fprintf(stderr, "rZone: a grid of \"%s\" does not read; its tests search without it\n", getPath());
        mReported = true;
    }
    // The block's end follows from its header and the announced sizes.
    reader.seek(static_cast<s32>(start), KzStream::FROM_BEGIN);
    u8 header[kZoneGridHeaderSize];
    if (reader.read(header, sizeof(header)) != sizeof(header)) return false;
    // Whatever its tag says, the block's format bytes and the announced
    // sizes tell where it ends; an unknown index width does not.
    const u8 width = header[44];
    const u8 packed = header[45];
    if (width > 2) return false;
    const u64 indexBytes = width == 0 ? 4 : width == 1 ? 2 : 0;
    u64 body = packed != 0 ? u64{cellNum} * 8 + 4 + indexNum * indexBytes : u64{cellNum} * 4 + indexNum * indexBytes;
    if (packed == 0 && width == 2) body = 0;
    const u64 end = start + kZoneGridHeaderSize + body;
    if (end > start + kZoneGridHeaderSize + nCollisionRead::remaining(reader)) return false;
    reader.seek(static_cast<s32>(end), KzStream::FROM_BEGIN);
    return true;
}

bool rZone::readBody(KzBufferedReader& reader, const SizeRecord& size) {
    if (!mContentsPool.read(&reader)) return false;
    for (u32 i = 0; i < mElementNum; ++i) {
        if (!mpElements[i]->read(&reader)) return false;
    }
    const u32 listNum = mContentsPool.getListNum();
    bool gridsReadable = true;
    for (u32 j = 0; j < mGroupNum; ++j) {
        cGroupManager* group = mpGroups[j];
        if (!zoneReadU32(reader, group->mValue)) return false;
        u32 id = 0;
        if (!zoneReadU32(reader, id)) return false;
        group->mGroupID = static_cast<s32>(id);
        for (u32 i = 0; i < group->mElementNum; ++i) {
            if (!zoneReadU32(reader, group->mpElementTable[i]) || !zoneIndexOk(group->mpElementTable[i], mElementNum, false)) {
                return false;
            }
        }
        for (u32 i = 0; i < group->mGlobalNum; ++i) {
            if (!zoneReadU32(reader, group->mpGlobalTable[i]) || !zoneIndexOk(group->mpGlobalTable[i], mElementNum, true)) {
                return false;
            }
        }
        if (group->mpGrid == nullptr) continue;
        if (gridsReadable) {
            gridsReadable = readGrid(reader, group->mpGrid, size.groups[j].gridCellNum, size.groups[j].gridIndexNum,
                                     group->mElementNum);
        }
        if (!gridsReadable) {
            // Nothing after a grid block whose end cannot be told can be
            // found again: the later groups keep empty tables, and the
            // global and lookup tables stay empty too.
            group->mpGrid->clear();
            for (u32 later = j + 1; later < mGroupNum; ++later) {
                mpGroups[later]->mElementNum = 0;
                mpGroups[later]->mGlobalNum = 0;
                if (mpGroups[later]->mpGrid != nullptr) mpGroups[later]->mpGrid->clear();
            }
            mGlobalNum = 0;
            mLookupNum = 0;
            return true;
        }
        for (u32 i = 0; i < group->mElementNum; ++i) {
            if (!group->mpBounds[i].read(reader)) return false;
        }
    }
    if (mpGrid != nullptr) {
        if (!readGrid(reader, mpGrid, size.gridCellNum, size.gridIndexNum, mElementNum)) {
            mGlobalNum = 0;
            mLookupNum = 0;
            return true;
        }
        for (u32 i = 0; i < mElementNum; ++i) {
            if (!mpBounds[i].read(reader)) return false;
        }
    }
    for (u32 i = 0; i < mGlobalNum; ++i) {
        if (!zoneReadU32(reader, mpGlobalTable[i]) || !zoneIndexOk(mpGlobalTable[i], mElementNum, true)) return false;
    }
    for (u32 i = 0; i < mLookupNum; ++i) {
        if (!zoneReadU32(reader, mpLookupTable[i]) || !zoneIndexOk(mpLookupTable[i], mElementNum, true)) return false;
    }
    (void)listNum;
    return true;
}

bool rZone::load(KzStream* stream) {
    if (stream == nullptr || !stream->isReadable()) return false;
    unload();
    KzBufferedReader reader(stream, 4096);
    u32 magic = 0, version = 0, nameLength = 0;
    if (!zoneReadU32(reader, magic) || !zoneReadU32(reader, version) || magic != MAGIC || version != VERSION) return false;
    SizeRecord size;
    if (!zoneReadU32(reader, size.mode) || !zoneReadU32(reader, nameLength)) return false;
    // Longer names do not fit the name buffer: such a file is refused.
    if (nameLength > NAME_LENGTH_MAX) return false;
    char name[NAME_LENGTH_MAX + 1];
    if (reader.read(name, nameLength) != nameLength) return false;
    name[nameLength] = '\0';
    u32 value = 0, flags = 0;
    if (!zoneReadU32(reader, value) || !zoneReadU32(reader, flags)) return false;
    if (!readSizeRecord(reader, size)) return false;
    mName.set(name);
    mValue = value;
    mFlags = flags;
    mMode = size.mode;
    mReported = false;
    if (!layOut(size)) {
        const bool allocated = mpBlock != nullptr;
        unload();
        if (allocated) return false;
        // No block: the zone loads without elements, groups or tables.
        std::fprintf(stderr, "rZone: no memory for \"%s\"; it loads empty\n", getPath());
        return true;
    }
    if (!readBody(reader, size)) {
        unload();
        return false;
    }
    return true;
}

// ---- saving ------------------------------------------------------------------------

rZone::SizeSummary rZone::makeSizeSummary() const {
    SizeSummary summary;
    summary.mode = mMode;
    for (u32 i = 0; i < mElementNum; ++i) {
        const nZone::ShapeInfoBase* shape = mpElements[i]->getShape();
        summary.shapeTypes.push_back(shape != nullptr ? shape->getShapeType() : nZone::SHAPE_BASE);
    }
    for (u32 j = 0; j < mGroupNum; ++j) {
        const cGroupManager* group = mpGroups[j];
        SizeSummary::Group g;
        g.elementNum = group->mElementNum;
        g.globalNum = group->mGlobalNum;
        if (group->hasGrid()) {
            g.gridIndexNum = group->mpGrid->getIndexCount();
            g.gridCellNum = u32{group->mpGrid->getCellsX()} * group->mpGrid->getCellsZ();
        }
        summary.groups.push_back(g);
    }
    summary.listNum = mContentsPool.getListNum();
    summary.globalNum = mGlobalNum;
    summary.lookupNum = mLookupNum;
    if (hasGrid()) {
        summary.gridIndexNum = mpGrid->getIndexCount();
        summary.gridCellNum = u32{mpGrid->getCellsX()} * mpGrid->getCellsZ();
    }
    return summary;
}

void rZone::writeSizeSummary(const SizeSummary& summary, KzBufferedWriter* writer, const rZone* zone) {
    const u32 mode = zone != nullptr ? zone->mMode : summary.mode;
    writer->writeU32(static_cast<u32>(summary.shapeTypes.size()));
    for (u32 type : summary.shapeTypes) writer->writeU32(type);
    writer->writeU32(static_cast<u32>(summary.groups.size()));
    for (const SizeSummary::Group& g : summary.groups) {
        writer->writeU32(g.elementNum);
        writer->writeU32(g.globalNum);
        if (mode == MODE_PER_GROUP) {
            writer->writeU32(g.gridIndexNum);
            writer->writeU32(g.gridCellNum);
        }
    }
    writer->writeU32(summary.listNum);
    writer->writeU32(summary.globalNum);
    writer->writeU32(summary.lookupNum);
    if (mode == MODE_WHOLE) {
        writer->writeU32(summary.gridIndexNum);
        writer->writeU32(summary.gridCellNum);
    }
}

bool rZone::save(KzStream* stream) {
    if (stream == nullptr || !stream->isWritable()) return false;
    KzBufferedWriter writer(stream, 4096, 4096);
    const u32 nameLength = static_cast<u32>(mName.length());
    if (nameLength > NAME_LENGTH_MAX) return false;
    writer.writeU32(MAGIC);
    writer.writeU32(VERSION);
    writer.writeU32(mMode);
    writer.writeU32(nameLength);
    writer.write(mName.c_str(), nameLength);
    writer.writeU32(mValue);
    writer.writeU32(mFlags);

    writeSizeSummary(makeSizeSummary(), &writer, this);

    if (!mContentsPool.write(&writer)) return false;
    // An element without a shape is stored with the base shape's record, as
    // its announced type 0 makes the reader expect.
    const nZone::ShapeInfoBase standIn;
    for (u32 i = 0; i < mElementNum; ++i) {
        if (!mpElements[i]->write(&writer, &standIn)) return false;
    }
    for (u32 j = 0; j < mGroupNum; ++j) {
        const cGroupManager* group = mpGroups[j];
        writer.writeU32(group->mValue);
        writer.writeS32(group->mGroupID);
        for (u32 i = 0; i < group->mElementNum; ++i) writer.writeU32(group->mpElementTable[i]);
        for (u32 i = 0; i < group->mGlobalNum; ++i) writer.writeU32(group->mpGlobalTable[i]);
        if (mMode != MODE_PER_GROUP || !group->hasGrid()) continue;
        if (!group->mpGrid->save(writer)) return false;
        for (u32 i = 0; i < group->mElementNum; ++i) {
            const BoundRecord& b = group->mpBounds[i];
            writer.write(b.mMin, 12);
            writer.writeU32(b.mKept);
            writer.write(b.mMax, 12);
        }
    }
    if (mMode == MODE_WHOLE) {
        if (mpGrid != nullptr && !mpGrid->save(writer)) return false;
        for (u32 i = 0; i < mElementNum && mpBounds != nullptr; ++i) {
            writer.write(mpBounds[i].mMin, 12);
            writer.writeU32(mpBounds[i].mKept);
            writer.write(mpBounds[i].mMax, 12);
        }
    }
    for (u32 i = 0; i < mGlobalNum; ++i) writer.writeU32(mpGlobalTable[i]);
    for (u32 i = 0; i < mLookupNum; ++i) writer.writeU32(mpLookupTable[i]);
    writer.flush();
    return true;
}

// ---- unloading ---------------------------------------------------------------------

void rZone::unload() {
    for (u32 i = 0; i < mElementNum; ++i) {
        if (mpElements[i] != nullptr) mpElements[i]->~cLayoutElement();
    }
    for (u32 j = 0; j < mGroupNum; ++j) {
        if (mpGroups[j] != nullptr) mpGroups[j]->~cGroupManager();
    }
    if (mpGrid != nullptr) mpGrid->~cGridCollision();
    mpElements = nullptr;
    mElementNum = 0;
    mpGroups = nullptr;
    mGroupNum = 0;
    mpGlobalTable = nullptr;
    mGlobalNum = 0;
    mpLookupTable = nullptr;
    mLookupNum = 0;
    mpGrid = nullptr;
    mpBounds = nullptr;
    mContentsPool.clear();
    mpLoadBlock = nullptr;
    if (mpBlock != nullptr) {
        if (KzAllocator* allocator = DTI.getAllocator()) allocator->free(mpBlock);
        mpBlock = nullptr;
    }
}
