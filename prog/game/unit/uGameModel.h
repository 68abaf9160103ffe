#pragma once
// uGameModel: the game's model unit, base of every character, enemy, weapon,
// item and object model. Its init finds the unit's resources: a resource map
// ("resmap") already loaded under the character folder of its class binds
// the model, motion lists and other files by name; without one the unit
// loads its own list (getResourceList) and hands each resource to
// setResource. Derived classes fill the hooks setupResource, setup,
// enableMove and cleanup.
//
//   class uEmThing : public uGameModel { ... };   // class id 0x80031920
//   // init binds "game\chara\em\em1920\em1920" when that map is loaded
//
// cModelLoadBlock holds back both ways of finding resources while it lives
// (units created in its scope set themselves up later).
#include <string>
#include <vector>

#include "engine/model/uModel.h"

class cResource;
class cResourceMap;

class uGameModel : public uModel {
    KZ_DTI_DECLARE(uGameModel)
public:
    // One resource a unit loads itself.
    struct ResourceEntry {
        std::string path;
        KzDTI* dti;
    };
    using ResourceList = std::vector<ResourceEntry>;

    uGameModel();
    ~uGameModel() override;

    void createProperty(KzPropertyList* list) override;
    void init() override;
    // As the unit base; a unit that has left states new and active then
    // runs cleanup.
    void kill() override;

    virtual void getResourceList(ResourceList* out);
    // A model while none is set (exactly the model class), or a motion list
    // for slot `index`; false for anything else.
    virtual bool setResource(cResource* resource, s32 index);
    virtual void setupResource() {}
    virtual void setup() {}
    virtual void enableMove() {}
    virtual void cleanup() {}

    // Bits of word `no` (below 16) of the parts display.
    void setPartsDisp(u32 no, u32 bits);
    void clearPartsDisp(u32 no, u32 bits);

    cResourceMap* getResourceMap() const { return mResourceMap; }

    // The character folder's base path of a class ("game\chara\em\em1920\em1920",
    // under "dlc\" for the downloadable classes); empty for classes outside
    // the character kinds.
    static std::string resourceMapPath(const KzDTI* dti);
    // The load-block counter.
    static s32 getLoadBlockCount();

protected:
    void bindResourceMap();
    void loadResourceList();

    cResourceMap* mResourceMap = nullptr;
};

// While any of these lives, a new game model binds no map and loads no list.
class cModelLoadBlock {
public:
    cModelLoadBlock();
    ~cModelLoadBlock() { release(); }
    cModelLoadBlock(const cModelLoadBlock&) = delete;
    cModelLoadBlock& operator=(const cModelLoadBlock&) = delete;
    // Lowers the counter once; later calls do nothing.
    void release();

private:
    bool mHeld = false;
};
