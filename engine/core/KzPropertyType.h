#pragma once
// The type code of a reflected field, worked out from the field's C++ type.
//
// KzProperty::field (name, attributes, owner, &member) takes its type code
// from the member's type:
//   bool                                  bool
//   8-, 16-, 32-, 64-bit integers         u8 ... u64, s8 ... s64 (by width and
//                                         sign; an enumeration by its
//                                         underlying type)
//   float, double                         f32, f64
//   const char*, char*                    cstring
//   pointer to a KzObject class           classref (values of that class)
//   a KzObject class held in the owner    class
//   std::atomic of a scalar above         the scalar's code, read and written
//                                         with atomic loads and stores
//   the value types listed below          their code
// Any other type (plain char, long double, void*, arrays, const members, a
// struct without a code) is refused when the call is compiled.
//
// One C++ type with several codes (a colour or a packed word kept in a u32, a
// time in a u64, a quaternion in a KzVector3, floats in an array) is named by
// the explicit form, field (name, code, attributes, owner, &member), whose code
// must be a constant that fits the member: the member must be exactly as large
// as the value (KzString, KzProperty, KzOscillator, object pointers and
// embedded objects must be those types), so a wrong code does not compile.
// This header is included by KzProperty.h.
#include <atomic>
#include <bit>
#include <type_traits>

class KzPropertyList;
class KzString;
struct KzEaseCurve;
struct KzEllipsoid;
struct KzHermiteCurve;
struct KzMatrix;
struct KzOscillator;
struct KzRect3d;
struct KzRect3dCollision;
struct KzRect3dXZ;
struct KzVector3;
// The geometry values of the geometry library.
struct KzAABB;
struct KzAABB4;
struct KzCapsule;
struct KzCylinder;
struct KzLine;
struct KzLineSegment;
struct KzLineSegment4;
struct KzOBB;
struct KzPlane;
struct KzPlaneXZ;
struct KzRay;
struct KzRayY;
struct KzSphere;
struct KzTriangle;

namespace KzPropertyType {

// The code of a value type; 0 for a type that has none. A value type of a
// higher library gets its code by specialising this for itself.
template <class T>
struct Value {
    static constexpr u16 code = 0;
};

#define KZ_PROPERTY_VALUE_TYPE(Type, Code)                \
    template <>                                           \
    struct Value<Type> {                                  \
        static constexpr u16 code = KzProperty::Code;     \
    }

KZ_PROPERTY_VALUE_TYPE(KzString, TYPE_STRING);
KZ_PROPERTY_VALUE_TYPE(KzProperty, TYPE_PROPERTY);
KZ_PROPERTY_VALUE_TYPE(KzPropertyList, TYPE_PROPERTYLIST);
KZ_PROPERTY_VALUE_TYPE(KzVector3, TYPE_VECTOR3);
KZ_PROPERTY_VALUE_TYPE(KzMatrix, TYPE_MATRIX44);
KZ_PROPERTY_VALUE_TYPE(KzOscillator, TYPE_OSCILLATOR);
KZ_PROPERTY_VALUE_TYPE(KzEaseCurve, TYPE_EASECURVE);
KZ_PROPERTY_VALUE_TYPE(KzHermiteCurve, TYPE_HERMITECURVE);
KZ_PROPERTY_VALUE_TYPE(KzEllipsoid, TYPE_ELLIPSOID);
KZ_PROPERTY_VALUE_TYPE(KzRect3dXZ, TYPE_RECT3D_XZ);
KZ_PROPERTY_VALUE_TYPE(KzRect3d, TYPE_RECT3D);
KZ_PROPERTY_VALUE_TYPE(KzRect3dCollision, TYPE_RECT3D_COLLISION);
KZ_PROPERTY_VALUE_TYPE(KzLine, TYPE_LINE);
KZ_PROPERTY_VALUE_TYPE(KzLineSegment, TYPE_LINESEGMENT);
KZ_PROPERTY_VALUE_TYPE(KzRay, TYPE_RAY);
KZ_PROPERTY_VALUE_TYPE(KzPlane, TYPE_PLANE);
KZ_PROPERTY_VALUE_TYPE(KzSphere, TYPE_SPHERE);
KZ_PROPERTY_VALUE_TYPE(KzCapsule, TYPE_CAPSULE);
KZ_PROPERTY_VALUE_TYPE(KzAABB, TYPE_AABB);
KZ_PROPERTY_VALUE_TYPE(KzOBB, TYPE_OBB);
KZ_PROPERTY_VALUE_TYPE(KzCylinder, TYPE_CYLINDER);
KZ_PROPERTY_VALUE_TYPE(KzTriangle, TYPE_TRIANGLE);
KZ_PROPERTY_VALUE_TYPE(KzLineSegment4, TYPE_LINESEGMENT4);
KZ_PROPERTY_VALUE_TYPE(KzAABB4, TYPE_AABB4);
KZ_PROPERTY_VALUE_TYPE(KzRayY, TYPE_RAY_Y);
KZ_PROPERTY_VALUE_TYPE(KzPlaneXZ, TYPE_PLANE_XZ);

#undef KZ_PROPERTY_VALUE_TYPE

// Bytes of a value kept as plain bytes in a field (the size column of the
// type table; a variable takes 8). 0 for the codes without a value and for
// the codes whose field is a C++ object of its own kind (class, classref,
// string, cstring, property, propertylist, oscillator, custom values).
constexpr u32 plainBytes(u16 code) {
    constexpr u8 bytes[KzProperty::TYPE_LAST_NAMED + 1] = {
        0,  0,  0,  1,  1,  2,  4,  8,  1,  2,    // 0-9
        4,  8,  4,  8,  0,  4,  8,  8,  16, 64,   // 10-19
        16, 16, 16, 0,  0,  0,  0,  0,  0,  0,    // 20-29
        0,  0,  0,  8,  8,  12, 16, 36, 48, 64,   // 30-39
        8,  32, 32, 32, 16, 16, 48, 32, 80, 48,   // 40-49
        48, 32, 32, 32, 8,  8,  4,  64, 0,  48,   // 50-59
        96, 96, 0,  8,  8,  48, 48, 32, 160, 4,   // 60-69
        16, 8,  8,  16,                           // 70-73
    };
    return code <= KzProperty::TYPE_LAST_NAMED ? bytes[code] : 0;
}

template <class T>
constexpr bool isObject() {
    if constexpr (std::is_class_v<T>) {
        return std::is_base_of_v<KzObject, T>;
    } else {
        return false;
    }
}

template <class T>
constexpr bool isObjectPointer() {
    if constexpr (std::is_pointer_v<T>) {
        return isObject<std::remove_cv_t<std::remove_pointer_t<T>>>();
    } else {
        return false;
    }
}

template <class T>
constexpr bool isTextPointer() {
    if constexpr (std::is_pointer_v<T>) {
        return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;
    } else {
        return false;
    }
}

// Integers by width and sign; the character types other than the 8-bit
// integers have no code (a plain char's sign is the compiler's choice).
template <class T>
constexpr u16 integerCode() {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                  std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>) {
        return 0;
    } else if constexpr (std::is_signed_v<T>) {
        switch (sizeof(T)) {
            case 1: return KzProperty::TYPE_S8;
            case 2: return KzProperty::TYPE_S16;
            case 4: return KzProperty::TYPE_S32;
            case 8: return KzProperty::TYPE_S64;
            default: return 0;
        }
    } else {
        switch (sizeof(T)) {
            case 1: return KzProperty::TYPE_U8;
            case 2: return KzProperty::TYPE_U16;
            case 4: return KzProperty::TYPE_U32;
            case 8: return KzProperty::TYPE_U64;
            default: return 0;
        }
    }
}

// The code of a scalar: bool, an integer, an enumeration or a float.
template <class T>
constexpr u16 scalarCode() {
    if constexpr (std::is_same_v<T, bool>) {
        return KzProperty::TYPE_BOOL;
    } else if constexpr (std::is_enum_v<T>) {
        return integerCode<std::underlying_type_t<T>>();
    } else if constexpr (std::is_integral_v<T>) {
        return integerCode<T>();
    } else if constexpr (std::is_same_v<T, float>) {
        return KzProperty::TYPE_F32;
    } else if constexpr (std::is_same_v<T, double>) {
        return KzProperty::TYPE_F64;
    } else {
        return 0;
    }
}

// std::atomic<V> of a scalar V with V's own size and bytes.
template <class T>
struct Atomic {
    static constexpr bool any = false;  // a std::atomic of any type
    static constexpr bool value = false;
};
template <class V>
struct Atomic<std::atomic<V>> {
    static constexpr bool any = true;
    static constexpr bool value = scalarCode<V>() != 0 && sizeof(std::atomic<V>) == sizeof(V) &&
                                  std::atomic<V>::is_always_lock_free;
    using Scalar = V;
};

template <class T>
constexpr u16 codeOf() {
    if constexpr (std::is_const_v<T> || std::is_volatile_v<T>) {
        return 0;  // a field the object forms write into is neither
    } else if constexpr (Value<T>::code != 0) {
        return Value<T>::code;
    } else if constexpr (scalarCode<T>() != 0) {
        return scalarCode<T>();
    } else if constexpr (Atomic<T>::value) {
        return scalarCode<typename Atomic<T>::Scalar>();
    } else if constexpr (isTextPointer<T>()) {
        return KzProperty::TYPE_CSTRING;
    } else if constexpr (isObjectPointer<T>()) {
        return KzProperty::TYPE_CLASSREF;
    } else if constexpr (isObject<T>()) {
        return KzProperty::TYPE_CLASS;
    } else {
        return 0;
    }
}

// True when a field of type T can hold a value of `code` (the check of the
// explicit forms).
template <class T>
constexpr bool fits(u16 code) {
    if constexpr (std::is_const_v<T> || std::is_volatile_v<T>) {
        return false;
    } else {
        switch (code) {
            case KzProperty::TYPE_CLASS: return isObject<T>();
            case KzProperty::TYPE_CLASSREF: return isObjectPointer<T>();
            case KzProperty::TYPE_CSTRING: return isTextPointer<T>();
            case KzProperty::TYPE_STRING: return std::is_same_v<T, KzString>;
            case KzProperty::TYPE_PROPERTY: return std::is_same_v<T, KzProperty>;
            case KzProperty::TYPE_PROPERTYLIST: return std::is_same_v<T, KzPropertyList>;
            case KzProperty::TYPE_OSCILLATOR: return std::is_same_v<T, KzOscillator>;
            case KzProperty::TYPE_FLOAT3:
                // x, y and z of a four-lane vector.
                if (std::is_same_v<T, KzVector3>) return true;
                break;
            default: break;
        }
        // An atomic is reached only through its loads and stores (the typed
        // form); its bytes are never copied.
        if constexpr (std::is_pointer_v<T> || isObject<T>() || Atomic<T>::any || !std::is_trivially_copyable_v<T>) {
            return false;
        } else {
            const u32 bytes = plainBytes(code);
            return bytes != 0 && sizeof(T) == bytes;
        }
    }
}

// Atomic loads and stores of a std::atomic<V> field, as value bits (a float's
// bit pattern, an integer zero-extended from its width).
template <class V>
struct AtomicAccess {
    using Bits = std::conditional_t<sizeof(V) == 1, u8,
                 std::conditional_t<sizeof(V) == 2, u16, std::conditional_t<sizeof(V) == 4, u32, u64>>>;
    static u64 load(const void* element) {
        const V v = static_cast<const std::atomic<V>*>(element)->load(std::memory_order_relaxed);
        if constexpr (std::is_floating_point_v<V>) {
            return std::bit_cast<Bits>(v);
        } else {
            return static_cast<Bits>(v);
        }
    }
    static void store(void* element, u64 bits) {
        V v;
        if constexpr (std::is_floating_point_v<V>) {
            v = std::bit_cast<V>(static_cast<Bits>(bits));
        } else if constexpr (std::is_same_v<V, bool>) {
            v = (bits & 0xFF) != 0;
        } else {
            v = static_cast<V>(static_cast<Bits>(bits));
        }
        static_cast<std::atomic<V>*>(element)->store(v, std::memory_order_relaxed);
    }
    static constexpr KzPropertyAtomic table{&load, &store};
};

// Named by the failing check of an explicit form: the code does not fit the
// field's type.
inline void typeCodeDoesNotFitTheFieldType() {}

}  // namespace KzPropertyType

// The type code of an explicit form, checked against the field's type T when
// the call is compiled. A helper that forwards an explicit code takes it as a
// KzPropertyCodeFor<T>, so the check happens at its own callers.
template <class T>
class KzPropertyCode {
public:
    consteval KzPropertyCode(u16 code) : mCode(code) {
        if (!KzPropertyType::fits<T>(code)) KzPropertyType::typeCodeDoesNotFitTheFieldType();
    }
    constexpr u16 get() const { return mCode; }

private:
    u16 mCode;
};

template <class T>
using KzPropertyCodeFor = std::type_identity_t<KzPropertyCode<T>>;

template <KzPropertyTyped T>
KzProperty KzProperty::field(const char* name, u16 attributes, void* owner, T* address) {
    constexpr u16 code = KzPropertyType::codeOf<T>();
    KzProperty p = plainField(name, code, attributes, owner, address);
    if constexpr (KzPropertyType::Atomic<T>::value) {
        using V = typename KzPropertyType::Atomic<T>::Scalar;
        static_assert(sizeof(T) == KzPropertyType::plainBytes(code));
        p.mpAtomic = &KzPropertyType::AtomicAccess<V>::table;
    } else if constexpr (code == TYPE_CLASS) {
        p.mpClass = &T::DTI;
    } else if constexpr (code == TYPE_CLASSREF) {
        p.mpClass = &std::remove_cv_t<std::remove_pointer_t<T>>::DTI;
    } else {
        // A value type's declared code must fit the type (its size above all).
        static_assert(KzPropertyType::fits<T>(code), "the value type's code does not fit its size");
    }
    return p;
}

template <class T>
KzProperty KzProperty::field(const char* name, std::type_identity_t<KzPropertyCode<T>> type, u16 attributes, void* owner, T* address) {
    return plainField(name, type.get(), attributes, owner, address);
}

template <KzPropertyTyped T>
KzProperty KzProperty::array(const char* name, u16 attributes, void* owner, T* address, u32 count) {
    KzProperty p = field(name, static_cast<u16>(attributes | ATTR_ARRAY), owner, address);
    p.mCount = count;
    return p;
}

template <class T>
KzProperty KzProperty::array(const char* name, std::type_identity_t<KzPropertyCode<T>> type, u16 attributes, void* owner, T* address,
                             u32 count) {
    KzProperty p = plainField(name, type.get(), static_cast<u16>(attributes | ATTR_ARRAY), owner, address);
    p.mCount = count;
    return p;
}

template <KzPropertyTyped T>
KzProperty KzProperty::objectField(const char* name, u16 attributes, void* owner, T* address,
                                   const KzDTI* valueClass) {
    static_assert(KzPropertyType::codeOf<T>() == TYPE_CLASS || KzPropertyType::codeOf<T>() == TYPE_CLASSREF,
                  "an object field holds an object or a pointer to one");
    KzProperty p = field(name, attributes, owner, address);
    p.mpClass = valueClass;
    return p;
}

template <class T>
KzProperty KzProperty::objectField(const char* name, std::type_identity_t<KzPropertyCode<T>> type, u16 attributes, void* owner,
                                   T* address, const KzDTI* valueClass) {
    KzProperty p = plainField(name, type.get(), attributes, owner, address);
    p.mpClass = valueClass;
    return p;
}
