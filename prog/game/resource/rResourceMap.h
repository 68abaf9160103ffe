#pragma once
// Resource maps: which resources the reflected resource fields of one kind of
// object hold. A map ("resmap") keeps one record per field, found by the
// field's name, its owner's class, the field through which the owner was
// reached and the owner's depth below the top object; applying a map to an
// object fills every matching field with the recorded resources. A map may
// name a parent map, applied first.
//
//   rResourceMap* map = ...;            // loaded through sResource
//   map->applyChain(unit, nullptr);      // parents first, then this map
//
// cResourceMap embeds a map in an owner object: setting its map applies it.
//
// A record keeps no pointer into the objects it was applied to: those
// objects may be gone long before the shared map is, so the held resources
// are the record's only state.
#include <string>
#include <vector>

#include "engine/core/KzObject.h"
#include "engine/core/KzProperty.h"
#include "engine/resource/cResource.h"

class KzPropertyList;

// One field of the reflected type "resource" reached from a top object.
class cKzPropertyHolder : public KzObject_Game<KzMemoryAllocator::TEMPORARY> {
    KZ_DTI_DECLARE(cKzPropertyHolder)
public:
    KzProperty mProperty{};       // copy of the field's record
    KzObject* mpOwner = nullptr;  // the object the field belongs to
    std::string mOwnerPropertyName;
    u32 mNestLevel = 0;
};

// The holders of every resource field reachable from `object`: its own
// fields (owner name "this", depth 0) and those of the objects held in its
// class and class-reference fields, depth by depth. Plain references, fields
// that are not saved and objects already visited are skipped. The caller
// deletes the holders.
void collectResourceFields(KzObject* object, std::vector<cKzPropertyHolder*>* out);

class cResourcePropertyInfo : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
    KZ_DTI_DECLARE(cResourcePropertyInfo)
public:
    cResourcePropertyInfo() = default;
    ~cResourcePropertyInfo() override;
    cResourcePropertyInfo(const cResourcePropertyInfo&) = delete;
    cResourcePropertyInfo& operator=(const cResourcePropertyInfo&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Holds `resource` (a reference is taken) in element `index`, growing the
    // element list as needed; null empties the element.
    void setResource(cResource* resource, u32 index);
    cResource* getResource(u32 index) const { return index < mResources.size() ? mResources[index] : nullptr; }
    u32 getResourceNum() const { return static_cast<u32>(mResources.size()); }
    // Grows or shrinks the element list (dropped elements are released).
    void resizeResources(u32 count);
    // Stores the held resources into the field (an array element by element).
    void applyTo(const KzProperty& field);
    // Whether this record is the one for a collected field; `topClass`
    // stands for the class of the top object's own fields.
    bool matches(const cKzPropertyHolder& holder, const KzDTI* topClass) const;

    std::string mPropertyName;
    std::string mOwnerClassDTIName;
    u32 mOwnerClassDTIID = 0;
    std::string mOwnerPropertyName;
    u32 mNestLevel = 0;
    u32 mEntryOrder = 0;

private:
    const char* getPropertyNameText() const { return mPropertyName.c_str(); }
    const char* getOwnerClassText() const { return mOwnerClassDTIName.c_str(); }
    const char* getOwnerPropertyText() const { return mOwnerPropertyName.c_str(); }
    KzObject* getResourceObject(u32 index) const { return getResource(index); }
    void setResourceObject(KzObject* object, u32 index);
    u32 getResourceCount() const { return getResourceNum(); }
    void setResourceCount(u32 count) { resizeResources(count); }

    std::vector<cResource*> mResources;  // one reference each, or null
};

class rResourceMap : public cResource {
    KZ_DTI_DECLARE(rResourceMap)
public:
    static constexpr u32 MAGIC = 0x0A706D72;  // "rmp\n"
    static constexpr u32 VERSION = 258;
    static constexpr u32 TEXT_SIZE = 128;     // strings hold at most 127 characters
    static constexpr u32 CHAIN_MAX = 64;      // parents followed at most

    rResourceMap();
    ~rResourceMap() override;

    const char* getExtension() override { return "resmap"; }
    // Fails (keeping nothing) on a wrong tag or version, a string without its
    // terminator, a stream that ends early, or a parent chain that leads back
    // to a map being loaded.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // This map alone; `cls` (default: the object's class) stands for the
    // class of the object's own fields.
    void apply(KzObject* object, const KzDTI* cls);
    // The parent chain first (farthest first), then this map.
    void applyChain(KzObject* object, const KzDTI* cls);

    rResourceMap* getParent() const { return mpParent; }
    u32 getInfoNum() const { return static_cast<u32>(mInfos.size()); }
    cResourcePropertyInfo* getInfo(u32 index) const { return index < mInfos.size() ? mInfos[index] : nullptr; }
    // Takes ownership of a record (for tools building a map in memory).
    void addInfo(cResourcePropertyInfo* info) { mInfos.push_back(info); }
    // Holds `parent` (a reference is taken; null clears).
    void setParent(rResourceMap* parent);

    // The voice language's three letters while the game's sound manager
    // runs; null otherwise.
    static const char* languageCode();
    // The language rule on one element path of a record (in place): for the
    // resource kind the last three characters become the code, for the
    // stream kind also the three that begin fourteen before the end. Paths
    // too short for the rule are left as they are.
    static void applyLanguage(const std::string& propertyName, std::string* path, const char* code);

private:
    void clear();

    std::vector<cResourcePropertyInfo*> mInfos;
    rResourceMap* mpParent = nullptr;
};

// A map embedded in an owner object: the owner, the class that stands for
// the owner's (default: its own) and the map. Setting a different map
// applies it with its parents when the owner is set.
class cResourceMap : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cResourceMap)
public:
    cResourceMap() = default;
    ~cResourceMap() override;
    cResourceMap(const cResourceMap&) = delete;
    cResourceMap& operator=(const cResourceMap&) = delete;

    void createProperty(KzPropertyList* list) override;

    void setOwner(KzObject* owner, const KzDTI* cls);
    KzObject* getOwner() const { return mpOwner; }
    const KzDTI* getOwnerClass() const { return mpOwnerClass; }
    // Takes a reference on `map`, releases the one held and applies the new
    // map to the owner; the same map again changes nothing.
    void setMap(rResourceMap* map);
    rResourceMap* getMap() const { return mpMap; }

private:
    KzObject* getMapObject() const { return mpMap; }
    void setMapObject(KzObject* object);

    KzObject* mpOwner = nullptr;
    const KzDTI* mpOwnerClass = nullptr;
    rResourceMap* mpMap = nullptr;
};
