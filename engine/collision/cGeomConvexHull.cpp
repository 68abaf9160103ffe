#include "engine/collision/cGeomConvexHull.h"

#include <cmath>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomMath.h"

KZ_DTI_DEFINE(rConvexHull, cResource, 0, 0);
KZ_DTI_DEFINE(cGeomConvexHull, KzGeomConvex, 0, 0);

namespace {

// The table of a hull may hold at most this many words (1 GiB of u32).
constexpr u64 kHullMaxTableWords = u64{1} << 28;

void* hullAlloc(u64 bytes) {
    if (bytes == 0) return nullptr;
    return rConvexHull::DTI.getAllocator()->alloc(static_cast<size_t>(bytes), 16);
}

void hullFree(void* block) {
    if (block) rConvexHull::DTI.getAllocator()->free(block);
}

// p (w taken as 1) times m, divided by the result's w (by 0 when w is 0).
KzVector3 hullProject(const KzVector3& p, const KzMatrix& m) {
    f32 r[4];
    for (u32 c = 0; c < 4; ++c) r[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    const f32 k = r[3] != 0.0f ? 1.0f / r[3] : 0.0f;
    return KzVector3(r[0] * k, r[1] * k, r[2] * k, 0.0f);
}

// The three owned arrays of a hull being read, freed unless taken.
struct HullArrays {
    KzVector3* vertices = nullptr;
    u32* counts = nullptr;
    u32* table = nullptr;
    ~HullArrays() {
        hullFree(vertices);
        hullFree(counts);
        hullFree(table);
    }
};

// Checks the adjacency and sizes the table: false when a count exceeds the
// stride, an index is not below n or n x stride is too big.
bool hullTableFits(u32 n, u32 stride, u64& words) {
    words = static_cast<u64>(n) * stride;
    return words <= kHullMaxTableWords;
}

}  // namespace

// ---- rConvexHull -------------------------------------------------------------------------------

rConvexHull::rConvexHull() { mAttr = 22; }

rConvexHull::~rConvexHull() { freeArrays(); }

void rConvexHull::freeArrays() {
    hullFree(mpVertices);
    hullFree(mpNeighbourCounts);
    hullFree(mpNeighbours);
    mpVertices = nullptr;
    mpNeighbourCounts = nullptr;
    mpNeighbours = nullptr;
}

void rConvexHull::unload() {
    freeArrays();
    mVertexCount = 0;
    mStride = 0;
    mBox = {KzVector3(0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f)};
    mSphere = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

bool rConvexHull::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, 4096);
    return loadFromReader(reader);
}

bool rConvexHull::loadFromReader(KzBufferedReader& reader) {
    KzStream* stream = reader.getStream();
    const u32 streamSize = stream ? stream->getSize() : 0;
    // Bytes left in the file; a stream that tells no size is not limited
    // here (the counts still are).
    auto left = [&]() -> u64 {
        if (streamSize == 0) return ~u64{0};
        const u32 at = reader.tell();
        return streamSize > at ? streamSize - at : 0;
    };
    u8 magic[4] = {};
    if (reader.read(magic, 4) != 4 || magic[0] != 'H' || magic[1] != 'U' || magic[2] != 'L' || magic[3] != 0) {
        return false;
    }
    // Only the low byte of the version word is compared.
    const u32 version = reader.readU32();
    if ((version & 0xFF) != VERSION) return false;
    const u32 n = reader.readU32();
    // Every vertex needs 16 bytes of the file (point and count); a count the
    // rest of the file cannot hold is refused before anything is allocated.
    if (n > kHullMaxTableWords || static_cast<u64>(n) * 16 + 4 + 40 > left()) return false;
    HullArrays fresh;
    if (n) {
        fresh.vertices = static_cast<KzVector3*>(hullAlloc(static_cast<u64>(n) * sizeof(KzVector3)));
        fresh.counts = static_cast<u32*>(hullAlloc(static_cast<u64>(n) * sizeof(u32)));
        if (!fresh.vertices || !fresh.counts) return false;
    }
    for (u32 i = 0; i < n; ++i) {
        f32 p[3];
        reader.readVector3(p);
        fresh.vertices[i] = KzVector3(p[0], p[1], p[2], 0.0f);
    }
    u64 total = 0;
    for (u32 i = 0; i < n; ++i) {
        fresh.counts[i] = reader.readU32();
        total += fresh.counts[i];
    }
    const u32 stride = reader.readU32();
    u64 words = 0;
    if (!hullTableFits(n, stride, words)) return false;
    for (u32 i = 0; i < n; ++i) {
        if (fresh.counts[i] > stride) return false;
    }
    if (total * 4 + 40 > left()) return false;
    if (words) {
        fresh.table = static_cast<u32*>(hullAlloc(words * sizeof(u32)));
        if (!fresh.table) return false;
        std::memset(fresh.table, 0, static_cast<size_t>(words) * sizeof(u32));
    }
    for (u32 i = 0; i < n; ++i) {
        u32* row = fresh.table + static_cast<u64>(i) * stride;
        for (u32 k = 0; k < fresh.counts[i]; ++k) {
            row[k] = reader.readU32();
            if (row[k] >= n) return false;
        }
    }
    f32 maxCorner[3], minCorner[3], sphere[4];
    reader.readVector3(maxCorner);
    reader.readVector3(minCorner);
    reader.readVector4(sphere);

    freeArrays();
    mMagic = MAGIC;
    mVersion = static_cast<u8>(version);
    mVertexCount = n;
    mStride = stride;
    mpVertices = fresh.vertices;
    mpNeighbourCounts = fresh.counts;
    mpNeighbours = fresh.table;
    fresh.vertices = nullptr;
    fresh.counts = nullptr;
    fresh.table = nullptr;
    mBox.maxpos = KzVector3(maxCorner[0], maxCorner[1], maxCorner[2], 0.0f);
    mBox.minpos = KzVector3(minCorner[0], minCorner[1], minCorner[2], 0.0f);
    mSphere = KzVector3(sphere[0], sphere[1], sphere[2], sphere[3]);
    return true;
}

bool rConvexHull::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, 4096, 4096);
    return saveToWriter(writer);
}

bool rConvexHull::saveToWriter(KzBufferedWriter& writer) const {
    const u8 magic[4] = {'H', 'U', 'L', 0};
    writer.write(magic, 4);
    writer.writeU32(mVersion);
    writer.writeU32(mVertexCount);
    for (u32 i = 0; i < mVertexCount; ++i) writer.writeVector3(mpVertices[i]);
    for (u32 i = 0; i < mVertexCount; ++i) writer.writeU32(mpNeighbourCounts[i]);
    writer.writeU32(mStride);
    for (u32 i = 0; i < mVertexCount; ++i) {
        const u32* row = mpNeighbours + static_cast<u64>(i) * mStride;
        for (u32 k = 0; k < mpNeighbourCounts[i]; ++k) writer.writeU32(row[k]);
    }
    writer.writeVector3(mBox.maxpos);
    writer.writeVector3(mBox.minpos);
    writer.writeVector4(mSphere);
    writer.flush();
    return true;
}

bool rConvexHull::setData(const KzVector3* vertices, u32 count, const u32* neighbourCounts, u32 stride,
                          const u32* neighbours) {
    u64 words = 0;
    if (!hullTableFits(count, stride, words)) return false;
    for (u32 i = 0; i < count; ++i) {
        if (neighbourCounts[i] > stride) return false;
        for (u32 k = 0; k < neighbourCounts[i]; ++k) {
            if (neighbours[static_cast<u64>(i) * stride + k] >= count) return false;
        }
    }
    HullArrays fresh;
    if (count) {
        fresh.vertices = static_cast<KzVector3*>(hullAlloc(static_cast<u64>(count) * sizeof(KzVector3)));
        fresh.counts = static_cast<u32*>(hullAlloc(static_cast<u64>(count) * sizeof(u32)));
        if (!fresh.vertices || !fresh.counts) return false;
    }
    if (words) {
        fresh.table = static_cast<u32*>(hullAlloc(words * sizeof(u32)));
        if (!fresh.table) return false;
        std::memcpy(fresh.table, neighbours, static_cast<size_t>(words) * sizeof(u32));
    }
    for (u32 i = 0; i < count; ++i) {
        fresh.vertices[i] = KzVector3(vertices[i].x, vertices[i].y, vertices[i].z, 0.0f);
        fresh.counts[i] = neighbourCounts[i];
    }
    freeArrays();
    mVertexCount = count;
    mStride = stride;
    mpVertices = fresh.vertices;
    mpNeighbourCounts = fresh.counts;
    mpNeighbours = fresh.table;
    fresh.vertices = nullptr;
    fresh.counts = nullptr;
    fresh.table = nullptr;
    computeBounds();
    return true;
}

void rConvexHull::computeBounds() {
    if (mVertexCount == 0) {
        mBox = {KzVector3(0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f)};
        mSphere = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    KzVector3 lo = mpVertices[0], hi = mpVertices[0];
    for (u32 i = 1; i < mVertexCount; ++i) {
        const KzVector3& v = mpVertices[i];
        lo = KzVector3(std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z));
        hi = KzVector3(std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z));
    }
    mBox = {KzVector3(lo.x, lo.y, lo.z, 0.0f), KzVector3(hi.x, hi.y, hi.z, 0.0f)};
    const KzVector3 c = (lo + hi) * 0.5f;
    f32 r2 = 0.0f;
    for (u32 i = 0; i < mVertexCount; ++i) r2 = std::fmax(r2, (mpVertices[i] - c).lengthSq());
    mSphere = KzVector3(c.x, c.y, c.z, std::sqrt(r2));
}

// ---- cGeomConvexHull ------------------------------------------------------------------------

cGeomConvexHull::cGeomConvexHull() {
    mType = KZ_GEOM_CONVEXHULL;
    mMargin = DEFAULT_MARGIN;
    mTransform = KzMatrix::identity();
    mInverse = KzMatrix::identity();
}

cGeomConvexHull::~cGeomConvexHull() { setResource(nullptr); }

void cGeomConvexHull::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzGeomConvex::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "Resource", "resource",
                                P::getterOf<P::TYPE_CUSTOM, &cGeomConvexHull::getResourceObject>(),
                                P::setterOf<P::TYPE_CUSTOM, &cGeomConvexHull::setResourceObject>(),
                                P::ATTR_REFERENCE, nullptr, nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_MATRIX44, &cGeomConvexHull::getTransformValue, &cGeomConvexHull::setTransformValue>(
        "Transform", 0, this));
}

void cGeomConvexHull::setResourceObject(KzObject* object) {
    setResource(object && object->isKindOf(rConvexHull::DTI) ? static_cast<rConvexHull*>(object) : nullptr);
}

void cGeomConvexHull::setResource(rConvexHull* resource) {
    if (resource == mpResource) return;
    if (resource) resource->addRef();
    if (mpResource) mpResource->release();
    mpResource = resource;
}

void cGeomConvexHull::setTransform(const KzMatrix& m) {
    mTransform = m;
    mInverse = kzgeom::cofactorInverseOrIdentity(m);
    auto affine = [](const KzMatrix& a) {
        return a.m[0][3] == 0.0f && a.m[1][3] == 0.0f && a.m[2][3] == 0.0f && a.m[3][3] == 1.0f;
    };
    mAffine = affine(mTransform) && affine(mInverse);
}

void cGeomConvexHull::transform(const KzGeometry* src, const KzMatrix& m) {
    if (!src || !src->isKindOf(cGeomConvexHull::DTI)) return;
    setTransform(static_cast<const cGeomConvexHull*>(src)->mTransform * m);
}

void cGeomConvexHull::copy(const KzGeometry* src) {
    if (!src || src == this || !src->isKindOf(cGeomConvexHull::DTI)) return;
    const auto* other = static_cast<const cGeomConvexHull*>(src);
    mTransform = other->mTransform;
    mInverse = other->mInverse;
    mAffine = other->mAffine;
}

KzVector3* cGeomConvexHull::getCenter(KzVector3* out) const {
    *out = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}

KzVector3* cGeomConvexHull::getSupport(KzVector3* out, const KzVector3& d) const {
    const rConvexHull* hull = mpResource;
    if (!hull || hull->getVertexCount() == 0) {
        *out = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    // The direction in hull space: the inverse's rotation part, divided by
    // the projective w the inverse gives it.
    const KzMatrix& inv = mInverse;
    f32 lx = d.x * inv.m[0][0] + d.y * inv.m[1][0] + d.z * inv.m[2][0];
    f32 ly = d.x * inv.m[0][1] + d.y * inv.m[1][1] + d.z * inv.m[2][1];
    f32 lz = d.x * inv.m[0][2] + d.y * inv.m[1][2] + d.z * inv.m[2][2];
    if (!mAffine) {
        const f32 w = d.x * inv.m[0][3] + d.y * inv.m[1][3] + d.z * inv.m[2][3] + inv.m[3][3];
        const f32 k = w != 0.0f ? 1.0f / w : 0.0f;
        lx *= k;
        ly *= k;
        lz *= k;
    }

    const u32 n = hull->getVertexCount();
    const u32 stride = hull->getStride();
    const KzVector3* v = hull->getVertices();
    const u32* counts = hull->getNeighbourCounts();
    const u32* table = hull->getNeighbours();
    u32 current = 0;
    for (u32 moves = 0; moves < n; ++moves) {
        const KzVector3& c = v[current];
        const u32* row = table + static_cast<u64>(current) * stride;
        u32 next = current;
        for (u32 k2 = 0; k2 < counts[current]; ++k2) {
            const KzVector3& p = v[row[k2]];
            if (lx * (p.x - c.x) + ly * (p.y - c.y) + lz * (p.z - c.z) > 0.0f) {
                next = row[k2];
                break;
            }
        }
        if (next == current) break;
        current = next;
    }
    const KzVector3 p = v[current] + mOffset;
    if (mAffine) {
        const KzMatrix& m = mTransform;
        *out = KzVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                         p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                         p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], 0.0f);
    } else {
        *out = hullProject(p, mTransform);
    }
    return out;
}

KzAABB* cGeomConvexHull::getAABB(KzAABB* out) const {
    if (!mpResource) {
        *out = {KzVector3(0.0f, 0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f, 0.0f)};
        return out;
    }
    const KzAABB& box = mpResource->getBox();
    const KzVector3 lo = box.minpos + mOffset;
    const KzVector3 hi = box.maxpos + mOffset;
    KzVector3 rmin(0.0f, 0.0f, 0.0f), rmax(0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < 8; ++i) {
        const KzVector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const KzVector3 p = hullProject(corner, mTransform);
        if (i == 0) {
            rmin = p;
            rmax = p;
            continue;
        }
        rmin = KzVector3(std::fmin(rmin.x, p.x), std::fmin(rmin.y, p.y), std::fmin(rmin.z, p.z));
        rmax = KzVector3(std::fmax(rmax.x, p.x), std::fmax(rmax.y, p.y), std::fmax(rmax.z, p.z));
    }
    *out = {rmin, rmax};
    return out;
}

KzVector3* cGeomConvexHull::getBoundingSphere(KzVector3* out) const {
    if (!mpResource) {
        *out = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    const KzVector3& s = mpResource->getSphere();
    const KzVector3 c = KzVector3(s.x, s.y, s.z) + mOffset;
    const KzMatrix& m = mTransform;
    f32 centre[3];
    for (u32 k = 0; k < 3; ++k) centre[k] = c.x * m.m[0][k] + c.y * m.m[1][k] + c.z * m.m[2][k] + m.m[3][k];
    f32 largest = 0.0f;
    for (u32 r = 0; r < 3; ++r) {
        const f32 len2 = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2] + m.m[r][3] * m.m[r][3];
        largest = std::fmax(largest, len2);
    }
    *out = KzVector3(centre[0], centre[1], centre[2], s.w * std::sqrt(largest));
    return out;
}
