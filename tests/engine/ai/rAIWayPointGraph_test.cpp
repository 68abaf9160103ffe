#include "engine/ai/rAIWayPointGraph.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ai/AIPairArray.h"
#include "engine/ai/cAINavMultiPathTrace.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomShapes.h"

using Node = rAIWayPointGraph::Node;
using Link = rAIWayPointGraph::Link;
using NodeGraph = rAIWayPointGraph::NodeGraph;

namespace {

// Serves a category from the default heap, refusing blocks above a limit,
// and counts what is still out.
class LimitedAllocator : public KzAllocator {
public:
    LimitedAllocator(u32 category, size_t limit) : mCategory(category), mLimit(limit), mPrevious(getAllocator(category)) {
        setAllocator(category, this);
    }
    ~LimitedAllocator() override { setAllocator(mCategory, mPrevious); }
    void* allocate(size_t size, u32 align, u32 d0, u32 d1) override {
        requests.push_back(size);
        if (size > mLimit) return nullptr;
        ++live;
        return getDefaultAllocator()->allocate(size, align, d0, d1);
    }
    void free(void* block) override {
        if (block) --live;
        getDefaultAllocator()->free(block);
    }
    size_t getBlockSize(void* block) override { return getDefaultAllocator()->getBlockSize(block); }

    std::vector<size_t> requests;
    int live = 0;

private:
    u32 mCategory;
    size_t mLimit;
    KzAllocator* mPrevious;
};

// Puts a class on the resource heap for the test's length.
struct ResourceHeap {
    explicit ResourceHeap(KzDTI& d) : dti(d), previous(d.getAllocatorIndex()) {
        dti.setAllocatorIndex(KzMemoryAllocator::RESOURCE);
    }
    ~ResourceHeap() { dti.setAllocatorIndex(previous); }
    KzDTI& dti;
    u32 previous;
};

KzProperty* entry(KzPropertyList& list, const char* name) {
    KzProperty* p = list.findByName(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

}  // namespace

TEST(rAIWayPointGraph, NodeAttributesThroughTheirEntry) {
    Node node;
    KzPropertyList list;
    node.createProperty(&list);
    KzProperty* attr = entry(list, "mpAttribute");
    EXPECT_EQ(attr->mAttr, 0x00A0);
    EXPECT_EQ(attr->mType, KzProperty::TYPE_U32);
    attr->setCount(3);
    EXPECT_EQ(node.mNumberOfAttribute, 3u);
    for (u32 i = 0; i < 3; ++i) {
        attr->mIndex = i;
        attr->setU32(100 + i);
    }
    EXPECT_EQ(node.getAttribute(2), 102u);
    // Index 3 is out of range: reads 0, writes nothing.
    EXPECT_EQ(node.getAttribute(3), 0u);
    node.setAttribute(7, 3);
    EXPECT_EQ(node.getAttribute(3), 0u);
    EXPECT_EQ(node.getAttribute(0xFFFFFFFFu), 0u);  // a negative index counts as out of range
    attr->mIndex = 1;
    EXPECT_EQ(attr->getU32(), 101u);

    node.resizeAttributes(0);
    EXPECT_EQ(node.mNumberOfAttribute, 0u);
    EXPECT_EQ(node.mpAttribute, nullptr);
}

TEST(rAIWayPointGraph, FailedResizeLeavesNoWords) {
    ResourceHeap nodeHeap(Node::DTI);
    ResourceHeap linkHeap(Link::DTI);
    LimitedAllocator heap(KzMemoryAllocator::RESOURCE, 64);
    {
        Node node;
        node.resizeAttributes(4);
        ASSERT_EQ(node.mNumberOfAttribute, 4u);
        EXPECT_EQ(heap.requests.back(), 16u);
        node.resizeAttributes(1000);  // no room
        EXPECT_EQ(node.mNumberOfAttribute, 0u);
        EXPECT_EQ(node.mpAttribute, nullptr);
        EXPECT_EQ(node.getAttribute(0), 0u);
        node.setAttribute(1, 0);  // nothing to write into

        Link link;
        link.resizeAttributes(3);
        link.resizeAttributes(200);  // 800 bytes: no room
        EXPECT_EQ(link.getAttributeCount(), 0u);
        EXPECT_EQ(link.mpAttribute, nullptr);
        link.setAttribute(5, 0);
        EXPECT_EQ(link.getAttribute(0), 0u);
    }
    EXPECT_EQ(heap.live, 0);  // every block went back to the heap it came from
}

TEST(rAIWayPointGraph, LinkAttributesAreZeroedAndAtMost255) {
    Link link;
    KzPropertyList list;
    link.createProperty(&list);
    KzProperty* attr = entry(list, "mpAttribute");
    EXPECT_EQ(attr->mAttr, 0x00A0);
    attr->setCount(4);
    EXPECT_EQ(attr->getCount(), 4u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(link.getAttribute(i), 0u);
    link.setAttribute(9, 3);
    EXPECT_EQ(link.getAttribute(3), 9u);
    EXPECT_EQ(link.getAttribute(4), 0u);

    link.resizeAttributes(255);
    EXPECT_EQ(link.getAttributeCount(), 255u);
    link.setAttribute(77, 254);
    // 256 would wrap to 0 words while a block of 256 is kept: refused, the
    // link keeps what it had.
    link.resizeAttributes(256);
    EXPECT_EQ(link.getAttributeCount(), 255u);
    EXPECT_EQ(link.getAttribute(254), 77u);
    link.resizeAttributes(1000);
    EXPECT_EQ(link.getAttributeCount(), 255u);
}

TEST(rAIWayPointGraph, LinkRecordsAndArrays) {
    Node node;
    node.mpLinkPtr = new Link[3];
    node.mNumberOfLink = 3;
    node.mpLink = new Link[2];
    node.mLinkCount = 2;
    node.mpLinkPtr[1].resizeAttributes(2);  // freed with the array
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(node.getLinkPtr(i), &node.mpLinkPtr[i]);
    EXPECT_EQ(reinterpret_cast<char*>(node.getLinkPtr(2)) - reinterpret_cast<char*>(node.getLinkPtr(0)),
              static_cast<std::ptrdiff_t>(2 * sizeof(Link)));
    EXPECT_EQ(node.getLinkPtr(3), nullptr);
    EXPECT_EQ(node.getLink(1), &node.mpLink[1]);
    EXPECT_EQ(node.getLink(2), nullptr);

    KzPropertyList list;
    node.createProperty(&list);
    KzProperty* ptr = entry(list, "mpLinkPtr");
    EXPECT_EQ(ptr->mAttr, 0x00A0);
    EXPECT_EQ(ptr->getCount(), 3u);
    ptr->mIndex = 2;
    EXPECT_EQ(ptr->getObject(), &node.mpLinkPtr[2]);
    KzProperty* links = entry(list, "mpLink");
    EXPECT_EQ(links->mAttr, 0x00A2);
    EXPECT_EQ(links->mType, KzProperty::TYPE_CLASS);
    EXPECT_EQ(links->getCount(), 2u);
}

TEST(rAIWayPointGraph, GeometryIsOwnedAndTheSameOneIsKept) {
    Node node;
    KzPropertyList list;
    node.createProperty(&list);
    KzProperty* geom = entry(list, "mpGeometry");
    EXPECT_EQ(geom->mAttr, 0x0080);

    KzGeometry* sphere = KzGeometry::create(KZ_GEOM_SPHERE);
    geom->setObject(sphere);
    EXPECT_EQ(node.getGeometry(), sphere);
    node.setGeometry(sphere);  // the same object again: still alive and held
    EXPECT_EQ(node.getGeometry(), sphere);
    EXPECT_EQ(static_cast<KzGeomSphere*>(node.getGeometry())->mSphere.radius(), 100.0f);
    geom->setObject(sphere);
    EXPECT_EQ(geom->getObject(), sphere);

    // A replacement deletes the old one (the sanitizer would see a leak).
    node.setGeometry(KzGeometry::create(KZ_GEOM_OBB));
    EXPECT_EQ(node.getGeometry()->getType(), static_cast<u32>(KZ_GEOM_OBB));
    // An object that is no geometry is not taken from the object forms.
    NodeGraph notGeometry;
    geom->setObject(&notGeometry);
    EXPECT_EQ(node.getGeometry()->getType(), static_cast<u32>(KZ_GEOM_OBB));
    geom->setObject(nullptr);
    EXPECT_EQ(node.getGeometry(), nullptr);
}

TEST(rAIWayPointGraph, LowNodesWithinCountAndArray) {
    NodeGraph graph;
    NodeGraph a;
    NodeGraph b;
    graph.mNumberOfLowNode = 2;  // a count without an array: reads null, writes nothing
    EXPECT_EQ(graph.getLowNode(0), nullptr);
    graph.setLowNode(&a, 0);

    NodeGraph* slots[2] = {nullptr, nullptr};
    graph.mpLowNode = slots;
    KzPropertyList list;
    graph.createProperty(&list);
    KzProperty* low = entry(list, "LowNode");
    EXPECT_EQ(low->mAttr, 0x00A0);
    EXPECT_EQ(low->getCount(), 2u);
    low->mIndex = 1;
    low->setObject(&b);
    EXPECT_EQ(slots[1], &b);
    EXPECT_EQ(graph.getLowNode(1), &b);
    graph.setLowNode(&a, 2);  // out of range
    EXPECT_EQ(graph.getLowNode(2), nullptr);
    graph.setLowNode(&a, 0);
    EXPECT_EQ(slots[0], &a);
}

TEST(AIPairArray, ReserveAllocatesZeroedElements) {
    LimitedAllocator heap(KzMemoryAllocator::AI, 1024);
    AIPairArray array;
    array.reserve(0);
    EXPECT_EQ(array.mCount, 0u);
    EXPECT_EQ(array.mpElements, nullptr);

    array.reserve(5);
    ASSERT_NE(array.mpElements, nullptr);
    EXPECT_EQ(array.mCount, 5u);
    EXPECT_EQ(heap.requests.back(), 40u);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(array.mpElements[i].first | array.mpElements[i].second, 0u);
    AIPairArray::Element* kept = array.mpElements;
    array.reserve(0);  // keeps the count and the elements
    EXPECT_EQ(array.mCount, 5u);
    EXPECT_EQ(array.mpElements, kept);

    // The owner frees the old block; a failed reserve leaves an empty array.
    heap.free(kept);
    array.reserve(1000);  // 8000 bytes: no room
    EXPECT_EQ(array.mCount, 0u);
    EXPECT_EQ(array.mpElements, nullptr);
    const size_t before = heap.requests.size();
    array.reserve(0x20000000u);  // 8 * n does not fit 32 bits: never asked for
    EXPECT_EQ(heap.requests.size(), before);
    EXPECT_EQ(array.mCount, 0u);
    EXPECT_EQ(heap.live, 0);
}

TEST(cAINavMultiPathTrace, SetServiceKeepsTheIndexOnNegative) {
    cAINavMultiPathTrace trace;
    cAISvWayPathFinding a;
    cAISvWayPathFinding b;
    trace.setService(&a, 4);
    EXPECT_EQ(trace.mpService, &a);
    EXPECT_EQ(trace.mTransformIndex, 4);
    trace.setService(&b, -1);
    EXPECT_EQ(trace.mpService, &b);
    EXPECT_EQ(trace.mTransformIndex, 4);
}
