#pragma once
// Classes with reflected fields of many kinds for the object-form fuzz
// targets. Every instance is tracked, so each run frees what a document made
// without following pointers (a document may link objects in cycles).
#include <cstring>
#include <set>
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
        list->add(P::field("mVector", P::TYPE_VECTOR3, 0, this, mVector));
        list->add(P::field("mText", P::TYPE_STRING, 0, this, &mText));
        list->add(P::objectField("mNext", P::TYPE_CLASSREF, 0, this, &mNext, &Node::DTI));
        P refs = P::array("mRefs", P::TYPE_CLASSREF, 0, this, mRefs, 4);
        refs.mpClass = &Node::DTI;
        list->add(refs);
        list->add(P::array("mBlock", P::TYPE_U32, 0, this, mBlock, 16));
        list->add(P::field("mLine", P::TYPE_LINE, 0, this, mLine));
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

KZ_DTI_DEFINE(Node, KzObject, 0, 0);
KZ_DTI_DEFINE(Leaf, Node, 0, 0);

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
    return root;
}

}  // namespace fuzz
