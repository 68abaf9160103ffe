#pragma once
// The parameter objects that geometry files attach for the scroll
// collision: cScrGeometryParam to one shape (its attribute word and four
// user words), cScrGeometryGroupParam to a shape group (the group's scroll
// type and its group of 32). Their reflected names are Shift-JIS texts,
// the keys of the stored values byte for byte (trailing spaces included).
#include "engine/collision/cScrCommonFilter.h"

namespace nCollision {

class cScrGeometryParam : public KzObject {
    KZ_DTI_DECLARE(cScrGeometryParam)
public:
    void createProperty(KzPropertyList* list) override;

    u32 mAttribute = 0x3FFFFFFFu;
    u32 mUserAttribute[4] = {};
};

class cScrGeometryGroupParam : public KzObject {
    KZ_DTI_DECLARE(cScrGeometryGroupParam)
public:
    void createProperty(KzPropertyList* list) override;

    cScrCommonFilter mFilter;
};

}  // namespace nCollision
