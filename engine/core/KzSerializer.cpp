// The object forms: the object table, the property filter and the XML form.
#include "engine/core/KzSerializer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzDTI.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzOscillator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzShapeValues.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/core/KzVector3.h"
#include "engine/core/KzXmlReader.h"
#include "engine/core/KzXmlWriter.h"
#include "engine/core/KzRect3dCollision.h"

using P = KzProperty;

namespace {

KzAllocator* temporary() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

// ---- composite values as float attributes -------------------------------------

using Getter = void* (KzProperty::*)(void*) const;
using Setter = void (KzProperty::*)(const void*);

// A value spelled out as named floats: attribute i is float offs[i] of the
// value as its getter and setter move it.
struct FloatForm {
    u16 type;
    bool precise;  // "%.20lf" rather than "%f"
    Getter get;    // null: the 4x4 matrix form
    Setter set;
    u8 count;
    const char* names[24];
    u8 offs[24];
};

#define MATRIX_NAMES "m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13", \
                     "m20", "m21", "m22", "m23", "m30", "m31", "m32", "m33"
#define LANE4_NAMES "x00", "x01", "x02", "x03", "y00", "y01", "y02", "y03", "z00", "z01", "z02", "z03", \
                    "x10", "x11", "x12", "x13", "y10", "y11", "y12", "y13", "z10", "z11", "z12", "z13"

const FloatForm kFloatForms[] = {
    {P::TYPE_MATRIX44, false, nullptr, nullptr, 16, {MATRIX_NAMES}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {P::TYPE_VECTOR3, false, &P::getVector3, &P::setVector3, 3, {"x", "y", "z"}, {0, 1, 2}},
    {P::TYPE_FLOAT3, false, &P::getFloat3, &P::setFloat3, 3, {"x", "y", "z"}, {0, 1, 2}},
    {P::TYPE_VECTOR4, false, &P::getVector, &P::setVector, 4, {"x", "y", "z", "w"}, {0, 1, 2, 3}},
    {P::TYPE_QUATERNION, false, &P::getVector, &P::setVector, 4, {"x", "y", "z", "w"}, {0, 1, 2, 3}},
    {P::TYPE_FLOAT4, false, &P::getFloat4, &P::setFloat4, 4, {"x", "y", "z", "w"}, {0, 1, 2, 3}},
    {P::TYPE_FLOAT2, false, &P::getValue64, &P::setValue64, 2, {"x", "y"}, {0, 1}},
    {P::TYPE_VECTOR2, false, &P::getVector2, &P::setVector2, 2, {"x", "y"}, {0, 1}},
    {P::TYPE_EASECURVE, false, &P::getValue64, &P::setValue64, 2, {"p1", "p2"}, {0, 1}},
    {P::TYPE_LINE, true, &P::getLine, &P::setLine, 6, {"x0", "y0", "z0", "dirx", "diry", "dirz"}, {0, 1, 2, 4, 5, 6}},
    {P::TYPE_LINESEGMENT, true, &P::getLine, &P::setLine, 6, {"x0", "y0", "z0", "x1", "y1", "z1"}, {0, 1, 2, 4, 5, 6}},
    {P::TYPE_RAY, true, &P::getLine, &P::setLine, 6, {"x", "y", "z", "dirx", "diry", "dirz"}, {0, 1, 2, 4, 5, 6}},
    {P::TYPE_PLANE, true, &P::getValue128, &P::setValue128, 4, {"nx", "ny", "nz", "dist"}, {0, 1, 2, 3}},
    {P::TYPE_SPHERE, true, &P::getValue128, &P::setFloat4, 4, {"x", "y", "z", "r"}, {0, 1, 2, 3}},
    {P::TYPE_CAPSULE, true, &P::getCapsule, &P::setCapsule, 7, {"x0", "y0", "z0", "x1", "y1", "z1", "r"},
     {0, 1, 2, 4, 5, 6, 8}},
    {P::TYPE_CYLINDER, true, &P::getCapsule, &P::setCapsule, 7, {"x0", "y0", "z0", "x1", "y1", "z1", "r"},
     {0, 1, 2, 4, 5, 6, 8}},
    {P::TYPE_AABB, true, &P::getAABB, &P::setLine, 6, {"minx", "miny", "minz", "maxx", "maxy", "maxz"},
     {0, 1, 2, 4, 5, 6}},
    {P::TYPE_OBB, true, &P::getOBB, &P::setOBB, 19, {"x", "y", "z", MATRIX_NAMES},
     {16, 17, 18, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {P::TYPE_TRIANGLE, true, &P::getTriangle, &P::setTriangle, 9, {"x0", "y0", "z0", "x1", "y1", "z1", "x2", "y2", "z2"},
     {0, 1, 2, 4, 5, 6, 8, 9, 10}},
    {P::TYPE_CONE, false, &P::getValue256, &P::setValue256, 8, {"x0", "y0", "z0", "x1", "y1", "z1", "r0", "r1"},
     {0, 1, 2, 4, 5, 6, 3, 7}},
    {P::TYPE_TORUS, false, &P::getValue256, &P::setValue256, 8, {"x", "y", "z", "ax", "ay", "az", "r", "cr"},
     {0, 1, 2, 4, 5, 6, 3, 7}},
    {P::TYPE_ELLIPSOID, false, &P::getAABB, &P::setLine, 6, {"x", "y", "z", "rx", "ry", "rz"}, {0, 1, 2, 4, 5, 6}},
    {P::TYPE_RANGEF, false, &P::getFloatPair, &P::setValue64, 2, {"s", "r"}, {0, 1}},
    {P::TYPE_HERMITECURVE, false, &P::getHermiteCurve, &P::setHermiteCurve, 16,
     {"x0", "y0", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "x5", "y5", "x6", "y6", "x7", "y7"},
     {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15}},
    {P::TYPE_LINESEGMENT4, true, &P::getValue768, &P::setValue768, 24, {LANE4_NAMES},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {P::TYPE_AABB4, true, &P::getValue768, &P::setValue768, 24, {LANE4_NAMES},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {P::TYPE_RAY_Y, true, &P::getRayY, &P::setValue128, 4, {"x", "y", "z", "diry"}, {0, 1, 2, 3}},
    {P::TYPE_POINTF, false, &P::getFloatPair, &P::setVector2, 2, {"x", "y"}, {0, 1}},
    {P::TYPE_SIZEF, false, &P::getFloatPair, &P::setVector2, 2, {"w", "h"}, {0, 1}},
    {P::TYPE_RECTF, false, &P::getRectF, &P::setVector, 4, {"l", "t", "r", "b"}, {0, 1, 2, 3}},
    {P::TYPE_RECT3D, true, &P::getValue256, &P::setValue256, 8,
     {"normalx", "normaly", "normalz", "centerx", "centery", "centerz", "sizex", "sizey"}, {0, 1, 2, 4, 5, 6, 3, 7}},
};

#undef MATRIX_NAMES
#undef LANE4_NAMES

const FloatForm* floatForm(u16 type) {
    for (const FloatForm& f : kFloatForms) {
        if (f.type == type) return &f;
    }
    return nullptr;
}

// A value buffer large enough for any value a getter writes.
struct alignas(16) ValueBuffer {
    f32 f[64];
};

void getFloats(const KzProperty* p, const FloatForm& form, ValueBuffer& v) {
    std::memset(&v, 0, sizeof(v));
    if (form.type == P::TYPE_MATRIX44) {
        p->getMatrix(v.f);
    } else {
        (p->*form.get)(v.f);
    }
}

void setFloats(KzProperty* p, const FloatForm& form, const ValueBuffer& v) {
    if (form.type == P::TYPE_MATRIX44) {
        p->setMatrix(v.f);
    } else {
        (p->*form.set)(v.f);
    }
}

// Integer composites spelled out as "%d" attributes.
struct IntForm {
    u16 type;
    u8 count;
    const char* names[4];
};
const IntForm kIntForms[] = {
    {P::TYPE_POINT, 2, {"x", "y"}},
    {P::TYPE_SIZE, 2, {"w", "h"}},
    {P::TYPE_RECT, 4, {"l", "t", "r", "b"}},
    {P::TYPE_RANGE, 2, {"s", "r"}},
};

const IntForm* intForm(u16 type) {
    for (const IntForm& f : kIntForms) {
        if (f.type == type) return &f;
    }
    return nullptr;
}

// Attributes of one start tag; an absent attribute reads as the empty text.
struct Attributes {
    const KzXmlAttribute* list;
    s32 count;

    const char* find(const char* name) const {
        for (s32 i = 0; i < count; ++i) {
            if (std::strcmp(list[i].name, name) == 0) return list[i].value;
        }
        return nullptr;
    }
    const char* operator[](const char* name) const {
        const char* v = find(name);
        return v ? v : "";
    }
    bool has(const char* name) const { return find(name) != nullptr; }
};

bool isObjectType(u16 type) { return type == P::TYPE_CLASS || type == P::TYPE_CLASSREF; }

// The element's type code names the property's type ("custom" stands for
// every custom type).
bool codeMatches(u16 code, u16 type) { return code == type || (code == P::TYPE_CUSTOM && type > P::TYPE_CUSTOM); }

}  // namespace

// ---- filter and tables -----------------------------------------------------------------

bool KzSerializer::passesWriteFilter(u16 attr, s32 mode) {
    if (attr & P::ATTR_NOSAVE) return false;
    if (mode == 1) return (attr & P::ATTR_CONFIG) != 0;
    if (mode == 0) return !(attr & P::ATTR_CONFIG) || (attr & P::ATTR_CONFIG_ALSO);
    return true;
}

bool KzSerializer::passesReadFilter(u16 attr, s32 mode) {
    if (mode == 1) return (attr & P::ATTR_CONFIG) != 0;
    if (mode == 0) return !(attr & P::ATTR_CONFIG) || (attr & P::ATTR_CONFIG_ALSO);
    if (mode == 2) return !(attr & P::ATTR_REFERENCE);
    return true;
}

KzSerializer::KzSerializer() { mNumber[0] = '\0'; }

KzSerializer::~KzSerializer() { closeTable(); }

bool KzSerializer::openTable() {
    closeTable();
    mTableCapacity = mObjectCapacity ? mObjectCapacity : 16;
    mObjects = static_cast<KzSerialObject*>(temporary()->alloc(sizeof(KzSerialObject) * mTableCapacity, 16));
    if (!mObjects) {
        mTableCapacity = 0;
        return false;
    }
    std::memset(static_cast<void*>(mObjects), 0, sizeof(KzSerialObject) * mTableCapacity);
    mObjectCount = 0;
    mFailed = false;
    return true;
}

void KzSerializer::closeTable() {
    if (mObjects) temporary()->free(mObjects);
    mObjects = nullptr;
    mTableCapacity = 0;
    mObjectCount = 0;
}

s32 KzSerializer::addObject(KzObject* object) {
    if (static_cast<u32>(mObjectCount) >= mTableCapacity) {
        // Full: a table of twice the size takes the old entries.
        if (mTableCapacity >= 0x40000000u) {
            mFailed = true;
            return -1;
        }
        u32 bigger = mTableCapacity * 2;
        auto* table = static_cast<KzSerialObject*>(temporary()->alloc(sizeof(KzSerialObject) * bigger, 16));
        if (!table) {
            mFailed = true;
            return -1;
        }
        std::memset(static_cast<void*>(table), 0, sizeof(KzSerialObject) * bigger);
        std::memcpy(static_cast<void*>(table), mObjects, sizeof(KzSerialObject) * mTableCapacity);
        temporary()->free(mObjects);
        mObjects = table;
        mTableCapacity = bigger;
    }
    mObjects[mObjectCount].object = object;
    mObjects[mObjectCount].mark = 0;
    return mObjectCount++;
}

s32 KzSerializer::findObject(const void* object) const {
    for (s32 i = 0; i < mObjectCount; ++i) {
        if (mObjects[i].object == object) return i;
    }
    return -1;
}

const char* KzSerializer::number(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(mNumber, sizeof(mNumber), format, args);
    va_end(args);
    return mNumber;
}

// ---- writing XML -------------------------------------------------------------------

void KzSerializer::countReferences(KzObject* object, bool descend, s32 mode, u32 depth) {
    if (!object) return;
    s32 index = findObject(object);
    if (index >= 0) {
        KzSerialObject& e = mObjects[index];
        e.mark = (e.mark & VISITED) | ((e.mark + 1) & ~VISITED);
        if (e.mark & VISITED) return;
    } else {
        index = addObject(object);
        if (index < 0) return;
        mObjects[index].mark = 1;
    }
    if (!descend) return;
    if (depth > MAX_NESTING) {
        mFailed = true;  // too deep for either form to read back
        return;
    }
    mObjects[index].mark |= VISITED;

    KzPropertyList list;
    object->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (!passesWriteFilter(p->mAttr, mode)) continue;
        const bool objectValue = isObjectType(p->mType);
        const bool reference = p->mType == P::TYPE_PROPERTY || p->mType == P::TYPE_PROPERTYLIST;
        if (!objectValue && !reference) continue;
        const u32 count = p->isArray() ? p->getCount() : 1;
        for (u32 i = 0; i < count; ++i) {
            p->mIndex = i;
            if (objectValue) {
                countReferences(p->getObject(), !(p->mAttr & P::ATTR_REFERENCE), mode, depth + 1);
            } else {
                KzProperty rec;
                if (p->getPropertyValue(&rec)) {
                    s32 owner = findObject(rec.mpOwner);
                    if (owner >= 0) {
                        KzSerialObject& e = mObjects[owner];
                        e.mark = (e.mark & VISITED) | ((e.mark + 1) & ~VISITED);
                    }
                }
            }
        }
    }
}

bool KzSerializer::saveXml(KzStream* stream, const char* documentName, KzObject* object, s32 mode, bool raw) {
    if (!stream || !stream->isWritable()) return false;
    if (!openTable()) return false;
    countReferences(object, true, mode, 0);
    for (s32 i = 0; i < mObjectCount; ++i) mObjects[i].mark &= ~VISITED;

    bool ok;
    {
        KzXmlWriter writer(stream, raw ? KzXmlReader::CONVERT_NONE : KzXmlReader::CONVERT_SJIS_TO_UTF8);
        writer.writeDeclaration();
        writer.beginElement("class");
        writer.addAttribute("name", documentName ? documentName : "");
        writeObjectXml(writer, object, true, mode, 0);
        writer.endElement();
        writer.close();
        ok = !writer.isFailed();
    }
    ok = ok && !mFailed;
    closeTable();
    return ok;
}

void KzSerializer::writeObjectXml(KzXmlWriter& writer, KzObject* object, bool body, s32 mode, u32 depth) {
    if (!object) {
        writer.addAttribute("type", "null");
        return;
    }
    writer.addAttribute("type", object->getDTI()->getName() ? object->getDTI()->getName() : "");
    s32 index = findObject(object);
    if (index < 0) index = addObject(object);
    if (index < 0) return;
    if ((mObjects[index].mark & ~VISITED) > 1) writer.addAttribute("id", number("%u", static_cast<u32>(index)));
    if (mObjects[index].mark & VISITED) return;
    if (!body) return;
    mObjects[index].mark |= VISITED;

    KzPropertyList list;
    object->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (!passesWriteFilter(p->mAttr, mode)) continue;
        if (p->isArray()) {
            // The array element takes a reading record of its own.
            if (depth + 1 > MAX_NESTING) {
                mFailed = true;
                continue;
            }
            const u32 count = p->getCount();
            writer.beginElement("array");
            writer.addAttribute("name", p->mName);
            writer.addAttribute("type", p->getTypeName());
            writer.addAttribute("count", number("%d", static_cast<s32>(count)));
            for (u32 i = 0; i < count; ++i) {
                p->mIndex = i;
                writeValueXml(writer, p, false, mode, depth + 1);
            }
            writer.endElement();
        } else {
            p->mIndex = 0;
            writeValueXml(writer, p, true, mode, depth);
        }
    }
}

void KzSerializer::writeValueXml(KzXmlWriter& writer, KzProperty* p, bool named, s32 mode, u32 depth) {
    writer.beginElement(p->getTypeName());
    if (named) writer.addAttribute("name", p->mName);
    const u16 type = p->mType;

    if (const FloatForm* form = floatForm(type)) {
        ValueBuffer v;
        getFloats(p, *form, v);
        for (u8 i = 0; i < form->count; ++i) {
            const f64 x = v.f[form->offs[i]];
            writer.addAttribute(form->names[i], form->precise ? number("%.20lf", x) : number("%f", x));
        }
        writer.endElement();
        return;
    }
    if (const IntForm* form = intForm(type)) {
        s32 v[4] = {};
        if (type == P::TYPE_RECT) p->getRect(v);
        else if (type == P::TYPE_RANGE) p->getRange(v);
        else p->getValue64(v);
        for (u8 i = 0; i < form->count; ++i) writer.addAttribute(form->names[i], number("%d", v[i]));
        writer.endElement();
        return;
    }

    switch (type) {
    case P::TYPE_CLASS:
    case P::TYPE_CLASSREF:
        // Each object element takes a reading record; a document deeper than
        // the reader's records is not written as if whole.
        if (depth + 1 > MAX_NESTING) {
            mFailed = true;
            break;
        }
        writeObjectXml(writer, p->getObject(), !(p->mAttr & P::ATTR_REFERENCE), mode, depth + 1);
        break;
    case P::TYPE_BOOL:
        writer.addAttribute("value", p->getU8() ? "true" : "false");
        break;
    case P::TYPE_U8:
        writer.addAttribute("value", number("%u", static_cast<u32>(p->getU8())));
        break;
    case P::TYPE_U16:
        writer.addAttribute("value", number("%u", static_cast<u32>(p->getU16())));
        break;
    case P::TYPE_U32:
        writer.addAttribute("value", number("%u", p->getU32()));
        break;
    case P::TYPE_U64:
        writer.addAttribute("value", number("%llu", static_cast<unsigned long long>(p->getU64())));
        break;
    case P::TYPE_S8:
        writer.addAttribute("value", number("%d", static_cast<s32>(static_cast<s8>(p->getU8()))));
        break;
    case P::TYPE_S16:
        writer.addAttribute("value", number("%d", static_cast<s32>(static_cast<s16>(p->getU16()))));
        break;
    case P::TYPE_S32:
        writer.addAttribute("value", number("%d", static_cast<s32>(p->getU32())));
        break;
    case P::TYPE_S64:
        writer.addAttribute("value", number("%lld", static_cast<long long>(p->getU64())));
        break;
    case P::TYPE_F32:
        writer.addAttribute("value", number("%f", static_cast<f64>(p->getF32())));
        break;
    case P::TYPE_F64:
        writer.addAttribute("value", number("%lf", p->getF64()));
        break;
    case P::TYPE_STRING:
    case P::TYPE_CSTRING:
        writer.addAttribute("value", p->getString());
        break;
    case P::TYPE_COLOR: {
        u32 c = 0;
        p->getValue32(&c);
        writer.addAttribute("r", number("%d", static_cast<s32>(c & 0xFF)));
        writer.addAttribute("g", number("%d", static_cast<s32>((c >> 8) & 0xFF)));
        writer.addAttribute("b", number("%d", static_cast<s32>((c >> 16) & 0xFF)));
        writer.addAttribute("a", number("%d", static_cast<s32>(c >> 24)));
        break;
    }
    case P::TYPE_RANGEU16: {
        u16 s = 0, r = 0;
        p->getRangeU16(&s, &r);
        writer.addAttribute("s", number("%d", static_cast<s32>(s)));
        writer.addAttribute("r", number("%d", static_cast<s32>(r)));
        break;
    }
    case P::TYPE_PROPERTY:
    case P::TYPE_PROPERTYLIST: {
        KzProperty rec;
        const bool has = p->getPropertyValue(&rec) != nullptr;
        KzObject* owner = has ? static_cast<KzObject*>(rec.mpOwner) : nullptr;
        const char* className = owner && owner->getDTI()->getName() ? owner->getDTI()->getName() : "null";
        writer.addAttribute("classname", className);
        writer.addAttribute("classid", number("%d", owner ? findObject(owner) : 0));
        writer.addAttribute("ptype", number("%d", has ? static_cast<s32>(rec.mType) : 0));
        writer.addAttribute("pname", has && rec.mName ? rec.mName : "");
        writer.addAttribute("index", number("%d", has ? static_cast<s32>(rec.mIndex) : 0));
        break;
    }
    case P::TYPE_TIME: {
        u64 t = 0;
        p->getValue64(&t);
        std::time_t tt = static_cast<std::time_t>(static_cast<s64>(t));
        std::tm tm{};
        localtime_r(&tt, &tm);
        writer.addAttribute("year", number("%d", tm.tm_year + 1900));
        writer.addAttribute("month", number("%d", tm.tm_mon + 1));
        writer.addAttribute("day", number("%d", tm.tm_mday));
        writer.addAttribute("hour", number("%d", tm.tm_hour));
        writer.addAttribute("minute", number("%d", tm.tm_min));
        writer.addAttribute("second", number("%d", tm.tm_sec));
        break;
    }
    case P::TYPE_OSCILLATOR: {
        KzOscillator o;
        p->getOscillator(&o);
        writer.addAttribute("type", number("%d", static_cast<s32>(o.mWaveform)));
        writer.addAttribute("default_value", number("%.20lf", static_cast<f64>(o.mBaseValue)));
        writer.addAttribute("amplitude", number("%.20lf", static_cast<f64>(o.mAmplitude)));
        writer.addAttribute("frequency", number("%.20lf", static_cast<f64>(o.mFrequency)));
        writer.addAttribute("enable", o.mEnable ? "true" : "false");
        writer.addAttribute("env_mode", o.mEnvMode ? "true" : "false");
        writer.addAttribute("trigger_mode", o.mTriggerMode ? "true" : "false");
        writer.addAttribute("env_time", number("%.20lf", static_cast<f64>(o.mEnvTime)));
        break;
    }
    case P::TYPE_VARIABLE: {
        u32 v[2] = {};
        p->getValue64(v);
        const s32 kind = static_cast<s32>(v[0]);
        writer.addAttribute("type", number("%d", kind));
        if (kind == 0) writer.addAttribute("value", number("%u", v[1]));
        else if (kind == 1) writer.addAttribute("value", number("%d", static_cast<s32>(v[1])));
        else if (kind == 2) {
            f32 f;
            std::memcpy(&f, &v[1], 4);
            writer.addAttribute("value", number("%.20lf", static_cast<f64>(f)));
        }
        break;
    }
    case P::TYPE_MATRIX33: {
        f32 m[16];
        p->getMatrix(m);
        static const char* const names[9] = {"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"};
        // The 2x2 part, the translation (row 3 of the 4x4 form) and the third
        // column of the first three rows.
        const f32 values[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[12], m[13], m[10]};
        for (int i = 0; i < 9; ++i) writer.addAttribute(names[i], number("%f", static_cast<f64>(values[i])));
        break;
    }
    case P::TYPE_RECT3D_XZ: {
        KzRect3dXZ r;
        std::memset(&r, 0, sizeof(r));
        p->getRect3dXZ(&r);
        const f32 sx = r.corner[2][0] - r.corner[0][0];
        const f32 sy = r.corner[3][1] - r.corner[0][1];
        writer.addAttribute("centerx", number("%.20lf", static_cast<f64>(r.corner[0][0] + sx / 2)));
        writer.addAttribute("centery", number("%.20lf", static_cast<f64>(r.corner[0][1] + sy / 2)));
        writer.addAttribute("sizex", number("%.20lf", static_cast<f64>(sx)));
        writer.addAttribute("sizey", number("%.20lf", static_cast<f64>(sy)));
        writer.addAttribute("height", number("%.20lf", static_cast<f64>(r.height)));
        break;
    }
    case P::TYPE_RECT3D_COLLISION: {
        KzRect3dCollision r;
        std::memset(&r, 0, sizeof(r));
        p->getRect3dCollision(&r);
        const KzVector3 c = r.corner[0] + r.edge[0] * 0.5f + r.edge[1] * 0.5f;
        const f64 values[8] = {r.plane[0], r.plane[1], r.plane[2], c.x, c.y, c.z, r.length[0], r.length[1]};
        static const char* const names[8] = {"normalx", "normaly", "normalz", "centerx",
                                             "centery", "centerz", "sizex",   "sizey"};
        for (int i = 0; i < 8; ++i) writer.addAttribute(names[i], number("%.20lf", values[i]));
        break;
    }
    case P::TYPE_PLANE_XZ: {
        f32 d = 0;
        p->getValue32(&d);
        writer.addAttribute("dist", number("%.20lf", -static_cast<f64>(d)));
        break;
    }
    default:
        if (KzPropertyCustomType* handler = P::getCustomType(type)) {
            KzPropertyCustomPair pairs[KzPropertyCustomType::MAX_PAIRS] = {};
            u32 n = handler->getValue(p, pairs);
            if (n > KzPropertyCustomType::MAX_PAIRS) n = KzPropertyCustomType::MAX_PAIRS;
            writer.addAttribute("ctype", handler->getName());
            for (u32 i = 0; i < n; ++i) {
                writer.addAttribute(pairs[i].name ? pairs[i].name : "", pairs[i].value ? pairs[i].value : "");
            }
        }
        // Types without a written form get an element with their name only.
        break;
    }
    writer.endElement();
}

// ---- reading XML ------------------------------------------------------------------

namespace {

// Turns the reader's events into objects and values.
class KzXmlObjectHandler : public KzXmlHandler {
public:
    KzXmlObjectHandler(KzDeserializer& work, KzObject* root, s32 mode, const KzDTI* expected, u32 maxCount)
        : mWork(work), mRoot(root), mMode(mode), mExpected(expected), mMaxCount(maxCount) {}

    ~KzXmlObjectHandler() override {
        for (Record& r : mRecords) r.list.clear();
    }

    void startElement(const char* name, const KzXmlAttribute* attributes, s32 count) override;
    void endElement(const char* name) override;

    KzObject* root() const { return mRoot; }
    bool createdRoot() const { return mCreatedRoot; }

private:
    struct Record {
        KzProperty* array = nullptr;  // the array being filled; null for an object
        KzPropertyList list;          // the object's properties
        u32 next = 0;                 // next element index of the array
        bool valid = false;
    };

    bool open(bool valid, KzProperty* array = nullptr);
    void openInvalid() { open(false); }
    // Records the object under the element's "id".
    void recordId(const Attributes& a, KzObject* object);
    s32 idOf(const Attributes& a) const {
        if (!a.has("id")) return -1;
        s32 id = std::atoi(a["id"]);
        return mWork.validId(id) ? id : -1;
    }
    void fillRecord(KzObject* object) {
        Record& r = mRecords[mDepth];
        r.list.clear();
        if (object) object->createProperty(&r.list);
        r.valid = object != nullptr;
    }
    void applyValue(KzProperty* p, u16 code, const Attributes& a);
    void applyObject(KzProperty* p, u16 code, const Attributes& a);

    KzDeserializer& mWork;
    Record mRecords[KzDeserializer::MAX_RECORDS];
    KzObject* mRoot;
    s32 mDepth = -1;
    s32 mMode;
    const KzDTI* mExpected;
    u32 mMaxCount;
    bool mRootDone = false;
    bool mCreatedRoot = false;
};

bool KzXmlObjectHandler::open(bool valid, KzProperty* array) {
    if (mDepth + 1 >= KzDeserializer::MAX_RECORDS) {
        error("Invalid format.");  // nested deeper than the records reach
        return false;
    }
    Record& r = mRecords[++mDepth];
    r.list.clear();
    r.array = array;
    r.next = 0;
    r.valid = valid;
    return true;
}

void KzXmlObjectHandler::recordId(const Attributes& a, KzObject* object) {
    s32 id = idOf(a);
    if (id >= 0) mWork.recordObject(id, object);
}

void KzXmlObjectHandler::startElement(const char* name, const KzXmlAttribute* attributes, s32 count) {
    const Attributes a{attributes, count};
    const u16 code = P::typeFromName(name);

    if (mDepth < 0) {
        // A document has one root element, named "class".
        if (mRootDone || std::strcmp(name, "class") != 0) {
            error("Invalid format.");
            return;
        }
        mDepth = 0;
        Record& r = mRecords[0];
        r.list.clear();
        r.array = nullptr;
        r.next = 0;
        r.valid = false;
        if (mRoot) {
            const KzDTI* dti = KzDTI::find(a["type"]);
            if (!dti || !mRoot->isKindOf(dti)) {
                mRoot = nullptr;
                return;
            }
            recordId(a, mRoot);
        } else {
            mRoot = mWork.createByName(a["type"], idOf(a), mExpected);
            mCreatedRoot = mRoot != nullptr;
        }
        fillRecord(mRoot);
        return;
    }

    Record& current = mRecords[mDepth];
    const bool opens = code == P::TYPE_CLASS || code == P::TYPE_CLASSREF || code == P::TYPE_ARRAY;
    if (!current.valid) {
        if (opens) openInvalid();
        return;
    }

    KzProperty* p;
    if (current.array) {
        // The next element of the array: of the array's own type, within its count.
        p = current.array;
        const u32 index = current.next++;
        if (!codeMatches(code, p->mType) || index >= p->getCount()) {
            if (opens) openInvalid();
            return;
        }
        p->mIndex = index;
    } else {
        const u16 lookup = code == P::TYPE_ARRAY ? P::typeFromName(a["type"]) : code;
        p = current.list.findTyped(lookup, a["name"]);
        if (!p || !KzSerializer::passesReadFilter(p->mAttr, mMode) ||
            (code == P::TYPE_ARRAY && !p->isArray())) {
            if (opens) openInvalid();
            return;
        }
        p->mIndex = 0;
    }

    if (code == P::TYPE_ARRAY) {
        const s32 n = std::atoi(a["count"]);
        // A count the document cannot hold is no count.
        if (n < 0 || static_cast<u32>(n) > mMaxCount) {
            error("Invalid format.");
            return;
        }
        if (open(true, p)) p->setCount(static_cast<u32>(n));
        return;
    }
    if (isObjectType(code)) {
        applyObject(p, code, a);
        return;
    }
    applyValue(p, code, a);
}

void KzXmlObjectHandler::applyObject(KzProperty* p, u16 code, const Attributes& a) {
    KzObject* object = nullptr;
    if (code == P::TYPE_CLASS) {
        object = p->getObject();
        if (!open(false)) return;
        recordId(a, object);
        fillRecord(object);
        return;
    }
    const char* type = a["type"];
    if (std::strcmp(type, "null") == 0) {
        p->setObject(nullptr);
        open(false);
        return;
    }
    KzObject* held = p->getObject();
    const KzDTI* dti = KzDTI::find(type);
    if (held && dti && held->isKindOf(dti)) {
        object = held;
        recordId(a, object);
    } else {
        object = mWork.createByName(type, idOf(a), KzDeserializer::acceptedClass(p));
    }
    p->setObject(object);
    if (!open(false)) return;
    fillRecord(object);
}

void KzXmlObjectHandler::applyValue(KzProperty* p, u16 code, const Attributes& a) {
    if (!codeMatches(code, p->mType)) return;
    const u16 type = p->mType;

    if (const FloatForm* form = floatForm(type)) {
        ValueBuffer v;
        std::memset(&v, 0, sizeof(v));
        for (u8 i = 0; i < form->count; ++i) v.f[form->offs[i]] = static_cast<f32>(std::atof(a[form->names[i]]));
        if (type == P::TYPE_LINE) {
            // The direction is stored as a unit vector.
            const KzVector3 origin(v.f[0], v.f[1], v.f[2]);
            KzVector3 dir = (origin + KzVector3(v.f[4], v.f[5], v.f[6])) - origin;
            dir = dir * (1.0f / dir.length());
            v.f[4] = dir.x;
            v.f[5] = dir.y;
            v.f[6] = dir.z;
        }
        setFloats(p, *form, v);
        return;
    }
    if (const IntForm* form = intForm(type)) {
        s32 v[4] = {};
        for (u8 i = 0; i < form->count; ++i) v[i] = std::atoi(a[form->names[i]]);
        if (type == P::TYPE_RECT) p->setRect(v);
        else if (type == P::TYPE_RANGE) p->setValue64(v);
        else p->setPoint(v);
        return;
    }

    switch (type) {
    case P::TYPE_BOOL:
        p->setU8(std::strcmp(a["value"], "true") == 0 ? 1 : 0);
        break;
    case P::TYPE_U8:
    case P::TYPE_S8:
        p->setU8(static_cast<u8>(std::atoi(a["value"])));
        break;
    case P::TYPE_U16:
    case P::TYPE_S16:
        p->setU16(static_cast<u16>(std::atoi(a["value"])));
        break;
    case P::TYPE_S32:
        p->setU32(static_cast<u32>(std::atoi(a["value"])));
        break;
    case P::TYPE_U32: {
        // Every byte is a decimal digit; the engine writes nothing else here.
        u32 v = 0;
        for (const char* c = a["value"]; *c; ++c) v = v * 10 + static_cast<u32>(static_cast<u8>(*c) - '0');
        p->setU32(v);
        break;
    }
    case P::TYPE_U64: {
        unsigned long long v = 0;
        std::sscanf(a["value"], "%llu", &v);
        p->setU64(v);
        break;
    }
    case P::TYPE_S64: {
        long long v = 0;
        std::sscanf(a["value"], "%lld", &v);
        p->setU64(static_cast<u64>(v));
        break;
    }
    case P::TYPE_F32:
        p->setF32(static_cast<f32>(std::atof(a["value"])));
        break;
    case P::TYPE_F64:
        p->setF64(std::atof(a["value"]));
        break;
    case P::TYPE_STRING:
        p->setString(KzString(a["value"]));
        break;
    case P::TYPE_CSTRING:
        p->setCString(KzString(a["value"]));
        break;
    case P::TYPE_COLOR: {
        const u32 c = (static_cast<u32>(std::atoi(a["r"])) & 0xFF) | (static_cast<u32>(std::atoi(a["g"])) & 0xFF) << 8 |
                      (static_cast<u32>(std::atoi(a["b"])) & 0xFF) << 16 |
                      (static_cast<u32>(std::atoi(a["a"])) & 0xFF) << 24;
        p->setValue32(&c);
        break;
    }
    case P::TYPE_RANGEU16: {
        const u32 v = (static_cast<u32>(std::atoi(a["s"])) & 0xFFFF) | (static_cast<u32>(std::atoi(a["r"])) << 16);
        p->setValue32(&v);
        break;
    }
    case P::TYPE_MATRIX33: {
        f32 m[16] = {};
        m[0] = static_cast<f32>(std::atof(a["m00"]));
        m[1] = static_cast<f32>(std::atof(a["m01"]));
        m[4] = static_cast<f32>(std::atof(a["m10"]));
        m[5] = static_cast<f32>(std::atof(a["m11"]));
        m[10] = 1.0f;
        m[12] = static_cast<f32>(std::atof(a["m20"]));
        m[13] = static_cast<f32>(std::atof(a["m21"]));
        m[15] = 1.0f;
        p->setMatrix(m);
        break;
    }
    case P::TYPE_RECT3D_XZ: {
        KzRect3dXZ r = buildRect3dXz(static_cast<f32>(std::atof(a["centerx"])), static_cast<f32>(std::atof(a["centery"])),
                                     static_cast<f32>(std::atof(a["sizex"])), static_cast<f32>(std::atof(a["sizey"])),
                                     static_cast<f32>(std::atof(a["height"])));
        p->setRect3dXZ(&r);
        break;
    }
    case P::TYPE_RECT3D_COLLISION: {
        const KzVector3 normal(static_cast<f32>(std::atof(a["normalx"])), static_cast<f32>(std::atof(a["normaly"])),
                               static_cast<f32>(std::atof(a["normalz"])));
        const KzVector3 center(static_cast<f32>(std::atof(a["centerx"])), static_cast<f32>(std::atof(a["centery"])),
                               static_cast<f32>(std::atof(a["centerz"])));
        alignas(16) u8 value[160];
        buildRect3dCollision(value, normal, center, static_cast<f32>(std::atof(a["sizex"])),
                             static_cast<f32>(std::atof(a["sizey"])));
        p->setRect3dCollision(value);
        break;
    }
    case P::TYPE_PLANE_XZ: {
        const f32 d = -static_cast<f32>(std::atof(a["dist"]));
        p->setValue32(&d);
        break;
    }
    case P::TYPE_TIME: {
        std::tm tm{};
        tm.tm_year = std::atoi(a["year"]) - 1900;
        tm.tm_mon = std::atoi(a["month"]) - 1;
        tm.tm_mday = std::atoi(a["day"]);
        tm.tm_hour = std::atoi(a["hour"]);
        tm.tm_min = std::atoi(a["minute"]);
        tm.tm_sec = std::atoi(a["second"]);
        tm.tm_isdst = -1;
        const u64 t = static_cast<u64>(static_cast<s64>(std::mktime(&tm)));
        p->setValue64(&t);
        break;
    }
    case P::TYPE_OSCILLATOR: {
        KzOscillator o;
        o.setup(static_cast<u32>(std::atoi(a["type"])), static_cast<f32>(std::atof(a["default_value"])),
                static_cast<f32>(std::atof(a["amplitude"])), static_cast<f32>(std::atof(a["frequency"])));
        o.mEnable = std::strcmp(a["enable"], "true") == 0;
        o.mEnvMode = std::strcmp(a["env_mode"], "true") == 0;
        o.setTriggerMode(std::strcmp(a["trigger_mode"], "true") == 0);
        o.mEnvTime = static_cast<f32>(std::atof(a["env_time"]));
        p->setOscillator(&o);
        break;
    }
    case P::TYPE_VARIABLE: {
        u32 v[2] = {static_cast<u32>(std::atoi(a["type"])), 0};
        if (v[0] == 0) {
            unsigned u = 0;
            std::sscanf(a["value"], "%u", &u);
            v[1] = u;
        } else if (v[0] == 1) {
            v[1] = static_cast<u32>(std::atoi(a["value"]));
        } else if (v[0] == 2) {
            const f32 f = static_cast<f32>(std::atof(a["value"]));
            std::memcpy(&v[1], &f, 4);
        }
        p->setValue64(v);
        break;
    }
    case P::TYPE_PROPERTY:
    case P::TYPE_PROPERTYLIST: {
        if (std::strcmp(a["classname"], "null") == 0) break;
        KzObject* owner = mWork.objectAt(std::atoi(a["classid"]));
        if (!owner) break;
        KzPropertyList list;
        owner->createProperty(&list);
        KzProperty* found = list.findTyped(static_cast<u16>(std::atoi(a["ptype"])), a["pname"]);
        if (!found) break;
        KzProperty rec = *found;
        if (a.has("index")) rec.mIndex = static_cast<u32>(std::atoi(a["index"]));
        p->setPropertyValue(&rec);
        break;
    }
    default: {
        KzPropertyCustomType* handler = P::findCustomType(a["ctype"]);
        // Only the property's own value type may store into it.
        if (!handler || handler != P::getCustomType(type)) break;
        const KzPropertyCustomPair pairs[2] = {{"rtype", a["rtype"]}, {"path", a["path"]}};
        handler->setValue(p, pairs, 2);
        break;
    }
    }
}

void KzXmlObjectHandler::endElement(const char* name) {
    if (mDepth < 0) return;
    if (std::strcmp(name, "class") != 0 && std::strcmp(name, "classref") != 0 && std::strcmp(name, "array") != 0) {
        return;
    }
    Record& r = mRecords[mDepth];
    r.list.clear();
    r.array = nullptr;
    if (--mDepth < 0) mRootDone = true;
}

}  // namespace

KzDeserializer::KzDeserializer() = default;

KzDeserializer::~KzDeserializer() { closeTable(); }

bool KzDeserializer::openTable(u32 capacity) {
    closeTable();
    if (capacity == 0) return true;
    mObjects = static_cast<KzSerialObject*>(temporary()->alloc(sizeof(KzSerialObject) * static_cast<size_t>(capacity), 16));
    if (!mObjects) return false;
    std::memset(static_cast<void*>(mObjects), 0, sizeof(KzSerialObject) * static_cast<size_t>(capacity));
    mTableCapacity = capacity;
    return true;
}

void KzDeserializer::closeTable() {
    if (mObjects) temporary()->free(mObjects);
    mObjects = nullptr;
    mTableCapacity = 0;
}

bool KzDeserializer::mayCreate(const KzDTI* dti) {
    // Compared by name so that the list can hold classes of the floors above.
    static const char* const refused[] = {"cSystem", "KzThread", "KzAllocator"};
    for (const KzDTI* d = dti; d; d = d->getParent()) {
        for (const char* name : refused) {
            if (d->getName() && std::strcmp(d->getName(), name) == 0) return false;
        }
    }
    return dti != nullptr;
}

const KzDTI* KzDeserializer::acceptedClass(const KzProperty* p) {
    return p->mpClass ? p->mpClass : &KzObject::DTI;
}

KzObject* KzDeserializer::createByName(const char* className, s32 id, const KzDTI* expected) {
    KzObject* object = objectAt(id);
    if (object) return expected && object->isKindOf(expected) ? object : nullptr;
    if (!expected) return nullptr;
    // Only the expected class and the classes derived from it are searched.
    KzDTI* dti = KzDTI::find(className, expected);
    if (dti && !mayCreate(dti)) {
        noteRefused();
        return nullptr;
    }
    object = dti && !dti->isAbstract() ? dti->newInstance() : nullptr;
    recordObject(id, object);
    return object;
}

KzObject* KzDeserializer::loadXml(KzStream* stream, const char* documentName, KzObject* root, s32 mode, bool raw,
                                  const KzDTI* expected) {
    (void)documentName;  // the document name is not compared with anything
    if (!stream || !stream->isReadable()) return nullptr;
    mRefused = 0;
    if (!openTable(mObjectCapacity)) return nullptr;
    // Every array element takes at least four bytes of the document.
    const u32 size = stream->getSize();
    const u32 maxCount = size ? size / 4 : 0x7FFFFFFFu;

    KzXmlObjectHandler handler(*this, root, mode, expected, maxCount);
    KzXmlReader reader(stream, raw ? KzXmlReader::CONVERT_NONE : KzXmlReader::CONVERT_UTF8_TO_SJIS);
    const bool ok = reader.parse(&handler);
    closeTable();
    if (ok) return handler.root();
    // An object made for the document belongs to nobody after a failed load.
    if (handler.createdRoot()) delete handler.root();
    return nullptr;
}
