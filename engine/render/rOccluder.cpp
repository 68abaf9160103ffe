#include "engine/render/rOccluder.h"

#include <bit>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rOccluder, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rOccluder::cQuad, "rOccluder::cQuad", KzObject, 0, 0, true);

namespace {

using P = KzProperty;

constexpr u32 kQuadWords = 16;

// The corners of a new quad: a 200 x 200 square in the XY plane.
constexpr KzVector3 kDefaultQuad[4] = {
    {100.0f, 100.0f, 0.0f, 0.0f},
    {-100.0f, 100.0f, 0.0f, 0.0f},
    {-100.0f, -100.0f, 0.0f, 0.0f},
    {100.0f, -100.0f, 0.0f, 0.0f},
};

u32 occluderReadU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

void writeU32(u8* p, u32 v) {
    for (u32 i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// One quad record as it stands in the file.
struct Record {
    u8 active;
    f32 corners[kQuadWords];
};

void decodeRecord(const u8* in, Record* out) {
    out->active = in[0];
    for (u32 i = 0; i < kQuadWords; ++i) out->corners[i] = std::bit_cast<f32>(occluderReadU32(in + 1 + 4 * i));
}

}  // namespace

void fitOccluderQuad(KzVector3 quad[4]) {
    KzVector3 n = (quad[1] - quad[0]).cross(quad[2] - quad[0]);
    const f32 length = n.length();
    if (length >= 1.1920929e-7f) n *= 1.0f / length;
    const f32 d = n.dot(quad[0] - quad[3]);
    quad[3].x += d * n.x;
    quad[3].y += d * n.y;
    quad[3].z += d * n.z;
}

// ---- rOccluder::cQuad ----

rOccluder::cQuad::cQuad() {
    for (u32 i = 0; i < 4; ++i) mQuad[i] = kDefaultQuad[i];
}

rOccluder::cQuad::~cQuad() = default;

void rOccluder::cQuad::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(P::field("mQuad[0]", 0, this, &mQuad[0]));
    list->add(P::field("mQuad[1]", 0, this, &mQuad[1]));
    list->add(P::field("mQuad[2]", 0, this, &mQuad[2]));
    list->add(P::field("mQuad[3]", 0, this, &mQuad[3]));
    list->add(P::event<&rOccluder::cQuad::fitQuad>("fitting", this));
    list->add(P::field("mActive", 0, this, &mActive));
}

void rOccluder::cQuad::fitQuad() { fitOccluderQuad(mQuad); }

// ---- rOccluder ----

rOccluder::rOccluder() {
    mAttr = 0x12;
    // Even an empty set holds a block.
    mpOccluder = new cQuad[0];
}

rOccluder::~rOccluder() { delete[] mpOccluder; }

void rOccluder::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(P::group("Occluder"));
    list->add(P::field("mOccluderCount", 0, this, &mOccluderCount));
    list->add(P::accessorArray<P::TYPE_CLASS, &rOccluder::getOccluderObject, nullptr,
                               &rOccluder::getOccluderObjectCount, nullptr>("mpOccluder", 0, this));
    list->add(P::groupEnd());
}

bool rOccluder::resize(u32 count) {
    cQuad* quads = new cQuad[count];
    if (!quads) return false;
    delete[] mpOccluder;
    mpOccluder = quads;
    mOccluderCount = count;
    return true;
}

bool rOccluder::load(KzStream* stream) {
    if (!stream) return false;
    u8 head[HEADER_SIZE];
    if (stream->read(head, 8) != 8) return false;
    if (occluderReadU32(head) != TAG || (head[4] | head[5] << 8) != VERSION) return false;
    if (stream->read(head + 8, 4) != 4) return false;
    const u32 count = occluderReadU32(head + 8);
    // A count the stream cannot hold is refused before anything is made of it.
    if (stream->isSeekable()) {
        const u32 size = stream->getSize();
        const u32 at = stream->tell();
        if (size < at || count > (size - at) / RECORD_SIZE) return false;
    }
    // The records are read first, so that a short one leaves the previous
    // quads in place; the list grows with what was really read.
    std::vector<Record> records;
    u8 raw[RECORD_SIZE];
    for (u32 i = 0; i < count; ++i) {
        if (stream->read(raw, RECORD_SIZE) != RECORD_SIZE) return false;
        records.emplace_back();
        decodeRecord(raw, &records.back());
    }
    if (!resize(count)) return false;
    for (u32 i = 0; i < count; ++i) {
        cQuad& quad = mpOccluder[i];
        quad.mActive = records[i].active != 0;
        const f32* f = records[i].corners;
        for (u32 c = 0; c < 4; ++c) quad.mQuad[c] = KzVector3(f[4 * c], f[4 * c + 1], f[4 * c + 2], f[4 * c + 3]);
    }
    return true;
}

bool rOccluder::save(KzStream* stream) {
    if (!stream) return false;
    u8 head[HEADER_SIZE] = {};
    writeU32(head, TAG);
    head[4] = static_cast<u8>(VERSION & 0xFF);
    head[5] = static_cast<u8>(VERSION >> 8);
    writeU32(head + 8, mOccluderCount);
    if (stream->write(head, HEADER_SIZE) != HEADER_SIZE) return false;
    u8 raw[RECORD_SIZE];
    for (u32 i = 0; i < mOccluderCount; ++i) {
        const cQuad& quad = mpOccluder[i];
        raw[0] = quad.mActive ? 1 : 0;
        for (u32 c = 0; c < 4; ++c) {
            const f32 words[4] = {quad.mQuad[c].x, quad.mQuad[c].y, quad.mQuad[c].z, quad.mQuad[c].w};
            for (u32 w = 0; w < 4; ++w) writeU32(raw + 1 + 16 * c + 4 * w, std::bit_cast<u32>(words[w]));
        }
        if (stream->write(raw, RECORD_SIZE) != RECORD_SIZE) return false;
    }
    return true;
}
