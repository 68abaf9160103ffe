#include "engine/core/KzProperty.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzOscillator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzString.h"

using namespace KzPropertyCall;

namespace {

const char* const kTypeNames[KzProperty::TYPE_LAST_NAMED + 1] = {
    "undefined", "class", "classref", "bool", "u8", "u16", "u32", "u64", "s8", "s16",
    "s32", "s64", "f32", "f64", "string", "color", "point", "size", "rect", "matrix44",
    "vector3", "vector4", "quaternion", "property", "event", "group", "pagebegin", "pageend", "event32", "array",
    "propertylist", "groupend", "cstring", "time", "float2", "float3", "float4", "float3x3", "float4x3", "float4x4",
    "easecurve", "line", "linesegment", "ray", "Plane", "sphere", "capsule", "aabb", "obb", "cylinder",
    "triangle", "cone", "torus", "ellpsoid", "range", "rangef", "rangeu16", "hermitecurve", "enumlist", "float3x4",
    "linesegment4", "aabb4", "oscillator", "variable", "vector2", "matrix33", "rect3d_xz", "rect3d", "rect3d_collision",
    "plane_xz", "ray_y", "pointf", "sizef", "rectf",
};

// Sizes of the stored forms (pointers and handles count 4, a record 40).
const u8 kTypeSizes[KzProperty::TYPE_LAST_NAMED + 1] = {
    0,  4,  4,  1,  1,  2,  4,  8,  1,  2,   // 0-9
    4,  8,  4,  8,  4,  4,  8,  8,  16, 64,  // 10-19
    16, 16, 16, 40, 0,  0,  0,  0,  0,  0,   // 20-29
    0,  0,  4,  8,  8,  12, 16, 36, 48, 64,  // 30-39
    8,  32, 32, 32, 16, 16, 48, 32, 80, 48,  // 40-49
    48, 32, 32, 32, 8,  8,  4,  64, 0,  48,  // 50-59
    96, 96, 4,  4,  8,  48, 48, 32, 160, 4,  // 60-69
    16, 8,  8,  16,                          // 70-73
};

KzPropertyCustomType* sCustomTypes[KzProperty::CUSTOM_SLOTS];

bool isCustom(u16 type) {
    return type >= KzProperty::TYPE_CUSTOM && type < KzProperty::TYPE_CUSTOM + KzProperty::CUSTOM_SLOTS;
}

// Width in bytes of a scalar entry; 0 for every other type.
u32 scalarWidth(u16 type) {
    switch (type) {
        case KzProperty::TYPE_BOOL:
        case KzProperty::TYPE_U8:
        case KzProperty::TYPE_S8:
            return 1;
        case KzProperty::TYPE_U16:
        case KzProperty::TYPE_S16:
            return 2;
        case KzProperty::TYPE_U32:
        case KzProperty::TYPE_S32:
        case KzProperty::TYPE_F32:
            return 4;
        case KzProperty::TYPE_U64:
        case KzProperty::TYPE_S64:
        case KzProperty::TYPE_F64:
            return 8;
        default:
            return 0;
    }
}

// Float to integer the way the processor's truncating conversion does it: a
// NaN or a value out of range gives the lowest integer.
s32 truncS32(f64 v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<s32>(v);
}

s64 truncS64(f64 v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<s64>(v);
}

// The bytes a composite operation moves: `bytes` (a multiple of 4), words in
// `clear` read or written as 0, words in `skip` neither read nor written.
struct Shape {
    u32 bytes;
    u64 clear;
    u64 skip;
};

constexpr u64 words(std::initializer_list<u32> list) {
    u64 m = 0;
    for (u32 w : list) m |= u64(1) << w;
    return m;
}

constexpr Shape kValue32{4, 0, 0};
constexpr Shape kValue64{8, 0, 0};
constexpr Shape kValue96{12, 0, 0};
constexpr Shape kValue128{16, 0, 0};
constexpr Shape kValue256{32, 0, 0};
constexpr Shape kValue768{96, 0, 0};
constexpr Shape kHermite{64, 0, 0};
constexpr Shape kRect3dXZ{36, 0, 0};
constexpr Shape kVector3{16, words({3}), 0};
constexpr Shape kLine{32, words({3, 7}), 0};
constexpr Shape kTriangle{48, words({3, 7, 11}), 0};
constexpr Shape kCapsule{36, words({3, 7}), 0};
constexpr Shape kOBB{80, words({19}), 0};
constexpr Shape kRect3dCollisionRead{160, 0, words({30, 31})};
constexpr Shape kRect3dCollisionWrite{160, words({23}), words({30, 31})};
constexpr Shape kOscillator{static_cast<u32>(sizeof(KzOscillator)), 0, 0};
static_assert(sizeof(KzOscillator) % 4 == 0 && sizeof(KzOscillator) <= 256);

void copyShape(void* dst, const void* src, const Shape& s) {
    auto* d = static_cast<u8*>(dst);
    auto* p = static_cast<const u8*>(src);
    for (u32 w = 0; w * 4 < s.bytes; ++w) {
        const u64 bit = u64(1) << w;
        if (s.skip & bit) continue;
        if (s.clear & bit) {
            std::memset(d + w * 4, 0, 4);
        } else {
            std::memmove(d + w * 4, p + w * 4, 4);
        }
    }
}

void zeroShape(void* dst, const Shape& s) {
    auto* d = static_cast<u8*>(dst);
    for (u32 w = 0; w * 4 < s.bytes; ++w) {
        if (!(s.skip & (u64(1) << w))) std::memset(d + w * 4, 0, 4);
    }
}

// Room for the largest value a getter may write into its scratch buffer.
struct alignas(16) Scratch {
    u8 bytes[256];
};

}  // namespace

// ---- type table ---------------------------------------------------------------

u16 KzProperty::typeFromName(const char* name) {
    if (!name) return TYPE_UNDEFINED;
    for (u16 i = 0; i <= TYPE_LAST_NAMED; ++i) {
        if (std::strcmp(kTypeNames[i], name) == 0) return i;
    }
    if (std::strcmp(name, "custom") == 0) return TYPE_CUSTOM;
    return TYPE_UNDEFINED;
}

const char* KzProperty::getTypeName(u16 type) {
    return type <= TYPE_LAST_NAMED ? kTypeNames[type] : "custom";
}

const char* KzProperty::getTypeName() const { return getTypeName(mType); }

u32 KzProperty::getTypeSize(u16 type) {
    if (type <= TYPE_LAST_NAMED) return kTypeSizes[type];
    return type == TYPE_CUSTOM ? 4 : 0;
}

u32 KzProperty::getElementStride(u16 type) {
    switch (type) {
        case TYPE_CLASS:
        case TYPE_PROPERTYLIST:
            return 0;
        case TYPE_CLASSREF:
        case TYPE_CSTRING:
            return sizeof(void*);
        case TYPE_STRING:
            return sizeof(KzString);
        case TYPE_PROPERTY:
            return sizeof(KzProperty);
        case TYPE_OSCILLATOR:
            return sizeof(KzOscillator);
        case TYPE_VARIABLE:
            return 8;
        default:
            break;
    }
    if (isCustom(type)) return sizeof(void*);  // an object pointer, as classref
    return getTypeSize(type);
}

// ---- custom types ---------------------------------------------------------------

void KzProperty::registerCustomType(KzPropertyCustomType* handler) {
    for (auto& slot : sCustomTypes) {
        if (!slot) {
            slot = handler;
            return;
        }
    }
    // A type without a code would lose every field of it in every document
    // unnoticed: the table's size is a limit of the program, not of its data.
    fatalError("KzProperty: no code left for the custom type \"%s\" (%u custom types at most)",
               handler && handler->getName() ? handler->getName() : "", KzProperty::CUSTOM_SLOTS);
}

KzPropertyCustomType* KzProperty::findCustomType(const char* name) {
    if (!name) return nullptr;
    for (auto* handler : sCustomTypes) {
        if (handler && std::strcmp(handler->getName(), name) == 0) return handler;
    }
    return nullptr;
}

KzPropertyCustomType* KzProperty::getCustomType(u16 type) {
    return isCustom(type) ? sCustomTypes[type - TYPE_CUSTOM] : nullptr;
}

namespace {
u16 customCode(const char* typeName) {
    if (typeName) {
        for (u16 i = 0; i < KzProperty::CUSTOM_SLOTS; ++i) {
            if (sCustomTypes[i] && std::strcmp(sCustomTypes[i]->getName(), typeName) == 0) {
                return static_cast<u16>(KzProperty::TYPE_CUSTOM + i);
            }
        }
    }
    return KzProperty::TYPE_CUSTOM;
}
}  // namespace

void KzProperty::initCustomField(void* owner, const char* name, const char* typeName, void* address,
                                 u16 attributes, u32 count) {
    *this = marker(name, customCode(typeName), attributes);
    mpOwner = owner;
    mpAddress = address;
    mCount = count;
}

void KzProperty::initCustomAccessor(void* owner, const char* name, const char* typeName, KzPropertyFunc getter,
                                    KzPropertyFunc setter, u16 attributes, KzPropertyFunc countGetter,
                                    KzPropertyFunc countSetter) {
    *this = marker(name, customCode(typeName), static_cast<u16>(attributes | ATTR_ACCESSOR));
    mpOwner = owner;
    mGetter = getter;
    mSetter = setter;
    mCountGetter = countGetter;
    mCountSetter = countSetter;
}

// ---- building records ---------------------------------------------------------------

KzProperty KzProperty::marker(const char* name, u16 type, u16 attributes) {
    KzProperty p;
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    p.mName = name;
    p.mType = type;
    p.mAttr = attributes;
    return p;
}

KzProperty KzProperty::plainField(const char* name, u16 type, u16 attributes, void* owner, void* address) {
    KzProperty p = marker(name, type, attributes);
    p.mpOwner = owner;
    p.mpAddress = address;
    return p;
}

// ---- element access ---------------------------------------------------------------

// The index an accessor receives and a plain field is stepped by: the record's
// index for arrays, 0 otherwise.
static u32 elementIndex(const KzProperty& p) { return p.isArray() ? p.mIndex : 0; }

void* KzProperty::elementAddress(u32 index) const {
    if (isAccessor() || !mpAddress) return nullptr;
    if (isArray() && index >= mCount) return nullptr;  // past the field's elements
    auto* base = static_cast<u8*>(mpAddress);
    if (index == 0) return base;
    if (mType == TYPE_CLASS) {
        // Embedded objects are as large as the class of the one at element 0.
        return base + static_cast<size_t>(index) * static_cast<KzObject*>(mpAddress)->getDTI()->getSize();
    }
    const u32 stride = getElementStride(mType);
    return stride ? base + static_cast<size_t>(index) * stride : nullptr;
}

namespace {

void* plainElement(const KzProperty& p) { return p.elementAddress(elementIndex(p)); }

template <class V>
V callGet(const KzProperty& p) {
    return reinterpret_cast<ScalarGet<V>>(p.mGetter)(p.mpOwner, elementIndex(p));
}

template <class V>
void callSet(const KzProperty& p, V v) {
    reinterpret_cast<ScalarSet<V>>(p.mSetter)(p.mpOwner, v, elementIndex(p));
}

u64 readScalar(const KzProperty& p) {
    const u32 width = scalarWidth(p.mType);
    if (!width) return 0;
    if (p.isAccessor()) {
        if (!p.mGetter) return 0;
        switch (getterForm(p.mType)) {
            case FORM_U8: return callGet<u8>(p);
            case FORM_U16: return callGet<u16>(p);
            case FORM_U32: return callGet<u32>(p);
            case FORM_U64: return callGet<u64>(p);
            case FORM_F32: return std::bit_cast<u32>(callGet<f32>(p));
            case FORM_F64: return std::bit_cast<u64>(callGet<f64>(p));
            default: return 0;
        }
    }
    const void* a = plainElement(p);
    if (!a) return 0;
    u64 bits = 0;
    if (p.mpAtomic) return p.mpAtomic->load(a);
    std::memcpy(&bits, a, width);  // little-endian: the low bytes
    return bits;
}

void writeScalar(const KzProperty& p, u64 bits) {
    const u32 width = scalarWidth(p.mType);
    if (!width) return;
    if (p.isAccessor()) {
        if (!p.mSetter) return;
        switch (setterForm(p.mType)) {
            case FORM_U8: callSet<u8>(p, static_cast<u8>(bits)); break;
            case FORM_U16: callSet<u16>(p, static_cast<u16>(bits)); break;
            case FORM_U32: callSet<u32>(p, static_cast<u32>(bits)); break;
            case FORM_U64: callSet<u64>(p, bits); break;
            case FORM_F32: callSet<f32>(p, std::bit_cast<f32>(static_cast<u32>(bits))); break;
            case FORM_F64: callSet<f64>(p, std::bit_cast<f64>(bits)); break;
            default: break;
        }
        return;
    }
    void* a = plainElement(p);
    if (!a) return;
    if (p.mpAtomic) {
        p.mpAtomic->store(a, bits);
    } else {
        std::memcpy(a, &bits, width);
    }
}

// True when the record holds a value that `s` fits in.
bool compositeFits(const KzProperty& p, const Shape& s) {
    return getterForm(p.mType) == FORM_COMPOSITE && s.bytes <= KzProperty::getElementStride(p.mType);
}

// The address of the current value: the getter's answer (which may be the
// scratch buffer) or the plain element; null when there is none.
const void* compositeSource(const KzProperty& p, Scratch& scratch) {
    if (p.isAccessor()) {
        if (!p.mGetter) return nullptr;
        std::memset(scratch.bytes, 0, sizeof(scratch.bytes));
        return reinterpret_cast<CompositeGet>(p.mGetter)(p.mpOwner, scratch.bytes, elementIndex(p));
    }
    return plainElement(p);
}

void* readComposite(const KzProperty& p, void* out, const Shape& s) {
    const void* src = nullptr;
    Scratch scratch;
    if (compositeFits(p, s)) src = compositeSource(p, scratch);
    if (src) {
        copyShape(out, src, s);
    } else {
        zeroShape(out, s);
    }
    return out;
}

// Plain fields get the shape's rules; a setter receives the value as given.
void writeComposite(const KzProperty& p, const void* value, const Shape& s) {
    if (!compositeFits(p, s)) return;
    if (p.isAccessor()) {
        if (p.mSetter) reinterpret_cast<CompositeSet>(p.mSetter)(p.mpOwner, value, elementIndex(p));
        return;
    }
    if (void* dst = plainElement(p)) copyShape(dst, value, s);
}

}  // namespace

// ---- events and counts ------------------------------------------------------------

void KzProperty::fireEvent() const {
    if (!mGetter) return;
    if (mType == TYPE_EVENT) {
        reinterpret_cast<Event>(mGetter)(mpOwner);
    } else if (mType == TYPE_EVENT32) {
        reinterpret_cast<Event32>(mGetter)(mpOwner, mCount);
    }
}

u32 KzProperty::getCount() const {
    if (isAccessor()) {
        return mCountGetter ? reinterpret_cast<CountGet>(mCountGetter)(mpOwner) : 0;
    }
    return mCount;
}

void KzProperty::setCount(u32 n) {
    if (isAccessor()) {
        if (mCountSetter) reinterpret_cast<CountSet>(mCountSetter)(mpOwner, n);
    } else if (mType == TYPE_EVENT || mType == TYPE_EVENT32) {
        mCount = n;  // the event's argument
    } else if (n <= mCount) {
        mCount = n;  // a plain array can be shortened, never lengthened
    }
}

// ---- scalars ------------------------------------------------------------------

u8 KzProperty::getU8() const { return static_cast<u8>(readScalar(*this)); }
u16 KzProperty::getU16() const { return static_cast<u16>(readScalar(*this)); }
u32 KzProperty::getU32() const { return static_cast<u32>(readScalar(*this)); }
u64 KzProperty::getU64() const { return readScalar(*this); }
f64 KzProperty::getF64() const { return std::bit_cast<f64>(readScalar(*this)); }
f32 KzProperty::getF32Unchecked() const { return std::bit_cast<f32>(static_cast<u32>(readScalar(*this))); }

f32 KzProperty::getF32() const {
    if (isAccessor() && isArray()) {
        if (!mCountGetter || reinterpret_cast<CountGet>(mCountGetter)(mpOwner) == 0) return 0.0f;
    }
    return getF32Unchecked();
}

void KzProperty::setU8(u8 v) { writeScalar(*this, v); }
void KzProperty::setU16(u16 v) { writeScalar(*this, v); }
void KzProperty::setU32(u32 v) { writeScalar(*this, v); }
void KzProperty::setU64(u64 v) { writeScalar(*this, v); }
void KzProperty::setF32(f32 v) { writeScalar(*this, std::bit_cast<u32>(v)); }
void KzProperty::setF64(f64 v) { writeScalar(*this, std::bit_cast<u64>(v)); }

// ---- objects --------------------------------------------------------------------

KzObject* KzProperty::getObject() const {
    if (getterForm(mType) != FORM_OBJECT) return nullptr;
    if (isAccessor()) {
        if (isArray() && (!mCountGetter || reinterpret_cast<CountGet>(mCountGetter)(mpOwner) == 0)) return nullptr;
        return mGetter ? callGet<KzObject*>(*this) : nullptr;
    }
    if (!mpAddress) return nullptr;
    if (mType == TYPE_CLASS) {
        if (isArray() && mCount == 0) return nullptr;
        return static_cast<KzObject*>(plainElement(*this));
    }
    auto* slot = static_cast<KzObject* const*>(plainElement(*this));
    return slot ? *slot : nullptr;
}

void KzProperty::setObject(KzObject* object) {
    if (setterForm(mType) != FORM_OBJECT) return;
    if (isAccessor()) {
        if (mSetter) callSet<KzObject*>(*this, object);
        return;
    }
    // An embedded object is not a pointer: storing one over it would destroy it.
    if (mType == TYPE_CLASS) return;
    if (auto* slot = static_cast<KzObject**>(plainElement(*this))) *slot = object;
}

// ---- text --------------------------------------------------------------------

const char* KzProperty::getString() const {
    if (mType != TYPE_STRING && mType != TYPE_CSTRING) return "";
    const char* text = nullptr;
    if (isAccessor()) {
        if (mGetter) text = callGet<const char*>(*this);
    } else if (const void* a = plainElement(*this)) {
        text = mType == TYPE_STRING ? static_cast<const KzString*>(a)->c_str() : *static_cast<const char* const*>(a);
    }
    return text ? text : "";
}

void KzProperty::setString(const KzString& handle) {
    if (mType != TYPE_STRING) return;
    if (isAccessor()) {
        if (mSetter) callSet<const KzString*>(*this, &handle);
        return;
    }
    if (void* a = plainElement(*this)) static_cast<KzString*>(a)->assign(handle);
}

void KzProperty::setCString(const KzString& handle) {
    if (mType != TYPE_CSTRING) return;
    if (isAccessor() && mSetter) callSet<const char*>(*this, handle.c_str());
}

// ---- composite values ------------------------------------------------------------

void* KzProperty::getValue32(void* out) const { return readComposite(*this, out, kValue32); }
void* KzProperty::getValue64(void* out) const { return readComposite(*this, out, kValue64); }
void* KzProperty::getValue128(void* out) const { return readComposite(*this, out, kValue128); }
void* KzProperty::getValue256(void* out) const { return readComposite(*this, out, kValue256); }
void* KzProperty::getValue768(void* out) const { return readComposite(*this, out, kValue768); }
void* KzProperty::getRect(void* out) const { return readComposite(*this, out, kValue128); }
void* KzProperty::getRange(void* out) const { return readComposite(*this, out, kValue64); }
void* KzProperty::getFloat3(void* out) const { return readComposite(*this, out, kValue96); }
void* KzProperty::getFloat4(void* out) const { return readComposite(*this, out, kValue128); }
void* KzProperty::getHermiteCurve(void* out) const { return readComposite(*this, out, kHermite); }
void* KzProperty::getOscillator(void* out) const { return readComposite(*this, out, kOscillator); }
void* KzProperty::getRayY(void* out) const { return readComposite(*this, out, kValue128); }
void* KzProperty::getVector(void* out) const { return readComposite(*this, out, kValue128); }
void* KzProperty::getVector2(void* out) const { return readComposite(*this, out, kValue64); }
void* KzProperty::getFloatPair(void* out) const { return readComposite(*this, out, kValue64); }
void* KzProperty::getRectF(void* out) const { return readComposite(*this, out, kValue128); }
void* KzProperty::getRect3dXZ(void* out) const { return readComposite(*this, out, kRect3dXZ); }
void* KzProperty::getVector3(void* out) const { return readComposite(*this, out, kVector3); }
void* KzProperty::getLine(void* out) const { return readComposite(*this, out, kLine); }
void* KzProperty::getAABB(void* out) const { return readComposite(*this, out, kLine); }
void* KzProperty::getTriangle(void* out) const { return readComposite(*this, out, kTriangle); }
void* KzProperty::getCapsule(void* out) const { return readComposite(*this, out, kCapsule); }
void* KzProperty::getOBB(void* out) const { return readComposite(*this, out, kOBB); }
void* KzProperty::getRect3dCollision(void* out) const { return readComposite(*this, out, kRect3dCollisionRead); }

void KzProperty::getRangeU16(u16* start, u16* length) const {
    u32 v;
    getValue32(&v);
    if (start) *start = static_cast<u16>(v);
    if (length) *length = static_cast<u16>(v >> 16);
}

void KzProperty::setValue32(const void* value) { writeComposite(*this, value, kValue32); }
void KzProperty::setValue64(const void* value) { writeComposite(*this, value, kValue64); }
void KzProperty::setValue128(const void* value) { writeComposite(*this, value, kValue128); }
void KzProperty::setValue256(const void* value) { writeComposite(*this, value, kValue256); }
void KzProperty::setValue768(const void* value) { writeComposite(*this, value, kValue768); }
void KzProperty::setPoint(const void* value) { writeComposite(*this, value, kValue64); }
void KzProperty::setRect(const void* value) { writeComposite(*this, value, kValue128); }
void KzProperty::setVector(const void* value) { writeComposite(*this, value, kValue128); }
void KzProperty::setVector2(const void* value) { writeComposite(*this, value, kValue64); }
void KzProperty::setVector3(const void* value) { writeComposite(*this, value, kVector3); }
void KzProperty::setFloat3(const void* value) { writeComposite(*this, value, kValue96); }
void KzProperty::setFloat4(const void* value) { writeComposite(*this, value, kValue128); }
void KzProperty::setHermiteCurve(const void* value) { writeComposite(*this, value, kHermite); }
void KzProperty::setOscillator(const void* value) { writeComposite(*this, value, kOscillator); }
void KzProperty::setLine(const void* value) { writeComposite(*this, value, kLine); }
void KzProperty::setTriangle(const void* value) { writeComposite(*this, value, kTriangle); }
void KzProperty::setCapsule(const void* value) { writeComposite(*this, value, kCapsule); }
void KzProperty::setOBB(const void* value) { writeComposite(*this, value, kOBB); }
void KzProperty::setRect3dXZ(const void* value) { writeComposite(*this, value, kRect3dXZ); }
void KzProperty::setRect3dCollision(const void* value) { writeComposite(*this, value, kRect3dCollisionWrite); }

void copyRect3dCollision(void* dst, const void* src) { copyShape(dst, src, kRect3dCollisionRead); }

// ---- records as values -----------------------------------------------------------

KzProperty* KzProperty::getPropertyValue(KzProperty* out) const {
    static_assert(sizeof(KzProperty) <= sizeof(Scratch));
    Scratch scratch;
    const void* src = nullptr;
    if (mType == TYPE_PROPERTYLIST && !isAccessor()) {
        if (mpAddress) src = static_cast<const KzPropertyList*>(mpAddress)->getByIndex(mIndex);
    } else if (mType == TYPE_PROPERTY || mType == TYPE_PROPERTYLIST) {
        src = compositeSource(*this, scratch);
    }
    if (!src) return nullptr;
    std::memmove(static_cast<void*>(out), src, sizeof(KzProperty));
    return out;
}

void KzProperty::setPropertyValue(const KzProperty* value) {
    if (!value || (mType != TYPE_PROPERTY && mType != TYPE_PROPERTYLIST)) return;
    if (isAccessor()) {
        if (mSetter) reinterpret_cast<CompositeSet>(mSetter)(mpOwner, value, elementIndex(*this));
        return;
    }
    if (mType == TYPE_PROPERTY) {
        if (void* dst = plainElement(*this)) std::memmove(dst, static_cast<const void*>(value), sizeof(KzProperty));
        return;
    }
    auto* list = static_cast<KzPropertyList*>(mpAddress);
    if (!list) return;
    KzProperty* rec = list->getByIndex(mIndex);
    if (!rec) {
        list->add(*value);
        return;
    }
    // The record takes the value's contents and keeps its place in the list.
    KzProperty* next = rec->mpNext;
    KzProperty* prev = rec->mpPrev;
    std::memmove(static_cast<void*>(rec), static_cast<const void*>(value), sizeof(KzProperty));
    rec->mpNext = next;
    rec->mpPrev = prev;
}

// ---- converting operations ---------------------------------------------------------

s64 KzProperty::getInteger() const {
    switch (mType) {
        case TYPE_BOOL:
        case TYPE_U8: return getU8();
        case TYPE_U16: return getU16();
        case TYPE_S8: return static_cast<s8>(getU8());
        case TYPE_S16: return static_cast<s16>(getU16());
        case TYPE_U32: return getU32();
        case TYPE_S32: return static_cast<s32>(getU32());
        case TYPE_U64:
        case TYPE_S64: return static_cast<s64>(getU64());
        case TYPE_F32: return truncS64(getF32());
        case TYPE_F64: return truncS64(getF64());
        default: return 0;
    }
}

void KzProperty::setInteger(s32 v) {
    switch (mType) {
        case TYPE_BOOL: setU8(v != 0); break;
        case TYPE_U8:
        case TYPE_S8: setU8(static_cast<u8>(v)); break;
        case TYPE_U16:
        case TYPE_S16: setU16(static_cast<u16>(v)); break;
        case TYPE_U32:
        case TYPE_S32: setU32(static_cast<u32>(v)); break;
        case TYPE_U64:
        case TYPE_S64: setU64(static_cast<u64>(static_cast<s64>(v))); break;
        case TYPE_F32: setF32(static_cast<f32>(v)); break;
        case TYPE_F64: setF64(static_cast<f64>(v)); break;
        default: break;
    }
}

f64 KzProperty::getReal() const {
    if (mType == TYPE_F32) return getF32();
    if (mType == TYPE_F64) return getF64();
    return 0.0;
}

void KzProperty::setReal(f32 v) {
    if (mType == TYPE_F32) {
        setF32(v);
    } else if (mType == TYPE_F64) {
        setF64(v);
    }
}

u32 colorFromVector4(const f32 v[4]) {
    u32 c = 0;
    for (u32 i = 0; i < 4; ++i) {
        const u32 byte = v[i] > 1.0f ? 255u : static_cast<u32>(truncS32(v[i] * 255.0f)) & 0xFFu;
        c |= byte << (8 * i);
    }
    return c;
}

void colorToVector4(u32 color, f32 out[4]) {
    for (u32 i = 0; i < 4; ++i) out[i] = static_cast<f32>((color >> (8 * i)) & 0xFFu) * 0.003921569f;
}

u32 makeRangeU16(u16 a, u16 b) {
    const u16 start = a < b ? a : b;
    const u16 length = static_cast<u16>(a < b ? b - a : a - b);
    return start | (static_cast<u32>(length) << 16);
}

void KzProperty::getAsVector4(f32 out[4]) const {
    f32 v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    switch (mType) {
        case TYPE_COLOR: {
            u32 c;
            getValue32(&c);
            colorToVector4(c, v);
            break;
        }
        case TYPE_VECTOR3: getVector3(v); break;
        case TYPE_FLOAT3: getFloat3(v); break;
        case TYPE_VECTOR4: getVector(v); break;
        case TYPE_FLOAT4: getFloat4(v); break;
        case TYPE_FLOAT2:
        case TYPE_EASECURVE: getValue64(v); break;
        case TYPE_VECTOR2: getVector2(v); break;
        case TYPE_SPHERE: getValue128(v); break;
        case TYPE_RANGE: {
            s32 r[2];
            getRange(r);
            v[0] = static_cast<f32>(r[0]);
            v[1] = static_cast<f32>(static_cast<s64>(r[0]) + r[1]);
            break;
        }
        case TYPE_RANGEF: {
            f32 r[2];
            getFloatPair(r);
            v[0] = r[0];
            v[1] = r[0] + r[1];
            break;
        }
        case TYPE_RANGEU16: {
            u16 start, length;
            getRangeU16(&start, &length);
            v[0] = start;
            v[1] = static_cast<f32>(start + length);
            break;
        }
        default: break;
    }
    std::memcpy(out, v, sizeof(v));
}

void KzProperty::setFromVector4(const f32 in[4]) {
    f32 v[4];
    std::memcpy(v, in, sizeof(v));
    switch (mType) {
        case TYPE_COLOR: {
            const u32 c = colorFromVector4(v);
            setValue32(&c);
            break;
        }
        case TYPE_VECTOR3: {
            const f32 p[4] = {v[0], v[1], v[2], 0.0f};
            setVector3(p);
            break;
        }
        case TYPE_VECTOR4: setVector(v); break;
        case TYPE_FLOAT4:
        case TYPE_SPHERE: setFloat4(v); break;
        case TYPE_FLOAT2:
        case TYPE_EASECURVE: setValue64(v); break;
        case TYPE_VECTOR2: setVector2(v); break;
        case TYPE_FLOAT3: setFloat3(v); break;
        case TYPE_RANGE: {
            const s32 a = truncS32(v[0]);
            const s32 b = truncS32(v[1]);
            const s32 lo = a < b ? a : b;
            const s32 hi = a < b ? b : a;
            const s32 r[2] = {lo, static_cast<s32>(static_cast<u32>(hi) - static_cast<u32>(lo))};
            setValue64(r);
            break;
        }
        case TYPE_RANGEF: {
            const f32 lo = v[0] < v[1] ? v[0] : v[1];
            const f32 hi = v[0] < v[1] ? v[1] : v[0];
            const f32 r[2] = {lo, hi - lo};
            setValue64(r);
            break;
        }
        case TYPE_RANGEU16: {
            const u32 r = makeRangeU16(static_cast<u16>(truncS32(v[0])), static_cast<u16>(truncS32(v[1])));
            setValue32(&r);
            break;
        }
        default: break;
    }
}

namespace {

void identity(f32 m[16]) {
    for (u32 i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// A 4x3 layout: `rows` rows of three floats into the first three columns.
void rowsOfThree(f32 m[16], const f32* src, u32 rows) {
    for (u32 r = 0; r < rows; ++r) {
        for (u32 c = 0; c < 3; ++c) m[r * 4 + c] = src[r * 3 + c];
    }
}

}  // namespace

void KzProperty::getMatrix(f32 out[16]) const {
    f32 m[16];
    identity(m);
    alignas(16) f32 raw[16] = {};
    switch (mType) {
        case TYPE_MATRIX44:
        case TYPE_FLOAT4X4:
        case TYPE_HERMITECURVE:
            readComposite(*this, m, kHermite);
            break;
        case TYPE_FLOAT3X3:
            readComposite(*this, raw, Shape{36, 0, 0});
            rowsOfThree(m, raw, 3);
            m[3] = m[7] = m[11] = 0.0f;
            break;
        case TYPE_FLOAT4X3:
            readComposite(*this, raw, Shape{48, 0, 0});
            rowsOfThree(m, raw, 4);
            m[3] = m[7] = m[11] = 0.0f;
            break;
        case TYPE_FLOAT3X4:
            readComposite(*this, m, Shape{48, 0, 0});
            break;
        case TYPE_MATRIX33:
            readComposite(*this, raw, Shape{48, 0, 0});
            m[0] = raw[0];
            m[1] = raw[1];
            m[4] = raw[4];
            m[5] = raw[5];
            m[12] = raw[8];
            m[13] = raw[9];
            break;
        default:
            break;
    }
    std::memcpy(out, m, sizeof(m));
}

void KzProperty::setMatrix(const f32 m[16]) {
    alignas(16) f32 raw[16] = {};
    switch (mType) {
        case TYPE_MATRIX44:
        case TYPE_FLOAT4X4:
        case TYPE_HERMITECURVE:
            std::memcpy(raw, m, 64);
            writeComposite(*this, raw, kHermite);
            break;
        case TYPE_FLOAT3X3:
        case TYPE_FLOAT4X3: {
            const u32 rows = mType == TYPE_FLOAT3X3 ? 3 : 4;
            for (u32 r = 0; r < rows; ++r) {
                for (u32 c = 0; c < 3; ++c) raw[r * 3 + c] = m[r * 4 + c];
            }
            writeComposite(*this, raw, Shape{rows * 12, 0, 0});
            break;
        }
        case TYPE_FLOAT3X4:
            std::memcpy(raw, m, 48);
            writeComposite(*this, raw, Shape{48, 0, 0});
            break;
        case TYPE_MATRIX33: {
            // (a, b, 0), (c, d, 0), (tx, ty, 1); the fourth float of each row
            // is left alone in a plain field.
            const f32 rows[3][3] = {{m[0], m[1], 0.0f}, {m[4], m[5], 0.0f}, {m[12], m[13], 1.0f}};
            for (u32 r = 0; r < 3; ++r) {
                for (u32 c = 0; c < 3; ++c) raw[r * 4 + c] = rows[r][c];
            }
            writeComposite(*this, raw, Shape{48, 0, words({3, 7, 11})});
            break;
        }
        default:
            break;
    }
}

// ---- copying ----------------------------------------------------------------------

void KzProperty::copyValue(KzProperty* dst, const KzProperty* src) {
    if (!dst || !src) return;
    if (dst->isAccessor() && !dst->mSetter) return;
    if (dst->mType != src->mType) return;
    alignas(16) u8 buf[256] = {};
    switch (src->mType) {
        case TYPE_BOOL:
        case TYPE_U8:
        case TYPE_S8:
            dst->setU8(src->getU8());
            break;
        case TYPE_U16:
        case TYPE_S16:
            dst->setU16(src->getU16());
            break;
        case TYPE_U32:
        case TYPE_S32:
            dst->setU32(src->getU32());
            break;
        case TYPE_U64:
        case TYPE_S64:
            dst->setU64(src->getU64());
            break;
        case TYPE_F32:
            dst->setF32(src->getF32());
            break;
        case TYPE_F64:
            dst->setF64(src->getF64());
            break;
        case TYPE_STRING:
        case TYPE_CSTRING: {
            // A block of the destination's own, never the source's.
            KzString text;
            text.set(src->getString());
            if (src->mType == TYPE_STRING) {
                dst->setString(text);
            } else {
                dst->setCString(text);
            }
            text.release();
            break;
        }
        case TYPE_CLASS:
            dst->setObject(src->getObject());
            break;
        case TYPE_MATRIX44:
        case TYPE_FLOAT3X3:
        case TYPE_FLOAT4X3:
        case TYPE_FLOAT4X4:
        case TYPE_FLOAT3X4:
        case TYPE_MATRIX33: {
            f32 m[16];
            src->getMatrix(m);
            dst->setMatrix(m);
            break;
        }
        case TYPE_CUSTOM: {
            KzPropertyCustomType* from = getCustomType(src->mType);
            KzPropertyCustomType* to = getCustomType(dst->mType);
            if (!from || !to) break;
            KzPropertyCustomPair pairs[KzPropertyCustomType::MAX_PAIRS] = {};
            u32 count = from->getValue(const_cast<KzProperty*>(src), pairs);
            if (count > KzPropertyCustomType::MAX_PAIRS) count = KzPropertyCustomType::MAX_PAIRS;
            to->setValue(dst, pairs, count);
            break;
        }
        case TYPE_COLOR:
        case TYPE_RANGEU16:
        case TYPE_PLANE_XZ:
            dst->setValue32(src->getValue32(buf));
            break;
        case TYPE_POINT:
        case TYPE_SIZE:
            dst->setPoint(src->getValue64(buf));
            break;
        case TYPE_TIME:
        case TYPE_FLOAT2:
        case TYPE_EASECURVE:
        case TYPE_VARIABLE:
            dst->setValue64(src->getValue64(buf));
            break;
        case TYPE_RANGE:
            dst->setValue64(src->getRange(buf));
            break;
        case TYPE_RANGEF:
            dst->setValue64(src->getFloatPair(buf));
            break;
        case TYPE_RECT:
            dst->setRect(src->getRect(buf));
            break;
        case TYPE_VECTOR3:
            dst->setVector3(src->getVector3(buf));
            break;
        case TYPE_VECTOR4:
        case TYPE_QUATERNION:
            dst->setVector(src->getVector(buf));
            break;
        case TYPE_RECTF:
            dst->setVector(src->getRectF(buf));
            break;
        case TYPE_PROPERTY: {
            KzProperty rec;
            if (src->getPropertyValue(&rec)) dst->setPropertyValue(&rec);
            break;
        }
        case TYPE_FLOAT3:
            dst->setFloat3(src->getFloat3(buf));
            break;
        case TYPE_FLOAT4:
            dst->setFloat4(src->getFloat4(buf));
            break;
        case TYPE_LINE:
        case TYPE_LINESEGMENT:
        case TYPE_RAY:
            dst->setLine(src->getLine(buf));
            break;
        case TYPE_AABB:
        case TYPE_ELLIPSOID:
            dst->setLine(src->getAABB(buf));
            break;
        case TYPE_PLANE:
            dst->setValue128(src->getValue128(buf));
            break;
        case TYPE_SPHERE:
            dst->setFloat4(src->getValue128(buf));
            break;
        case TYPE_RAY_Y:
            dst->setValue128(src->getRayY(buf));
            break;
        case TYPE_CAPSULE:
        case TYPE_CYLINDER:
            dst->setCapsule(src->getCapsule(buf));
            break;
        case TYPE_OBB:
            dst->setOBB(src->getOBB(buf));
            break;
        case TYPE_TRIANGLE:
            dst->setTriangle(src->getTriangle(buf));
            break;
        case TYPE_CONE:
        case TYPE_TORUS:
        case TYPE_RECT3D:
            dst->setValue256(src->getValue256(buf));
            break;
        case TYPE_HERMITECURVE:
            dst->setHermiteCurve(src->getHermiteCurve(buf));
            break;
        case TYPE_LINESEGMENT4:
        case TYPE_AABB4:
            dst->setValue768(src->getValue768(buf));
            break;
        case TYPE_OSCILLATOR:
            dst->setOscillator(src->getOscillator(buf));
            break;
        case TYPE_VECTOR2:
            dst->setVector2(src->getVector2(buf));
            break;
        case TYPE_POINTF:
        case TYPE_SIZEF:
            dst->setVector2(src->getFloatPair(buf));
            break;
        case TYPE_RECT3D_XZ:
            dst->setRect3dXZ(src->getRect3dXZ(buf));
            break;
        case TYPE_RECT3D_COLLISION:
            dst->setRect3dCollision(src->getRect3dCollision(buf));
            break;
        default:
            // classref, events, markers, propertylist, enumlist, unused codes
            // and custom codes above 128 copy nothing.
            break;
    }
}
