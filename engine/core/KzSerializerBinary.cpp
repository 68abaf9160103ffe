// The binary object form: a header, a table of the classes the file uses with
// the name, type and value size of every stored property, then the root
// object's record with its nested objects. Little-endian throughout.
#include <cstring>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzDTI.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzOscillator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"

using P = KzProperty;

namespace {

constexpr u32 HEADER_SIZE = 24;
constexpr u16 FORMAT_VERSION = 15;
constexpr u32 NULL_OBJECT = 0xFFFEu;
constexpr u32 NO_CLASS = 0x7FFFu;
constexpr u32 NO_OWNER = 0xFFFEu;
constexpr u32 MAX_OBJECTS = 0x10000u;  // object indices are 16 bits
constexpr u32 MAX_PROPERTIES = 0x7FFFu;
constexpr u32 MAX_CLASS_BLOCK = 64u << 20;

KzAllocator* serializerBinaryTemporary() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

bool isCustomType(u16 type) { return type >= P::TYPE_CUSTOM; }

// Bytes one value takes in the file for the fixed-size forms; 0 for the
// forms of their own (objects, texts, property references, custom values)
// and for types without a value.
u32 fixedSize(u16 type) {
    switch (type) {
    case P::TYPE_CLASS:
    case P::TYPE_CLASSREF:
    case P::TYPE_STRING:
    case P::TYPE_CSTRING:
    case P::TYPE_PROPERTY:
    case P::TYPE_PROPERTYLIST:
        return 0;
    case P::TYPE_OSCILLATOR:
        return 48;
    case P::TYPE_VARIABLE:
        return 8;
    default:
        break;
    }
    if (isCustomType(type)) return 0;
    return P::getTypeSize(type);
}

// The descriptor's size field: the fixed size, or what getTypeSize answers for
// the forms of their own.
u32 storedSize(u16 type) {
    const u32 fixed = fixedSize(type);
    return fixed ? fixed : P::getTypeSize(type);
}

// The packed float matrices keep their own layout in the file.
u32 packedMatrixFloats(u16 type) {
    switch (type) {
    case P::TYPE_FLOAT3X3: return 9;
    case P::TYPE_FLOAT4X3: return 12;
    case P::TYPE_FLOAT4X4: return 16;
    case P::TYPE_FLOAT3X4: return 12;
    default: return 0;
    }
}

void packMatrix(u16 type, const f32 m[16], f32* out) {
    switch (type) {
    case P::TYPE_FLOAT3X3:
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[r * 3 + c] = m[r * 4 + c];
        break;
    case P::TYPE_FLOAT4X3:
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) out[r * 3 + c] = m[r * 4 + c];
        break;
    case P::TYPE_FLOAT3X4:
        std::memcpy(out, m, 12 * sizeof(f32));
        break;
    default:
        std::memcpy(out, m, 16 * sizeof(f32));
        break;
    }
}

void unpackMatrix(u16 type, const f32* in, f32 m[16]) {
    static const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof(identity));
    switch (type) {
    case P::TYPE_FLOAT3X3:
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r * 4 + c] = in[r * 3 + c];
        break;
    case P::TYPE_FLOAT4X3:
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) m[r * 4 + c] = in[r * 3 + c];
        break;
    case P::TYPE_FLOAT3X4:
        std::memcpy(m, in, 12 * sizeof(f32));
        break;
    default:
        std::memcpy(m, in, 16 * sizeof(f32));
        break;
    }
}

// The oscillator's stored form: its fields in order, the step function as 0.
void packOscillator(const KzOscillator& o, u8 out[48]) {
    std::memset(out, 0, 48);
    std::memcpy(out + 0, &o.mWaveform, 4);
    std::memcpy(out + 4, &o.mBaseValue, 4);
    std::memcpy(out + 8, &o.mValue, 4);
    std::memcpy(out + 12, &o.mAmplitude, 4);
    std::memcpy(out + 16, &o.mOffset, 4);
    std::memcpy(out + 20, &o.mPeriod, 4);
    std::memcpy(out + 24, &o.mFrequency, 4);
    std::memcpy(out + 28, &o.mPhase, 4);
    out[32] = o.mEnable;
    out[33] = o.mEnvMode;
    out[34] = o.mTriggerMode;
    out[35] = o.mFinished;
    std::memcpy(out + 36, &o.mEnvTime, 4);
    std::memcpy(out + 40, &o.mEnvState, 4);
}

// Over the given oscillator; the step function follows the waveform read.
void unpackOscillator(const u8 in[48], KzOscillator& o) {
    std::memcpy(&o.mWaveform, in + 0, 4);
    std::memcpy(&o.mBaseValue, in + 4, 4);
    std::memcpy(&o.mValue, in + 8, 4);
    std::memcpy(&o.mAmplitude, in + 12, 4);
    std::memcpy(&o.mOffset, in + 16, 4);
    std::memcpy(&o.mPeriod, in + 20, 4);
    std::memcpy(&o.mFrequency, in + 24, 4);
    std::memcpy(&o.mPhase, in + 28, 4);
    o.mEnable = in[32];
    o.mEnvMode = in[33];
    o.mTriggerMode = in[34];
    o.mFinished = in[35];
    std::memcpy(&o.mEnvTime, in + 36, 4);
    std::memcpy(&o.mEnvState, in + 40, 4);
    o.mStep = KzOscillator::stepFor(o.mWaveform);
}

// A stream in front of the caller's that notes every write or seek that did
// not do all it was asked, so a save can tell that the file is incomplete.
class CheckedStream : public KzStream {
public:
    explicit CheckedStream(KzStream* inner) : mInner(inner) {}
    bool isReadable() override { return mInner->isReadable(); }
    bool isWritable() override { return mInner->isWritable(); }
    bool isSeekable() override { return mInner->isSeekable(); }
    u32 tell() override { return mInner->tell(); }
    void flush() override { mInner->flush(); }
    u32 read(void* buffer, u32 size) override { return mInner->read(buffer, size); }
    u32 write(const void* buffer, u32 size) override {
        const u32 done = mInner->write(buffer, size);
        if (done != size) failed = true;
        return done;
    }
    u32 getSize() override { return mInner->getSize(); }
    u32 seek(s32 offset, u32 origin) override {
        const u32 at = mInner->seek(offset, origin);
        if (origin == FROM_BEGIN && at != static_cast<u32>(offset)) failed = true;
        return at;
    }
    bool failed = false;

private:
    KzStream* mInner;
};

}  // namespace

// ---- writing ------------------------------------------------------------------------

struct KzSerializer::ClassRecord {
    u32 id;
    u32 count;
    struct Entry {
        u32 nameOffset;  // in the string area
        u32 descriptor;
    } entries[1];  // `count` entries follow
};

namespace {
// Properties the binary form stores.
bool storesProperty(const KzProperty* p, s32 mode) {
    return KzSerializer::passesWriteFilter(p->mAttr, mode) && !(p->mAttr & P::ATTR_NO_BINARY);
}
}  // namespace

u32 KzSerializer::internName(const char* name) {
    const size_t length = std::strlen(name) + 1;
    for (u32 at = 0; at < mStringLength;) {
        const char* text = mStrings + at;
        const size_t n = std::strlen(text) + 1;
        if (n == length && std::memcmp(text, name, n) == 0) return at;
        at += static_cast<u32>(n);
    }
    if (mStringLength + length > STRING_AREA_SIZE) {
        mFailed = true;
        return 0;
    }
    const u32 at = mStringLength;
    std::memcpy(mStrings + at, name, length);
    mStringLength += static_cast<u32>(length);
    return at;
}

s32 KzSerializer::findClass(const KzDTI* dti) const {
    if (!dti) return -1;
    for (s32 i = 0; i < mClassCount; ++i) {
        if (mClasses[i]->id == dti->getID()) return i;
    }
    return -1;
}

void KzSerializer::buildClassTable(KzObject* object, s32 mode, const KzDTI* rootClass, u32 depth) {
    if (!object || findObject(object) >= 0) return;
    if (addObject(object) < 0) return;
    if (depth > MAX_NESTING) {
        mFailed = true;
        return;
    }
    const KzDTI* dti = rootClass ? rootClass : object->getDTI();
    KzPropertyList list;
    object->createProperty(&list);
    if (findClass(dti) < 0) {
        u32 count = 0;
        for (KzProperty* p = list.getOldest(); p; p = p->mpNext) count += storesProperty(p, mode) ? 1 : 0;
        if (mClassCount >= static_cast<s32>(MAX_CLASSES) || count > MAX_PROPERTIES) {
            mFailed = true;
            return;
        }
        const size_t bytes = sizeof(ClassRecord) + sizeof(ClassRecord::Entry) * (count ? count - 1 : 0);
        auto* record = static_cast<ClassRecord*>(serializerBinaryTemporary()->alloc(bytes, 16));
        if (!record) {
            mFailed = true;
            return;
        }
        record->id = dti->getID();
        record->count = count;
        u32 i = 0;
        for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
            if (!storesProperty(p, mode)) continue;
            record->entries[i].nameOffset = internName(p->mName ? p->mName : "");
            record->entries[i].descriptor =
                p->mType | (static_cast<u32>(p->mAttr & 0xFF) << 8) | ((storedSize(p->mType) & 0x7FFF) << 16);
            ++i;
        }
        mClasses[mClassCount++] = record;
    }
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (!storesProperty(p, mode) || (p->mType != P::TYPE_CLASS && p->mType != P::TYPE_CLASSREF)) continue;
        const u32 count = p->isArray() ? p->getCount() : 1;
        for (u32 i = 0; i < count; ++i) {
            p->mIndex = i;
            buildClassTable(p->getObject(), mode, nullptr, depth + 1);
        }
    }
}

bool KzSerializer::save(KzStream* stream, u16 version, KzObject* object, s32 mode, const KzDTI* rootClass) {
    if (!stream || !stream->isWritable()) return false;
    // The header is patched once the objects are written.
    if (!stream->isSeekable()) return false;
    CheckedStream checked(stream);
    bool ok;
    {
        KzBufferedWriter writer(&checked, 4096, POINTER_ENTRIES);
        ok = writeBinary(writer, version, object, mode, rootClass);
    }
    return ok && !checked.failed;
}

bool KzSerializer::writeBinary(KzBufferedWriter& writer, u16 version, KzObject* object, s32 mode,
                               const KzDTI* rootClass) {
    mFailed = false;
    mClasses = static_cast<ClassRecord**>(serializerBinaryTemporary()->alloc(sizeof(ClassRecord*) * MAX_CLASSES, 16));
    mStrings = static_cast<char*>(serializerBinaryTemporary()->alloc(STRING_AREA_SIZE, 16));
    mClassCount = 0;
    mStringLength = 0;
    bool ok = mClasses && mStrings && openTable();
    if (ok) {
        std::memset(static_cast<void*>(mClasses), 0, sizeof(ClassRecord*) * MAX_CLASSES);
        buildClassTable(object, mode, rootClass, 0);
        ok = !mFailed;
    }
    if (ok) {
        // Header, with the object count patched at the end.
        const u32 start = writer.tell();
        const u32 stringBytes = (mStringLength + 3) & ~3u;
        u32 blockSize = 4 * static_cast<u32>(mClassCount) + stringBytes;
        for (s32 i = 0; i < mClassCount; ++i) blockSize += 8 + 24 * mClasses[i]->count;
        writer.write("OXS", 4);
        writer.writeU16(FORMAT_VERSION);
        writer.writeU16(version);
        writer.writeU32(0);
        writer.writeU32(0);
        writer.writeU32(static_cast<u32>(mClassCount));
        writer.writeU32(blockSize);

        // Class block: the offsets of the records (forward references that
        // each record patches as it is written), the records, the names.
        const u32 stringBase = blockSize - stringBytes;
        if (writer.pushScope() == KzBufferedWriter::NO_SCOPE) ok = false;
        for (s32 i = 0; i < mClassCount; ++i) ok = writer.writePointer(mClasses[i]) && ok;
        for (s32 i = 0; i < mClassCount; ++i) {
            const ClassRecord* record = mClasses[i];
            ok = writer.registPointerTarget(record) && ok;
            writer.writeU32(record->id);
            writer.writeU32(record->count);
            for (u32 e = 0; e < record->count; ++e) {
                writer.writeU32(stringBase + record->entries[e].nameOffset);
                writer.writeU32(record->entries[e].descriptor);
                for (int w = 0; w < 4; ++w) writer.writeU32(0);
            }
        }
        writer.write(mStrings, mStringLength);
        for (u32 pad = mStringLength; pad < stringBytes; ++pad) writer.writeU8(0);
        writer.popScope();

        // The objects, counted afresh in the order they are written.
        mObjectCount = 0;
        writeObject(writer, object, true, mode, rootClass, 0);
        ok = ok && !mFailed;

        const u32 end = writer.tell();
        writer.seek(static_cast<s32>(start + 8), KzStream::FROM_BEGIN);
        writer.writeU32(static_cast<u32>(mObjectCount));
        writer.seek(static_cast<s32>(end), KzStream::FROM_BEGIN);
    }
    for (s32 i = 0; mClasses && i < mClassCount; ++i) serializerBinaryTemporary()->free(mClasses[i]);
    if (mClasses) serializerBinaryTemporary()->free(mClasses);
    if (mStrings) serializerBinaryTemporary()->free(mStrings);
    mClasses = nullptr;
    mStrings = nullptr;
    mClassCount = 0;
    closeTable();
    return ok;
}

void KzSerializer::writeObject(KzBufferedWriter& writer, KzObject* object, bool body, s32 mode,
                               const KzDTI* rootClass, u32 depth) {
    if (!object) {
        writer.writeU32(NULL_OBJECT);
        return;
    }
    s32 classIndex = rootClass ? 0 : findClass(object->getDTI());
    if (classIndex < 0) classIndex = NO_CLASS;
    s32 index = findObject(object);
    if (index < 0) index = addObject(object);
    if (index < 0 || static_cast<u32>(index) >= MAX_OBJECTS) {
        mFailed = true;  // more objects than a file can number
        writer.writeU32(NULL_OBJECT);
        return;
    }
    if (mObjects[index].mark & VISITED) body = false;
    writer.writeU32((static_cast<u32>(index) << 16) | (static_cast<u32>(classIndex) << 1) | (body ? 1u : 0u));
    if (!body) return;
    if (depth > MAX_NESTING) {
        mFailed = true;
        return;
    }

    // The body length is a forward reference that the end of the body patches.
    if (writer.pushScope() == KzBufferedWriter::NO_SCOPE) mFailed = true;
    if (!writer.writePointer(object)) mFailed = true;
    mObjects[index].mark |= VISITED;
    KzPropertyList list;
    object->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (!storesProperty(p, mode)) continue;
        const u32 count = p->isArray() ? p->getCount() : 1;
        writer.writeU32(count);
        for (u32 i = 0; i < count; ++i) {
            p->mIndex = i;
            writeValue(writer, p, mode, depth);
        }
    }
    if (!writer.registPointerTarget(object)) mFailed = true;
    writer.popScope();
}

void KzSerializer::writeValue(KzBufferedWriter& writer, KzProperty* p, s32 mode, u32 depth) {
    alignas(16) u8 buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    auto words = [&](u32 bytes) {
        for (u32 at = 0; at < bytes; at += 4) {
            u32 w;
            std::memcpy(&w, buffer + at, 4);
            writer.writeU32(w);
        }
    };
    const u16 type = p->mType;
    switch (type) {
    case P::TYPE_CLASS:
    case P::TYPE_CLASSREF:
        writeObject(writer, p->getObject(), !(p->mAttr & P::ATTR_REFERENCE), mode, nullptr, depth + 1);
        return;
    case P::TYPE_BOOL:
        writer.writeU8(p->getU8() ? 1 : 0);
        return;
    case P::TYPE_U8:
    case P::TYPE_S8:
        writer.writeU8(p->getU8());
        return;
    case P::TYPE_U16:
    case P::TYPE_S16:
        writer.writeU16(p->getU16());
        return;
    case P::TYPE_U32:
    case P::TYPE_S32:
        writer.writeU32(p->getU32());
        return;
    case P::TYPE_U64:
    case P::TYPE_S64:
    case P::TYPE_TIME:
        writer.writeU64(type == P::TYPE_TIME ? *static_cast<u64*>(p->getValue64(buffer)) : p->getU64());
        return;
    case P::TYPE_F32:
        writer.writeF32(p->getF32());
        return;
    case P::TYPE_F64:
        writer.writeF64(p->getF64());
        return;
    case P::TYPE_STRING:
    case P::TYPE_CSTRING:
        writer.writeString(p->getString());
        return;
    case P::TYPE_PROPERTY:
    case P::TYPE_PROPERTYLIST: {
        KzProperty rec;
        u32 word = NO_OWNER;
        const bool has = p->getPropertyValue(&rec) != nullptr;
        if (has && rec.mpOwner) {
            const s32 owner = findObject(rec.mpOwner);
            const s32 cls = findClass(static_cast<KzObject*>(rec.mpOwner)->getDTI());
            word = (owner >= 0 && static_cast<u32>(owner) < MAX_OBJECTS ? static_cast<u32>(owner) << 16 : 0xFFFF0000u) |
                   (static_cast<u32>(cls >= 0 ? cls : NO_CLASS) << 1);
        }
        writer.writeU32(word);
        writer.writeU8(has ? static_cast<u8>(rec.mType) : 0);
        writer.writeString(has && rec.mName ? rec.mName : "");
        return;
    }
    case P::TYPE_OSCILLATOR: {
        KzOscillator o;
        p->getOscillator(&o);
        packOscillator(o, buffer);
        words(48);
        return;
    }
    case P::TYPE_MATRIX33: {
        f32 m[16];
        p->getMatrix(m);
        const f32 v[12] = {m[0], m[1], 0, 0, m[4], m[5], 0, 0, m[12], m[13], 1.0f, 0};
        std::memcpy(buffer, v, sizeof(v));
        words(48);
        return;
    }
    case P::TYPE_FLOAT2:
    case P::TYPE_EASECURVE:
    case P::TYPE_POINT:
    case P::TYPE_SIZE:
    case P::TYPE_VARIABLE:
        p->getValue64(buffer);
        words(8);
        return;
    case P::TYPE_COLOR:
    case P::TYPE_PLANE_XZ:
    case P::TYPE_RANGEU16:
        p->getValue32(buffer);
        words(4);
        return;
    case P::TYPE_RECT: p->getRect(buffer); words(16); return;
    case P::TYPE_MATRIX44: p->getMatrix(reinterpret_cast<f32*>(buffer)); words(64); return;
    case P::TYPE_VECTOR3: p->getVector3(buffer); words(16); return;
    case P::TYPE_VECTOR4:
    case P::TYPE_QUATERNION: p->getVector(buffer); words(16); return;
    case P::TYPE_FLOAT4: p->getFloat4(buffer); words(16); return;
    case P::TYPE_FLOAT3: p->getFloat3(buffer); words(12); return;
    case P::TYPE_VECTOR2: p->getVector2(buffer); words(8); return;
    case P::TYPE_LINE:
    case P::TYPE_LINESEGMENT:
    case P::TYPE_RAY: p->getLine(buffer); words(32); return;
    case P::TYPE_PLANE:
    case P::TYPE_SPHERE: p->getValue128(buffer); words(16); return;
    case P::TYPE_CAPSULE:
    case P::TYPE_CYLINDER: p->getCapsule(buffer); words(48); return;
    case P::TYPE_AABB:
    case P::TYPE_ELLIPSOID: p->getAABB(buffer); words(32); return;
    case P::TYPE_OBB: p->getOBB(buffer); words(80); return;
    case P::TYPE_TRIANGLE: p->getTriangle(buffer); words(48); return;
    case P::TYPE_CONE:
    case P::TYPE_TORUS:
    case P::TYPE_RECT3D: p->getValue256(buffer); words(32); return;
    case P::TYPE_RANGE: p->getRange(buffer); words(8); return;
    case P::TYPE_RANGEF:
    case P::TYPE_POINTF:
    case P::TYPE_SIZEF: p->getFloatPair(buffer); words(8); return;
    case P::TYPE_HERMITECURVE: p->getHermiteCurve(buffer); words(64); return;
    case P::TYPE_LINESEGMENT4:
    case P::TYPE_AABB4: p->getValue768(buffer); words(96); return;
    case P::TYPE_RECT3D_XZ: p->getRect3dXZ(buffer); words(48); return;
    case P::TYPE_RECT3D_COLLISION: p->getRect3dCollision(buffer); words(160); return;
    case P::TYPE_RAY_Y: p->getRayY(buffer); words(16); return;
    case P::TYPE_RECTF: p->getRectF(buffer); words(16); return;
    default:
        break;
    }
    if (const u32 floats = packedMatrixFloats(type)) {
        f32 m[16];
        p->getMatrix(m);
        packMatrix(type, m, reinterpret_cast<f32*>(buffer));
        words(floats * 4);
        return;
    }
    if (isCustomType(type)) {
        KzPropertyCustomType* handler = P::getCustomType(type);
        KzPropertyCustomPair pairs[KzPropertyCustomType::MAX_PAIRS] = {};
        u32 n = handler ? handler->getValue(p, pairs) : 0;
        if (n > 0xFF) n = 0xFF;
        if (n > KzPropertyCustomType::MAX_PAIRS) n = KzPropertyCustomType::MAX_PAIRS;
        writer.writeU8(static_cast<u8>(n));
        for (u32 i = 0; i < n; ++i) writer.writeString(pairs[i].value ? pairs[i].value : "");
    }
    // Types without a value write nothing.
}

// ---- reading ---------------------------------------------------------------------------

struct KzDeserializer::ClassInfo {
    struct Entry {
        const char* name;
        u16 type;
        u8 attr;
        u32 size;
        s32 live;  // index of the matching property in the live list, -1 when missing
    };
    const KzDTI* dti = nullptr;
    std::vector<Entry> entries;
    const KzDTI* boundTo = nullptr;  // the class the live indices were found for
};

// The working state of one read.
struct KzDeserializer::Binary {
    KzDeserializer& work;
    KzBufferedReader& reader;
    std::vector<ClassInfo> classes;
    u32 objectCount = 0;
    u32 streamEnd = 0xFFFFFFFFu;  // the stream's size when it tells one
    bool bad = false;  // the file is malformed: the load fails
    char text[TEXT_SIZE];
    char customText[CUSTOM_PAIRS][CUSTOM_TEXT_SIZE];

    Binary(KzDeserializer& w, KzBufferedReader& r) : work(w), reader(r) {}

    bool get(void* dst, u32 n) {
        if (bad) return false;
        if (reader.read(dst, n) != n) bad = true;
        return !bad;
    }
    u32 getU32() {
        u32 v = 0;
        get(&v, 4);
        return v;
    }
    u8 getU8() {
        u8 v = 0;
        get(&v, 1);
        return v;
    }
    // Reads a text, keeping at most size - 1 bytes; the rest is consumed.
    // Every text has at least its terminator: a read that consumes nothing
    // has met the end of the data.
    void getText(char* dst, u32 size) {
        dst[0] = '\0';
        if (bad) return;
        const u32 at = reader.tell();
        reader.readString(dst, size);
        if (reader.tell() == at) bad = true;
    }
    void skip(u32 n) {
        while (n > 0 && !bad) {
            u8 scratch[256];
            const u32 step = n < sizeof(scratch) ? n : static_cast<u32>(sizeof(scratch));
            get(scratch, step);
            n -= step;
        }
    }
    // Whether `count` values of at least `size` bytes can lie before `end`.
    bool fits(u32 count, u32 size, u32 end) {
        const u32 at = reader.tell();
        const u64 need = static_cast<u64>(count) * (size ? size : 1);
        if (at > end || need > end - at) bad = true;
        return !bad;
    }

    KzObject* readObject(KzObject* object, const KzDTI* expected, u32 depth);
    void skipObject(u32 depth);
    void skipValues(const ClassInfo::Entry& e, u32 end, u32 depth);
    void readValues(KzProperty* p, const ClassInfo::Entry& e, u32 end, u32 depth);
    // Consumes one value of a type without storing it.
    void skipValue(u16 type, u32 fixed, u32 depth);
    void readValuesByAccessor(KzProperty* p, const ClassInfo::Entry& e, u32 end, u32 depth);
    bool readValue(KzProperty* p, u32 depth);
    void readReference(KzProperty* p);
    void readCustom(KzProperty* p);
    void bind(ClassInfo& info, KzObject* object, const std::vector<KzProperty*>& live);
};

void KzDeserializer::Binary::skipObject(u32) {
    const u32 word = getU32();
    if (bad || !(word & 1)) return;
    const u32 length = getU32();
    if (length < 4) {
        bad = true;
        return;
    }
    skip(length - 4);
}

void KzDeserializer::Binary::skipValue(u16 type, u32 fixed, u32 depth) {
    if (type == P::TYPE_CLASS || type == P::TYPE_CLASSREF) {
        skipObject(depth + 1);
    } else if (type == P::TYPE_STRING || type == P::TYPE_CSTRING) {
        getText(text, TEXT_SIZE);
    } else if (type == P::TYPE_PROPERTY || type == P::TYPE_PROPERTYLIST) {
        getU32();
        getU8();
        getText(text, TEXT_SIZE);
    } else if (isCustomType(type)) {
        const u8 n = getU8();
        for (u32 t = 0; t < n && !bad; ++t) getText(text, TEXT_SIZE);
    } else {
        skip(fixed);
    }
}

void KzDeserializer::Binary::skipValues(const ClassInfo::Entry& e, u32 end, u32 depth) {
    const u32 count = getU32();
    if (bad) return;
    const u32 fixed = fixedSize(e.type);
    if (e.type == P::TYPE_CLASS || e.type == P::TYPE_CLASSREF) {
        if (!fits(count, 4, end)) return;
        for (u32 i = 0; i < count && !bad; ++i) skipObject(depth);
    } else if (e.type == P::TYPE_STRING || e.type == P::TYPE_CSTRING) {
        if (!fits(count, 1, end)) return;
        for (u32 i = 0; i < count && !bad; ++i) getText(text, TEXT_SIZE);
    } else if (e.type == P::TYPE_PROPERTY || e.type == P::TYPE_PROPERTYLIST) {
        if (!fits(count, 6, end)) return;
        for (u32 i = 0; i < count && !bad; ++i) {
            getU32();
            getU8();
            getText(text, TEXT_SIZE);
        }
    } else if (isCustomType(e.type)) {
        if (!fits(count, 1, end)) return;
        for (u32 i = 0; i < count && !bad; ++i) {
            const u8 n = getU8();
            for (u32 t = 0; t < n && !bad; ++t) getText(text, TEXT_SIZE);
        }
    } else {
        // Values of a fixed size; a type this program does not know is
        // skipped by the size the file gives it.
        const u32 size = fixed ? fixed : e.size;
        if (size == 0) return;
        if (!fits(count, size, end)) return;
        skip(count * size);
    }
}

void KzDeserializer::Binary::bind(ClassInfo& info, KzObject* object, const std::vector<KzProperty*>& live) {
    if (info.boundTo == object->getDTI()) return;
    for (ClassInfo::Entry& e : info.entries) {
        e.live = -1;
        for (s32 i = static_cast<s32>(live.size()) - 1; i >= 0; --i) {
            // Newest first, so a derived class's entry hides its parent's.
            const KzProperty* p = live[static_cast<size_t>(i)];
            if (p->mType == e.type && p->mName && std::strcmp(p->mName, e.name) == 0) {
                e.live = i;
                e.attr = static_cast<u8>(p->mAttr & 0xFF);
                break;
            }
        }
    }
    info.boundTo = object->getDTI();
}

KzObject* KzDeserializer::Binary::readObject(KzObject* object, const KzDTI* expected, u32 depth) {
    const u32 word = getU32();
    if (bad) return nullptr;
    const u32 classIndex = (word >> 1) & 0x7FFF;
    const bool body = (word & 1) != 0;
    const u32 index = word >> 16;
    if (classIndex == NO_CLASS) return nullptr;
    if (classIndex >= classes.size() || index >= objectCount || depth > MAX_NESTING) {
        bad = true;
        return nullptr;
    }
    ClassInfo& info = classes[classIndex];
    KzSerialObject& slot = work.mObjects[index];
    if (object) {
        slot.object = object;
    } else {
        object = slot.object;
        // A found object goes only where its class is expected.
        if (object && !(expected && object->isKindOf(expected))) object = nullptr;
    }
    if (!object) {
        // Only classes derived from the one the slot expects are made.
        if (expected && info.dti->isKindOf(expected) && !mayCreate(info.dti)) {
            work.noteRefused();
        } else if (expected && info.dti->isKindOf(expected) && !info.dti->isAbstract()) {
            object = const_cast<KzDTI*>(info.dti)->newInstance();
            slot.object = object;
        }
    } else if (!object->isKindOf(info.dti)) {
        object = nullptr;
    }

    // From here on an object made for this record is handed back even when
    // the file turns out malformed, so that its new owner holds it.
    if (!body) return object;
    const u32 lengthAt = reader.tell();
    const u32 length = getU32();
    const u32 end = lengthAt + length;
    if (bad || length < 4 || end < lengthAt || end > streamEnd) {
        bad = true;
        return object;
    }
    if (!object) {
        skip(length - 4);
        return nullptr;
    }

    KzPropertyList list;
    object->createProperty(&list);
    std::vector<KzProperty*> live;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) live.push_back(p);
    bind(info, object, live);
    for (const ClassInfo::Entry& e : info.entries) {
        if (bad) break;
        if (e.live < 0) {
            skipValues(e, end, depth);
        } else if (e.attr & P::ATTR_ACCESSOR) {
            readValuesByAccessor(live[static_cast<size_t>(e.live)], e, end, depth);
        } else {
            readValues(live[static_cast<size_t>(e.live)], e, end, depth);
        }
    }
    // The body must end where its length says.
    if (!bad && reader.tell() != end) bad = true;
    return object;
}

void KzDeserializer::Binary::readReference(KzProperty* p) {
    const u32 word = getU32();
    const u16 type = getU8();
    getText(text, TEXT_SIZE);
    if (bad || word == NO_OWNER) return;
    KzObject* owner = work.objectAt(static_cast<s32>(word >> 16));
    if (!owner || (word >> 16) >= objectCount) return;
    KzPropertyList list;
    owner->createProperty(&list);
    if (KzProperty* found = list.findTyped(type, text)) p->setPropertyValue(found);
}

void KzDeserializer::Binary::readCustom(KzProperty* p) {
    const u8 n = getU8();
    KzPropertyCustomPair pairs[CUSTOM_PAIRS];
    for (u32 i = 0; i < n && !bad; ++i) {
        if (i < CUSTOM_PAIRS) {
            getText(customText[i], CUSTOM_TEXT_SIZE);
            pairs[i] = {"", customText[i]};
        } else {
            getText(text, TEXT_SIZE);  // a custom value holds at most four texts
        }
    }
    if (bad) return;
    if (KzPropertyCustomType* handler = P::getCustomType(p->mType)) {
        handler->setValue(p, pairs, n < CUSTOM_PAIRS ? n : CUSTOM_PAIRS);
    }
}

void KzDeserializer::Binary::readValues(KzProperty* p, const ClassInfo::Entry& e, u32 end, u32 depth) {
    const u32 count = getU32();
    if (bad) return;
    // A plain field holds as many elements as it declares; more in the file
    // are read past.
    const u32 capacity = p->isArray() ? p->mCount : 1;
    const u32 kept = count < capacity ? count : capacity;
    const u16 type = e.type;
    const u32 fixed = fixedSize(type);

    if (type == P::TYPE_CLASS || type == P::TYPE_CLASSREF) {
        if (!fits(count, 4, end)) return;
        for (u32 i = 0; i < count && !bad; ++i) {
            if (i >= kept) {
                skipObject(depth + 1);
                continue;
            }
            if (type == P::TYPE_CLASS) {
                auto* element = static_cast<KzObject*>(p->elementAddress(i));
                readObject(element, element ? element->getDTI() : nullptr, depth + 1);
            } else {
                auto* slot = static_cast<KzObject**>(p->elementAddress(i));
                KzObject* read = readObject(slot ? *slot : nullptr, acceptedClass(p), depth + 1);
                if (slot && (!bad || read)) *slot = read;
            }
        }
        return;
    }
    if (type == P::TYPE_OSCILLATOR) {
        if (!fits(count, 48, end)) return;
        for (u32 i = 0; i < count && !bad; ++i) {
            u8 raw[48];
            if (!get(raw, 48) || i >= kept) continue;
            if (auto* o = static_cast<KzOscillator*>(p->elementAddress(i))) unpackOscillator(raw, *o);
        }
        return;
    }
    if (fixed && type != P::TYPE_STRING) {
        // Plain values go straight into the field, as one block.
        if (!fits(count, fixed, end)) return;
        void* at = p->elementAddress(0);
        if (at && kept > 0 && p->mpAtomic) {
            // Atomic fields are written one value at a time, by their stores.
            for (u32 i = 0; i < kept && !bad; ++i) {
                u64 bits = 0;
                if (!get(&bits, fixed)) break;
                if (type == P::TYPE_BOOL) bits = bits != 0 ? 1 : 0;
                p->mIndex = i;
                p->setU64(bits);
            }
        } else if (at && kept > 0 && fixed == P::getElementStride(type)) {
            get(at, kept * fixed);
            // A bool holds 0 or 1 only: the bytes are made one of them
            // before anything reads them as bools.
            if (type == P::TYPE_BOOL) {
                u8* bytes = static_cast<u8*>(at);
                for (u32 i = 0; i < kept; ++i) bytes[i] = bytes[i] != 0 ? 1 : 0;
            }
        } else {
            skip(kept * fixed);
        }
        skip((count - kept) * fixed);
        return;
    }
    // Texts, references and custom values one by one.
    if (!fits(count, 1, end)) return;
    for (u32 i = 0; i < count && !bad; ++i) {
        p->mIndex = i < kept ? i : 0;
        if (i >= kept && type != P::TYPE_PROPERTYLIST) {
            skipValue(type, 0, depth);  // past the field's elements
            continue;
        }
        switch (type) {
        case P::TYPE_STRING:
            getText(text, TEXT_SIZE);
            if (!bad) p->setString(KzString(text));
            break;
        case P::TYPE_CSTRING:
            // A plain cstring field points at text owned elsewhere: the
            // text is consumed and the field left as it is.
            getText(text, TEXT_SIZE);
            if (!bad) p->setCString(KzString(text));
            break;
        case P::TYPE_PROPERTY:
            readReference(p);
            break;
        case P::TYPE_PROPERTYLIST:
            // Element i replaces the list's record i or is appended.
            p->mIndex = i;
            readReference(p);
            break;
        default:
            readCustom(p);
            break;
        }
    }
}

bool KzDeserializer::Binary::readValue(KzProperty* p, u32 depth) {
    alignas(16) u8 buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    const u16 type = p->mType;
    auto read = [&](u32 bytes) { return get(buffer, bytes); };
    switch (type) {
    case P::TYPE_CLASS:
    case P::TYPE_CLASSREF: {
        KzObject* current = p->getObject();
        const KzDTI* want = type == P::TYPE_CLASS ? (current ? current->getDTI() : p->mpClass) : acceptedClass(p);
        KzObject* object = readObject(current, want,
                                      depth + 1);
        if (!bad || object) p->setObject(object);
        return !bad;
    }
    case P::TYPE_BOOL:
        // A bool holds 0 or 1 only, whatever byte the stream had.
        if (read(1)) p->setU8(buffer[0] != 0 ? 1 : 0);
        return !bad;
    case P::TYPE_U8:
    case P::TYPE_S8:
        if (read(1)) p->setU8(buffer[0]);
        return !bad;
    case P::TYPE_U16:
    case P::TYPE_S16:
        if (read(2)) p->setU16(static_cast<u16>(buffer[0] | buffer[1] << 8));
        return !bad;
    case P::TYPE_U32:
    case P::TYPE_S32: {
        u32 v;
        if (read(4)) {
            std::memcpy(&v, buffer, 4);
            p->setU32(v);
        }
        return !bad;
    }
    case P::TYPE_U64:
    case P::TYPE_S64: {
        u64 v;
        if (read(8)) {
            std::memcpy(&v, buffer, 8);
            p->setU64(v);
        }
        return !bad;
    }
    case P::TYPE_F32: {
        f32 v;
        if (read(4)) {
            std::memcpy(&v, buffer, 4);
            p->setF32(v);
        }
        return !bad;
    }
    case P::TYPE_F64: {
        f64 v;
        if (read(8)) {
            std::memcpy(&v, buffer, 8);
            p->setF64(v);
        }
        return !bad;
    }
    case P::TYPE_STRING:
        getText(text, TEXT_SIZE);
        if (!bad) p->setString(KzString(text));
        return !bad;
    case P::TYPE_CSTRING:
        getText(text, TEXT_SIZE);
        if (!bad) p->setCString(KzString(text));
        return !bad;
    case P::TYPE_PROPERTY:
    case P::TYPE_PROPERTYLIST:
        readReference(p);
        return !bad;
    case P::TYPE_OSCILLATOR:
        if (read(48)) {
            KzOscillator o;  // the default oscillator under the stored fields
            unpackOscillator(buffer, o);
            p->setOscillator(&o);
        }
        return !bad;
    case P::TYPE_MATRIX33:
        if (read(48)) {
            const f32* v = reinterpret_cast<const f32*>(buffer);
            const f32 m[16] = {v[0], v[1], 0, 0, v[4], v[5], 0, 0, 0, 0, 1, 0, v[8], v[9], 0, 1};
            p->setMatrix(m);
        }
        return !bad;
    case P::TYPE_FLOAT2:
    case P::TYPE_EASECURVE:
    case P::TYPE_VARIABLE:
    case P::TYPE_TIME:
    case P::TYPE_RANGE:
    case P::TYPE_RANGEF:
        if (read(8)) p->setValue64(buffer);
        return !bad;
    case P::TYPE_POINT:
    case P::TYPE_SIZE:
        if (read(8)) p->setPoint(buffer);
        return !bad;
    case P::TYPE_VECTOR2:
    case P::TYPE_POINTF:
    case P::TYPE_SIZEF:
        if (read(8)) p->setVector2(buffer);
        return !bad;
    case P::TYPE_FLOAT3:
        if (read(12)) p->setFloat3(buffer);
        return !bad;
    case P::TYPE_COLOR:
    case P::TYPE_PLANE_XZ:
    case P::TYPE_RANGEU16:
        if (read(4)) p->setValue32(buffer);
        return !bad;
    case P::TYPE_RECT:
        if (read(16)) p->setRect(buffer);
        return !bad;
    case P::TYPE_MATRIX44:
        if (read(64)) p->setMatrix(reinterpret_cast<const f32*>(buffer));
        return !bad;
    case P::TYPE_VECTOR3:
        if (read(16)) p->setVector3(buffer);
        return !bad;
    case P::TYPE_VECTOR4:
    case P::TYPE_QUATERNION:
    case P::TYPE_RECTF:
        if (read(16)) p->setVector(buffer);
        return !bad;
    case P::TYPE_FLOAT4:
    case P::TYPE_SPHERE:
        if (read(16)) p->setFloat4(buffer);
        return !bad;
    case P::TYPE_PLANE:
    case P::TYPE_RAY_Y:
        if (read(16)) p->setValue128(buffer);
        return !bad;
    case P::TYPE_LINE:
    case P::TYPE_LINESEGMENT:
    case P::TYPE_RAY:
    case P::TYPE_AABB:
    case P::TYPE_ELLIPSOID:
        if (read(32)) p->setLine(buffer);
        return !bad;
    case P::TYPE_CAPSULE:
    case P::TYPE_CYLINDER:
        if (read(48)) p->setCapsule(buffer);
        return !bad;
    case P::TYPE_OBB:
        if (read(80)) p->setOBB(buffer);
        return !bad;
    case P::TYPE_TRIANGLE:
        if (read(48)) p->setTriangle(buffer);
        return !bad;
    case P::TYPE_CONE:
    case P::TYPE_TORUS:
    case P::TYPE_RECT3D:
        if (read(32)) p->setValue256(buffer);
        return !bad;
    case P::TYPE_HERMITECURVE:
        if (read(64)) p->setHermiteCurve(buffer);
        return !bad;
    case P::TYPE_LINESEGMENT4:
    case P::TYPE_AABB4:
        if (read(96)) p->setValue768(buffer);
        return !bad;
    case P::TYPE_RECT3D_XZ:
        if (read(48)) p->setRect3dXZ(buffer);
        return !bad;
    case P::TYPE_RECT3D_COLLISION:
        if (read(160)) p->setRect3dCollision(buffer);
        return !bad;
    default:
        break;
    }
    if (const u32 floats = packedMatrixFloats(type)) {
        if (read(floats * 4)) {
            f32 m[16];
            unpackMatrix(type, reinterpret_cast<const f32*>(buffer), m);
            p->setMatrix(m);
        }
        return !bad;
    }
    if (isCustomType(type)) {
        readCustom(p);
        return !bad;
    }
    return !bad;  // a type without a value has no bytes
}

void KzDeserializer::Binary::readValuesByAccessor(KzProperty* p, const ClassInfo::Entry& e, u32 end, u32 depth) {
    const u32 count = getU32();
    if (bad) return;
    const u32 fixed = fixedSize(e.type);
    const u32 least = e.type == P::TYPE_CLASS || e.type == P::TYPE_CLASSREF ? 4
                      : e.type == P::TYPE_PROPERTY || e.type == P::TYPE_PROPERTYLIST ? 6
                      : fixed ? fixed
                              : 1;
    // The count is taken only when the body can hold that many values.
    if (!fits(count, least, end)) return;
    if (p->isArray()) p->setCount(count);
    const u32 capacity = p->isArray() ? p->getCount() : 1;
    for (u32 i = 0; i < count && !bad; ++i) {
        if (i < capacity) {
            p->mIndex = i;
            readValue(p, depth);
        } else {
            skipValue(e.type, fixed, depth);  // the owner took fewer elements
        }
    }
}

KzObject* KzDeserializer::load(KzStream* stream, u16 version, KzObject* object, const KzDTI* expected) {
    mRefused = 0;
    if (!stream || !stream->isReadable()) return nullptr;
    KzObject* result = nullptr;
    KzBufferedReader reader(stream, 4096);
    Binary b(*this, reader);

    u8 header[HEADER_SIZE];
    if (!b.get(header, HEADER_SIZE)) return nullptr;
    u16 format, callerVersion;
    u32 objectCount, classCount, blockSize;
    std::memcpy(&format, header + 4, 2);
    std::memcpy(&callerVersion, header + 6, 2);
    std::memcpy(&objectCount, header + 8, 4);
    std::memcpy(&classCount, header + 16, 4);
    std::memcpy(&blockSize, header + 20, 4);
    if (std::memcmp(header, "OXS", 4) != 0 || format != FORMAT_VERSION || callerVersion != version) return nullptr;
    if (classCount > KzSerializer::MAX_CLASSES || objectCount > MAX_OBJECTS || blockSize > MAX_CLASS_BLOCK ||
        blockSize < 4 * classCount || (blockSize & 3)) {
        return nullptr;
    }
    // The class block must be in the stream before it is taken whole.
    const u32 streamSize = stream->getSize();
    if (streamSize && (reader.tell() > streamSize || blockSize > streamSize - reader.tell())) return nullptr;
    if (streamSize) b.streamEnd = streamSize;

    u8* block = blockSize ? static_cast<u8*>(serializerBinaryTemporary()->alloc(blockSize, 16)) : nullptr;
    if (blockSize && !block) return nullptr;
    bool ok = blockSize == 0 || b.get(block, blockSize);

    // Every offset and count of the class block is checked before use.
    auto word = [&](u32 at) {
        u32 v;
        std::memcpy(&v, block + at, 4);
        return v;
    };
    b.classes.resize(ok ? classCount : 0);
    for (u32 c = 0; ok && c < classCount; ++c) {
        const u32 at = word(4 * c);
        // A block too small for one record holds none (blockSize - 8 would wrap).
        if ((at & 3) || blockSize < 8 || at > blockSize - 8) {
            ok = false;
            break;
        }
        const u32 id = word(at);
        const u32 countWord = word(at + 4);
        const u32 count = countWord & 0x7FFF;
        if ((countWord & ~0x7FFFu) || static_cast<u64>(count) * 24 > blockSize - at - 8) {
            ok = false;
            break;
        }
        ClassInfo& info = b.classes[c];
        info.dti = KzDTI::findById(id);
        if (!info.dti) {
            ok = false;  // a class this program does not have
            break;
        }
        info.entries.resize(count);
        for (u32 i = 0; i < count; ++i) {
            const u32 nameAt = word(at + 8 + 24 * i);
            const u32 descriptor = word(at + 12 + 24 * i);
            if (nameAt >= blockSize || !std::memchr(block + nameAt, 0, blockSize - nameAt) || (descriptor >> 31)) {
                ok = false;
                break;
            }
            ClassInfo::Entry& e = info.entries[i];
            e.name = reinterpret_cast<const char*>(block + nameAt);
            e.type = static_cast<u16>(descriptor & 0xFF);
            e.attr = static_cast<u8>((descriptor >> 8) & 0xFF);
            e.size = (descriptor >> 16) & 0x7FFF;
            e.live = -1;
            const u32 fixed = fixedSize(e.type);
            if (fixed && e.size != fixed) ok = false;  // a known type in another size
        }
    }

    if (ok && openTable(objectCount ? objectCount : 1)) {
        b.objectCount = objectCount;
        result = b.readObject(object, object ? object->getDTI() : expected, 0);
        if (b.bad) {
            // An object made for the file belongs to nobody after a failed load.
            if (!object) delete result;
            result = nullptr;
        }
    }
    closeTable();
    if (block) serializerBinaryTemporary()->free(block);
    return result;
}
