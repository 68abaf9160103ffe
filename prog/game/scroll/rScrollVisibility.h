#pragma once
// rScrollVisibility ("svd"): for every plane of a stage block (a floor area
// numbered in the stage collision), which stage units may be seen from it
// and from which of eight horizontal view sectors (bit k: the direction at
// k * 45 degrees from +Z toward +X). A unit is keyed by its arrangement
// triple and its name; the first entry of a key counts.
//
// File: u32 magic "SVD\0", u32 version 3 (0.3), u32 plane count, then per
// plane u32 number, u32 unit count and per unit a zero-terminated name, three
// s32 (stage, block, index) and the u32 sector mask. Little-endian.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/resource/cResource.h"

class cScrollCore;

class cUnitVisibility : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
    KZ_DTI_DECLARE(cUnitVisibility)
public:
    cUnitVisibility() = default;
    void createProperty(KzPropertyList* list) override;
    virtual void clear();

    bool isVisible(u32 mask) const { return (mask & 255u & mVisible) != 0; }

    std::string Name;
    s32 mArrangeStage = 0;
    s32 mArrangeBlock = -1;
    s32 mArrangeIndex = -1;
    u32 mVisible = 255;

private:
    void setOn() { mVisible = 255; }
    void setOff() { mVisible = 0; }
};

class cPlaneVisibility : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
    KZ_DTI_DECLARE(cPlaneVisibility)
public:
    cPlaneVisibility() = default;
    ~cPlaneVisibility() override;
    cPlaneVisibility(const cPlaneVisibility&) = delete;
    cPlaneVisibility& operator=(const cPlaneVisibility&) = delete;
    void createProperty(KzPropertyList* list) override;
    virtual void clear();

    // The first entry (in list order) for the core's triple and name.
    cUnitVisibility* findUnit(const cScrollCore* core);
    cUnitVisibility* findUnit(s32 stage, s32 block, s32 index, const char* name);
    // Takes ownership; the look-up index is rebuilt on the next find.
    void addUnit(cUnitVisibility* unit);
    u32 getUnitNum() const { return static_cast<u32>(UnitList.size()); }
    cUnitVisibility* getUnit(u32 i) const { return i < UnitList.size() ? UnitList[i] : nullptr; }

    s32 PlaneNo = -1;
    std::vector<cUnitVisibility*> UnitList;

private:
    // The index owns its keys; a look-up passes a view of the name and
    // copies nothing.
    struct Key {
        s32 stage, block, index;
        std::string name;
    };
    struct KeyView {
        s32 stage, block, index;
        std::string_view name;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const KeyView& k) const;
        size_t operator()(const Key& k) const { return (*this)(KeyView{k.stage, k.block, k.index, k.name}); }
    };
    struct KeyEqual {
        using is_transparent = void;
        static KeyView view(const Key& k) { return KeyView{k.stage, k.block, k.index, k.name}; }
        static const KeyView& view(const KeyView& k) { return k; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const KeyView& x = view(a);
            const KeyView& y = view(b);
            return x.stage == y.stage && x.block == y.block && x.index == y.index && x.name == y.name;
        }
    };
    void buildIndex();

    // Key -> position of its first entry; valid while it covers the list.
    std::unordered_map<Key, u32, KeyHash, KeyEqual> mIndex;
    size_t mIndexed = 0;
    const void* mIndexedData = nullptr;
};

class rScrollVisibility : public cResource {
    KZ_DTI_DECLARE(rScrollVisibility)
public:
    static constexpr u32 MAGIC = 0x00445653;  // "SVD\0"
    static constexpr u32 VERSION = 3;         // 0.3
    static constexpr u32 NAME_LENGTH_MAX = 255;
    static constexpr u32 RESOURCE_ATTR = 0x16;

    rScrollVisibility();
    ~rScrollVisibility() override;
    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "svd"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    cPlaneVisibility* findPlane(s32 planeNo) const;
    u32 getPlaneNum() const { return static_cast<u32>(mPlanes.size()); }
    cPlaneVisibility* getPlane(u32 i) const { return i < mPlanes.size() ? mPlanes[i] : nullptr; }
    void addPlane(cPlaneVisibility* plane) { mPlanes.push_back(plane); }

    s32 mStage = 0;
    s32 mBlock = -1;

private:
    std::vector<cPlaneVisibility*> mPlanes;
};
