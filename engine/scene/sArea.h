#pragma once
// sArea: the area system. It keeps a stack of up to 8 live areas that
// mirrors one path of the tree of area classes (each class's parent is the
// area class it runs inside), from the root down. A jump to an area class
// keeps the areas the old and the new path share, deletes the rest from the
// top and creates the missing ones; every frame the areas are loaded,
// started and stepped from the bottom up.
//
//   area->requestJump(&aTitle::DTI);   // happens in a later move()
//   area->move();                       // loads, begins and moves the stack
//
// The shader system follows the current area (the top of the stack, once
// started) through the query this system installs.
#include "engine/scene/cArea.h"
#include "engine/system/cSystem.h"

class sArea : public cSystem {
    KZ_DTI_DECLARE(sArea)
public:
    static constexpr u32 NODE_MAX = 512;
    static constexpr u32 AREA_MAX = 8;

    // One node of the area-class tree.
    class AreaInfo : public KzObject {
        KZ_DTI_DECLARE(AreaInfo)
    public:
        char mName[cArea::NAME_SIZE] = {};
        KzDTI* mpDTI = nullptr;
        AreaInfo* mpParent = nullptr;
        AreaInfo* mpChild = nullptr;
        AreaInfo* mpNext = nullptr;
        AreaInfo* mpPrev = nullptr;
    };

    // Builds the area-class tree from every class below cArea.
    sArea();
    ~sArea() override;

    static sArea* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;
    // Unloads and deletes every area (top first); no jump stays pending.
    void cleanup() override;
    // Loads, starts and steps the areas bottom first, then runs a pending
    // jump once the top area is started.
    void move() override;
    // A page "AreaJump": "Reload", then the area-class tree.
    void createMenu(KzPropertyList* list) override;
    // Recreates every live area; they load and start again through move.
    virtual void reload();
    // The jump happens in a later move.
    virtual void requestJump(KzDTI* area);
    // Rebuilds the stack for the class at once. False, and nothing changed,
    // when the class is no area class or its path is deeper than 8 areas.
    virtual bool jump(KzDTI* area);

    // The top of the stack, null while it is empty.
    cArea* getCurrentArea() const { return mAreaPt ? mpArea[mAreaPt - 1] : nullptr; }
    cArea* getArea(u32 i) const { return i < AREA_MAX ? mpArea[i] : nullptr; }
    u32 getAreaNum() const { return mAreaPt; }
    KzDTI* getJumpTarget() const { return mpJumpTarget; }
    // The node of a class; null when it has none.
    const AreaInfo* findNode(const KzDTI* dti) const;
    const AreaInfo* getNode(u32 i) const { return i < mNodeNum ? &mNodes[i] : nullptr; }
    u32 getNodeNum() const { return mNodeNum; }

private:
    AreaInfo* nodeOf(KzDTI* dti, bool make);
    void visit(KzDTI* dti);
    void appendChild(AreaInfo* parent, AreaInfo* child);
    void deleteFrom(u32 index);
    void addMenuNodes(KzPropertyList* list, const AreaInfo* first);
    void jumpFromMenu(u32 node);
    cArea* getAreaSlot(u32 i) const { return i < AREA_MAX ? mpArea[i] : nullptr; }
    void setAreaSlot(KzObject* object, u32 i) {
        if (i < AREA_MAX) mpArea[i] = static_cast<cArea*>(object);
    }
    u32 getAreaCount() const { return AREA_MAX; }
    void setAreaCount(u32) {}
    static const char* currentAreaName();

    static sArea* spInstance;

    AreaInfo mNodes[NODE_MAX];
    u32 mNodeNum = 0;
    u32 mAreaPt = 0;
    KzDTI* mpJumpTarget = nullptr;
    cArea* mpArea[AREA_MAX] = {};
};
