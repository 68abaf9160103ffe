#pragma once
// rAIPathBase ("are"): the base of the walkable-network resources, a list
// of hierarchy areas (named regions with shapes, a node index range, an
// attribute word and a place in a tree of areas). rAIPathBaseXml
// ("are.xml") is the same resource in the XML object form; the navigation
// mesh keeps its areas in its own file through readAreas / writeAreas.
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzGeometry;

class rAIPathBase : public cResource {
    KZ_DTI_DECLARE(rAIPathBase)
public:
    class HierarchyArea : public KzObject {
        KZ_DTI_DECLARE(HierarchyArea)
    public:
        HierarchyArea() = default;
        ~HierarchyArea() override;
        HierarchyArea(const HierarchyArea&) = delete;
        HierarchyArea& operator=(const HierarchyArea&) = delete;
        void createProperty(KzPropertyList* list) override;

        KzGeometry* getGeometry(u32 i) const { return i < mNumberOfGeometry ? mppGeometry[i] : nullptr; }
        // Takes the shape into entry i (the old one deleted); a shape held
        // by another entry, or an index past the count, is refused.
        void setGeometry(KzObject* geometry, u32 i);
        // n empty entries (the old shapes deleted); n is kept within 255.
        void resizeGeometries(u32 n);
        u32 getChild(u32 i) const { return i < mNumberOfChild ? mpChild[i] : 0xFFFFFFFFu; }
        void setChild(u32 value, u32 i) {
            if (i < mNumberOfChild) mpChild[i] = static_cast<u8>(value);
        }
        void resizeChildren(u32 n);
        u32 getLink(u32 i) const { return i < mNumberOfLink ? mpLink[i] : 0xFFFFFFFFu; }
        void setLink(u32 value, u32 i) {
            if (i < mNumberOfLink) mpLink[i] = static_cast<u8>(value);
        }
        void resizeLinks(u32 n);

        KzString mName;
        u8 mNumberOfGeometry = 0;
        KzGeometry** mppGeometry = nullptr;
        u16 mID = 0;
        u16 mFirstIndex = 0;
        u16 mLastIndex = 0;
        u32 mAttribute = 0;
        s16 mParentID = -1;
        u8* mpChild = nullptr;
        u8 mNumberOfChild = 0;
        u8* mpLink = nullptr;
        u8 mNumberOfLink = 0;

    private:
        KzObject* getGeometryObject(u32 i) const;
        u32 getGeometryCount() const { return mNumberOfGeometry; }
        u32 getChildCount() const { return mNumberOfChild; }
        u32 getLinkCount() const { return mNumberOfLink; }
    };

    // Names are kept below this many bytes (the reader's buffer holds 256).
    static constexpr u32 MAX_NAME = 255;

    rAIPathBase();
    ~rAIPathBase() override;

    const char* getExtension() override { return "are"; }
    // A bare path base carries nothing in its own file.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override {}
    void createProperty(KzPropertyList* list) override;

    u32 getAreaCount() const { return mNumberOfArea; }
    HierarchyArea* getArea(u32 i) const { return i < mNumberOfArea ? mppArea[i] : nullptr; }
    // Takes the area into entry i (the old one deleted); an area held by
    // another entry, or an index past the count, is refused.
    void setArea(KzObject* area, u32 i);
    // n empty entries, the old areas deleted.
    void resizeAreas(u32 n);

    // The binary area section. False for a section the bytes left cannot
    // hold, a name of 256 bytes or more, or no memory: the areas held are
    // then the ones read so far.
    bool readAreas(KzBufferedReader& reader, u32 end);
    void writeAreas(KzBufferedWriter& writer);
    u16 getTotalChildCount() const { return mTotalChild; }
    u16 getTotalLinkCount() const { return mTotalLink; }

protected:
    // After the XML object form: no area or shape held twice.
    void dropSharedObjects();
    // Exchanges the areas and totals with another path base.
    void swapAreas(rAIPathBase& other);

private:
    KzObject* getAreaObject(u32 i) const { return getArea(i); }
    u32 getAreaCountValue() const { return mNumberOfArea; }
    void resizeAreasValue(u32 n) { resizeAreas(n); }

    HierarchyArea** mppArea = nullptr;
    u16 mNumberOfArea = 0;
    u16 mTotalChild = 0;
    u16 mTotalLink = 0;
};

class rAIPathBaseXml : public rAIPathBase {
    KZ_DTI_DECLARE(rAIPathBaseXml)
public:
    rAIPathBaseXml();
    const char* getExtension() override { return "are.xml"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
};
