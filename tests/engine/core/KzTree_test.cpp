#include "engine/core/KzTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

namespace {
std::vector<std::string> gDeleted;

class Probe : public KzObject {
public:
    explicit Probe(std::string name) : mName(std::move(name)) {}
    ~Probe() override { gDeleted.push_back("o:" + mName); }
    std::string mName;
};

class ProbeNode : public KzTree::Node {
public:
    explicit ProbeNode(std::string name) : mName(std::move(name)) {}
    // Logged before the node's own destructor deletes what it owns.
    ~ProbeNode() override { gDeleted.push_back("n:" + mName); }
    std::string mName;
};

// root (object "obj") with children a, b.
struct SmallTree {
    ProbeNode* root = new ProbeNode("root");
    ProbeNode* a = new ProbeNode("a");
    ProbeNode* b = new ProbeNode("b");
    SmallTree() {
        root->mpObject = new Probe("root");
        root->mpChild = a;
        a->mpParent = b->mpParent = root;
        a->mpNext = b;
        b->mpBack = a;
    }
};
}  // namespace

TEST(KzTree, DeletingTheTreeDeletesEveryNodeAndObject) {
    gDeleted.clear();
    {
        KzTree tree;
        EXPECT_EQ(tree.mOwnsRoot, 1);
        SmallTree t;
        tree.mpRoot = t.root;
    }
    const std::vector<std::string> order = {"n:root", "o:root", "n:a", "n:b"};
    EXPECT_EQ(gDeleted, order);
}

TEST(KzTree, NodeDeletesObjectThenNextThenChild) {
    gDeleted.clear();
    SmallTree t;
    ProbeNode* c = new ProbeNode("c");
    t.a->mpObject = new Probe("a");
    t.b->mpObject = new Probe("b");
    c->mpObject = new Probe("c");
    t.a->mpChild = c;
    c->mpParent = t.a;
    delete t.root;
    const std::vector<std::string> order = {"n:root", "o:root", "n:a", "o:a", "n:b", "o:b", "n:c", "o:c"};
    EXPECT_EQ(gDeleted, order);
}

TEST(KzTree, FlagsKeepWhatTheyExclude) {
    gDeleted.clear();
    SmallTree t;
    t.root->mDeleteObject = 0;
    t.a->mDeleteNext = 0;
    Probe* kept = static_cast<Probe*>(t.root->mpObject);
    delete t.root;
    EXPECT_EQ(gDeleted, (std::vector<std::string>{"n:root", "n:a"}));
    gDeleted.clear();
    delete t.b;
    delete kept;
    gDeleted.clear();

    ProbeNode* parent = new ProbeNode("parent");
    ProbeNode* child = new ProbeNode("child");
    parent->mpChild = child;
    parent->mDeleteChildren = 0;
    delete parent;
    EXPECT_EQ(gDeleted, (std::vector<std::string>{"n:parent"}));
    delete child;

    gDeleted.clear();
    ProbeNode* root = new ProbeNode("root");
    {
        KzTree tree;
        tree.mOwnsRoot = 0;
        tree.mpRoot = root;
    }
    EXPECT_TRUE(gDeleted.empty());
    delete root;
}

TEST(KzTree, DescriptorsAndDefaults) {
    EXPECT_STREQ(KzTree::DTI.getName(), "KzTree");
    EXPECT_STREQ(KzTree::Node::DTI.getName(), "KzTree::Node");
    EXPECT_EQ(KzTree::Node::DTI.getParent(), &KzObject::DTI);
    KzObject* made = KzTree::Node::DTI.newInstance();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->getDTI(), &KzTree::Node::DTI);
    const KzTree::Node* n = static_cast<KzTree::Node*>(made);
    EXPECT_EQ(n->mpObject, nullptr);
    EXPECT_EQ(n->mpNext, nullptr);
    EXPECT_EQ(n->mpBack, nullptr);
    EXPECT_EQ(n->mpParent, nullptr);
    EXPECT_EQ(n->mpChild, nullptr);
    EXPECT_EQ(n->mDeleteObject, 1);
    EXPECT_EQ(n->mDeleteChildren, 1);
    EXPECT_EQ(n->mDeleteNext, 1);
    delete made;
    KzObject* tree = KzTree::DTI.newInstance();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(static_cast<KzTree*>(tree)->mpRoot, nullptr);
    delete tree;
}

TEST(KzTree, ReflectedLinks) {
    SmallTree t;
    t.root->mDeleteChildren = 0;
    {
        KzPropertyList list;
        t.a->createProperty(&list);
        struct Entry {
            const char* name;
            u16 type;
            u16 attr;
        };
        const Entry expected[] = {
            {"mpObject", KzProperty::TYPE_CLASSREF, 0x0004},
            {"Tree Link", KzProperty::TYPE_PAGEBEGIN, 0x0002},
            {"Parent_Child", KzProperty::TYPE_GROUP, 0x0006},
            {"mpParent", KzProperty::TYPE_CLASSREF, 0x0010},
            {"mpChild", KzProperty::TYPE_CLASSREF, 0},
            {"", KzProperty::TYPE_GROUPEND, 0x0002},
            {"Slibing", KzProperty::TYPE_GROUP, 0x0006},
            {"mpBack", KzProperty::TYPE_CLASSREF, 0x0010},
            {"mpNext", KzProperty::TYPE_CLASSREF, 0},
            {"", KzProperty::TYPE_GROUPEND, 0x0002},
            {"", KzProperty::TYPE_PAGEEND, 0x0002},
        };
        ASSERT_EQ(list.getCount(), std::size(expected));
        u32 i = 0;
        for (KzProperty* p = list.getOldest(); p; p = p->mpNext, ++i) {
            EXPECT_STREQ(p->mName, expected[i].name) << i;
            EXPECT_EQ(p->mType, expected[i].type) << i;
            EXPECT_EQ(p->mAttr, expected[i].attr) << i;
        }
        EXPECT_EQ(list.findByName("mpParent")->getObject(), t.root);
        EXPECT_EQ(list.findByName("mpNext")->getObject(), t.b);
        EXPECT_EQ(list.findByName("mpChild")->getObject(), nullptr);
        list.findByName("mpChild")->setObject(t.b);
        EXPECT_EQ(t.a->mpChild, t.b);
        t.a->mpChild = nullptr;

        KzPropertyList treeList;
        KzTree tree;
        tree.mpRoot = t.root;
        tree.mOwnsRoot = 0;
        tree.createProperty(&treeList);
        ASSERT_EQ(treeList.getCount(), 1u);
        KzProperty* root = treeList.getOldest();
        EXPECT_STREQ(root->mName, "mpRoot");
        EXPECT_EQ(root->mType, KzProperty::TYPE_CLASSREF);
        EXPECT_EQ(root->mAttr, 0);
        EXPECT_EQ(root->getObject(), t.root);
    }
    delete t.root;
    delete t.a;
}
