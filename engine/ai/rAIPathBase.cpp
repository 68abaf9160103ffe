#include "engine/ai/rAIPathBase.h"

#include <new>
#include <unordered_set>
#include <utility>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

KZ_DTI_DEFINE(rAIPathBase, cResource, 0, 0);
KZ_DTI_DEFINE(rAIPathBaseXml, rAIPathBase, 0, 0);
KZ_DTI_DEFINE_NAMED(rAIPathBase::HierarchyArea, "rAIPathBase::HierarchyArea", KzObject, 0, 0, true);

namespace {

using PathP = KzProperty;

// Reads that know the bytes left before `end`.
struct PathAreaInput {
    KzBufferedReader& reader;
    u32 end;
    bool bad = false;

    bool need(u64 bytes) {
        const u64 at = reader.tell();
        if (!bad && (at > end || bytes > end - at)) bad = true;
        return !bad;
    }
    u32 u32v() { return need(4) ? reader.readU32() : 0; }
    u16 u16v() { return need(2) ? reader.readU16() : 0; }
    u8 u8v() { return need(1) ? reader.readU8() : 0; }
    f32 f32v() { return need(4) ? reader.readF32() : 0.0f; }
};

// A fresh zeroed byte list of n entries in place of the old one.
void pathResizeBytes(u8*& list, u8& count, u32 n) {
    delete[] list;
    list = nullptr;
    count = 0;
    if (n > 255) n = 255;
    if (!n) return;
    list = new (std::nothrow) u8[n]();
    if (list) count = static_cast<u8>(n);
}

KzGeometry* pathReadShape(PathAreaInput& in, u8 kind) {
    switch (kind) {
        case 0: {
            auto* box = new KzGeomAABB;
            if (!box) break;
            box->mAABB.minpos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
            box->mAABB.maxpos = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
            return box;
        }
        case 1: {
            auto* box = new KzGeomOBB;
            if (!box) break;
            box->mOBB.extent = {in.f32v(), in.f32v(), in.f32v(), 0.0f};
            for (u32 r = 0; r < 4; ++r) {
                for (u32 c = 0; c < 4; ++c) box->mOBB.coord.m[r][c] = in.f32v();
            }
            return box;
        }
        case 2: {
            auto* sphere = new KzGeomSphere;
            if (!sphere) break;
            const f32 radius = in.f32v();
            sphere->mSphere.pos = {in.f32v(), in.f32v(), in.f32v(), radius};
            return sphere;
        }
        default:
            // An unknown kind carries no data.
            return nullptr;
    }
    in.bad = true;
    return nullptr;
}

void pathWriteShape(KzBufferedWriter& out, const KzGeometry* shape) {
    if (shape && shape->isKindOf(KzGeomAABB::DTI)) {
        const KzAABB& b = static_cast<const KzGeomAABB*>(shape)->mAABB;
        out.writeU8(0);
        for (f32 v : {b.minpos.x, b.minpos.y, b.minpos.z, b.maxpos.x, b.maxpos.y, b.maxpos.z}) out.writeF32(v);
    } else if (shape && shape->isKindOf(KzGeomOBB::DTI)) {
        const KzOBB& b = static_cast<const KzGeomOBB*>(shape)->mOBB;
        out.writeU8(1);
        for (f32 v : {b.extent.x, b.extent.y, b.extent.z}) out.writeF32(v);
        for (u32 r = 0; r < 4; ++r) {
            for (u32 c = 0; c < 4; ++c) out.writeF32(b.coord.m[r][c]);
        }
    } else if (shape && shape->isKindOf(KzGeomSphere::DTI)) {
        const KzVector3& s = static_cast<const KzGeomSphere*>(shape)->mSphere.pos;
        out.writeU8(2);
        for (f32 v : {s.w, s.x, s.y, s.z}) out.writeF32(v);
    } else {
        // No kind for an empty entry or another shape: a kind that carries
        // no data, read back as an empty entry.
        out.writeU8(0xFF);
    }
}

}  // namespace

// ---- areas ----

rAIPathBase::HierarchyArea::~HierarchyArea() {
    resizeGeometries(0);
    delete[] mpChild;
    delete[] mpLink;
}

KzObject* rAIPathBase::HierarchyArea::getGeometryObject(u32 i) const { return getGeometry(i); }

void rAIPathBase::HierarchyArea::setGeometry(KzObject* geometry, u32 i) {
    if (i >= mNumberOfGeometry) return;
    auto* shape = geometry && geometry->isKindOf(KzGeometry::DTI) ? static_cast<KzGeometry*>(geometry) : nullptr;
    if (shape == mppGeometry[i]) return;
    for (u32 k = 0; shape && k < mNumberOfGeometry; ++k) {
        if (mppGeometry[k] == shape) return;
    }
    delete mppGeometry[i];
    mppGeometry[i] = shape;
}

void rAIPathBase::HierarchyArea::resizeGeometries(u32 n) {
    for (u32 i = 0; i < mNumberOfGeometry; ++i) delete mppGeometry[i];
    delete[] mppGeometry;
    mppGeometry = nullptr;
    mNumberOfGeometry = 0;
    if (n > 255) n = 255;
    if (!n) return;
    mppGeometry = new (std::nothrow) KzGeometry*[n]();
    if (mppGeometry) mNumberOfGeometry = static_cast<u8>(n);
}

void rAIPathBase::HierarchyArea::resizeChildren(u32 n) { pathResizeBytes(mpChild, mNumberOfChild, n); }

void rAIPathBase::HierarchyArea::resizeLinks(u32 n) { pathResizeBytes(mpLink, mNumberOfLink, n); }

void rAIPathBase::HierarchyArea::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(PathP::field("mName", 0, this, &mName));
    list->add(PathP::field("mNumberOfGeometry", PathP::ATTR_NOSAVE, this, &mNumberOfGeometry));
    KzProperty* shapes =
        list->add(PathP::accessorArray<PathP::TYPE_CLASSREF, &HierarchyArea::getGeometryObject,
                                       &HierarchyArea::setGeometry, &HierarchyArea::getGeometryCount,
                                       &HierarchyArea::resizeGeometries>("mpGeometryList", 0, this));
    if (shapes) shapes->mpClass = &KzGeometry::DTI;
    list->add(PathP::field("mID", 0, this, &mID));
    list->add(PathP::field("mFirstIndex", 0, this, &mFirstIndex));
    list->add(PathP::field("mLastIndex", 0, this, &mLastIndex));
    list->add(PathP::field("mAttribute", 0, this, &mAttribute));
    list->add(PathP::field("mParentID", 0, this, &mParentID));
    list->add(PathP::field("mNumberOfChild", PathP::ATTR_NOSAVE, this, &mNumberOfChild));
    list->add(PathP::accessorArray<PathP::TYPE_U8, &HierarchyArea::getChild, &HierarchyArea::setChild,
                                   &HierarchyArea::getChildCount, &HierarchyArea::resizeChildren>("mpChild", 0,
                                                                                                  this));
    list->add(PathP::field("mNumberOfLink", PathP::ATTR_NOSAVE, this, &mNumberOfLink));
    list->add(PathP::accessorArray<PathP::TYPE_U8, &HierarchyArea::getLink, &HierarchyArea::setLink,
                                   &HierarchyArea::getLinkCount, &HierarchyArea::resizeLinks>("mpLink", 0, this));
}

// ---- resource ----

rAIPathBase::rAIPathBase() { setAttr(0x10); }

rAIPathBase::~rAIPathBase() { resizeAreas(0); }

bool rAIPathBase::load(KzStream* stream) { return stream != nullptr; }

bool rAIPathBase::save(KzStream* stream) { return stream != nullptr; }

void rAIPathBase::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(PathP::field("mNumberOfArea", PathP::ATTR_NOSAVE, this, &mNumberOfArea));
    KzProperty* areas =
        list->add(PathP::accessorArray<PathP::TYPE_CLASSREF, &rAIPathBase::getAreaObject, &rAIPathBase::setArea,
                                       &rAIPathBase::getAreaCountValue, &rAIPathBase::resizeAreasValue>(
            "mpHierarchyArea", 0, this));
    if (areas) areas->mpClass = &HierarchyArea::DTI;
}

void rAIPathBase::setArea(KzObject* object, u32 i) {
    if (i >= mNumberOfArea || !mppArea) return;
    auto* area = object && object->isKindOf(HierarchyArea::DTI) ? static_cast<HierarchyArea*>(object) : nullptr;
    if (area == mppArea[i]) return;
    for (u32 k = 0; area && k < mNumberOfArea; ++k) {
        if (mppArea[k] == area) return;
    }
    delete mppArea[i];
    mppArea[i] = area;
}

void rAIPathBase::resizeAreas(u32 n) {
    for (u32 i = 0; i < mNumberOfArea; ++i) delete mppArea[i];
    delete[] mppArea;
    mppArea = nullptr;
    mNumberOfArea = 0;
    if (n > 0xFFFF) n = 0xFFFF;
    if (!n) return;
    mppArea = new (std::nothrow) HierarchyArea*[n]();
    if (mppArea) mNumberOfArea = static_cast<u16>(n);
}

void rAIPathBase::swapAreas(rAIPathBase& other) {
    std::swap(mppArea, other.mppArea);
    std::swap(mNumberOfArea, other.mNumberOfArea);
    std::swap(mTotalChild, other.mTotalChild);
    std::swap(mTotalLink, other.mTotalLink);
}

void rAIPathBase::dropSharedObjects() {
    // An XML document may name one object by its id in several places; each
    // area and shape is owned once, the later places are emptied.
    std::unordered_set<const void*> seen;
    for (u32 i = 0; i < mNumberOfArea; ++i) {
        HierarchyArea* area = mppArea[i];
        if (!area) continue;
        if (!seen.insert(area).second) {
            mppArea[i] = nullptr;
            continue;
        }
        for (u32 g = 0; g < area->mNumberOfGeometry; ++g) {
            if (area->mppGeometry[g] && !seen.insert(area->mppGeometry[g]).second) area->mppGeometry[g] = nullptr;
        }
    }
}

bool rAIPathBase::readAreas(KzBufferedReader& reader, u32 end) {
    PathAreaInput in{reader, end};
    const u16 count = in.u16v();
    // Every area takes at least 21 bytes.
    if (!in.need(static_cast<u64>(count) * 21)) return false;
    resizeAreas(count);
    if (count && !mppArea) return false;
    for (u32 i = 0; i < count && !in.bad; ++i) {
        auto* area = new HierarchyArea;
        if (!area) return false;
        mppArea[i] = area;
        area->mID = in.u16v();
        const u32 length = in.u32v();
        if (length > MAX_NAME || !in.need(static_cast<u64>(length) + 1)) return false;
        char name[MAX_NAME + 1] = {};
        for (u32 c = 0; c < length; ++c) name[c] = static_cast<char>(in.u8v());
        in.u8v();  // the terminating zero
        area->mName = name;
        area->mAttribute = in.u32v();
        const u32 shapes = in.u32v();
        if (shapes > 255 || !in.need(shapes)) return false;
        area->resizeGeometries(shapes);
        if (shapes && !area->mppGeometry) return false;
        for (u32 g = 0; g < shapes && !in.bad; ++g) area->mppGeometry[g] = pathReadShape(in, in.u8v());
        area->mFirstIndex = in.u16v();
        area->mLastIndex = in.u16v();
        area->mParentID = static_cast<s16>(in.u16v());
        const u8 children = in.u8v();
        if (!in.need(children)) return false;
        area->resizeChildren(children);
        for (u32 c = 0; c < children; ++c) area->setChild(in.u8v(), c);
        const u8 links = in.u8v();
        if (!in.need(links)) return false;
        area->resizeLinks(links);
        for (u32 l = 0; l < links; ++l) area->setLink(in.u8v(), l);
    }
    mTotalChild = in.u16v();
    mTotalLink = in.u16v();
    return !in.bad;
}

void rAIPathBase::writeAreas(KzBufferedWriter& out) {
    u32 children = 0;
    u32 links = 0;
    out.writeU16(mNumberOfArea);
    for (u32 i = 0; i < mNumberOfArea; ++i) {
        const HierarchyArea* area = mppArea[i];
        static const HierarchyArea empty;
        if (!area) area = &empty;
        out.writeU16(area->mID);
        const char* name = area->mName.c_str();
        u32 length = 0;
        while (name && name[length] && length < MAX_NAME) ++length;
        out.writeU32(length);
        if (length) out.write(name, length);
        out.writeU8(0);
        out.writeU32(area->mAttribute);
        out.writeU32(area->mNumberOfGeometry);
        for (u32 g = 0; g < area->mNumberOfGeometry; ++g) pathWriteShape(out, area->mppGeometry[g]);
        out.writeU16(area->mFirstIndex);
        out.writeU16(area->mLastIndex);
        out.writeU16(static_cast<u16>(area->mParentID));
        out.writeU8(area->mNumberOfChild);
        for (u32 c = 0; c < area->mNumberOfChild; ++c) out.writeU8(area->mpChild[c]);
        out.writeU8(area->mNumberOfLink);
        for (u32 l = 0; l < area->mNumberOfLink; ++l) out.writeU8(area->mpLink[l]);
        children += area->mNumberOfChild;
        links += area->mNumberOfLink;
    }
    mTotalChild = static_cast<u16>(children);
    mTotalLink = static_cast<u16>(links);
    out.writeU16(mTotalChild);
    out.writeU16(mTotalLink);
}

// ---- XML form ----

rAIPathBaseXml::rAIPathBaseXml() { setAttr(0x08); }

bool rAIPathBaseXml::load(KzStream* stream) {
    if (!stream) return false;
    KzDeserializer reader;
    const bool ok = reader.loadXml(stream, "rAIPathBaseXml", this, 0x10000, false) != nullptr;
    dropSharedObjects();
    return ok;
}

bool rAIPathBaseXml::save(KzStream* stream) {
    if (!stream) return false;
    KzSerializer writer;
    return writer.saveXml(stream, "rAIPathBaseXml", this, 0x10000, false);
}
