#pragma once
// sCollision::cSbcHeightField: the height fields the collision system
// queries, one cHeightField entry each with its own filter; entries hold a
// reference to their resource and the list owns its entries.
#include "engine/collision/cScrCommonFilter.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzArray.h"

class rCollisionHeightField;

class sCollision::cSbcHeightField : public KzObject {
    KZ_DTI_DECLARE(cSbcHeightField)
public:
    class cHeightField : public KzObject {
        KZ_DTI_DECLARE(cHeightField)
    public:
        cHeightField() = default;
        ~cHeightField() override;
        cHeightField(const cHeightField&) = delete;
        cHeightField& operator=(const cHeightField&) = delete;

        nCollision::cScrCommonFilter& getFilter() { return mFilter; }
        rCollisionHeightField* getResource() const { return mpResource; }
        // Takes a reference to the new resource and drops the old one.
        void setResource(rCollisionHeightField* resource);

        u8 mEnabled = 1;

    private:
        nCollision::cScrCommonFilter mFilter;
        rCollisionHeightField* mpResource = nullptr;
    };

    cSbcHeightField();
    ~cSbcHeightField() override;

    // A new entry for the resource (enabled, default filter); its index.
    u32 add(rCollisionHeightField* resource);
    cHeightField* get(u32 index) const {
        return index < mArray.mLength ? static_cast<cHeightField*>(mArray.mpArray[index]) : nullptr;
    }
    u32 getCount() const { return mArray.mLength; }
    // Deletes every entry.
    void clear();

private:
    KzArray mArray;
};
