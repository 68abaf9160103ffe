#include "prog/game/scroll/rScrollVisibility.h"

#include <cstring>
#include <functional>
#include <new>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/scroll/cScrollCore.h"

KZ_DTI_DEFINE(cUnitVisibility, KzObject, 0, 0);
KZ_DTI_DEFINE(cPlaneVisibility, KzObject, 0, 0);
KZ_DTI_DEFINE(rScrollVisibility, cResource, 0, 0);

namespace {

// The smallest records the file can hold: a plane's number and count, a
// unit's empty name with its three s32 and its mask.
constexpr u64 SVD_PLANE_MIN = 8;
constexpr u64 SVD_UNIT_MIN = 1 + 16;

// Reads that know how many bytes are left: a count is taken only when the
// records it announces can still follow.
struct SvdInput {
    KzBufferedReader& reader;
    u32 size;
    bool bad = false;

    u64 left() { return reader.tell() <= size ? size - reader.tell() : 0; }
    bool need(u64 bytes) {
        if (!bad && bytes > left()) bad = true;
        return !bad;
    }
    u32 u32v() { return need(4) ? reader.readU32() : 0; }
    s32 s32v() { return static_cast<s32>(u32v()); }
    // A zero-terminated name: at most NAME_LENGTH_MAX characters kept, the rest up
    // to the terminator skipped.
    void name(std::string& out) {
        out.clear();
        for (;;) {
            if (!need(1)) return;
            const char c = static_cast<char>(reader.readU8());
            if (c == '\0') return;
            if (out.size() < rScrollVisibility::NAME_LENGTH_MAX) out.push_back(c);
        }
    }
};

}  // namespace

// ---- unit entry ----

void cUnitVisibility::clear() {
    Name.clear();
    mArrangeStage = 0;
    mArrangeBlock = -1;
    mArrangeIndex = -1;
    mVisible = 0;
}

void cUnitVisibility::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::event<&cUnitVisibility::setOn>("On", this));
    list->add(P::event<&cUnitVisibility::setOff>("Off", this));
    list->add(P::field("mArrangeStage", 0, this, &mArrangeStage));
    list->add(P::field("mArrangeBlock", 0, this, &mArrangeBlock));
    list->add(P::field("mArrangeIndex", 0, this, &mArrangeIndex));
    list->add(P::field("mVisible", 0, this, &mVisible));
}

// ---- plane ----

cPlaneVisibility::~cPlaneVisibility() { clear(); }

void cPlaneVisibility::clear() {
    PlaneNo = -1;
    for (cUnitVisibility* unit : UnitList) delete unit;
    UnitList.clear();
    mIndex.clear();
    mIndexed = 0;
    mIndexedData = nullptr;
}

void cPlaneVisibility::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("PlaneNo", 0, this, &PlaneNo));
}

void cPlaneVisibility::addUnit(cUnitVisibility* unit) {
    if (unit) UnitList.push_back(unit);
}

size_t cPlaneVisibility::KeyHash::operator()(const KeyView& k) const {
    size_t h = std::hash<std::string_view>()(k.name);
    for (s32 v : {k.stage, k.block, k.index}) h = h * 1000003u ^ static_cast<u32>(v);
    return h;
}

void cPlaneVisibility::buildIndex() {
    mIndex.clear();
    mIndex.reserve(UnitList.size());
    for (u32 i = 0; i < UnitList.size(); ++i) {
        const cUnitVisibility* u = UnitList[i];
        // emplace keeps the first entry of a key.
        mIndex.emplace(Key{u->mArrangeStage, u->mArrangeBlock, u->mArrangeIndex, u->Name}, i);
    }
    mIndexed = UnitList.size();
    mIndexedData = UnitList.data();
}

cUnitVisibility* cPlaneVisibility::findUnit(s32 stage, s32 block, s32 index, const char* name) {
    if (!name) name = "";
    if (mIndexed != UnitList.size() || mIndexedData != UnitList.data()) buildIndex();
    auto it = mIndex.find(KeyView{stage, block, index, std::string_view(name)});
    if (it != mIndex.end()) {
        cUnitVisibility* u = UnitList[it->second];
        if (u->mArrangeStage == stage && u->mArrangeBlock == block && u->mArrangeIndex == index && u->Name == name) {
            return u;
        }
    }
    // An entry changed since the index was built: search the list.
    for (cUnitVisibility* u : UnitList) {
        if (u->mArrangeStage == stage && u->mArrangeBlock == block && u->mArrangeIndex == index && u->Name == name) {
            buildIndex();
            return u;
        }
    }
    return nullptr;
}

cUnitVisibility* cPlaneVisibility::findUnit(const cScrollCore* core) {
    if (!core) return nullptr;
    return findUnit(core->mArrangeStage, core->mArrangeBlock, core->mArrangeIndex, core->getName());
}

// ---- resource ----

rScrollVisibility::rScrollVisibility() { setAttr(RESOURCE_ATTR); }

rScrollVisibility::~rScrollVisibility() { unload(); }

void rScrollVisibility::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mStage", KzProperty::ATTR_NOSAVE, this, &mStage));
    list->add(KzProperty::field("mBlock", KzProperty::ATTR_NOSAVE, this, &mBlock));
}

void rScrollVisibility::unload() {
    for (cPlaneVisibility* plane : mPlanes) delete plane;
    mPlanes.clear();
    mStage = 0;
    mBlock = -1;
}

bool rScrollVisibility::load(KzStream* stream) {
    unload();
    if (!stream || !stream->isReadable()) return false;
    KzBufferedReader reader(stream, 4096);
    SvdInput in{reader, stream->getSize()};
    const u32 magic = in.u32v();
    const u32 version = in.u32v();
    if (in.bad || magic != MAGIC || version != VERSION) return false;
    const u32 planeCount = in.u32v();
    // Memory is reserved only for records the remaining bytes can hold.
    if (!in.need(planeCount * SVD_PLANE_MIN)) return false;
    mPlanes.reserve(planeCount);
    for (u32 p = 0; p < planeCount; ++p) {
        auto* plane = new cPlaneVisibility;
        if (!plane) break;
        plane->clear();
        plane->PlaneNo = static_cast<s32>(in.u32v());
        const u32 unitCount = in.u32v();
        if (in.need(unitCount * SVD_UNIT_MIN)) {
            plane->UnitList.reserve(unitCount);
            for (u32 u = 0; u < unitCount && !in.bad; ++u) {
                auto* unit = new cUnitVisibility;
                if (!unit) {
                    in.bad = true;
                    break;
                }
                unit->clear();
                in.name(unit->Name);
                unit->mArrangeStage = in.s32v();
                unit->mArrangeBlock = in.s32v();
                unit->mArrangeIndex = in.s32v();
                unit->mVisible = in.u32v();
                plane->UnitList.push_back(unit);
            }
        }
        if (in.bad) {
            delete plane;
            unload();
            return false;
        }
        mPlanes.push_back(plane);
    }
    if (mPlanes.size() != planeCount) {
        unload();
        return false;
    }
    return true;
}

bool rScrollVisibility::save(KzStream* stream) {
    if (!stream || !stream->isWritable()) return false;
    KzBufferedWriter writer(stream, 4096);
    writer.writeU32(MAGIC);
    writer.writeU32(VERSION);
    writer.writeU32(static_cast<u32>(mPlanes.size()));
    for (const cPlaneVisibility* plane : mPlanes) {
        writer.writeU32(static_cast<u32>(plane->PlaneNo));
        writer.writeU32(plane->getUnitNum());
        for (const cUnitVisibility* unit : plane->UnitList) {
            writer.writeString(unit->Name.c_str());
            writer.writeS32(unit->mArrangeStage);
            writer.writeS32(unit->mArrangeBlock);
            writer.writeS32(unit->mArrangeIndex);
            writer.writeU32(unit->mVisible);
        }
    }
    writer.flush();
    return true;
}

cPlaneVisibility* rScrollVisibility::findPlane(s32 planeNo) const {
    for (cPlaneVisibility* plane : mPlanes) {
        if (plane->PlaneNo == planeNo) return plane;
    }
    return nullptr;
}
