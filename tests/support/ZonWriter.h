#pragma once
// Builds "zon" files in memory for tests, benchmarks and fuzz seeds: every
// shape kind, groups, structure modes 0, 1 and 2 (with packed 32-bit grids
// laid over the elements' boxes), contents lists and extension objects.
//
//   testsupport::ZonDesc desc;
//   desc.mode = 2;
//   desc.addElement(nZone::ShapeInfoBase::create(nZone::SHAPE_SPHERE));
//   std::vector<u8> bytes = testsupport::writeZon(desc);
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/cContentsPool.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneContents.h"
#include "engine/zone/rZone.h"

namespace testsupport {

struct ZonElement {
    nZone::ShapeInfoBase* shape = nullptr;  // taken over by the writer's element
    s32 priority = 512;
    s32 list = -1;
    s32 gno = -1;
    bool enable = true;
    s32 groupId = -1;
    u32 groupIndex = 0;
    u32 indexInGroup = 0;
    KzObject* extension = nullptr;  // taken over
    u32 uniqueId = 0xFFFFFFFFu;
};

struct ZonGroup {
    s32 id = -1;
    std::vector<u32> elements;
    std::vector<u32> globals;
    u32 cells = 0;  // grid cells along x and z in mode 1; 0 = no grid
};

struct ZonList {
    s32 groupId = -1;
    std::vector<cZoneContents*> contents;  // taken over
};

struct ZonDesc {
    u32 mode = 0;
    std::string name = "test";
    u32 flags = 0;
    u32 value = 0;
    std::vector<ZonElement> elements;
    std::vector<ZonGroup> groups;
    std::vector<ZonList> lists;
    std::vector<u32> globals;
    std::vector<u32> lookup;
    u32 cells = 8;  // whole-zone grid cells along x and z in mode 2
    // A grid block with this tag instead of "grco" (to make one unreadable).
    u32 gridMagic = 0x6F637267;

    u32 addElement(nZone::ShapeInfoBase* shape, s32 priority = 512, s32 groupId = -1) {
        ZonElement e;
        e.shape = shape;
        e.priority = priority;
        e.groupId = groupId;
        elements.push_back(e);
        return static_cast<u32>(elements.size() - 1);
    }
    // Puts element e into group g (its tables and its bookkeeping fields).
    void join(u32 e, u32 g) {
        elements[e].groupIndex = g;
        elements[e].groupId = groups[g].id;
        elements[e].indexInGroup = static_cast<u32>(groups[g].elements.size());
        groups[g].elements.push_back(e);
    }
};

namespace zonwriter {

// The element's box; shapes without one (the global kind) are kept out of
// the grids (marked by w = 1, which the bound record does not store).
inline KzAABB boxOf(const nZone::ShapeInfoBase* shape) {
    if (shape == nullptr || !shape->hasAABB()) return KzAABB{KzVector3(0, 0, 0, 1), KzVector3(0, 0, 0, 0)};
    KzAABB box = shape->getAABB();
    box.minpos.w = 0.0f;
    return box;
}

// A packed grid with 32-bit indices over the boxes of `members` (indices
// into `members`).
inline void writeGrid(KzBufferedWriter& w, const std::vector<KzAABB>& boxes, u32 n, u32 magic) {
    KzAABB all{KzVector3(0, 0, 0), KzVector3(1, 1, 1)};
    bool first = true;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const KzAABB& b = boxes[i];
        if (b.minpos.w != 0.0f) continue;  // not listed in the grid
        if (first) all = b;
        first = false;
        all.minpos = KzVector3(std::min(all.minpos.x, b.minpos.x), std::min(all.minpos.y, b.minpos.y),
                               std::min(all.minpos.z, b.minpos.z));
        all.maxpos = KzVector3(std::max(all.maxpos.x, b.maxpos.x), std::max(all.maxpos.y, b.maxpos.y),
                               std::max(all.maxpos.z, b.maxpos.z));
    }
    const f32 sx = (all.maxpos.x - all.minpos.x) / static_cast<f32>(n);
    const f32 sz = (all.maxpos.z - all.minpos.z) / static_cast<f32>(n);
    auto cellOf = [n](f32 relative, f32 size) {
        const s32 c = size > 0.0f ? static_cast<s32>(relative / size) : 0;
        return static_cast<u32>(std::clamp<s32>(c, 0, static_cast<s32>(n) - 1));
    };
    std::vector<std::vector<u32>> cells(static_cast<size_t>(n) * n);
    for (u32 e = 0; e < boxes.size(); ++e) {
        const KzAABB& b = boxes[e];
        if (b.minpos.w != 0.0f) continue;
        const u32 i0 = cellOf(b.minpos.x - all.minpos.x, sx), i1 = cellOf(b.maxpos.x - all.minpos.x, sx);
        const u32 j0 = cellOf(b.minpos.z - all.minpos.z, sz), j1 = cellOf(b.maxpos.z - all.minpos.z, sz);
        for (u32 j = j0; j <= j1; ++j)
            for (u32 i = i0; i <= i1; ++i) cells[i + static_cast<size_t>(j) * n].push_back(e);
    }
    w.writeU32(magic);
    w.writeU32(0x77C09C94);
    const f32 lo[4] = {all.minpos.x, all.minpos.y, all.minpos.z, 0.0f};
    const f32 hi[4] = {all.maxpos.x, all.maxpos.y, all.maxpos.z, 0.0f};
    w.write(lo, 16);
    w.write(hi, 16);
    w.writeU16(static_cast<u16>(n));
    w.writeU16(static_cast<u16>(n));
    w.writeU8(0);  // 32-bit indices
    w.writeU8(1);  // packed
    u32 start = 0;
    for (const std::vector<u32>& cell : cells) {
        w.writeU32(static_cast<u32>(cell.size()));
        w.writeU32(start);
        start += static_cast<u32>(cell.size());
    }
    w.writeU32(start);
    for (const std::vector<u32>& cell : cells)
        for (u32 index : cell) w.writeU32(index);
}

inline u32 gridIndexCount(const std::vector<KzAABB>& boxes, u32 n) {
    KzMemoryStream s(1u << 16, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    {
        KzBufferedWriter w(s);
        writeGrid(w, boxes, n, 0);
        w.flush();
    }
    const u32 cellBytes = n * n * 8;
    u32 count = 0;
    std::memcpy(&count, s.getBuffer() + 46 + cellBytes, 4);
    return count;
}

inline void writeBounds(KzBufferedWriter& w, const std::vector<KzAABB>& boxes) {
    for (const KzAABB& b : boxes) {
        w.write(&b.minpos.x, 12);
        w.writeU32(0xFFFFFFFFu);
        w.write(&b.maxpos.x, 12);
    }
}

}  // namespace zonwriter

// The file bytes. The description's shapes, contents and extension objects are
// consumed (owned by the objects that wrote them, then deleted).
inline std::vector<u8> writeZon(ZonDesc& desc) {
    KzMemoryStream stream(1u << 16, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    std::vector<KzAABB> boxes;
    for (const ZonElement& e : desc.elements) boxes.push_back(zonwriter::boxOf(e.shape));
    {
        KzBufferedWriter w(stream, 4096, 4096);
        w.writeU32(rZone::MAGIC);
        w.writeU32(rZone::VERSION);
        w.writeU32(desc.mode);
        w.writeU32(static_cast<u32>(desc.name.size()));
        w.write(desc.name.data(), static_cast<u32>(desc.name.size()));
        w.writeU32(desc.value);
        w.writeU32(desc.flags);
        // Size record.
        w.writeU32(static_cast<u32>(desc.elements.size()));
        for (const ZonElement& e : desc.elements) w.writeU32(e.shape != nullptr ? e.shape->getShapeType() : 0);
        w.writeU32(static_cast<u32>(desc.groups.size()));
        std::vector<std::vector<KzAABB>> groupBoxes;
        for (const ZonGroup& g : desc.groups) {
            w.writeU32(static_cast<u32>(g.elements.size()));
            w.writeU32(static_cast<u32>(g.globals.size()));
            std::vector<KzAABB> members;
            // An index past the elements (a broken file on purpose) gets an empty box.
            for (u32 e : g.elements) members.push_back(e < boxes.size() ? boxes[e] : KzAABB{});
            groupBoxes.push_back(members);
            if (desc.mode == 1) {
                const bool grid = g.cells != 0 && !members.empty();
                w.writeU32(grid ? zonwriter::gridIndexCount(members, g.cells) : 0);
                w.writeU32(grid ? g.cells * g.cells : 0);
            }
        }
        w.writeU32(static_cast<u32>(desc.lists.size()));
        w.writeU32(static_cast<u32>(desc.globals.size()));
        w.writeU32(static_cast<u32>(desc.lookup.size()));
        if (desc.mode == 2) {
            w.writeU32(zonwriter::gridIndexCount(boxes, desc.cells));
            w.writeU32(desc.cells * desc.cells);
        }
        // Contents pool.
        {
            nZone::cContentsPool pool;
            for (ZonList& l : desc.lists) {
                auto* list = new nZone::cContentsPool::cContentsList();
                list->mGroupID = l.groupId;
                for (cZoneContents* c : l.contents) list->mZoneContentsArray.add(c);
                l.contents.clear();
                pool.mContentsListArray.add(list);
            }
            pool.write(&w);
        }
        // Elements.
        for (size_t ei = 0; ei < desc.elements.size(); ++ei) {
            ZonElement& e = desc.elements[ei];
            nZone::cLayoutElement element;
            element.mIndex = static_cast<u32>(ei);
            element.setShape(e.shape);
            e.shape = nullptr;
            element.mPriority = e.priority;
            element.mContentsPoolID = e.list;
            element.mGNo = e.gno;
            element.mIsEnable = e.enable;
            element.mLayoutGroupIndex = e.groupIndex;
            element.mIndexOfLayoutGroup = e.indexInGroup;
            element.mGroupID = e.groupId;
            element.mUniqueID = e.uniqueId;
            element.mpExtendObj = e.extension;
            e.extension = nullptr;
            // A shapeless element is announced as type 0: the base shape's
            // record stands in for its shape.
            const nZone::ShapeInfoBase standIn;
            element.write(&w, &standIn);
        }
        // Groups.
        for (size_t gi = 0; gi < desc.groups.size(); ++gi) {
            const ZonGroup& g = desc.groups[gi];
            w.writeU32(0);
            w.writeS32(g.id);
            for (u32 e : g.elements) w.writeU32(e);
            for (u32 e : g.globals) w.writeU32(e);
            if (desc.mode == 1 && g.cells != 0 && !g.elements.empty()) {
                zonwriter::writeGrid(w, groupBoxes[gi], g.cells, desc.gridMagic);
                zonwriter::writeBounds(w, groupBoxes[gi]);
            }
        }
        if (desc.mode == 2) {
            zonwriter::writeGrid(w, boxes, desc.cells, desc.gridMagic);
            zonwriter::writeBounds(w, boxes);
        }
        for (u32 e : desc.globals) w.writeU32(e);
        for (u32 e : desc.lookup) w.writeU32(e);
        w.flush();
    }
    return std::vector<u8>(stream.getBuffer(), stream.getBuffer() + stream.tell());
}

}  // namespace testsupport
