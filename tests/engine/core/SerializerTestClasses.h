#pragma once
// Classes with reflected fields for the object-form tests. Their descriptors
// are defined in KzSerializerXml_test.cpp.
#include <cstring>
#include <string>

#include "engine/core/KzObject.h"
#include "engine/core/KzOscillator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/core/KzVector3.h"

namespace serializer_test {

using P = KzProperty;

class ExampleItem : public KzObject {
    KZ_DTI_DECLARE(ExampleItem)
public:
    s32 mCount = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mCount", P::TYPE_S32, 0, this, &mCount));
    }
};

class ExampleItemDerived : public ExampleItem {
    KZ_DTI_DECLARE(ExampleItemDerived)
public:
    s32 mExtra = 0;
    void createProperty(KzPropertyList* list) override {
        ExampleItem::createProperty(list);
        list->add(P::field("mExtra", P::TYPE_S32, 0, this, &mExtra));
    }
};

// Not an ExampleItem: a document must not be able to put one into an item slot.
class Unrelated : public KzObject {
    KZ_DTI_DECLARE(Unrelated)
public:
    static int sCreated;
    Unrelated() { ++sCreated; }
    s32 mCount = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mCount", P::TYPE_S32, 0, this, &mCount));
    }
};

class ExampleRoot : public KzObject {
    KZ_DTI_DECLARE(ExampleRoot)
public:
    u8 mEnable = 0;
    f32 mSpeed = 0;
    KzVector3 mPos{0, 0, 0, 0};
    KzString mName;
    KzObject* mItems[3] = {};
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mEnable", P::TYPE_BOOL, 0, this, &mEnable));
        list->add(P::field("mSpeed", P::TYPE_F32, 0, this, &mSpeed));
        list->add(P::field("mPos", P::TYPE_VECTOR3, 0, this, &mPos));
        list->add(P::field("mName", P::TYPE_STRING, 0, this, &mName));
        P items = P::array("mItems", P::TYPE_CLASSREF, 0, this, mItems, 3);
        items.mpClass = &ExampleItem::DTI;
        list->add(items);
    }
    // Deletes the distinct items it holds.
    void deleteItems() {
        for (int i = 0; i < 3; ++i) {
            KzObject* item = mItems[i];
            if (!item) continue;
            for (int j = i; j < 3; ++j) {
                if (mItems[j] == item) mItems[j] = nullptr;
            }
            delete item;
        }
    }
};

// A chain of nodes, for nesting limits.
class ChainNode : public KzObject {
    KZ_DTI_DECLARE(ChainNode)
public:
    KzObject* mNext = nullptr;
    s32 mDepth = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mDepth", P::TYPE_S32, 0, this, &mDepth));
        list->add(P::objectField("mNext", P::TYPE_CLASSREF, 0, this, &mNext, &ChainNode::DTI));
    }
    ~ChainNode() override { delete mNext; }
};

// Builds a chain of `length` nodes; the caller deletes the first.
inline ChainNode* makeChain(int length) {
    ChainNode* first = nullptr;
    for (int i = length - 1; i >= 0; --i) {
        auto* n = new ChainNode;
        n->mDepth = i;
        n->mNext = first;
        first = n;
    }
    return first;
}

// A growing memory stream and its contents.
struct OutStream {
    KzMemoryStream stream{4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr};
    std::string text() { return std::string(reinterpret_cast<const char*>(stream.getBuffer()), stream.tell()); }
};

// A read-only memory stream over a copy of the text.
struct InStream {
    std::string data;
    KzMemoryStream stream;
    explicit InStream(std::string text)
        : data(std::move(text)), stream(data.data(), static_cast<u32>(data.size()), KzMemoryStream::MODE_READ) {}
};

inline std::string saveXml(KzObject* object, s32 mode = 0, const char* name = "Oxlund Scene 1.0") {
    OutStream out;
    KzSerializer s;
    if (!s.saveXml(&out.stream, name, object, mode, false)) return "<failed>";
    return out.text();
}

inline KzObject* loadXml(const std::string& text, KzObject* root, s32 mode = 0, const KzDTI* expected = nullptr) {
    InStream in(text);
    KzDeserializer d;
    return d.loadXml(&in.stream, "", root, mode, false, expected);
}

}  // namespace serializer_test
