#include "prog/game/camera/rTurretCamera.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rTurretCamera, rCameraBase, 0, 0);

void rTurretCamera::createFileProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mMagic", 0, this, &mMagic));
    list->add(P::field("mVersion", 0, this, &mVersion));
    list->add(P::field("mPos", 0, this, &mPos));
    list->add(P::field("mRot", 0, this, &mRot));
    list->add(P::field("mFov", 0, this, &mFov));
}

void rTurretCamera::clear() {
    mMagic = TAG;
    mVersion = VERSION;
    mPos = {0.0f, 0.0f, 0.0f, 0.0f};
    mRot = {0.0f, 0.0f, 0.0f, 0.0f};
    mFov = 40.0f;
}

bool rTurretCamera::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream);
    CameraFileReader in(reader, stream);
    mMagic = in.u32v();
    if (!in.ok() || mMagic != TAG) return false;
    mVersion = in.u32v();
    if (!in.ok() || mVersion != VERSION) return false;
    const KzVector3 pos = in.vector3();
    const KzVector3 rot = in.vector3();
    const f32 fov = in.f32v();
    if (!in.ok()) return false;
    mPos = pos;
    mRot = rot;
    mFov = fov;
    return true;
}

bool rTurretCamera::save(KzStream* stream) {
    if (!stream) return false;
    mMagic = TAG;
    mVersion = VERSION;
    KzBufferedWriter out(stream);
    out.writeU32(mMagic);
    out.writeU32(mVersion);
    out.writeVector3(mPos);
    out.writeVector3(mRot);
    out.writeF32(mFov);
    out.flush();
    return true;
}
