#include "prog/game/scroll/cScrollCore.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/model/uBaseModel.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/unit/cUnit.h"
#include "prog/game/scroll/sScrollModel.h"
#include "prog/game/scroll/sScrollVisibility.h"

KZ_DTI_DEFINE(cScrollCore, KzObject, 0, 0);

cScrollCore::cScrollCore() { mLink.item = this; }

cScrollCore::cScrollCore(s32 kind, cUnit* owner) : mpOwner(owner), mKind(kind) {
    mLink.item = this;
    sScrollModel* registry = sScrollModel::getInstance();
    registry->append(this);
    mArrangeStage = registry->mCurrentStage;
    mArrangeBlock = registry->mCurrentBlock;
    mArrangeIndex = registry->mNextArrangeIndex++;
}

cScrollCore::~cScrollCore() { mLink.unlink(); }

void cScrollCore::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::pageBegin("ScrollCore"));
    list->add(P::field("Flag", 0, this, &Flag));
    list->add(P::field("mMoveMode", 0, this, &mMoveMode));
    list->add(P::field("mArrangeStage", 0, this, &mArrangeStage));
    list->add(P::field("mArrangeBlock", 0, this, &mArrangeBlock));
    list->add(P::field("mArrangeIndex", 0, this, &mArrangeIndex));
    list->add(P::pageEnd());
}

bool cScrollCore::canMove() {
    if (mMoveMode == 0) return true;
    if (mMoveMode != 1 || (Flag & FLAG_MOVED)) return false;
    Flag |= FLAG_MOVED;
    return true;
}

void cScrollCore::setVisible(bool visible, bool alsoMove) {
    if (Flag & FLAG_LOCKED) return;
    const bool moveToo = (sScrollVisibility::getInstance()->Flag & sScrollVisibility::FLAG_SWITCH_MOVE) != 0;
    if (!mpOwner) return;
    mpOwner->setFlagBits(cUnit::FLAG_DRAW, visible);
    if (alsoMove || moveToo) mpOwner->setFlagBits(cUnit::FLAG_MOVE, visible);
}

bool cScrollCore::setTextureSlot(u32 slot, u32 value) {
    if (mKind != KIND_MODEL && mKind != KIND_WATER_SURFACE) return false;
    auto* model = static_cast<uBaseModel*>(mpOwner);
    if (!model) return true;
    for (u32 i = 0; i < model->getMaterialNum(); ++i) {
        // The slot's 16-bit value with its companion word and time at zero.
        if (nDraw::Material* material = model->getMaterial(i)) {
            material->setAnimationTrack(slot, static_cast<s16>(value & 0xFFFF));
        }
    }
    return true;
}

bool cScrollCore::isName(const char* name) const {
    if (!mpOwner || !name) return false;
    const char* own = mpOwner->getName();
    return own && std::strcmp(own, name) == 0;
}

const char* cScrollCore::getName() const {
    if (!mpOwner || mKind < KIND_MODEL || mKind > KIND_WATER) return nullptr;
    return mpOwner->getName();
}

u64 cScrollCore::getUnitGroup() const { return sScrollModel::getInstance()->getStageUnitGroup(); }
