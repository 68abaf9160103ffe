#include "engine/collision_model/uScrollCollisionGeometryModel.h"

#include "engine/collision/cScrGeometryParam.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/collision_model/rGeometry2.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/collision_model/rGeometry3.h"
#include "engine/collision_model/uGeometry2.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/model/uModel.h"
#include "engine/unit/sUnit.h"

KZ_DTI_DEFINE(uScrollCollisionGeometryModel, uScrollCollision, 0, 0);
KZ_DTI_DEFINE(uScrollCollisionGeometryGroupModel, uScrollCollision, 0, 0);

namespace {

// The shapes of a "geo2" (its array) or a "geo3" (the group at the unit's
// element index), in local space, with their parameter objects.
bool scrollModelReadShapes(cResource* resource, u32 elementIndex, uScrollCollisionGeometry::ResourceShapes* out) {
    if (!resource || !out) return false;
    if (resource->getDTI()->isKindOf(&rGeometry2::DTI)) {
        const rGeometry2::cGeometryArray* array = static_cast<rGeometry2*>(resource)->getGeometryArray();
        if (!array) return false;
        for (u32 i = 0; i < array->getGeometryNum(); ++i) {
            out->geometries.push_back(array->getLocalGeometry(i));
            out->params.push_back(array->getAddonObject(i));
        }
        out->groupParam = array->getNodeParam();
        return true;
    }
    if (resource->getDTI()->isKindOf(&rGeometry3::DTI)) {
        const nCollision::cGeometryJointGroup* group = static_cast<rGeometry3*>(resource)->getGroup(elementIndex);
        if (!group) return false;
        for (u32 i = 0; i < group->getGeometryNum(); ++i) {
            out->geometries.push_back(group->getGeometry(i));
            out->params.push_back(group->getGeometryFreeObject(i));
        }
        out->groupParam = group->getFreeObject();
        return true;
    }
    return false;
}

// Installed when the program (or a test) loads this folder's units.
const bool kScrollModelReaderInstalled = [] {
    uScrollCollisionGeometry::setResourceReader(&scrollModelReadShapes);
    return true;
}();

bool scrollModelEarlierLine(const cUnit* owner, const cUnit* self) {
    return owner && owner->getMoveLine() < self->getMoveLine();
}

bool scrollModelOwnerGone(const uModel* owner) {
    const u32 state = owner->getState();
    return state == cUnit::STATE_KILL || state == cUnit::STATE_DYING;
}

}  // namespace

// ---- one geometry set ----

uScrollCollisionGeometryModel::uScrollCollisionGeometryModel() {
    (void)kScrollModelReaderInstalled;
    mDrawMode = 1;
}

uScrollCollisionGeometryModel::~uScrollCollisionGeometryModel() {
    if (mpScrollUnit) {
        // The scroll unit, whose owner flag stays set, removes itself at
        // its next update.
        mpScrollUnit->clearOwner();
        if (mOwnsScrollUnit) delete mpScrollUnit;
        mpScrollUnit = nullptr;
    }
    if (!mGroupMode) {
        if (mpResource) mpResource->release();
        deleteGeometryUnit();
    }
    mpResource = nullptr;
}

void uScrollCollisionGeometryModel::deleteGeometryUnit() {
    if (!mGroupMode) delete mpGeometryUnit;
    mpGeometryUnit = nullptr;
}

bool uScrollCollisionGeometryModel::setResource(rGeometry2* resource) {
    if (!mGroupMode && mpResource) mpResource->release();
    mpResource = resource;
    if (resource && !mGroupMode) resource->addRef();
    rebuild();
    return true;
}

void uScrollCollisionGeometryModel::setOwnerModel(uModel* model) {
    if (!scrollModelEarlierLine(model, this)) return;
    mOwnerRegistered = true;
    mpOwnerModel = model;
    rebuild();
}

void uScrollCollisionGeometryModel::attachToGroup(uModel* owner, uScrollCollisionGeometryGroupModel* group,
                                                  uGeometry2* geometryUnit) {
    mpParentGroup = group;
    mGroupMode = true;
    mpGeometryUnit = geometryUnit;
    if (!scrollModelEarlierLine(owner, this)) return;
    mOwnerRegistered = true;
    mpOwnerModel = owner;
    rebuild();
}

void uScrollCollisionGeometryModel::rebuild() {
    if (!mpOwnerModel) return;
    if (!mGroupMode) {
        if (!mpResource) {
            deleteGeometryUnit();
            return;
        }
        if (!mpGeometryUnit) mpGeometryUnit = new uGeometry2();
        mpGeometryUnit->setAttachModel(mpOwnerModel);
        mpGeometryUnit->setResource(mpResource);
    }
    if (!mpGeometryUnit) return;
    if (!mpScrollUnit) {
        mpScrollUnit = new uScrollCollisionGeometry();
        const u32 base = mGroupMode && mpParentGroup ? mpParentGroup->getMoveLine() : getMoveLine();
        sUnit* units = sUnit::getInstance();
        mOwnsScrollUnit = !units || !units->addUnit(base + 1, mpScrollUnit, 0);
        // Kept here, the scroll unit is never started by a line: it
        // registers at once.
        if (mOwnsScrollUnit) mpScrollUnit->init();
        mpScrollUnit->setOwner(this);
    }
    KzObject* nodeParam = mpGeometryUnit->getNodeParam();
    if (nodeParam && nodeParam->getDTI() == &nCollision::cScrGeometryGroupParam::DTI)
        mpScrollUnit->setFilter(static_cast<nCollision::cScrGeometryGroupParam*>(nodeParam)->mFilter);
    const u32 n = mpGeometryUnit->getGeometryCount();
    mpScrollUnit->setGeometryNum(n);
    for (u32 i = 0; i < n; ++i) {
        KzObject* param = mpGeometryUnit->getGeometryParam(i);
        if (!param || param->getDTI() != &nCollision::cScrGeometryParam::DTI) continue;
        const auto* p = static_cast<const nCollision::cScrGeometryParam*>(param);
        const u32 record[uScrollCollisionGeometry::ATTR_RECORD_WORDS] = {
            p->mAttribute, p->mUserAttribute[0], p->mUserAttribute[1], p->mUserAttribute[2], p->mUserAttribute[3],
            0, 0, 0};
        mpScrollUnit->getGeometryInfo(i)->setAttribute(record);
    }
    mpScrollUnit->setStopSetControl(false);
    mpScrollUnit->setReserveMatrix(KzMatrix::identity(), false);
}

void uScrollCollisionGeometryModel::move() {
    if (!mpGeometryUnit) return;
    mpGeometryUnit->move();
    if (!mpOwnerModel) {
        if (!mGroupMode && mOwnerRegistered) kill();
        return;
    }
    const u32 ownerState = mpOwnerModel->getState();
    if (ownerState == STATE_DYING || (ownerState == STATE_KILL && !mGroupMode)) {
        kill();
        return;
    }
    if (!mpScrollUnit) return;
    if (mpGeometryUnit->isActive()) {
        mpScrollUnit->setFlagBits(FLAG_MOVE, true);
        const u32 n = mpGeometryUnit->getGeometryCount();
        for (u32 i = 0; i < n && i < mpScrollUnit->getGeometryNum(); ++i) {
            KzGeometry* source = mpGeometryUnit->getGeometry(i);
            if (!source) continue;
            auto* info = mpScrollUnit->getGeometryInfoForWrite(i);
            info->setType(source->getType());
            if (KzGeometry* own = info->getGeometry()) own->copy(source);
        }
    } else {
        mpScrollUnit->setFlagBits(FLAG_MOVE, false);
    }
}

void uScrollCollisionGeometryModel::lateMove() {
    if (mpGeometryUnit) mpGeometryUnit->lateMove();
}

bool uScrollCollisionGeometryModel::getActiveProperty() const { return mpGeometryUnit && mpGeometryUnit->isActive(); }

void uScrollCollisionGeometryModel::setActiveProperty(bool on) {
    if (mpGeometryUnit) mpGeometryUnit->setActive(on);
}

bool uScrollCollisionGeometryModel::getDrawProperty() const {
    if (!mpScrollUnit || mpScrollUnit->getState() != STATE_ACTIVE) return false;
    const u32 flags = mpScrollUnit->getFlags();
    return (flags & FLAG_DRAW) && (flags & FLAG_SHOW);
}

void uScrollCollisionGeometryModel::setDrawProperty(bool on) {
    if (mpScrollUnit) mpScrollUnit->setFlagBits(FLAG_DRAW, on);
}

u32 uScrollCollisionGeometryModel::getShapeCountProperty() const {
    return mpScrollUnit ? mpScrollUnit->getGeometryNum() : 0;
}

KzObject* uScrollCollisionGeometryModel::getResourceObject() const { return mpResource; }
void uScrollCollisionGeometryModel::setResourceObject(KzObject* object) {
    setResource(object && object->getDTI()->isKindOf(&rGeometry2::DTI) ? static_cast<rGeometry2*>(object) : nullptr);
}
KzObject* uScrollCollisionGeometryModel::getOwnerObject() const { return mpOwnerModel; }
void uScrollCollisionGeometryModel::setOwnerObject(KzObject* object) {
    setOwnerModel(object && object->getDTI()->isKindOf(&uModel::DTI) ? static_cast<uModel*>(object) : nullptr);
}
KzObject* uScrollCollisionGeometryModel::getGeometryUnitObject() const { return mpGeometryUnit; }
KzObject* uScrollCollisionGeometryModel::getScrollUnitObject() const { return mpScrollUnit; }
KzObject* uScrollCollisionGeometryModel::getParentObject() const { return mpParentGroup; }

void uScrollCollisionGeometryModel::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using M = uScrollCollisionGeometryModel;
    uScrollCollision::createProperty(list);
    list->add(P::group("\x8A\xEE\x96\x7B\x83\x58\x83\x4E\x83\x8D\x81\x5B\x83\x8B\x83\x52\x83\x8A\x83\x57\x83\x87\x83\x93\x8F\xEE\x95\xF1", 0x0006));  // 基本スクロールコリジョン情報
    list->add(P::accessor<P::TYPE_BOOL, &M::getActiveProperty, &M::setActiveProperty>(
        "\x83\x41\x83\x4E\x83\x65\x83\x42\x83\x75", P::ATTR_ACCESSOR | P::ATTR_NOSAVE, this));  // アクティブ
    list->add(P::accessor<P::TYPE_BOOL, &M::getDrawProperty, &M::setDrawProperty>(
        "\x95\x60\x89\xE6", P::ATTR_ACCESSOR | P::ATTR_NOSAVE, this));  // 描画
    list->add(P::groupEnd());
    list->add(P::group("\x83\x4F\x83\x8B\x81\x5B\x83\x76\x8F\xEE\x95\xF1", 0x0006));  // グループ情報
    list->add(P::field("\x83\x4F\x83\x8B\x81\x5B\x83\x76\x83\x82\x81\x5B\x83\x68", P::ATTR_READONLY, this, &mGroupMode));  // グループモード
    list->add(P::accessor<P::TYPE_CLASSREF, &M::getParentObject, &M::setParentObject>(
        "\x90\x65\x83\x86\x83\x6A\x83\x62\x83\x67", P::ATTR_READONLY | P::ATTR_REFERENCE, this));  // 親ユニット
    list->add(P::groupEnd());
    list->add(P::field("\x83\x49\x81\x5B\x83\x69\x81\x5B\x93\x6F\x98\x5E", P::ATTR_READONLY, this, &mOwnerRegistered));  // オーナー登録
    P resource;
    resource.initCustomAccessor(this, "\x83\x57\x83\x49\x83\x81\x83\x67\x83\x8A\x83\x8A\x83\x5C\x81\x5B\x83\x58(.geo2)", "resource",  // ジオメトリリソース(.geo2)
                                P::getterOf<P::TYPE_CLASSREF, &M::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &M::setResourceObject>(), P::ATTR_ACCESSOR, nullptr,
                                nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_CLASSREF, &M::getOwnerObject, &M::setOwnerObject>(
        "\x83\x49\x81\x5B\x83\x69\x81\x5B\x83\x82\x83\x66\x83\x8B(uModel)", P::ATTR_ACCESSOR | P::ATTR_REFERENCE, this));  // オーナーモデル(uModel)
    list->add(P::accessor<P::TYPE_CLASSREF, &M::getGeometryUnitObject, &M::setGeometryUnitObject>(
        "\x83\x57\x83\x49\x83\x81\x83\x67\x83\x8A\x83\x86\x83\x6A\x83\x62\x83\x67", 0, this));  // ジオメトリユニット
    list->add(P::accessor<P::TYPE_CLASSREF, &M::getScrollUnitObject, &M::setScrollUnitObject>(
        "\x8A\xEE\x96\x7BSCR\x83\x86\x83\x6A\x83\x62\x83\x67", P::ATTR_REFERENCE, this));  // 基本SCRユニット
    list->add(P::accessor<P::TYPE_U32, &M::getShapeCountProperty, &M::setShapeCountProperty>(
        "\x8C\x60\x8F\xF3\x90\x94", P::ATTR_ACCESSOR | P::ATTR_NOSAVE, this));  // 形状数
}

// ---- a group of sets ----

uScrollCollisionGeometryGroupModel::uScrollCollisionGeometryGroupModel()
    : mElementClass(&uScrollCollisionGeometryModel::DTI) {
    mDrawMode = 1;
    mModelList.mAutoDelete = true;
}

uScrollCollisionGeometryGroupModel::~uScrollCollisionGeometryGroupModel() {
    if (mpResource) mpResource->release();
    mpResource = nullptr;
    // The models point at the group unit's geometry units: they go first.
    mModelList.clear(true);
    delete mpGroupUnit;
    mpGroupUnit = nullptr;
}

uScrollCollisionGeometryModel* uScrollCollisionGeometryGroupModel::getModel(u32 i) const {
    return i < mModelList.mLength ? static_cast<uScrollCollisionGeometryModel*>(mModelList.mpArray[i]) : nullptr;
}

bool uScrollCollisionGeometryGroupModel::setResource(rGeometry2Group* resource) {
    if (resource) resource->addRef();
    if (mpResource) mpResource->release();
    mpResource = resource;
    rebuild();
    return true;
}

void uScrollCollisionGeometryGroupModel::setOwnerModel(uModel* model) {
    if (!scrollModelEarlierLine(model, this)) return;
    mOwnerRegistered = true;
    mpOwnerModel = model;
    rebuild();
}

void uScrollCollisionGeometryGroupModel::rebuild() {
    if (!mpResource) {
        mModelList.clear(false);
        delete mpGroupUnit;
        mpGroupUnit = nullptr;
        return;
    }
    if (!mpGroupUnit) mpGroupUnit = new uGeometry2Group();
    if (!mpOwnerModel) return;
    mpGroupUnit->setAttachModel(mpOwnerModel);
    mpGroupUnit->setResource(mpResource);
    const u32 n = mpResource->getGeometryResourceNum();
    while (mModelList.mLength > n) mModelList.eraseAt(mModelList.mLength - 1);
    while (mModelList.mLength < n) {
        KzDTI* dti = mElementClass.getDti();
        KzObject* made = dti ? dti->newInstance() : nullptr;
        if (!made || !made->getDTI()->isKindOf(&uScrollCollisionGeometryModel::DTI)) {
            delete made;
            return;
        }
        // The models move inside this unit's passes, on its line.
        static_cast<cUnit*>(made)->setMoveLine(getMoveLine());
        mModelList.add(made);
    }
    for (u32 i = 0; i < n; ++i) getModel(i)->attachToGroup(mpOwnerModel, this, mpGroupUnit->getGeometryUnit(i));
}

bool uScrollCollisionGeometryGroupModel::passesRun() {
    if (!mpOwnerModel) {
        if (mOwnerRegistered) kill();
        return false;
    }
    if (scrollModelOwnerGone(mpOwnerModel)) {
        kill();
        return false;
    }
    return mpGroupUnit && mpGroupUnit->getGeometryUnitNum() > 0;
}

void uScrollCollisionGeometryGroupModel::move() {
    if (!passesRun()) return;
    mpGroupUnit->move();
    for (u32 i = 0; i < mModelList.mLength; ++i) getModel(i)->move();
}

void uScrollCollisionGeometryGroupModel::finalMove() {
    if (!passesRun()) return;
    mpGroupUnit->finalMove();
    for (u32 i = 0; i < mModelList.mLength; ++i) getModel(i)->finalMove();
}

void uScrollCollisionGeometryGroupModel::lateMove() {
    if (!passesRun()) return;
    mpGroupUnit->lateMove();
    for (u32 i = 0; i < mModelList.mLength; ++i) getModel(i)->lateMove();
}

KzObject* uScrollCollisionGeometryGroupModel::getResourceObject() const { return mpResource; }
void uScrollCollisionGeometryGroupModel::setResourceObject(KzObject* object) {
    setResource(object && object->getDTI()->isKindOf(&rGeometry2Group::DTI) ? static_cast<rGeometry2Group*>(object)
                                                                             : nullptr);
}
KzObject* uScrollCollisionGeometryGroupModel::getOwnerObject() const { return mpOwnerModel; }
void uScrollCollisionGeometryGroupModel::setOwnerObject(KzObject* object) {
    setOwnerModel(object && object->getDTI()->isKindOf(&uModel::DTI) ? static_cast<uModel*>(object) : nullptr);
}
KzObject* uScrollCollisionGeometryGroupModel::getGroupUnitObject() const { return mpGroupUnit; }

void uScrollCollisionGeometryGroupModel::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using M = uScrollCollisionGeometryGroupModel;
    uScrollCollision::createProperty(list);
    list->add(P::field("\x83\x49\x81\x5B\x83\x69\x81\x5B\x93\x6F\x98\x5E", P::ATTR_READONLY, this, &mOwnerRegistered));  // オーナー登録
    P resource;
    resource.initCustomAccessor(this, "\x83\x57\x83\x49\x83\x81\x83\x67\x83\x8A\x83\x4F\x83\x8B\x81\x5B\x83\x76\x83\x8A\x83\x5C\x81\x5B\x83\x58(.geo2g)", "resource",  // ジオメトリグループリソース(.geo2g)
                                P::getterOf<P::TYPE_CLASSREF, &M::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &M::setResourceObject>(), P::ATTR_ACCESSOR, nullptr,
                                nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_CLASSREF, &M::getOwnerObject, &M::setOwnerObject>(
        "\x83\x49\x81\x5B\x83\x69\x81\x5B\x83\x82\x83\x66\x83\x8B(uModel)", P::ATTR_ACCESSOR | P::ATTR_REFERENCE, this));  // オーナーモデル(uModel)
    list->add(P::accessor<P::TYPE_CLASSREF, &M::getGroupUnitObject, &M::setGroupUnitObject>(
        "\x83\x57\x83\x49\x83\x81\x83\x67\x83\x8A\x83\x4F\x83\x8B\x81\x5B\x83\x76\x83\x86\x83\x6A\x83\x62\x83\x67", 0, this));  // ジオメトリグループユニット
    list->add(P::group("\x83\x57\x83\x49\x83\x81\x83\x67\x83\x8A\x83\x86\x83\x6A\x83\x62\x83\x67\x83\x8A\x83\x58\x83\x67(Frame)", 0x0006));  // ジオメトリユニットリスト(Frame)
    list->add(P::objectField("\x83\x57\x83\x49\x83\x81\x83\x67\x83\x8A\x83\x86\x83\x6A\x83\x62\x83\x67\x83\x8A\x83\x58\x83\x67", P::TYPE_CLASS, P::ATTR_READONLY, this, &mModelList,  // ジオメトリユニットリスト
                             &KzArray::DTI));
    list->add(P::groupEnd());
}
