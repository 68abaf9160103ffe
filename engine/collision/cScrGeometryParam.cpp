#include "engine/collision/cScrGeometryParam.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NAMED(nCollision::cScrGeometryParam, "nCollision::cScrGeometryParam", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nCollision::cScrGeometryGroupParam, "nCollision::cScrGeometryGroupParam", KzObject, 0, 0, true);

namespace nCollision {

void cScrGeometryParam::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::pageBegin("AddonListUI"));
    // 属性 followed by seven spaces
    list->add(P::field("\x91\xAE\x90\xAB\x20\x20\x20\x20\x20\x20\x20", 0, this, &mAttribute));
    // ユーザ属性0 .. ユーザ属性3
    list->add(P::field("\x83\x86\x81\x5B\x83\x55\x91\xAE\x90\xAB\x30", 0, this, &mUserAttribute[0]));
    list->add(P::field("\x83\x86\x81\x5B\x83\x55\x91\xAE\x90\xAB\x31", 0, this, &mUserAttribute[1]));
    list->add(P::field("\x83\x86\x81\x5B\x83\x55\x91\xAE\x90\xAB\x32", 0, this, &mUserAttribute[2]));
    list->add(P::field("\x83\x86\x81\x5B\x83\x55\x91\xAE\x90\xAB\x33", 0, this, &mUserAttribute[3]));
    list->add(P::pageEnd());
}

void cScrGeometryGroupParam::createProperty(KzPropertyList* list) {
    cScrCommonFilter::addFilterProperties(&mFilter, list,
                                          "\x91\xAE\x90\xAB",                  // 属性
                                          "\x83\x4F\x83\x8B\x81\x5B\x83\x76",  // グループ
                                          // グループインデックス
                                          "\x83\x4F\x83\x8B\x81\x5B\x83\x76\x83\x43\x83\x93\x83\x66\x83\x62\x83\x4E\x83\x58");
}

}  // namespace nCollision
