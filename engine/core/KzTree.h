#pragma once
// KzTree: an owning tree of objects whose links are reflected, so whole trees
// pass through the object forms. Ownership flows from the tree to its root
// and from each node to its object, its first child and its next sibling;
// deleting the root of a tree whose nodes keep their default flags deletes
// every node and every object in it. Unlinking a node from a tree before
// deleting it is the user's task.
#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class KzTree : public KzObject {
    KZ_DTI_DECLARE(KzTree)
public:
    class Node : public KzObject {
        KZ_DTI_DECLARE(Node)
    public:
        Node() = default;
        // Deletes, when its flag is set, the object, the next sibling and the
        // first child, in that order.
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        // The object; the first child and the next sibling as owned objects;
        // the parent and the previous sibling as references.
        void createProperty(KzPropertyList* list) override;

        KzObject* mpObject = nullptr;
        Node* mpNext = nullptr;
        Node* mpBack = nullptr;
        Node* mpParent = nullptr;
        Node* mpChild = nullptr;
        u8 mDeleteObject = 1;
        u8 mDeleteChildren = 1;
        u8 mDeleteNext = 1;
    };

    KzTree() = default;
    // Deletes the root when the tree owns it.
    ~KzTree() override;
    KzTree(const KzTree&) = delete;
    KzTree& operator=(const KzTree&) = delete;

    void createProperty(KzPropertyList* list) override;

    Node* mpRoot = nullptr;
    u8 mOwnsRoot = 1;
};
