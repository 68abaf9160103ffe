#include "prog/game/chara/player/cActionCommandNetSync.h"

#include <cmath>
#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzOBB.h"
#include "prog/game/chara/player/sActionCommand.h"

using NetSyncParam = cActionCommand::cNetSyncParam;
using NetSyncSerial = cActionCommand::cNetSyncParamSerial;
using NetSyncZone = cActionCommand::cNetSyncParamZone;
using NetSyncSphere = cActionCommand::cNetSyncParamZoneSphere;
using NetSyncCapsule = cActionCommand::cNetSyncParamZoneCapsule;
using NetSyncOBB = cActionCommand::cNetSyncParamZoneOBB;

KZ_DTI_DEFINE_NAMED(NetSyncParam, "cActionCommand::cNetSyncParam", KzObject_Game<KzMemoryAllocator::GLOBAL>, 0,
                    KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(NetSyncSerial, "cActionCommand::cNetSyncParamSerial", NetSyncParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(NetSyncZone, "cActionCommand::cNetSyncParamZone", NetSyncParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(NetSyncSphere, "cActionCommand::cNetSyncParamZoneSphere", NetSyncZone, 0, 0, true);
KZ_DTI_DEFINE_NAMED(NetSyncCapsule, "cActionCommand::cNetSyncParamZoneCapsule", NetSyncZone, 0, 0, true);
KZ_DTI_DEFINE_NAMED(NetSyncOBB, "cActionCommand::cNetSyncParamZoneOBB", NetSyncZone, 0, 0, true);

namespace {

// Exact little-endian reads: false once the body has ended.
bool netSyncRead32(KzBufferedReader* r, u32* out) {
    u8 b[4];
    if (r->read(b, 4) != 4) return false;
    *out = static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
           static_cast<u32>(b[3]) << 24;
    return true;
}
bool netSyncReadS32(KzBufferedReader* r, s32* out) {
    u32 v;
    if (!netSyncRead32(r, &v)) return false;
    *out = static_cast<s32>(v);
    return true;
}
bool netSyncReadF32(KzBufferedReader* r, f32* out) {
    u32 v;
    if (!netSyncRead32(r, &v)) return false;
    std::memcpy(out, &v, 4);
    return true;
}
bool netSyncReadVector(KzBufferedReader* r, KzVector3* v) {
    return netSyncReadF32(r, &v->x) && netSyncReadF32(r, &v->y) && netSyncReadF32(r, &v->z) &&
           netSyncReadF32(r, &v->w);
}
void netSyncWriteVector(KzBufferedWriter* w, const KzVector3& v) {
    w->writeF32(v.x);
    w->writeF32(v.y);
    w->writeF32(v.z);
    w->writeF32(v.w);
}
bool netSyncFinite(const KzVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool netSyncSameClass(const NetSyncParam* a, const NetSyncParam* b) {
    return b && a->getDTI()->getID() == b->getDTI()->getID();
}

}  // namespace

NetSyncParam::cNetSyncParam() : mPlayerID(sActionCommand::netLink().getSelfMemberId()) {}

void NetSyncParam::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mPlayerID", KzProperty::ATTR_READONLY, this, &mPlayerID));
    list->add(KzProperty::field("mID", KzProperty::ATTR_READONLY, this, &mID));
}

void NetSyncParam::writeFields(KzBufferedWriter* w) const {
    w->writeS32(mPlayerID);
    w->writeU32(mID);
}

bool NetSyncParam::readFields(KzBufferedReader* r) { return netSyncReadS32(r, &mPlayerID) && netSyncRead32(r, &mID); }

void NetSyncParam::writeParam(KzStream* stream, const cNetSyncParam* param) {
    if (!stream || !param) return;
    KzBufferedWriter writer(stream);
    writer.writeU32(param->getDTI()->getID());
    param->writeFields(&writer);
}

NetSyncParam* NetSyncParam::readParam(KzStream* stream) {
    if (!stream) return nullptr;
    KzBufferedReader reader(stream);
    u32 id = 0;
    if (!netSyncRead32(&reader, &id)) return nullptr;
    // Only a concrete net-sync parameter is made: a peer names no other class.
    KzDTI* dti = KzDTI::findById(id);
    if (!dti || dti->isAbstract() || !dti->isKindOf(&NetSyncParam::DTI)) return nullptr;
    KzObject* object = dti->newInstance();
    if (!object) return nullptr;
    auto* param = static_cast<NetSyncParam*>(object);
    if (!param->readFields(&reader)) {
        delete param;
        return nullptr;
    }
    return param;
}

NetSyncParam* NetSyncParam::clone() const {
    u8 buffer[256];
    u32 written = 0;
    {
        KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
        writeParam(&out, this);
        written = out.tell();
    }
    KzMemoryStream in(buffer, written, KzMemoryStream::MODE_READ);
    NetSyncParam* copy = readParam(&in);
    if (copy) {
        copy->mWaitSec = mWaitSec;
        copy->mWaitTimer = mWaitTimer;
    }
    return copy;
}

// ---- serial -------------------------------------------------------------------------------

void NetSyncSerial::createProperty(KzPropertyList* list) {
    NetSyncParam::createProperty(list);
    list->add(KzProperty::field("mSerialID", KzProperty::ATTR_READONLY, this, &mSerialID));
}

bool NetSyncSerial::isSame(const cNetSyncParam* other) const {
    return netSyncSameClass(this, other) && static_cast<const NetSyncSerial*>(other)->mSerialID == mSerialID;
}

void NetSyncSerial::writeFields(KzBufferedWriter* w) const {
    NetSyncParam::writeFields(w);
    w->writeU16(mSerialID);
}

bool NetSyncSerial::readFields(KzBufferedReader* r) {
    if (!NetSyncParam::readFields(r)) return false;
    u8 b[2];
    if (r->read(b, 2) != 2) return false;
    mSerialID = static_cast<u16>(b[0] | b[1] << 8);
    return true;
}

// ---- zones --------------------------------------------------------------------------------

void NetSyncZone::createProperty(KzPropertyList* list) {
    NetSyncParam::createProperty(list);
    list->add(KzProperty::field("mZoneType", KzProperty::ATTR_READONLY, this, &mZoneType));
}

void NetSyncZone::writeFields(KzBufferedWriter* w) const {
    NetSyncParam::writeFields(w);
    w->writeS32(mZoneType);
}

bool NetSyncZone::readFields(KzBufferedReader* r) { return NetSyncParam::readFields(r) && netSyncReadS32(r, &mZoneType); }

void NetSyncSphere::createProperty(KzPropertyList* list) {
    NetSyncZone::createProperty(list);
    list->add(KzProperty::field("mPos", KzProperty::ATTR_READONLY, this, &mPos));
    list->add(KzProperty::field("mRadius", KzProperty::ATTR_READONLY, this, &mRadius));
}

bool NetSyncSphere::isSame(const cNetSyncParam* other) const {
    if (!netSyncSameClass(this, other)) return false;
    const auto* o = static_cast<const NetSyncSphere*>(other);
    // A zone with a number that is not finite conflicts with nothing.
    if (!netSyncFinite(mPos) || !netSyncFinite(o->mPos) || !std::isfinite(mRadius) || !std::isfinite(o->mRadius))
        return false;
    const f32 dx = mPos.x - o->mPos.x;
    const f32 dy = mPos.y - o->mPos.y;
    const f32 dz = mPos.z - o->mPos.z;
    const f32 r = mRadius + o->mRadius;
    return r * r >= dx * dx + dy * dy + dz * dz;
}

void NetSyncSphere::writeFields(KzBufferedWriter* w) const {
    NetSyncZone::writeFields(w);
    netSyncWriteVector(w, mPos);
    w->writeF32(mRadius);
}

bool NetSyncSphere::readFields(KzBufferedReader* r) {
    return NetSyncZone::readFields(r) && netSyncReadVector(r, &mPos) && netSyncReadF32(r, &mRadius);
}

void NetSyncCapsule::createProperty(KzPropertyList* list) {
    NetSyncZone::createProperty(list);
    list->add(KzProperty::field("mSpos", KzProperty::ATTR_READONLY, this, &mSpos));
    list->add(KzProperty::field("mEpos", KzProperty::ATTR_READONLY, this, &mEpos));
    list->add(KzProperty::field("mRadius", KzProperty::ATTR_READONLY, this, &mRadius));
}

bool NetSyncCapsule::isSame(const cNetSyncParam* other) const {
    if (!netSyncSameClass(this, other)) return false;
    const auto* o = static_cast<const NetSyncCapsule*>(other);
    if (!netSyncFinite(mSpos) || !netSyncFinite(mEpos) || !netSyncFinite(o->mSpos) || !netSyncFinite(o->mEpos) ||
        !std::isfinite(mRadius) || !std::isfinite(o->mRadius))
        return false;
    KzCapsule a;
    a.p0 = KzVector3(mSpos.x, mSpos.y, mSpos.z, 0.0f);
    a.p1 = KzVector3(mEpos.x, mEpos.y, mEpos.z, 0.0f);
    a.r = mRadius;
    KzCapsule b;
    b.p0 = KzVector3(o->mSpos.x, o->mSpos.y, o->mSpos.z, 0.0f);
    b.p1 = KzVector3(o->mEpos.x, o->mEpos.y, o->mEpos.z, 0.0f);
    b.r = o->mRadius;
    return isHitCapsuleCapsule(a, b);
}

void NetSyncCapsule::writeFields(KzBufferedWriter* w) const {
    NetSyncZone::writeFields(w);
    netSyncWriteVector(w, mSpos);
    netSyncWriteVector(w, mEpos);
    w->writeF32(mRadius);
}

bool NetSyncCapsule::readFields(KzBufferedReader* r) {
    return NetSyncZone::readFields(r) && netSyncReadVector(r, &mSpos) && netSyncReadVector(r, &mEpos) &&
           netSyncReadF32(r, &mRadius);
}

NetSyncOBB::cNetSyncParamZoneOBB() : mCoord(KzMatrix::identity()) {}

void NetSyncOBB::createProperty(KzPropertyList* list) {
    NetSyncZone::createProperty(list);
    list->add(KzProperty::field("mCoord", KzProperty::ATTR_READONLY, this, &mCoord));
    list->add(KzProperty::field("mExtent", KzProperty::ATTR_READONLY, this, &mExtent));
}

bool NetSyncOBB::isSame(const cNetSyncParam* other) const {
    if (!netSyncSameClass(this, other)) return false;
    const auto* o = static_cast<const NetSyncOBB*>(other);
    for (const NetSyncOBB* box : {this, o}) {
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                if (!std::isfinite(box->mCoord.m[i][j])) return false;
        if (!netSyncFinite(box->mExtent)) return false;
    }
    KzOBB a;
    a.coord = mCoord;
    a.extent = KzVector3(mExtent.x, mExtent.y, mExtent.z, 0.0f);
    KzOBB b;
    b.coord = o->mCoord;
    b.extent = KzVector3(o->mExtent.x, o->mExtent.y, o->mExtent.z, 0.0f);
    return isHitOBBOBB(a, b);
}

void NetSyncOBB::writeFields(KzBufferedWriter* w) const {
    NetSyncZone::writeFields(w);
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j) w->writeF32(mCoord.m[i][j]);
    netSyncWriteVector(w, mExtent);
}

bool NetSyncOBB::readFields(KzBufferedReader* r) {
    if (!NetSyncZone::readFields(r)) return false;
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j)
            if (!netSyncReadF32(r, &mCoord.m[i][j])) return false;
    return netSyncReadVector(r, &mExtent);
}
