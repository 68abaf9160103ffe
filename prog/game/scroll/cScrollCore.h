#pragma once
// cScrollCore: the record every stage unit (stage model, water-surface model,
// water plane) embeds. It ties the unit to the stage block that created it
// (the arrangement triple stage, block, index), decides whether the unit may
// move, switches its drawing for the scroll visibility and keeps the unit in
// sScrollModel's registry from construction to destruction.
//
//   class uThing : public uModel { cScrollCore mScrollCore{cScrollCore::KIND_MODEL, this}; ... };
//   if (mScrollCore.canMove()) uModel::move();
#include "engine/core/KzObject.h"
#include "prog/system/utility/list.h"

class cDraw;
class cUnit;

class cScrollCore : public KzObject {
    KZ_DTI_DECLARE(cScrollCore)
public:
    // The registry link; its item is the core that holds it.
    struct Link : utility::list_node<Link> {
        cScrollCore* item = nullptr;
    };
    enum : s32 { KIND_MODEL = 1, KIND_WATER_SURFACE = 2, KIND_WATER = 3 };
    enum : u32 {
        FLAG_MOVED = 1u << 2,   // a move-once unit has had its move
        FLAG_LOCKED = 1u << 3,  // setVisible changes nothing
    };

    // Only for the class factory (tools, reflection): not registered.
    cScrollCore();
    // Registers with sScrollModel (which must exist) and takes the block
    // being created and its next creation index.
    cScrollCore(s32 kind, cUnit* owner);
    ~cScrollCore() override;
    cScrollCore(const cScrollCore&) = delete;
    cScrollCore& operator=(const cScrollCore&) = delete;

    void createProperty(KzPropertyList* list) override;
    virtual void clear() {}

    // mMoveMode 0: always; 1: the first time it is asked only; else never.
    bool canMove();
    bool canDraw(cDraw*) const { return true; }
    // Switches the owner's Draw bit, and its Move bit too when `alsoMove`
    // or the scroll visibility asks for it; nothing while locked.
    void setVisible(bool visible, bool alsoMove);
    // Sets a texture slot on every material of a model kind; false otherwise.
    bool setTextureSlot(u32 slot, u32 value);
    bool isName(const char* name) const;
    const char* getName() const;
    u64 getUnitGroup() const;

    Link mLink;
    u32 Flag = 0;
    s32 mMoveMode = 0;
    s32 mArrangeStage = 0;
    s32 mArrangeBlock = -1;
    s32 mArrangeIndex = -1;
    cUnit* mpOwner = nullptr;
    s32 mKind = KIND_MODEL;
};
