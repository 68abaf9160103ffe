#include "prog/game/chara/player/uActionIcon.h"

#include <cmath>

#include "engine/app/sMain.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/unit/uCoord.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE(uActionIcon, cUnit, 0, 0);
KZ_DTI_DEFINE_NAMED(uActionIcon::cIconParam, "uActionIcon::cIconParam", KzObject, 0, 0, true);
KZ_DTI_DEFINE(uActionIcon2D, uActionIcon, 0, 0);
KZ_DTI_DEFINE(uActionIcon3D, uActionIcon, 0, 0);

namespace {

constexpr s32 kIconPictures[21] = {uActionIcon::STOPPED, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 14, 14, 10, 11, 12, 13,
                                   14, 15, 16};
// The two pictures of the floating icon: action type 12 and every other.
constexpr s32 kIconFloatPictureA = 0;
constexpr s32 kIconFloatPictureB = 1;

f32 iconFrameTime() {
    const sMain* main = sMain::getInstance();
    return main ? main->mDeltaTime : 1.0f;
}

}  // namespace

void uActionIcon::cIconParam::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mType", 0, this, &mType));
    list->add(P::field("mIconPos", 0, this, &mIconPos));
    list->add(P::field("mIconNormal", 0, this, &mIconNormal));
    list->add(P::objectField("mpParent", P::ATTR_NOSAVE, this, &mpParent, &cUnit::DTI));
    list->add(P::field("mParentNo", 0, this, &mParentNo));
}

uActionIcon::uActionIcon(cActionCommand* command) : mpCommand(command) {
    // Icons belong to the GUI's draw view; until the GUI system publishes
    // its view number, view 0 stands for it.
    setDrawView(1u);
}

uActionIcon::~uActionIcon() = default;

void uActionIcon::init() {
    cUnit::init();
    if (mpCommand) mpCommand->restart();
}

s32 uActionIcon::pictureOf(s32 actionType) {
    if (actionType < 0 || actionType > 20) return STOPPED;
    return kIconPictures[actionType];
}

s32 uActionIcon::checkDraw() {
    if (!mpCommand) return -1;
    const s32 state = mpCommand->getIconState();
    if (!isPlaying() || state == 0) return -1;
    sActionCommand* system = sActionCommand::peekInstance();
    if (!system) return -1;
    if (cActionCommand::getPriorityRank(system->mTopPriority) > cActionCommand::getPriorityRank(mpCommand->mPriority))
        return -1;
    if (mpCommand->mBackup[1].mInputType != 0 && system->mInputDevice == sGamePad::DEVICE_KEYBOARD_MOUSE &&
        mpCommand->mSelectBackupType != 1)
        return -1;
    if (system->mIconDrawn) return -1;
    system->mIconDrawn = 1;
    return state;
}

// ---- 2D -----------------------------------------------------------------------------------

void uActionIcon2D::refresh() {
    if (!mpCommand) return;
    const s32 state = mpCommand->getIconState();
    mIconState = state;
    const bool alternative = state == 2;
    mGUIActionIcon.show(pictureOf(mpCommand->mActionType), alternative);
    mGUIActionIconBlur.mAlternative = alternative;
}

void uActionIcon2D::moveIcon() {
    if (mpCommand) mFrameTime = iconFrameTime();
}

bool uActionIcon2D::drawIcon() {
    const s32 state = checkDraw();
    if (state < 0) return false;
    if (state != mIconState) refresh();
    ++mGUIActionIcon.mDrawCount;
    ++mGUIActionIconBlur.mDrawCount;
    return true;
}

void uActionIcon2D::relayout() {
    // The GUI units rebuild their pictures for the scheme; the record keeps them.
    if (mpCommand && mGUIActionIcon.mPlaying) mGUIActionIcon.show(pictureOf(mpCommand->mActionType),
                                                                  mGUIActionIcon.mAlternative);
}

// ---- 3D -----------------------------------------------------------------------------------

void uActionIcon3D::refresh() {
    if (!mpCommand) return;
    const s32 state = mpCommand->getIconState();
    mIconState = state;
    mGUIFloatIcon.show(mpCommand->mActionType == 12 ? kIconFloatPictureA : kIconFloatPictureB, state == 2);
}

void uActionIcon3D::moveIcon() {
    if (mpCommand) mFrameTime = iconFrameTime();
}

bool uActionIcon3D::computeWorldPosition(KzVector3* out) const {
    const KzVector3& p = mpCommand->mIconParam.mIconPos;
    cUnit* parent = mpCommand->mIconParam.mpParent;
    if (!parent || !parent->isKindOf(uCoord::DTI)) {
        *out = KzVector3(p.x, p.y, p.z, 1.0f);
        return true;
    }
    const KzMatrix* m = static_cast<uCoord*>(parent)->getJointMatrix(mpCommand->mIconParam.mParentNo);
    if (!m) {
        *out = KzVector3(p.x, p.y, p.z, 1.0f);
        return true;
    }
    const f32 zx = m->m[2][0];
    const f32 zz = m->m[2][2];
    // A joint whose Z axis points straight up gives no heading.
    if (zx * zx + zz * zz <= 1.1920929e-7f) return false;
    f32 c = zz;
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    f32 a = std::acos(c);
    if (zx < 0.0f) a = -a;
    const f32 ca = std::cos(a);
    const f32 sa = std::sin(a);
    *out = KzVector3(p.x * ca + p.z * sa + m->m[3][0], p.y + m->m[3][1], -p.x * sa + p.z * ca + m->m[3][2], 1.0f);
    return true;
}

bool uActionIcon3D::drawIcon() {
    const s32 state = checkDraw();
    if (state < 0) return false;
    if (state != mIconState) refresh();
    KzVector3 at;
    if (!computeWorldPosition(&at)) return false;
    mWorldPos = at;
    ++mGUIFloatIcon.mDrawCount;
    return true;
}

void uActionIcon3D::relayout() {
    if (mpCommand && mGUIFloatIcon.mPlaying) refresh();
}
