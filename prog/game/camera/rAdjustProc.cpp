#include "prog/game/camera/rAdjustProc.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rAdjustProc, rCameraBase, 0, 0);

void rAdjustProc::createFileProperty(KzPropertyList* list) {
    using P = KzProperty;
    static const char* const kEarNames[6] = {"GunRH", "KnifeRH", "ThrowRH", "GunLH", "KnifeLH", "ThrowLH"};
    list->add(P::field("mMagic", 0, this, &mMagic));
    list->add(P::field("mEscToTop", 0, this, &mEscToTop));
    list->add(P::group("mEscToEarRH"));
    for (u32 i = 0; i < 3; ++i) list->add(P::field(kEarNames[i], 0, this, &mEscToEar[i]));
    list->add(P::groupEnd());
    list->add(P::group("EscToEarLH"));
    for (u32 i = 3; i < 6; ++i) list->add(P::field(kEarNames[i], 0, this, &mEscToEar[i]));
    list->add(P::groupEnd());
    list->add(P::group("mCellHeightBehind"));
    list->add(P::field("AboveBehind", 0, this, &mAboveBehind));
    list->add(P::field("BelowBehind", 0, this, &mBelowBehind));
    list->add(P::groupEnd());
    list->add(P::group("mCellHeightAim"));
    list->add(P::field("AboveAim", 0, this, &mAboveAim));
    list->add(P::field("BelowAim", 0, this, &mBelowAim));
    list->add(P::groupEnd());
    list->add(P::field("mAdjScrRadius", 0, this, &mAdjScrRadius));
    list->add(P::field("mAdjScrAbov", 0, this, &mAdjScrAbov));
    list->add(P::field("mAdjObjRadius", 0, this, &mAdjObjRadius));
    list->add(P::field("mAdjDir", 0, this, &mAdjDir));
}

bool rAdjustProc::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream);
    CameraFileReader in(reader, stream);
    mMagic = in.u32v();
    if (!in.ok() || mMagic != TAG) return false;
    mEscToTop = in.f32v();
    for (KzVector3& ear : mEscToEar) ear = in.vector4();
    f32* values[] = {&mAboveBehind,  &mBelowBehind, &mAboveAim,     &mBelowAim,
                     &mAdjScrRadius, &mAdjScrAbov,  &mAdjObjRadius, &mAdjDir};
    for (f32* v : values) *v = in.f32v();
    return in.ok();
}

bool rAdjustProc::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter out(stream);
    out.writeU32(mMagic);
    out.writeF32(mEscToTop);
    for (const KzVector3& ear : mEscToEar) out.writeVector4(ear);
    const f32 values[] = {mAboveBehind, mBelowBehind, mAboveAim, mBelowAim, mAdjScrRadius, mAdjScrAbov, mAdjObjRadius, mAdjDir};
    for (f32 v : values) out.writeF32(v);
    out.flush();
    return true;
}
