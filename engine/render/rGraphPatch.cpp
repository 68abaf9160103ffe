#include "engine/render/rGraphPatch.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rGraphPatch, cResource, 0, 0);

namespace {

using P = KzProperty;
using namespace nGraphComponent;

// Bytes in and out of an image, never past its end.
struct Cursor {
    u8* out;
    const u8* in;
    u32 size;
    u32 at = 0;
    bool room(u32 n) const { return n <= size - at; }
    bool put(const void* v, u32 n) {
        if (!room(n)) return false;
        std::memcpy(out + at, v, n);
        at += n;
        return true;
    }
    bool take(void* v, u32 n) {
        if (!room(n)) return false;
        std::memcpy(v, in + at, n);
        at += n;
        return true;
    }
};

u32 scalarWidth(u16 type) {
    switch (type) {
        case P::TYPE_BOOL:
        case P::TYPE_U8:
        case P::TYPE_S8: return 1;
        case P::TYPE_U16:
        case P::TYPE_S16: return 2;
        case P::TYPE_U32:
        case P::TYPE_S32:
        case P::TYPE_F32: return 4;
        case P::TYPE_U64:
        case P::TYPE_S64:
        case P::TYPE_F64: return 8;
        default: return 0;
    }
}

bool isResourceField(const KzProperty& p) {
    KzPropertyCustomType* handler = P::getCustomType(p.mType);
    return handler && std::strcmp(handler->getName(), "resource") == 0;
}

// The oscillator's stored fields, without its step function.
constexpr u32 OSCILLATOR_BYTES = 4 + 7 * 4 + 4 + 2 * 4;

bool putOscillator(Cursor& c, const KzOscillator& o) {
    if (!c.room(OSCILLATOR_BYTES)) return false;
    c.put(&o.mWaveform, 4);
    for (const f32* f : {&o.mBaseValue, &o.mValue, &o.mAmplitude, &o.mOffset, &o.mPeriod, &o.mFrequency, &o.mPhase}) {
        c.put(f, 4);
    }
    for (const u8* b : {&o.mEnable, &o.mEnvMode, &o.mTriggerMode, &o.mFinished}) c.put(b, 1);
    c.put(&o.mEnvTime, 4);
    c.put(&o.mEnvState, 4);
    return true;
}

bool takeOscillator(Cursor& c, KzOscillator& o) {
    if (!c.room(OSCILLATOR_BYTES)) return false;
    c.take(&o.mWaveform, 4);
    for (f32* f : {&o.mBaseValue, &o.mValue, &o.mAmplitude, &o.mOffset, &o.mPeriod, &o.mFrequency, &o.mPhase}) {
        c.take(f, 4);
    }
    for (u8* b : {&o.mEnable, &o.mEnvMode, &o.mTriggerMode, &o.mFinished}) c.take(b, 1);
    c.take(&o.mEnvTime, 4);
    c.take(&o.mEnvState, 4);
    o.mStep = KzOscillator::stepFor(o.mWaveform);
    return true;
}

// One element of a field into the image; false when it does not fit.
bool putValue(Cursor& c, KzProperty& p) {
    alignas(16) u8 buffer[256] = {};
    if (const u32 width = scalarWidth(p.mType)) {
        const u64 bits = p.getU64();
        return c.put(&bits, width);
    }
    switch (p.mType) {
        case P::TYPE_COLOR: return c.put(p.getValue32(buffer), 4);
        case P::TYPE_VARIABLE: return c.put(p.getValue64(buffer), 8);
        case P::TYPE_OSCILLATOR: {
            KzOscillator o;
            p.getOscillator(&o);
            return putOscillator(c, o);
        }
        default: break;
    }
    if (isResourceField(p)) {
        // A class id (0: none) and the path.
        KzPropertyCustomPair pairs[KzPropertyCustomType::MAX_PAIRS] = {};
        const u32 n = P::getCustomType(p.mType)->getValue(&p, pairs);
        const char* className = nullptr;
        const char* path = "";
        for (u32 i = 0; i < n && i < KzPropertyCustomType::MAX_PAIRS; ++i) {
            if (!pairs[i].name || !pairs[i].value) continue;
            if (std::strcmp(pairs[i].name, "rtype") == 0) className = pairs[i].value;
            if (std::strcmp(pairs[i].name, "path") == 0) path = pairs[i].value;
        }
        const KzDTI* dti = className ? KzDTI::find(className) : nullptr;
        const u32 id = dti ? dti->getID() : 0;
        const u32 length = dti ? static_cast<u32>(std::strlen(path)) : 0;
        if (!c.room(4 + length + 1)) return false;
        c.put(&id, 4);
        c.put(dti ? path : "", length + 1);
        return true;
    }
    return true;  // no file form: nothing stored
}

bool takeValue(Cursor& c, KzProperty& p) {
    alignas(16) u8 buffer[256] = {};
    if (const u32 width = scalarWidth(p.mType)) {
        u64 bits = 0;
        if (!c.take(&bits, width)) return false;
        p.setU64(bits);
        return true;
    }
    switch (p.mType) {
        case P::TYPE_COLOR:
            if (!c.take(buffer, 4)) return false;
            p.setValue32(buffer);
            return true;
        case P::TYPE_VARIABLE:
            if (!c.take(buffer, 8)) return false;
            p.setValue64(buffer);
            return true;
        case P::TYPE_OSCILLATOR: {
            KzOscillator o;
            if (!takeOscillator(c, o)) return false;
            p.setOscillator(&o);
            return true;
        }
        default: break;
    }
    if (isResourceField(p)) {
        u32 id = 0;
        if (!c.take(&id, 4)) return false;
        const u8* text = c.in + c.at;
        const void* end = std::memchr(text, 0, c.size - c.at);
        if (!end) return false;
        const char* path = reinterpret_cast<const char*>(text);
        c.at += static_cast<u32>(static_cast<const u8*>(end) - text) + 1;
        const KzDTI* dti = id ? KzDTI::findById(id) : nullptr;
        const KzPropertyCustomPair pairs[2] = {{"rtype", dti ? dti->getName() : "null"}, {"path", dti ? path : ""}};
        P::getCustomType(p.mType)->setValue(&p, pairs, 2);
        return true;
    }
    return true;
}

}  // namespace

rGraphPatch::rGraphPatch() { mAttr = 22; }

rGraphPatch::~rGraphPatch() { mGraph.clear(); }

bool rGraphPatch::createNew() {
    mGraph.clear();
    return true;
}

void rGraphPatch::unload() { mGraph.clear(); }

void rGraphPatch::encode(Base* component, u8* image, u32 size) {
    std::memset(image, 0, size);
    Cursor c{image, nullptr, size};
    KzPropertyList list;
    component->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (p->mAttr & P::ATTR_NOSAVE) continue;
        const u32 count = p->isArray() ? p->getCount() : 1;
        for (u32 i = 0; i < count; ++i) {
            p->mIndex = i;
            if (!putValue(c, *p)) return;  // the rest does not fit the image
        }
    }
}

void rGraphPatch::decode(Base* component, const u8* image, u32 size) {
    Cursor c{nullptr, image, size};
    KzPropertyList list;
    component->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (p->mAttr & P::ATTR_NOSAVE) continue;
        const u32 count = p->isArray() ? p->getCount() : 1;
        for (u32 i = 0; i < count; ++i) {
            p->mIndex = i;
            if (!takeValue(c, *p)) return;
        }
    }
}

bool rGraphPatch::save(KzStream* stream) {
    if (!stream || mGraph.getCount() == 0) return false;
    mGraph.number();
    u64 total = HEADER_SIZE;
    u32 edges = 0;
    for (Base* b = mGraph.getFirst(); b; b = b->getNext()) {
        total += 4 + b->getDTI()->getSize();
        if (b->mType == Base::KIND_EDGE && b->isKindOf(Edge::DTI)) {
            ++edges;
            total += EDGE_RECORD_SIZE;
        }
    }
    if (total > 0x7FFFFFFF) return false;
    KzAllocator* temporary = getAllocator(KzMemoryAllocator::TEMPORARY);
    if (!temporary) temporary = getDefaultAllocator();
    KzBufferedWriter writer(stream, static_cast<u32>(total), 4096);
    writer.writeU32(MAGIC);
    writer.writeU32(VERSION);
    writer.writeU32(mGraph.getCount());
    writer.writeU32(edges);
    for (Base* b = mGraph.getFirst(); b; b = b->getNext()) {
        const u32 size = b->getDTI()->getSize();
        u8* image = static_cast<u8*>(temporary->alloc(size ? size : 1, 16));
        if (!image) return false;
        encode(b, image, size);
        writer.writeU32(b->getDTI()->getID());
        writer.write(image, size);
        temporary->free(image);
    }
    for (Base* b = mGraph.getFirst(); b; b = b->getNext()) {
        if (b->mType != Base::KIND_EDGE || !b->isKindOf(Edge::DTI)) continue;
        auto* e = static_cast<Edge*>(b);
        const bool joined = e->mpConsumer && e->mpInput && e->mpProducer && e->mpOutput;
        writer.writeU32(joined ? e->mpConsumer->mObjectListID : 0);
        writer.writeU32(joined ? e->mpInput->mId : 0);
        writer.writeU32(joined ? e->mpProducer->mObjectListID : 0);
        writer.writeU32(joined ? e->mpOutput->mId : 0);
    }
    writer.flush();
    return true;
}

bool rGraphPatch::load(KzStream* stream) {
    if (!stream) return false;
    const u32 size = stream->getSize();
    if (size == 0) return false;
    mGraph.clear();
    KzAllocator* temporary = getAllocator(KzMemoryAllocator::TEMPORARY);
    if (!temporary) temporary = getDefaultAllocator();
    u8* file = static_cast<u8*>(temporary->alloc(size, 16));
    if (!file) return false;
    u32 got = 0;
    while (got < size) {
        const u32 n = stream->read(file + got, size - got);
        if (n == 0) break;
        got += n;
    }
    auto word = [&](u32 at) {
        u32 v;
        std::memcpy(&v, file + at, 4);
        return v;
    };
    bool ok = got == size && size >= HEADER_SIZE && word(0) == MAGIC && word(4) == VERSION;
    const u32 count = ok ? word(8) : 0;
    const u32 edges = ok ? word(12) : 0;
    // Counts the file cannot hold are refused before anything is made.
    ok = ok && count <= (size - HEADER_SIZE) / 4 && edges <= count &&
         static_cast<u64>(edges) * EDGE_RECORD_SIZE <= size - HEADER_SIZE;
    u32 at = HEADER_SIZE;
    for (u32 i = 0; ok && i < count; ++i) {
        KzDTI* dti = size - at >= 4 ? KzDTI::findById(word(at)) : nullptr;
        // Only components; an unknown class ends the load (what was read stays).
        if (!dti || !dti->isKindOf(&Base::DTI) || dti->isAbstract()) {
            ok = false;
            break;
        }
        const u32 imageSize = dti->getSize();
        if (size - at - 4 < imageSize) {
            ok = false;
            break;
        }
        Base* component = mGraph.add(dti);
        if (!component) {
            ok = false;
            break;
        }
        decode(component, file + at + 4, imageSize);
        at += 4 + imageSize;
    }
    if (ok && static_cast<u64>(edges) * EDGE_RECORD_SIZE > size - at) ok = false;
    if (ok) {
        Base* next = mGraph.getFirst();
        for (u32 i = 0; i < edges; ++i, at += EDGE_RECORD_SIZE) {
            while (next && (next->mType != Base::KIND_EDGE || !next->isKindOf(Edge::DTI))) next = next->getNext();
            if (!next) break;
            auto* edge = static_cast<Edge*>(next);
            next = next->getNext();
            Base* consumer = nullptr;
            Base* producer = nullptr;
            for (Base* b = mGraph.getFirst(); b; b = b->getNext()) {
                if (!consumer && b->mObjectListID == word(at)) consumer = b;
                if (!producer && b->mObjectListID == word(at + 8)) producer = b;
            }
            // Ids start at 1: a zero record joins nothing.
            if (word(at) == 0 || word(at + 8) == 0) consumer = producer = nullptr;
            Pin* input = consumer ? consumer->findPin(word(at + 4)) : nullptr;
            Pin* output = producer ? producer->findPin(word(at + 12)) : nullptr;
            if (input && output) edge->connect(consumer, input, producer, output);
        }
    }
    temporary->free(file);
    return ok;
}
