#pragma once
// How a KzProperty calls its owner's accessor functions.
//
// A record keeps one plain function pointer per accessor slot. The pointer is
// a thunk generated from the owner's member function; its form is fixed by the
// entry's type code, so the value operations know how to call it:
//   scalar getter     V   (owner, index)           V: u8 u16 u32 u64 f32 f64,
//   scalar setter     void(owner, V, index)           KzObject*, const char*
//   string setter     void(owner, const KzString*, index)
//   composite getter  const void* (owner, scratch, index)
//   composite setter  void(owner, const void* value, index)
//   count getter      u32 (owner),  count setter void(owner, u32)
//   event             void(owner),  event32      void(owner, u32)
// The member functions themselves take the index only when they want it: a
// member without the index argument is called without it.
// This header is included by KzProperty.h.
#include <cstddef>
#include <type_traits>

namespace KzPropertyCall {

enum Form : u8 {
    FORM_NONE,
    FORM_U8,
    FORM_U16,
    FORM_U32,
    FORM_U64,
    FORM_F32,
    FORM_F64,
    FORM_OBJECT,     // KzObject*: class, classref and custom values
    FORM_TEXT,       // const char*
    FORM_STRING,     // const KzString* (setter of string entries)
    FORM_COMPOSITE,  // by address
    FORM_EVENT,
    FORM_EVENT32,
};

// Form of the getter (and of every slot other than a string setter).
constexpr Form getterForm(u16 type) {
    switch (type) {
        case KzProperty::TYPE_CLASS:
        case KzProperty::TYPE_CLASSREF:
            return FORM_OBJECT;
        case KzProperty::TYPE_BOOL:
        case KzProperty::TYPE_U8:
        case KzProperty::TYPE_S8:
            return FORM_U8;
        case KzProperty::TYPE_U16:
        case KzProperty::TYPE_S16:
            return FORM_U16;
        case KzProperty::TYPE_U32:
        case KzProperty::TYPE_S32:
            return FORM_U32;
        case KzProperty::TYPE_U64:
        case KzProperty::TYPE_S64:
            return FORM_U64;
        case KzProperty::TYPE_F32:
            return FORM_F32;
        case KzProperty::TYPE_F64:
            return FORM_F64;
        case KzProperty::TYPE_STRING:
        case KzProperty::TYPE_CSTRING:
            return FORM_TEXT;
        case KzProperty::TYPE_EVENT:
            return FORM_EVENT;
        case KzProperty::TYPE_EVENT32:
            return FORM_EVENT32;
        case KzProperty::TYPE_UNDEFINED:
        case KzProperty::TYPE_GROUP:
        case KzProperty::TYPE_PAGEBEGIN:
        case KzProperty::TYPE_PAGEEND:
        case KzProperty::TYPE_ARRAY:
        case KzProperty::TYPE_GROUPEND:
        case KzProperty::TYPE_ENUMLIST:
            return FORM_NONE;
        default:
            break;
    }
    if (type >= KzProperty::TYPE_CUSTOM && type < KzProperty::TYPE_CUSTOM + KzProperty::CUSTOM_SLOTS) {
        return FORM_OBJECT;
    }
    if (type > KzProperty::TYPE_LAST_NAMED) {
        return FORM_NONE;
    }
    return FORM_COMPOSITE;
}

constexpr Form setterForm(u16 type) {
    return type == KzProperty::TYPE_STRING ? FORM_STRING : getterForm(type);
}

template <Form F>
struct ValueOf;
template <> struct ValueOf<FORM_U8> { using type = u8; };
template <> struct ValueOf<FORM_U16> { using type = u16; };
template <> struct ValueOf<FORM_U32> { using type = u32; };
template <> struct ValueOf<FORM_U64> { using type = u64; };
template <> struct ValueOf<FORM_F32> { using type = f32; };
template <> struct ValueOf<FORM_F64> { using type = f64; };
template <> struct ValueOf<FORM_OBJECT> { using type = KzObject*; };
template <> struct ValueOf<FORM_TEXT> { using type = const char*; };
template <> struct ValueOf<FORM_STRING> { using type = const KzString*; };

template <class V>
using ScalarGet = V (*)(void* owner, u32 index);
template <class V>
using ScalarSet = void (*)(void* owner, V value, u32 index);
using CompositeGet = const void* (*)(void* owner, void* scratch, u32 index);
using CompositeSet = void (*)(void* owner, const void* value, u32 index);
using CountGet = u32 (*)(void* owner);
using CountSet = void (*)(void* owner, u32 count);
using Event = void (*)(void* owner);
using Event32 = void (*)(void* owner, u32 argument);

template <std::size_t I, class... T>
struct NthType {
    using type = void;
};
template <class H, class... T>
struct NthType<0, H, T...> {
    using type = H;
};
template <std::size_t I, class H, class... T>
struct NthType<I, H, T...> {
    using type = typename NthType<I - 1, T...>::type;
};

// Member function traits.
template <class M>
struct Member;
template <class R, class C, class... A>
struct Member<R (C::*)(A...)> {
    using Class = C;
    using Return = R;
    static constexpr std::size_t arity = sizeof...(A);
    template <std::size_t I>
    using Arg = typename NthType<I, A...>::type;
};
template <class R, class C, class... A>
struct Member<R (C::*)(A...) const> : Member<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Member<R (C::*)(A...) noexcept> : Member<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Member<R (C::*)(A...) const noexcept> : Member<R (C::*)(A...)> {};

template <auto M>
using ClassOf = typename Member<decltype(M)>::Class;

template <auto M>
ClassOf<M>* self(void* owner) {
    return static_cast<ClassOf<M>*>(owner);
}

// Passes a canonical value to a parameter of type P.
template <class P, class V>
decltype(auto) pass(V v) {
    using D = std::remove_cvref_t<P>;
    if constexpr (std::is_pointer_v<V> && !std::is_pointer_v<D>) {
        if constexpr (std::is_reference_v<P>) {
            return static_cast<P>(*v);  // const T& from a pointer to T
        } else {
            return D(*v);  // a value parameter
        }
    } else if constexpr (std::is_pointer_v<D> && std::is_pointer_v<V> &&
                         !std::is_const_v<std::remove_pointer_t<D>>) {
        return static_cast<D>(const_cast<std::remove_const_t<std::remove_pointer_t<V>>*>(v));
    } else {
        return static_cast<D>(v);
    }
}

template <class V, auto M>
V scalarGet(void* owner, u32 index) {
    using T = Member<decltype(M)>;
    if constexpr (T::arity == 0) {
        return static_cast<V>((self<M>(owner)->*M)());
    } else {
        static_assert(T::arity == 1, "scalar getter: () or (index)");
        return static_cast<V>((self<M>(owner)->*M)(index));
    }
}

template <class V, auto M>
void scalarSet(void* owner, V v, u32 index) {
    using T = Member<decltype(M)>;
    using P = typename T::template Arg<0>;
    if constexpr (T::arity == 1) {
        (self<M>(owner)->*M)(pass<P>(v));
    } else {
        static_assert(T::arity == 2, "scalar setter: (value) or (value, index)");
        (self<M>(owner)->*M)(pass<P>(v), index);
    }
}

template <auto M>
const void* compositeGet(void* owner, void* scratch, u32 index) {
    using T = Member<decltype(M)>;
    using A0 = typename T::template Arg<0>;
    if constexpr (T::arity >= 1 && std::is_pointer_v<A0>) {
        // get (scratch) or get (scratch, index): may fill the scratch buffer.
        auto* s = static_cast<A0>(scratch);
        if constexpr (T::arity == 1) {
            return (self<M>(owner)->*M)(s);
        } else {
            return (self<M>(owner)->*M)(s, index);
        }
    } else if constexpr (T::arity == 0) {
        return (self<M>(owner)->*M)();  // returns the address of the value
    } else {
        return (self<M>(owner)->*M)(index);
    }
}

template <auto M>
void compositeSet(void* owner, const void* value, u32 index) {
    using T = Member<decltype(M)>;
    using P = typename T::template Arg<0>;
    using Pointee = std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<P>>>;
    const Pointee* v = static_cast<const Pointee*>(value);
    if constexpr (T::arity == 1) {
        (self<M>(owner)->*M)(pass<P>(v));
    } else {
        static_assert(T::arity == 2, "composite setter: (value) or (value, index)");
        (self<M>(owner)->*M)(pass<P>(v), index);
    }
}

template <auto M>
u32 countGet(void* owner) {
    return static_cast<u32>((self<M>(owner)->*M)());
}

template <auto M>
void countSet(void* owner, u32 n) {
    (self<M>(owner)->*M)(n);
}

template <auto M>
void event(void* owner) {
    (self<M>(owner)->*M)();
}

template <auto M>
void event32(void* owner, u32 argument) {
    (self<M>(owner)->*M)(argument);
}

template <Form F, auto M, bool Setter>
KzPropertyFunc thunk() {
    if constexpr (std::is_same_v<decltype(M), std::nullptr_t>) {
        return nullptr;
    } else if constexpr (F == FORM_COMPOSITE) {
        if constexpr (Setter) {
            return reinterpret_cast<KzPropertyFunc>(&compositeSet<M>);
        } else {
            return reinterpret_cast<KzPropertyFunc>(&compositeGet<M>);
        }
    } else if constexpr (F == FORM_NONE || F == FORM_EVENT || F == FORM_EVENT32) {
        static_assert(F != F, "this type has no value to get or set");
        return nullptr;
    } else {
        using V = typename ValueOf<F>::type;
        if constexpr (Setter) {
            return reinterpret_cast<KzPropertyFunc>(&scalarSet<V, M>);
        } else {
            return reinterpret_cast<KzPropertyFunc>(&scalarGet<V, M>);
        }
    }
}

}  // namespace KzPropertyCall

template <u16 Type, auto Get>
KzPropertyFunc KzProperty::getterOf() {
    return KzPropertyCall::thunk<KzPropertyCall::getterForm(Type), Get, false>();
}

template <u16 Type, auto Set>
KzPropertyFunc KzProperty::setterOf() {
    return KzPropertyCall::thunk<KzPropertyCall::setterForm(Type), Set, true>();
}

template <auto CountGet>
KzPropertyFunc KzProperty::countGetterOf() {
    if constexpr (std::is_same_v<decltype(CountGet), std::nullptr_t>) {
        return nullptr;
    } else {
        return reinterpret_cast<KzPropertyFunc>(&KzPropertyCall::countGet<CountGet>);
    }
}

template <auto CountSet>
KzPropertyFunc KzProperty::countSetterOf() {
    if constexpr (std::is_same_v<decltype(CountSet), std::nullptr_t>) {
        return nullptr;
    } else {
        return reinterpret_cast<KzPropertyFunc>(&KzPropertyCall::countSet<CountSet>);
    }
}

template <u16 Type, auto Get, auto Set, class Owner>
KzProperty KzProperty::accessor(const char* name, u16 attributes, Owner* owner) {
    KzProperty p = marker(name, Type, static_cast<u16>(attributes | ATTR_ACCESSOR));
    p.mpOwner = static_cast<KzPropertyCall::ClassOf<Get>*>(owner);
    p.mGetter = getterOf<Type, Get>();
    p.mSetter = setterOf<Type, Set>();
    return p;
}

template <u16 Type, auto Get, auto Set, auto CountGet, auto CountSet, class Owner>
KzProperty KzProperty::accessorArray(const char* name, u16 attributes, Owner* owner) {
    KzProperty p = marker(name, Type, static_cast<u16>(attributes | ATTR_ACCESSOR | ATTR_ARRAY));
    p.mpOwner = static_cast<KzPropertyCall::ClassOf<Get>*>(owner);
    p.mGetter = getterOf<Type, Get>();
    p.mSetter = setterOf<Type, Set>();
    p.mCountGetter = countGetterOf<CountGet>();
    p.mCountSetter = countSetterOf<CountSet>();
    return p;
}

template <auto Fn, class Owner>
KzProperty KzProperty::event(const char* name, Owner* owner) {
    KzProperty p = marker(name, TYPE_EVENT, static_cast<u16>(ATTR_NOSAVE | ATTR_EVENT));
    p.mpOwner = static_cast<KzPropertyCall::ClassOf<Fn>*>(owner);
    p.mGetter = reinterpret_cast<KzPropertyFunc>(&KzPropertyCall::event<Fn>);
    return p;
}

template <auto Fn, class Owner>
KzProperty KzProperty::event32(const char* name, Owner* owner, u32 argument) {
    KzProperty p = marker(name, TYPE_EVENT32, static_cast<u16>(ATTR_NOSAVE | ATTR_EVENT));
    p.mpOwner = static_cast<KzPropertyCall::ClassOf<Fn>*>(owner);
    p.mGetter = reinterpret_cast<KzPropertyFunc>(&KzPropertyCall::event32<Fn>);
    p.mCount = argument;
    return p;
}
