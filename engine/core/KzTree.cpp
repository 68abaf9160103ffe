#include "engine/core/KzTree.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(KzTree, KzObject, 0, 0);
KZ_DTI_DEFINE_NAMED(KzTree::Node, "KzTree::Node", KzObject, 0, 0, true);

KzTree::~KzTree() {
    if (mOwnsRoot && mpRoot) {
        delete mpRoot;
        mpRoot = nullptr;
    }
}

void KzTree::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mpRoot", 0, this, &mpRoot));
}

KzTree::Node::~Node() {
    if (mDeleteObject && mpObject) {
        delete mpObject;
        mpObject = nullptr;
    }
    if (mDeleteNext && mpNext) {
        delete mpNext;
        mpNext = nullptr;
    }
    if (mDeleteChildren && mpChild) {
        delete mpChild;
        mpChild = nullptr;
    }
}

void KzTree::Node::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mpObject", KzProperty::ATTR_0004, this, &mpObject));
    list->add(KzProperty::pageBegin("Tree Link", KzProperty::ATTR_NOSAVE));
    list->add(KzProperty::group("Parent_Child", KzProperty::ATTR_NOSAVE | KzProperty::ATTR_0004));
    list->add(KzProperty::field("mpParent", KzProperty::ATTR_REFERENCE, this, &mpParent));
    list->add(KzProperty::field("mpChild", 0, this, &mpChild));
    list->add(KzProperty::groupEnd());
    list->add(KzProperty::group("Slibing", KzProperty::ATTR_NOSAVE | KzProperty::ATTR_0004));
    list->add(KzProperty::field("mpBack", KzProperty::ATTR_REFERENCE, this, &mpBack));
    list->add(KzProperty::field("mpNext", 0, this, &mpNext));
    list->add(KzProperty::groupEnd());
    list->add(KzProperty::pageEnd());
}
