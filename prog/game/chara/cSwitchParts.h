#pragma once
// rSwitchParts ("swp") and cSwitchParts: named sets of model parts and the
// stacks that choose which are shown. The shown parts (words 0..3 of the
// model's part bits) are the union of the top sets of group 0 and group 1;
// the sequence stack's top set then names the parts the playing motion
// switches: they are cleared and set again only where a switch bit of the
// sequence layer names them.
//
// A stack holds six requests; a seventh push overwrites the top one. A
// removal of a key below the top is deferred: the entry is marked and
// popped by update once it has come to the top.
//
// The file (little-endian): u32 tag "swp\0", u32 version 256, u32 count,
// then per set four part words, a u32 name length and the name with its
// zero byte. A count or length past the stream, or a name without its zero
// byte, fails the load; a failed load keeps nothing.
#include <memory>
#include <vector>

#include "engine/core/KzString.h"
#include "engine/model/uModel.h"
#include "engine/resource/cResource.h"
#include "prog/game/utility/cScopedResource.h"

class cSwitchParam : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
    KZ_DTI_DECLARE(cSwitchParam)
public:
    void createProperty(KzPropertyList* list) override;
    void setName(const char* name);
    const char* getName() const { return mName.c_str(); }
    u32 getKey() const { return mKey; }

    u32 mParts[4] = {};
    bool mIsSystem = false;

private:
    KzString mName;
    u32 mKey = 0;
};

class rSwitchParts : public cResource {
    KZ_DTI_DECLARE(rSwitchParts)
public:
    static constexpr u32 TAG = 0x00707773;  // "swp" and a zero byte
    static constexpr u32 VERSION = 256;
    static constexpr const char* DEFAULT_NAME = "Default";
    static constexpr const char* SEQUENCE_NAME = "Sequence";

    rSwitchParts();
    ~rSwitchParts() override;
    const char* getExtension() override { return "swp"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // The key of a set's name.
    static u32 keyOf(const char* name);
    const u32* findParts(u32 key) const;
    u32 getCount() const { return static_cast<u32>(mParams.size()); }
    cSwitchParam* getParam(u32 index) const { return index < mParams.size() ? mParams[index].get() : nullptr; }
    cSwitchParam* addParam(const char* name, const u32 parts[4]);

private:
    std::vector<std::unique_ptr<cSwitchParam>> mParams;
};

class cSwitchParts : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cSwitchParts)
public:
    static constexpr u32 STACK_SIZE = 6;
    struct PartsRequest {
        u32 mKey = 0;
        bool mRemove = false;
    };
    struct PartsRequestStack {
        PartsRequest mEntries[STACK_SIZE];
        s32 mTop = -1;
        bool empty() const { return mTop < 0; }
    };
    enum : u32 { STACK_GROUP0, STACK_GROUP1, STACK_SEQUENCE, STACK_NUM };

    void createProperty(KzPropertyList* list) override;
    void setResource(rSwitchParts* resource);
    rSwitchParts* getResource() const { return mResource.get(); }
    void setModel(uModel* model);
    void resetDefault();
    void pushParts(u32 key, u32 group);
    void setParts(u32 key, u32 group);
    void removeParts(u32 key, u32 group);
    void pushSequence(u32 key);
    void setSequence(u32 key);
    void removeSequence(u32 key);
    bool hasParts(u32 key) const;
    void update();
    void refresh();
    void sequenceStep();
    const PartsRequestStack& getStack(u32 index) const { return mStacks[index < STACK_NUM ? index : 0]; }

    bool mIsEnable = false;
    s32 mSeqLayer = 0;

private:
    KzObject* getResourceHolder() const { return const_cast<cScopedResource<rSwitchParts>*>(&mResource); }
    bool ready() const { return mpModel && mResource.get(); }
    // The stack operations; answer whether the top changed by a push or pop.
    static void stackPush(PartsRequestStack& s, u32 key);
    static bool stackRemove(PartsRequestStack& s, u32 key);
    void afterChange(u32 stack);

    uModel* mpModel = nullptr;
    cScopedResource<rSwitchParts> mResource;
    PartsRequestStack mStacks[STACK_NUM];
};
