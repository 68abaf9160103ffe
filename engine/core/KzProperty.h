#pragma once
// One reflected entry of an object: a field, an accessor pair, an event or a
// layout marker. Records are taken from the shared pool of KzPropertyList and
// point into their owner; the value operations below read and write the
// element that the record's index selects.
#include <cstring>
#include <type_traits>

#include "engine/core/KzTypes.h"

class KzDTI;
class KzObject;
class KzString;
class KzPropertyList;
struct KzProperty;
struct KzMatrix;
struct KzOscillator;
template <class T>
class KzPropertyCode;

namespace KzPropertyType {
// The type code that a field of type T is reflected with; 0 when T has none
// (KzPropertyType.h).
template <class T>
constexpr u16 codeOf();
}  // namespace KzPropertyType

// A type the typed forms of KzProperty::field accept.
template <class T>
concept KzPropertyTyped = KzPropertyType::codeOf<T>() != 0;

// Loads and stores of a plain field that is a std::atomic: the value
// operations go through these and never touch its bytes directly. Bits are
// the value's own (a float's pattern, an integer zero-extended).
struct KzPropertyAtomic {
    u64 (*load)(const void* element);
    void (*store)(void* element, u64 bits);
};

// Every accessor function is kept as a pointer to a small thunk that calls the
// owner's member function; the thunk's exact form follows the entry's type
// code (see KzPropertyCall below). This is the generic slot type.
using KzPropertyFunc = void (*)();

// A value of a custom type as text pairs (name, value).
struct KzPropertyCustomPair {
    const char* name;
    const char* value;
};

// Handler of a custom value type; a handler registered in slot n owns type
// code 128 + n.
class KzPropertyCustomType {
public:
    static constexpr u32 MAX_PAIRS = 32;

    virtual ~KzPropertyCustomType() = default;
    // The type's name, as written by the object forms.
    virtual const char* getName() = 0;
    // Writes the value of the record's current element as at most MAX_PAIRS
    // pairs and answers how many it wrote.
    virtual u32 getValue(KzProperty* record, KzPropertyCustomPair* pairs) = 0;
    // Stores a value given as pairs into the record's current element.
    virtual void setValue(KzProperty* record, const KzPropertyCustomPair* pairs, u32 count) = 0;
};

struct KzProperty {
    // Type codes.
    enum : u16 {
        TYPE_UNDEFINED = 0,
        TYPE_CLASS = 1,
        TYPE_CLASSREF = 2,
        TYPE_BOOL = 3,
        TYPE_U8 = 4,
        TYPE_U16 = 5,
        TYPE_U32 = 6,
        TYPE_U64 = 7,
        TYPE_S8 = 8,
        TYPE_S16 = 9,
        TYPE_S32 = 10,
        TYPE_S64 = 11,
        TYPE_F32 = 12,
        TYPE_F64 = 13,
        TYPE_STRING = 14,
        TYPE_COLOR = 15,
        TYPE_POINT = 16,
        TYPE_SIZE = 17,
        TYPE_RECT = 18,
        TYPE_MATRIX44 = 19,
        TYPE_VECTOR3 = 20,
        TYPE_VECTOR4 = 21,
        TYPE_QUATERNION = 22,
        TYPE_PROPERTY = 23,
        TYPE_EVENT = 24,
        TYPE_GROUP = 25,
        TYPE_PAGEBEGIN = 26,
        TYPE_PAGEEND = 27,
        TYPE_EVENT32 = 28,
        TYPE_ARRAY = 29,
        TYPE_PROPERTYLIST = 30,
        TYPE_GROUPEND = 31,
        TYPE_CSTRING = 32,
        TYPE_TIME = 33,
        TYPE_FLOAT2 = 34,
        TYPE_FLOAT3 = 35,
        TYPE_FLOAT4 = 36,
        TYPE_FLOAT3X3 = 37,
        TYPE_FLOAT4X3 = 38,
        TYPE_FLOAT4X4 = 39,
        TYPE_EASECURVE = 40,
        TYPE_LINE = 41,
        TYPE_LINESEGMENT = 42,
        TYPE_RAY = 43,
        TYPE_PLANE = 44,
        TYPE_SPHERE = 45,
        TYPE_CAPSULE = 46,
        TYPE_AABB = 47,
        TYPE_OBB = 48,
        TYPE_CYLINDER = 49,
        TYPE_TRIANGLE = 50,
        TYPE_CONE = 51,
        TYPE_TORUS = 52,
        TYPE_ELLIPSOID = 53,
        TYPE_RANGE = 54,
        TYPE_RANGEF = 55,
        TYPE_RANGEU16 = 56,
        TYPE_HERMITECURVE = 57,
        TYPE_ENUMLIST = 58,
        TYPE_FLOAT3X4 = 59,
        TYPE_LINESEGMENT4 = 60,
        TYPE_AABB4 = 61,
        TYPE_OSCILLATOR = 62,
        TYPE_VARIABLE = 63,
        TYPE_VECTOR2 = 64,
        TYPE_MATRIX33 = 65,
        TYPE_RECT3D_XZ = 66,
        TYPE_RECT3D = 67,
        TYPE_RECT3D_COLLISION = 68,
        TYPE_PLANE_XZ = 69,
        TYPE_RAY_Y = 70,
        TYPE_POINTF = 71,
        TYPE_SIZEF = 72,
        TYPE_RECTF = 73,
        TYPE_LAST_NAMED = 73,
        TYPE_CUSTOM = 128,
    };

    // Attribute bits.
    enum : u16 {
        ATTR_READONLY = 0x0001,   // left out of the tools' adjustable tables
        ATTR_NOSAVE = 0x0002,     // skipped by the object forms
        ATTR_0004 = 0x0004,       // carried by many markers; no behaviour
        ATTR_EVENT = 0x0008,      // carried by events
        ATTR_REFERENCE = 0x0010,  // class value owned elsewhere: stored by id
        ATTR_ARRAY = 0x0020,      // several elements, selected by mIndex
        ATTR_ACCESSOR = 0x0080,   // read and written through functions
        ATTR_GUI_HIDE = 0x0200,   // left out of the GUI engine's table
        ATTR_CONFIG = 0x0100,     // only in the config forms
        ATTR_CONFIG_ALSO = 0x0400,  // with ATTR_CONFIG: also in the normal forms
        ATTR_0800 = 0x0800,       // carried by some entries; no behaviour
        ATTR_RESOURCE_CREATE = 0x1000,  // the resource custom type creates with it
        ATTR_NO_BINARY = 0x2000,  // left out of the binary object form
    };

    static constexpr u32 CUSTOM_SLOTS = 16;

    // ---- the record --------------------------------------------------------
    const char* mName;  // entry name, owned by the program
    u16 mType;          // type code
    u16 mAttr;          // attribute bits
    void* mpOwner;      // the object the entry belongs to
    union {
        void* mpAddress;         // plain entry: the field (element 0)
        KzPropertyFunc mGetter;  // accessor: getter; event: the function
    };
    union {
        u32 mCount;                   // plain array: element count; event32: argument
        KzPropertyFunc mCountGetter;  // accessor array: count getter
    };
    KzPropertyFunc mSetter;       // accessor: setter, null when it cannot be set
    KzPropertyFunc mCountSetter;  // accessor array: count setter
    u32 mIndex;                   // element the value operations act on
    KzProperty* mpNext;           // declared after this one (toward the head)
    KzProperty* mpPrev;           // declared before this one
    // class and classref entries: the class a value read from a document or
    // an object file must derive from. The object forms create no object for
    // an entry that names none.
    const KzDTI* mpClass;
    // Plain scalar fields that are std::atomic objects: how to load and store
    // them; null for every other entry.
    const KzPropertyAtomic* mpAtomic;

    bool isAccessor() const { return (mAttr & ATTR_ACCESSOR) != 0; }
    bool isArray() const { return (mAttr & ATTR_ARRAY) != 0; }

    // ---- type table ---------------------------------------------------------
    // Code of a type name (exact text); "custom" gives 128, anything else 0.
    static u16 typeFromName(const char* name);
    // Table name of this record's code; "custom" for every code above 73.
    const char* getTypeName() const;
    static const char* getTypeName(u16 type);
    // Byte size of a value as the object forms record it. It keeps the sizes of
    // the stored forms (pointers and handles count 4, a record 40).
    static u32 getTypeSize(u16 type);
    // Bytes one element takes in a plain field of this build (0: no value, or
    // the size of an embedded object, which only its class descriptor knows).
    static u32 getElementStride(u16 type);

    // ---- custom types --------------------------------------------------------
    static void registerCustomType(KzPropertyCustomType* handler);
    static KzPropertyCustomType* findCustomType(const char* name);
    static KzPropertyCustomType* getCustomType(u16 type);
    void initCustomField(void* owner, const char* name, const char* typeName, void* address,
                         u16 attributes, u32 count);
    void initCustomAccessor(void* owner, const char* name, const char* typeName,
                            KzPropertyFunc getter, KzPropertyFunc setter, u16 attributes,
                            KzPropertyFunc countGetter, KzPropertyFunc countSetter);

    // ---- events --------------------------------------------------------------
    void fireEvent() const;

    // ---- counts -------------------------------------------------------------
    u32 getCount() const;
    void setCount(u32 n);

    // ---- scalars ------------------------------------------------------------
    // Scalar entries (bool, integers, floats) move their stored bits, cut or
    // zero-extended to the width of the entry's own type; other types read 0
    // and ignore writes. Object pointers go through getObject/setObject.
    u8 getU8() const;
    u16 getU16() const;
    u32 getU32() const;
    u64 getU64() const;
    f32 getF32() const;
    f32 getF32Unchecked() const;
    f64 getF64() const;
    void setU8(u8 v);
    void setU16(u16 v);
    void setU32(u32 v);
    void setU64(u64 v);
    void setF32(f32 v);
    void setF64(f64 v);

    // class, classref and custom values.
    KzObject* getObject() const;
    // Stores an object pointer (classref and custom entries, or the setter of
    // an accessor entry). A plain class entry is the embedded object itself and
    // is left as it is.
    void setObject(KzObject* object);

    // ---- text -----------------------------------------------------------------
    const char* getString() const;
    void setString(const KzString& handle);
    // Accessor cstring entries receive the text; a plain cstring field is a
    // pointer to text owned elsewhere and is left as it is.
    void setCString(const KzString& handle);

    // ---- composite values --------------------------------------------------------
    // Readers fill `out` (the value's size) and return it; writers take the
    // value. Points are 16 bytes; their fourth word reads as 0 and is cleared
    // when a plain field is written.
    void* getValue32(void* out) const;
    void* getValue64(void* out) const;
    void* getValue128(void* out) const;
    void* getValue256(void* out) const;
    void* getValue768(void* out) const;
    void* getRect(void* out) const;
    void* getRange(void* out) const;
    void* getFloat3(void* out) const;
    void* getFloat4(void* out) const;
    void* getHermiteCurve(void* out) const;
    void* getOscillator(void* out) const;
    void* getRayY(void* out) const;
    void* getVector(void* out) const;
    void* getVector2(void* out) const;
    void* getFloatPair(void* out) const;
    void* getRectF(void* out) const;
    void* getRect3dXZ(void* out) const;
    void* getVector3(void* out) const;
    void* getLine(void* out) const;
    void* getAABB(void* out) const;
    void* getTriangle(void* out) const;
    void* getCapsule(void* out) const;
    void* getOBB(void* out) const;
    void* getRect3dCollision(void* out) const;
    void getRangeU16(u16* start, u16* length) const;

    void setValue32(const void* value);
    void setValue64(const void* value);
    void setValue128(const void* value);
    void setValue256(const void* value);
    void setValue768(const void* value);
    void setPoint(const void* value);
    void setRect(const void* value);
    void setVector(const void* value);
    void setVector2(const void* value);
    void setVector3(const void* value);
    void setFloat3(const void* value);
    void setFloat4(const void* value);
    void setHermiteCurve(const void* value);
    void setOscillator(const void* value);
    void setLine(const void* value);
    void setTriangle(const void* value);
    void setCapsule(const void* value);
    void setOBB(const void* value);
    void setRect3dXZ(const void* value);
    void setRect3dCollision(const void* value);

    // property and propertylist values: a record. The reader answers `out`,
    // or null when there is no record (a list index at or past its count).
    KzProperty* getPropertyValue(KzProperty* out) const;
    void setPropertyValue(const KzProperty* value);

    // ---- converting operations -------------------------------------------------
    s64 getInteger() const;
    void setInteger(s32 v);
    f64 getReal() const;
    void setReal(f32 v);
    void getAsVector4(f32 out[4]) const;
    void setFromVector4(const f32 v[4]);
    // 4x4 row-major floats, m[row * 4 + column].
    void getMatrix(f32 out[16]) const;
    void setMatrix(const f32 m[16]);

    // Copies the value of `src` into `dst` when both have the same type.
    static void copyValue(KzProperty* dst, const KzProperty* src);

    // ---- building records -------------------------------------------------------
    // A plain field whose type code follows from the member's type (see
    // KzPropertyType.h); classref and class entries take their values' class
    // from it.
    template <KzPropertyTyped T>
    static KzProperty field(const char* name, u16 attributes, void* owner, T* address);
    // The explicit form, for a member type that carries several codes: the
    // code must be a constant that fits the member's type.
    template <class T>
    static KzProperty field(const char* name, std::type_identity_t<KzPropertyCode<T>> type, u16 attributes,
                            void* owner, T* address);
    // Plain arrays of `count` elements from `address` on.
    template <KzPropertyTyped T>
    static KzProperty array(const char* name, u16 attributes, void* owner, T* address, u32 count);
    template <class T>
    static KzProperty array(const char* name, std::type_identity_t<KzPropertyCode<T>> type, u16 attributes,
                            void* owner, T* address, u32 count);
    // A classref (or class) entry whose values derive from `valueClass`.
    template <KzPropertyTyped T>
    static KzProperty objectField(const char* name, u16 attributes, void* owner, T* address,
                                  const KzDTI* valueClass);
    template <class T>
    static KzProperty objectField(const char* name, std::type_identity_t<KzPropertyCode<T>> type, u16 attributes,
                                  void* owner, T* address, const KzDTI* valueClass);
    static KzProperty marker(const char* name, u16 type, u16 attributes);
    static KzProperty group(const char* name, u16 attributes = ATTR_NOSAVE) {
        return marker(name, TYPE_GROUP, attributes);
    }
    static KzProperty groupEnd() { return marker("", TYPE_GROUPEND, ATTR_NOSAVE); }
    static KzProperty pageBegin(const char* name, u16 attributes = ATTR_NOSAVE) {
        return marker(name, TYPE_PAGEBEGIN, attributes);
    }
    static KzProperty pageEnd() { return marker("", TYPE_PAGEEND, ATTR_NOSAVE); }

    // The address of element `index` of a plain entry (null when it has none).
    void* elementAddress(u32 index) const;

    template <u16 Type, auto Get, auto Set = nullptr, class Owner>
    static KzProperty accessor(const char* name, u16 attributes, Owner* owner);
    template <u16 Type, auto Get, auto Set, auto CountGet, auto CountSet, class Owner>
    static KzProperty accessorArray(const char* name, u16 attributes, Owner* owner);
    template <auto Fn, class Owner>
    static KzProperty event(const char* name, Owner* owner);
    template <auto Fn, class Owner>
    static KzProperty event32(const char* name, Owner* owner, u32 argument);

    // Thunks for hand-built records (custom accessors).
    template <u16 Type, auto Get>
    static KzPropertyFunc getterOf();
    template <u16 Type, auto Set>
    static KzPropertyFunc setterOf();
    template <auto CountGet>
    static KzPropertyFunc countGetterOf();
    template <auto CountSet>
    static KzPropertyFunc countSetterOf();

private:
    static KzProperty plainField(const char* name, u16 type, u16 attributes, void* owner, void* address);
};

// Converts four floats to colour bytes r, g, b, a: above 1 gives 255, otherwise
// the float times 255 cut toward zero, keeping its low 8 bits.
u32 colorFromVector4(const f32 v[4]);
// Colour bytes r, g, b, a to four floats, each byte times 1/255.
void colorToVector4(u32 color, f32 out[4]);
// A rangeu16 value (start in the low half, length in the high half).
u32 makeRangeU16(u16 a, u16 b);
// Copies a 160-byte rect3d_collision value except bytes 120-127.
void copyRect3dCollision(void* dst, const void* src);

#include "engine/core/KzPropertyCall.h"
#include "engine/core/KzPropertyType.h"
