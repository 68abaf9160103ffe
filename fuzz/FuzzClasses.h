#pragma once
// Classes with reflected fields of many kinds for the object-form fuzz
// targets. Every instance is tracked, so each run frees what a document made
// without following pointers (a document may link objects in cycles).
#include <array>
#include <map>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KzObject.h"
#include "engine/core/KzOscillator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzString.h"

namespace fuzz {

using P = KzProperty;

inline std::set<KzObject*>& live() {
    static std::set<KzObject*> objects;
    return objects;
}

class Node : public KzObject {
    KZ_DTI_DECLARE(Node)
public:
    Node() {
        std::memset(static_cast<void*>(&mRef), 0, sizeof(mRef));
        live().insert(this);
    }
    ~Node() override { live().erase(this); }

    s32 mValue = 0;
    f32 mVector[4] = {};
    KzString mText;
    KzObject* mNext = nullptr;
    KzObject* mRefs[4] = {};
    u32 mBlock[16] = {};
    f32 mLine[8] = {};
    KzOscillator mOscillator;
    KzPropertyList mList;
    KzProperty mRef;
    std::vector<u32> mDynamic;
    u32 getCount() const { return static_cast<u32>(mDynamic.size()); }
    void setCount(u32 n) { mDynamic.resize(n); }
    u32 get(u32 i) const { return i < mDynamic.size() ? mDynamic[i] : 0; }
    void set(u32 v, u32 i) {
        if (i < mDynamic.size()) mDynamic[i] = v;
    }

    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mValue", P::TYPE_S32, 0, this, &mValue));
        list->add(P::field("mVector", P::TYPE_VECTOR3, 0, this, &mVector));
        list->add(P::field("mText", P::TYPE_STRING, 0, this, &mText));
        list->add(P::objectField("mNext", P::TYPE_CLASSREF, 0, this, &mNext, &Node::DTI));
        P refs = P::array("mRefs", P::TYPE_CLASSREF, 0, this, mRefs, 4);
        refs.mpClass = &Node::DTI;
        list->add(refs);
        list->add(P::array("mBlock", P::TYPE_U32, 0, this, mBlock, 16));
        list->add(P::field("mLine", P::TYPE_LINE, 0, this, &mLine));
        list->add(P::field("mOscillator", P::TYPE_OSCILLATOR, 0, this, &mOscillator));
        list->add(P::array("mList", P::TYPE_PROPERTYLIST, 0, this, &mList, mList.getCount()));
        list->add(P::field("mRef", P::TYPE_PROPERTY, 0, this, &mRef));
        list->add(P::accessorArray<P::TYPE_U32, &Node::get, &Node::set, &Node::getCount, &Node::setCount>(
            "Dynamic", 0, this));
    }
};

class Leaf : public Node {
    KZ_DTI_DECLARE(Leaf)
public:
    f64 mExtra = 0;
    void createProperty(KzPropertyList* list) override {
        Node::createProperty(list);
        list->add(P::field("mExtra", P::TYPE_F64, 0, this, &mExtra));
    }
};

// An embedded object for class fields; it is part of its owner and never
// tracked on its own.
class Part : public KzObject {
    KZ_DTI_DECLARE(Part)
public:
    s32 mValue = 0;
    KzString mText;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mValue", P::TYPE_S32, 0, this, &mValue));
        list->add(P::field("mText", P::TYPE_STRING, 0, this, &mText));
    }
};

// A custom value type: its values are texts in pairs.
class CustomType : public KzPropertyCustomType {
public:
    const char* getName() override { return "fuzzcustom"; }
    u32 getValue(KzProperty*, KzPropertyCustomPair* pairs) override {
        pairs[0] = {"a", "one"};
        pairs[1] = {"b", "two"};
        return 2;
    }
    void setValue(KzProperty*, const KzPropertyCustomPair* pairs, u32 count) override {
        for (u32 i = 0; i < count; ++i) mLength += std::strlen(pairs[i].value);
    }
    size_t mLength = 0;
};

inline void registerCustomType() {
    static CustomType type;
    if (!KzProperty::findCustomType(type.getName())) KzProperty::registerCustomType(&type);
}

// The value types of the object forms: every type code that carries a value.
inline const std::vector<u16>& valueTypes() {
    static const std::vector<u16> types = [] {
        std::vector<u16> t;
        for (u16 type = P::TYPE_CLASS; type <= P::TYPE_LAST_NAMED; ++type) {
            switch (type) {
            case P::TYPE_EVENT:
            case P::TYPE_GROUP:
            case P::TYPE_PAGEBEGIN:
            case P::TYPE_PAGEEND:
            case P::TYPE_EVENT32:
            case P::TYPE_ARRAY:
            case P::TYPE_GROUPEND:
            case P::TYPE_ENUMLIST: continue;
            default: t.push_back(type);
            }
        }
        return t;
    }();
    return types;
}

// Entry names, owned for the program's life: "<form><type code>".
inline const char* entryName(char form, u16 type) {
    static std::vector<std::string>* names = new std::vector<std::string>(3 * 256);
    std::string& name = (*names)[static_cast<size_t>((form == 'v' ? 0 : form == 'a' ? 1 : 2) * 256 + (type & 0xFF))];
    if (name.empty()) name = form + std::to_string(type);
    return name.c_str();
}

// Every value type three ways: a plain field ("v<type>"), a plain array of
// three ("a<type>") and an accessor array whose count the file sets
// ("x<type>"). Plain values live in blocks of their exact size, so a write
// past an element is seen by the address sanitizer.
class AllTypes : public Node {
    KZ_DTI_DECLARE(AllTypes)
public:
    static constexpr u32 ARRAY = 3;
    static constexpr u32 VALUE_BYTES = 256;  // room for the largest value an accessor hands over
    static constexpr u32 MAX_ELEMENTS = 64;

    AllTypes() {
        registerCustomType();
        for (u16 type : valueTypes()) {
            const u32 stride = P::getElementStride(type);
            if (stride == 0 || isObjectKind(type)) continue;
            mRaw[type].first.assign(stride, 0);
            mRaw[type].second.assign(stride * ARRAY, 0);
        }
        std::memset(static_cast<void*>(mProperties), 0, sizeof(mProperties));
    }
    ~AllTypes() override { mListSingle.clear(); }

    // Types whose plain storage is an object of its own rather than bytes.
    static bool isObjectKind(u16 type) {
        return type == P::TYPE_CLASS || type == P::TYPE_CLASSREF || type == P::TYPE_STRING || type == P::TYPE_CSTRING ||
               type == P::TYPE_PROPERTY || type == P::TYPE_PROPERTYLIST || type == P::TYPE_OSCILLATOR;
    }

    // Bytes of a value that an accessor setter may read from its argument.
    static u32 valueBytes(u16 type) {
        switch (type) {
        case P::TYPE_OSCILLATOR: return sizeof(KzOscillator);
        case P::TYPE_PROPERTY:
        case P::TYPE_PROPERTYLIST: return sizeof(KzProperty);
        case P::TYPE_POINT:
        case P::TYPE_SIZE: return 16;
        default: return P::getTypeSize(type) < VALUE_BYTES ? P::getTypeSize(type) : VALUE_BYTES;
        }
    }

    void createProperty(KzPropertyList* list) override {
        Node::createProperty(list);
        for (u16 type : valueTypes()) {
            addPlain(list, type);
            addAccessor(list, type);
        }
        P custom;
        custom.initCustomField(this, "vcustom", "fuzzcustom", &mCustom[0], 0, 1);
        list->add(custom);
        custom.initCustomField(this, "acustom", "fuzzcustom", &mCustom[1], P::ATTR_ARRAY, ARRAY);
        list->add(custom);
        custom.initCustomAccessor(this, "xcustom", "fuzzcustom", P::getterOf<P::TYPE_CUSTOM, &AllTypes::getObject>(),
                                  P::setterOf<P::TYPE_CUSTOM, &AllTypes::setObject>(), P::ATTR_ARRAY,
                                  P::countGetterOf<&AllTypes::getCount>(), P::countSetterOf<&AllTypes::setCount>());
        list->add(custom);
    }

    // Fills every plain value of bytes with bytes that differ from zero and
    // gives the accessor arrays two elements, for seeds.
    void fillSample() {
        u8 next = 1;
        for (auto& entry : mRaw) {
            for (auto* block : {&entry.second.first, &entry.second.second}) {
                for (u8& b : *block) b = next++ & 0x3F;
            }
        }
        mStrings[0] = "plain";
        mStrings[1] = "array";
        // The accessor elements are shared by every type, so their bytes stay
        // zero: a valid value of each (a property record without an owner).
        mAccessor.resize(2);
        for (auto& element : mAccessor) {
            element.scalar = 5;
            element.real = 0.5;
            element.text = "accessor";
        }
    }

private:
    struct Element {
        alignas(16) u8 bytes[VALUE_BYTES] = {};
        u64 scalar = 0;
        f64 real = 0;
        KzObject* object = nullptr;
        KzString text;
    };

    // Bytes of exactly one value of a code kept as plain bytes: the typed
    // builders accept a code for a member of its exact size.
    template <u32 N>
    struct Raw {
        u8 bytes[N];
    };

    // A single value ("v<type>") and an array of three ("a<type>") of one code;
    // the code is a constant, so the builders check it against the storage.
    template <u16 Type>
    void addPlainOf(KzPropertyList* list) {
        const char* single = entryName('v', Type);
        const char* many = entryName('a', Type);
        auto both = [&](auto* one, auto* three, const KzDTI* valueClass = nullptr) {
            P a = P::field(single, Type, 0, this, one);
            a.mpClass = valueClass;
            list->add(a);
            P b = P::array(many, Type, 0, this, three, ARRAY);
            b.mpClass = valueClass;
            list->add(b);
        };
        if constexpr (Type == P::TYPE_CLASS) {
            both(&mParts[0], &mParts[1]);
        } else if constexpr (Type == P::TYPE_CLASSREF) {
            both(&mRefs[0], &mRefs[1], &Node::DTI);
        } else if constexpr (Type == P::TYPE_STRING) {
            both(&mStrings[0], &mStrings[1]);
        } else if constexpr (Type == P::TYPE_CSTRING) {
            both(&mTexts[0], &mTexts[1]);
        } else if constexpr (Type == P::TYPE_PROPERTY) {
            both(&mProperties[0], &mProperties[1]);
        } else if constexpr (Type == P::TYPE_PROPERTYLIST) {
            list->add(P::array(single, 0, this, &mListSingle, mListSingle.getCount()));
        } else if constexpr (Type == P::TYPE_OSCILLATOR) {
            both(&mOscillators[0], &mOscillators[1]);
        } else if constexpr (KzPropertyType::plainBytes(Type) != 0) {
            auto found = mRaw.find(Type);
            if (found == mRaw.end()) return;
            using Value = Raw<KzPropertyType::plainBytes(Type)>;
            both(reinterpret_cast<Value*>(found->second.first.data()),
                 reinterpret_cast<Value*>(found->second.second.data()));
        }
    }

    template <u16... Types>
    void addPlains(KzPropertyList* list, u16 type, std::integer_sequence<u16, Types...>) {
        ((Types == type ? addPlainOf<Types>(list) : void()), ...);
    }

    void addPlain(KzPropertyList* list, u16 type) {
        addPlains(list, type, std::make_integer_sequence<u16, P::TYPE_LAST_NAMED + 1>{});
    }

    template <u16 Type>
    void addAccessorOf(KzPropertyList* list) {
        using namespace KzPropertyCall;
        constexpr Form form = getterForm(Type);
        const char* name = entryName('x', Type);
        if constexpr (form == FORM_U8 || form == FORM_U16 || form == FORM_U32 || form == FORM_U64) {
            list->add(P::accessorArray<Type, &AllTypes::getScalar, &AllTypes::setScalar, &AllTypes::getCount,
                                       &AllTypes::setCount>(name, 0, this));
        } else if constexpr (form == FORM_F32 || form == FORM_F64) {
            list->add(P::accessorArray<Type, &AllTypes::getReal, &AllTypes::setReal, &AllTypes::getCount,
                                       &AllTypes::setCount>(name, 0, this));
        } else if constexpr (form == FORM_OBJECT) {
            P p = P::accessorArray<Type, &AllTypes::getObject, &AllTypes::setObject, &AllTypes::getCount,
                                   &AllTypes::setCount>(name, 0, this);
            p.mpClass = &Node::DTI;
            list->add(p);
        } else if constexpr (Type == P::TYPE_STRING) {
            list->add(P::accessorArray<Type, &AllTypes::getText, &AllTypes::setString, &AllTypes::getCount,
                                       &AllTypes::setCount>(name, 0, this));
        } else if constexpr (form == FORM_TEXT) {
            list->add(P::accessorArray<Type, &AllTypes::getText, &AllTypes::setText, &AllTypes::getCount,
                                       &AllTypes::setCount>(name, 0, this));
        } else if constexpr (form == FORM_COMPOSITE) {
            list->add(P::accessorArray<Type, &AllTypes::getValue, &AllTypes::template setValue<Type>,
                                       &AllTypes::getCount, &AllTypes::setCount>(name, 0, this));
        }
    }

    template <u16... Types>
    void addAccessors(KzPropertyList* list, u16 type, std::integer_sequence<u16, Types...>) {
        ((Types == type ? addAccessorOf<Types>(list) : void()), ...);
    }

    void addAccessor(KzPropertyList* list, u16 type) {
        addAccessors(list, type, std::make_integer_sequence<u16, P::TYPE_LAST_NAMED + 1>{});
    }

    Element* at(u32 i) { return i < mAccessor.size() ? &mAccessor[i] : nullptr; }

    u32 getCount() const { return static_cast<u32>(mAccessor.size()); }
    void setCount(u32 n) { mAccessor.resize(n < MAX_ELEMENTS ? n : MAX_ELEMENTS); }
    u64 getScalar(u32 i) { return at(i) ? at(i)->scalar : 0; }
    void setScalar(u64 v, u32 i) {
        if (at(i)) at(i)->scalar = v;
    }
    f64 getReal(u32 i) { return at(i) ? at(i)->real : 0; }
    void setReal(f64 v, u32 i) {
        if (at(i)) at(i)->real = v;
    }
    KzObject* getObject(u32 i) { return at(i) ? at(i)->object : nullptr; }
    void setObject(KzObject* o, u32 i) {
        if (at(i)) at(i)->object = o;
    }
    const char* getText(u32 i) { return at(i) ? at(i)->text.c_str() : ""; }
    void setText(const char* t, u32 i) {
        if (at(i)) at(i)->text = t ? t : "";
    }
    void setString(const KzString& t, u32 i) {
        if (at(i)) at(i)->text = t;
    }
    const void* getValue(void* scratch, u32 i) {
        if (!at(i)) return std::memset(scratch, 0, VALUE_BYTES);
        return at(i)->bytes;
    }
    template <u16 Type>
    void setValue(const u8* v, u32 i) {
        if (at(i)) std::memcpy(at(i)->bytes, v, valueBytes(Type));
    }

    Part mParts[1 + ARRAY];
    KzObject* mRefs[1 + ARRAY] = {};
    KzString mStrings[1 + ARRAY];
    const char* mTexts[1 + ARRAY] = {"text", "a", "b", "c"};
    KzProperty mProperties[1 + ARRAY];
    KzPropertyList mListSingle;
    KzOscillator mOscillators[1 + ARRAY];
    void* mCustom[1 + ARRAY] = {};
    std::map<u16, std::pair<std::vector<u8>, std::vector<u8>>> mRaw;
    std::vector<Element> mAccessor;
};

KZ_DTI_DEFINE(Node, KzObject, 0, 0);
KZ_DTI_DEFINE(Leaf, Node, 0, 0);
KZ_DTI_DEFINE(Part, KzObject, 0, 0);
KZ_DTI_DEFINE(AllTypes, Node, 0, 0);

// Frees every object a run made, leaving the given root alone.
inline void freeAll(KzObject* keep) {
    std::vector<KzObject*> all(live().begin(), live().end());
    for (KzObject* o : all) {
        if (o == keep) continue;
        static_cast<Node*>(o)->mList.clear();
        delete o;
    }
}

// A small graph with every kind of field set, for seeds.
inline Node* sampleGraph() {
    auto* root = new Node;
    auto* leaf = new Leaf;
    root->mValue = -3;
    root->mText = "sample";
    root->mNext = leaf;
    root->mRefs[0] = leaf;
    root->mRefs[1] = root;
    root->mDynamic = {1, 2, 3};
    root->mLine[5] = 1.0f;
    root->mList.add(P::field("mValue", P::TYPE_S32, 0, leaf, &leaf->mValue));
    root->mRef = P::field("mExtra", P::TYPE_F64, 0, leaf, &leaf->mExtra);
    leaf->mExtra = 2.5;
    leaf->mBlock[3] = 7;
    auto* all = new AllTypes;
    all->fillSample();
    all->mNext = leaf;
    leaf->mNext = all;
    return root;
}

}  // namespace fuzz
