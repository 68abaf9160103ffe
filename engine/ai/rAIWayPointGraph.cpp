#include "engine/ai/rAIWayPointGraph.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE_NAMED(rAIWayPointGraph::Node, "rAIWayPointGraph::Node", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIWayPointGraph::Link, "rAIWayPointGraph::Link", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rAIWayPointGraph::NodeGraph, "rAIWayPointGraph::NodeGraph", KzObject, 0, 0, true);

namespace {

// A word block of n words (16-byte aligned) from the class's heap; null when
// the heap has no room.
u32* allocWords(const KzDTI& dti, u32 n) {
    KzAllocator* a = dti.getAllocator();
    return a ? static_cast<u32*>(a->alloc(static_cast<size_t>(n) * sizeof(u32), 16)) : nullptr;
}

void freeWords(const KzDTI& dti, u32*& words) {
    if (!words) return;
    if (KzAllocator* a = dti.getAllocator()) a->free(words);
    words = nullptr;
}

}  // namespace

// ---- Node ----------------------------------------------------------------------------------

rAIWayPointGraph::Node::~Node() {
    freeWords(DTI, mpAttribute);
    delete mpGeometry;
    delete[] mpLinkPtr;
    delete[] mpLink;
}

void rAIWayPointGraph::Node::resizeAttributes(u32 n) {
    freeWords(DTI, mpAttribute);
    mNumberOfAttribute = 0;
    if (n == 0) return;
    mpAttribute = allocWords(DTI, n);  // left unset: the words are written next
    if (mpAttribute) mNumberOfAttribute = n;
}

rAIWayPointGraph::Link* rAIWayPointGraph::Node::getLinkPtr(u32 index) const {
    return mpLinkPtr && index < mNumberOfLink ? &mpLinkPtr[index] : nullptr;
}

rAIWayPointGraph::Link* rAIWayPointGraph::Node::getLink(u32 index) const {
    return mpLink && index < mLinkCount ? &mpLink[index] : nullptr;
}

void rAIWayPointGraph::Node::setGeometry(KzGeometry* geometry) {
    if (geometry == mpGeometry) return;  // deleting it first would leave the node holding freed memory
    delete mpGeometry;
    mpGeometry = geometry;
}

KzObject* rAIWayPointGraph::Node::getGeometryObject() const { return mpGeometry; }

void rAIWayPointGraph::Node::setGeometryObject(KzObject* object) {
    if (object && !object->isKindOf(KzGeometry::DTI)) return;
    setGeometry(static_cast<KzGeometry*>(object));
}

void rAIWayPointGraph::Node::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessorArray<KzProperty::TYPE_U32, &Node::getAttribute, &Node::setAttribute,
                                        &Node::getAttributeCount, &Node::resizeAttributes>("mpAttribute", 0x0020,
                                                                                           this));
    // The link arrays are filled by the way-point graph's own loading.
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASS, &Node::getLink, nullptr, &Node::getLinkCount,
                                        nullptr>("mpLink", 0x0022, this));
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASSREF, &Node::getLinkPtr, nullptr,
                                        &Node::getLinkPtrCount, nullptr>("mpLinkPtr", 0x0020, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_CLASSREF, &Node::getGeometryObject, &Node::setGeometryObject>(
        "mpGeometry", 0, this));
}

// ---- Link -------------------------------------------------------------------------------------

rAIWayPointGraph::Link::~Link() { freeWords(DTI, mpAttribute); }

void rAIWayPointGraph::Link::resizeAttributes(u32 n) {
    if (n > MAX_ATTRIBUTES) return;  // the 8-bit count would wrap and lose the words past it
    freeWords(DTI, mpAttribute);
    mNumberOfAttribute = 0;
    if (n == 0) return;
    mpAttribute = allocWords(DTI, n);
    if (!mpAttribute) return;
    std::memset(mpAttribute, 0, static_cast<size_t>(n) * sizeof(u32));
    mNumberOfAttribute = static_cast<u8>(n);
}

void rAIWayPointGraph::Link::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessorArray<KzProperty::TYPE_U32, &Link::getAttribute, &Link::setAttribute,
                                        &Link::getAttributeCount, &Link::resizeAttributes>("mpAttribute", 0x0020,
                                                                                           this));
}

// ---- NodeGraph ------------------------------------------------------------------------------------

void rAIWayPointGraph::NodeGraph::setLowNodeObject(KzObject* object, u32 index) {
    if (object && !object->isKindOf(NodeGraph::DTI)) return;
    setLowNode(static_cast<NodeGraph*>(object), index);
}

void rAIWayPointGraph::NodeGraph::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    // The count is set by the way-point graph's own loading.
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASSREF, &NodeGraph::getLowNode,
                                        &NodeGraph::setLowNodeObject, &NodeGraph::getLowNodeCount, nullptr>(
        "LowNode", 0x0020, this));
}
