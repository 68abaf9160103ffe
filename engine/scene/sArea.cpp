#include "engine/scene/sArea.h"

#include <cstdio>

#include "engine/core/KzPropertyList.h"
#include "engine/render/sShader2.h"

KZ_DTI_DEFINE(sArea, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sArea::AreaInfo, "sArea::AreaInfo", KzObject, 0, 0, true);

sArea* sArea::spInstance = nullptr;

sArea::sArea() {
    spInstance = this;
    AreaInfo* root = &mNodes[mNodeNum++];
    root->mpDTI = &cArea::DTI;
    std::snprintf(root->mName, sizeof(root->mName), "AreaRoot");
    visit(cArea::DTI.getChild());
    sShader2::setAreaQuery(&sArea::currentAreaName);
}

sArea::~sArea() {
    deleteFrom(0);
    mAreaPt = 0;
    if (sShader2::getAreaQuery() == &sArea::currentAreaName) sShader2::setAreaQuery(nullptr);
    if (spInstance == this) spInstance = nullptr;
}

const char* sArea::currentAreaName() {
    const cArea* area = spInstance ? spInstance->getCurrentArea() : nullptr;
    return area && area->mInit ? const_cast<cArea*>(area)->getAreaName() : nullptr;
}

void sArea::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::accessorArray<P::TYPE_CLASSREF, &sArea::getAreaSlot, &sArea::setAreaSlot, &sArea::getAreaCount,
                               &sArea::setAreaCount>("mpArea", 0, this));
    list->add(P::field("mAreaPt", 0, this, &mAreaPt));
}

// ---- the area-class tree ----------------------------------------------------------------------

sArea::AreaInfo* sArea::nodeOf(KzDTI* dti, bool make) {
    for (u32 i = 0; i < mNodeNum; ++i)
        if (mNodes[i].mpDTI == dti) return &mNodes[i];
    if (!make || mNodeNum >= NODE_MAX) return nullptr;
    AreaInfo* node = &mNodes[mNodeNum++];
    node->mpDTI = dti;
    std::snprintf(node->mName, sizeof(node->mName), "%s", dti->getName());
    return node;
}

const sArea::AreaInfo* sArea::findNode(const KzDTI* dti) const {
    for (u32 i = 0; i < mNodeNum; ++i)
        if (mNodes[i].mpDTI == dti) return &mNodes[i];
    return nullptr;
}

void sArea::appendChild(AreaInfo* parent, AreaInfo* child) {
    child->mpParent = parent;
    child->mpNext = nullptr;
    AreaInfo* last = parent->mpChild;
    if (!last) {
        parent->mpChild = child;
        child->mpPrev = nullptr;
        return;
    }
    while (last->mpNext) last = last->mpNext;
    last->mpNext = child;
    child->mpPrev = last;
}

void sArea::visit(KzDTI* dti) {
    for (; dti; dti = dti->getNext()) {
        if (!dti->isAbstract()) {
            KzObject* object = dti->newInstance();
            if (object && object->isKindOf(cArea::DTI)) {
                auto* area = static_cast<cArea*>(object);
                AreaInfo* node = nodeOf(dti, true);
                KzDTI* parentClass = area->getParentArea();
                // A node is placed once; a class naming itself or no class
                // hangs under the root.
                if (node && !node->mpParent && node != &mNodes[0]) {
                    std::snprintf(node->mName, sizeof(node->mName), "%s", area->getName());
                    AreaInfo* parent = parentClass && parentClass != dti ? nodeOf(parentClass, true) : &mNodes[0];
                    // A parent that sits below this node would close a circle.
                    if (!parent) parent = &mNodes[0];
                    for (AreaInfo* p = parent; p; p = p->mpParent) {
                        if (p == node) {
                            parent = &mNodes[0];
                            break;
                        }
                    }
                    appendChild(parent, node);
                }
            }
            delete object;
        }
        visit(dti->getChild());
    }
}

// ---- jumps ----------------------------------------------------------------------------------

void sArea::deleteFrom(u32 index) {
    for (u32 i = AREA_MAX; i-- > index;) {
        if (!mpArea[i]) continue;
        mpArea[i]->unload();
        delete mpArea[i];
        mpArea[i] = nullptr;
    }
}

bool sArea::jump(KzDTI* area) {
    if (!area || !area->isKindOf(&cArea::DTI)) return false;
    AreaInfo* node = nodeOf(area, true);
    if (!node) return false;

    // The path from the node up to the root (not included), top-level first.
    // A path deeper than the stack is refused.
    AreaInfo* path[AREA_MAX];
    u32 n = 0;
    for (AreaInfo* p = node; p && p != &mNodes[0]; p = p->mpParent) {
        if (n >= AREA_MAX) return false;
        path[n++] = p;
    }
    for (u32 i = 0; i < n / 2; ++i) std::swap(path[i], path[n - 1 - i]);

    u32 shared = 0;
    while (shared < n && shared < mAreaPt && mpArea[shared] &&
           mpArea[shared]->getDTI()->isKindOf(path[shared]->mpDTI))
        ++shared;
    // Jumping to the deepest live area restarts it.
    if (shared != 0 && shared == n && shared == mAreaPt) --shared;

    deleteFrom(shared);
    mAreaPt = shared;
    for (u32 i = shared; i < n; ++i) {
        KzObject* object = path[i]->mpDTI->newInstance();
        if (!object || !object->isKindOf(cArea::DTI)) {
            delete object;
            break;
        }
        mpArea[i] = static_cast<cArea*>(object);
        mpArea[i]->mAreaPt = static_cast<s32>(i);
        mAreaPt = i + 1;
    }
    return true;
}

void sArea::requestJump(KzDTI* area) { mpJumpTarget = area; }

void sArea::move() {
    for (u32 i = 0; i < AREA_MAX && mpArea[i]; ++i) {
        cArea* area = mpArea[i];
        if (!area->mInit) {
            // Areas above one still loading wait.
            if (!area->load()) break;
            area->begin();
            area->mInit = true;
        }
        area->move();
    }
    if (mpJumpTarget) {
        const cArea* top = getCurrentArea();
        if (!top || top->mInit) {
            KzDTI* target = mpJumpTarget;
            mpJumpTarget = nullptr;
            jump(target);
        }
    }
}

void sArea::reload() {
    KzDTI* classes[AREA_MAX] = {};
    const u32 n = mAreaPt;
    for (u32 i = 0; i < n; ++i) classes[i] = mpArea[i] ? mpArea[i]->getDTI() : nullptr;
    deleteFrom(0);
    mAreaPt = 0;
    for (u32 i = 0; i < n && classes[i]; ++i) {
        KzObject* object = classes[i]->newInstance();
        if (!object || !object->isKindOf(cArea::DTI)) {
            delete object;
            break;
        }
        mpArea[i] = static_cast<cArea*>(object);
        mpArea[i]->mAreaPt = static_cast<s32>(i);
        mAreaPt = i + 1;
    }
}

void sArea::cleanup() {
    deleteFrom(0);
    mAreaPt = 0;
    mpJumpTarget = nullptr;
}

// ---- debug menu -----------------------------------------------------------------------------

void sArea::jumpFromMenu(u32 node) {
    if (node < mNodeNum) requestJump(mNodes[node].mpDTI);
}

void sArea::addMenuNodes(KzPropertyList* list, const AreaInfo* first) {
    using P = KzProperty;
    for (const AreaInfo* node = first; node; node = node->mpNext) {
        if (node->mpDTI && node->mpDTI->isHidden()) continue;
        if (node->mpChild) {
            list->add(P::pageBegin(node->mName));
            addMenuNodes(list, node->mpChild);
            list->add(P::pageEnd());
        } else {
            list->add(P::event32<&sArea::jumpFromMenu>(node->mName, this, static_cast<u32>(node - mNodes)));
        }
    }
}

void sArea::createMenu(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::pageBegin("AreaJump"));
    list->add(P::event<&sArea::reload>("Reload", this));
    addMenuNodes(list, mNodes[0].mpChild);
    list->add(P::pageEnd());
}
