#include "engine/unit/uScheduler.h"

#include <cmath>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzString.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/sUnit.h"

KZ_DTI_DEFINE(uScheduler, cUnit, 0, 0);
KZ_DTI_DEFINE(uSchedulerEdit, uScheduler, 0, 0);

namespace {

using P = KzProperty;
using Track = rScheduler::Track;

// Float to integer toward zero, a NaN or an out-of-range value held at the
// nearest end (frames and keyed values come from files and tools).
s32 truncate(f32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 0x7FFFFF80;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<s32>(v);
}

bool unitIsLinked(const cUnit* unit) {
    sUnit* units = sUnit::getInstance();
    if (!units || !unit) return false;
    for (u32 n = 0; n < units->getLineNum(); ++n) {
        for (const cUnit* u = units->getLine(n)->mpHead; u; u = u->mpNext) {
            if (u == unit) return true;
        }
    }
    return false;
}

// The Catmull-Rom step of one component.
f32 cubic(f32 va, f32 v0, f32 v1, f32 vb, f32 t) {
    const f32 m0 = (v1 - va) * 0.5f;
    const f32 m1 = (vb - v0) * 0.5f;
    const f32 t2 = t * t;
    const f32 t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * v0 + (t3 - 2 * t2 + t) * m0 + (3 * t2 - 2 * t3) * v1 + (t3 - t2) * m1;
}

}  // namespace

uScheduler::uScheduler() = default;

uScheduler::~uScheduler() {
    releaseStates(false);
    if (mpScheduler) mpScheduler->release();
    mpScheduler = nullptr;
}

// ---- the resource and the states ------------------------------------------------------

void uScheduler::setScheduler(rScheduler* scheduler) {
    if (scheduler != mpScheduler) {
        if (scheduler) scheduler->addRef();
        if (mpScheduler) mpScheduler->release();
        mpScheduler = scheduler;
    }
    mFrame = 0.0f;
    mPrevFrame = -1.0f;
    rebuildStates();
}

void uScheduler::setSchedulerObject(KzObject* object) {
    setScheduler(object && object->isKindOf(rScheduler::DTI) ? static_cast<rScheduler*>(object) : nullptr);
}

void uScheduler::rebuildStates() {
    releaseStates(true);
    if (!mpScheduler || mpScheduler->getTrackNum() == 0) return;
    const u32 n = mpScheduler->getTrackNum();
    mpStates = new State[n];
    mTrackNum = n;
    u32 units = 0;
    for (u32 i = 0; i < n; ++i) {
        State& s = mpStates[i];
        s.mpTrack = mpScheduler->getTrack(i);
        s.mKind = s.mpTrack->kind;
        s.mField = P::marker("", P::TYPE_UNDEFINED, 0);
        if (s.mKind == rScheduler::KIND_UNIT) ++units;
    }
    if (units) {
        mpUnitList = new State*[units];
        for (u32 i = 0; i < n; ++i) {
            if (mpStates[i].mKind == rScheduler::KIND_UNIT) mpUnitList[mUnitTrackNum++] = &mpStates[i];
        }
    }
}

void uScheduler::releaseStates(bool force) {
    if (mpStates && (mKillUnits || force)) {
        for (u32 i = 0; i < mTrackNum; ++i) {
            State& s = mpStates[i];
            if (s.mKind != rScheduler::KIND_UNIT || !s.mpTrack) continue;
            // Only a unit the unit system still holds can be killed: one it
            // has deleted already (its teardown deletes line after line,
            // without killing) is not even looked at.
            cUnit* unit = s.mpTarget ? s.mAnchor.get() : nullptr;
            if (unit && unitIsLinked(unit) && unit->isValid()) unit->kill();
        }
    }
    delete[] mpStates;
    mpStates = nullptr;
    mTrackNum = 0;
    delete[] mpUnitList;
    mpUnitList = nullptr;
    mUnitTrackNum = 0;
}

void uScheduler::kill() {
    cUnit::kill();
    if (!isFix()) releaseStates(false);
}

void uScheduler::setPause(bool pause) {
    if (pause == mPause) return;
    mPause = pause;
    mPrevFrame = mFrame - 1.0f;
}

u32 uScheduler::getFrameNum() const { return mpScheduler ? mpScheduler->getFrameNum() : 0; }

KzObject* uScheduler::targetOf(State& s) const {
    if (!s.mpTarget) return nullptr;
    if (s.mAnchored) {
        s.mAnchor.check();
        if (!s.mAnchor.get()) {
            s.mpTarget = nullptr;
            s.mAnchored = false;
            s.mpFieldOwner = nullptr;
            s.mResolved = false;
            return nullptr;
        }
    }
    return s.mpTarget;
}

void uScheduler::setTarget(State& s, KzObject* target, const State* anchorFrom) {
    s.mpTarget = target;
    if (anchorFrom) {
        s.mAnchored = anchorFrom->mAnchored;
        s.mAnchor = anchorFrom->mAnchor.get();
    } else if (target && target->isKindOf(cUnit::DTI)) {
        s.mAnchored = true;
        s.mAnchor = static_cast<cUnit*>(target);
    } else {
        s.mAnchored = false;
        s.mAnchor = static_cast<cUnit*>(nullptr);
    }
}

KzObject* uScheduler::getTrackTarget(u32 index) const {
    return index < mTrackNum ? targetOf(mpStates[index]) : nullptr;
}

void uScheduler::refreshTracks() {
    if (!mpScheduler || !mpStates) return;
    for (u32 i = 0; i < mTrackNum; ++i) {
        State& s = mpStates[i];
        if (s.mKind == rScheduler::KIND_UNIT || s.mKind == rScheduler::KIND_SYSTEM ||
            s.mKind == rScheduler::KIND_NAMED || s.mKind == rScheduler::KIND_NONE)
            continue;
        s.mpTrack = mpScheduler->getTrack(i);
        s.mpFieldOwner = nullptr;
        s.mResolved = false;
    }
}

bool uScheduler::isTrackActive(u32 index) const { return index < mTrackNum && mpStates[index].mpTrack; }

KzObject* uScheduler::getUnitList(u32 index) const {
    return index < mUnitTrackNum ? targetOf(*mpUnitList[index]) : nullptr;
}

void uScheduler::setUnitList(KzObject* unit, u32 index) {
    if (index >= mUnitTrackNum || (unit && !unit->isKindOf(cUnit::DTI))) return;
    setTarget(*mpUnitList[index], unit, nullptr);
}

u32 uScheduler::findUnitTrack(const KzDTI* dti, const char* name) const {
    for (u32 i = 0; i < mUnitTrackNum; ++i) {
        const Track* t = mpUnitList[i]->mpTrack;
        if (!t || !t->dti || !dti || !t->dti->isKindOf(dti)) continue;
        if (name && std::strcmp(t->name, name) == 0) return i;
    }
    return NO_TRACK;
}

// ---- markers ----------------------------------------------------------------------------

u32 uScheduler::markerCount() const {
    const Track* m = mpScheduler ? mpScheduler->getMarkerTrack() : nullptr;
    return m ? m->keyNum : 0;
}

u32 uScheduler::markerFrame(u32 i) const { return mpScheduler->getMarkerTrack()->getKeyFrame(i); }

f32 uScheduler::markerAdjust(f32 f) const {
    const u32 count = markerCount();
    const f32 m = std::floor(f) + 1.0f;
    for (u32 i = 0; i < count; ++i) {
        const f32 marker = static_cast<f32>(markerFrame(i));
        if (marker == m) return m - 1.0f;
        if (marker > m) break;
    }
    return f;
}

u32 uScheduler::getMarkerNo() const {
    const u32 count = markerCount();
    if (count == 0) return 0;
    const s32 x = truncate(mFrame);
    for (u32 i = 0; i < count; ++i) {
        if (static_cast<s64>(markerFrame(i)) > x) return i == 0 ? 0 : i - 1;
    }
    return count - 1;
}

void uScheduler::jumpToMarker(u32 index) {
    const u32 count = markerCount();
    if (count == 0) return;
    mFrame = static_cast<f32>(markerFrame(index < count ? index : count - 1));
}

f32 uScheduler::getMarkerFrame() const {
    if (!mpScheduler) return 0.0f;
    if (markerCount() == 0) return mFrame;
    return mFrame - static_cast<f32>(markerFrame(getMarkerNo()));
}

void uScheduler::setMarkerFrame(f32 offset) {
    const u32 count = markerCount();
    if (count == 0) return;
    const u32 no = getMarkerNo();
    const f32 s = static_cast<f32>(markerFrame(no));
    const f32 e = no + 1 < count ? static_cast<f32>(markerFrame(no + 1)) : static_cast<f32>(getFrameNum());
    f32 frame = s + offset;
    if (frame > e - 1.0f) frame = e - 1.0f;
    if (frame < s) frame = s;
    mFrame = frame;
}

// ---- the frame ------------------------------------------------------------------------------

void uScheduler::move() {
    if (!mpScheduler) return;
    mFloorFrame = mpScheduler->isFloorFrame();
    const bool changed = mPrevFrame != mFrame;
    evaluate(changed);
    if (changed) mPrevFrame = mFrame;
    if (!mPause) mFrame += mSpeed * mDeltaTime;
    const f32 end = static_cast<f32>(getFrameNum());
    if (mSpeed < 0.0f && mFrame < 0.0f) {
        mFrame = mLoop ? end : 0.0f;
    } else if (mFrame >= end) {
        if (mLoop) {
            mFrame = 0.0f;
            mPrevFrame = -1.0f;
        } else {
            mFrame = end;
        }
    }
}

void uScheduler::evaluate(bool changed) {
    if (!mpScheduler) return;
    f32 f = mFrame;
    f32 p = mPrevFrame;
    if (mFloorFrame) {
        f = std::floor(f);
        p = std::floor(p);
    }
    if (mMarkerAdjust) f = markerAdjust(f);
    if (!mpStates) return;
    const s32 n = truncate(f);
    for (u32 i = 0; i < mTrackNum; ++i) {
        State& s = mpStates[i];
        if (!s.mpTrack) continue;
        switch (s.mKind) {
            case rScheduler::KIND_UNIT:
                evaluateUnitTrack(s);
                break;
            case rScheduler::KIND_SYSTEM:
                evaluateSystemTrack(s);
                break;
            case rScheduler::KIND_OBJECT: {
                State& ownerState = mpStates[s.mpTrack->word4];
                KzObject* owner = targetOf(ownerState);
                if (owner && owner != s.mpFieldOwner) {
                    if (!resolveField(s, owner)) break;
                    // The object lives in the owner's unit.
                    setTarget(s, nullptr, &ownerState);
                }
                if (!owner) {
                    s.mpTarget = nullptr;
                    s.mpFieldOwner = nullptr;
                    s.mResolved = false;
                    break;
                }
                s.mpTarget = s.mResolved ? s.mField.getObject() : nullptr;
                break;
            }
            case rScheduler::KIND_NAMED:
            case rScheduler::KIND_NONE:
                break;
            default: {
                State& ownerState = mpStates[s.mpTrack->word4];
                KzObject* owner = targetOf(ownerState);
                if (!owner) break;
                if (owner != targetOf(s) || !s.mResolved) {
                    if (!resolveField(s, owner)) break;
                    setTarget(s, owner, &ownerState);
                }
                if (changed) applyKey(s, n, f, p);
                break;
            }
        }
    }
}

void uScheduler::evaluateUnitTrack(State& s) {
    KzDTI* dti = s.mpTrack->dti;
    sUnit* units = sUnit::getInstance();
    // Without the unit system no unit can be kept; the track waits for it.
    if (!dti || !units) return;
    auto* unit = static_cast<cUnit*>(targetOf(s));
    if (!unit || !unit->isValid()) {
        KzObject* made = dti->isKindOf(&cUnit::DTI) && KzDeserializer::mayCreate(dti) ? dti->newInstance() : nullptr;
        if (!made || !units->addUnit(s.mpTrack->word4, static_cast<cUnit*>(made), 0)) {
            delete made;
            s.mpTrack = nullptr;
            return;
        }
        unit = static_cast<cUnit*>(made);
        setTarget(s, unit, nullptr);
    }
    unit->setFlagBits(FLAG_SHOW, (getFlags() & FLAG_SHOW) != 0);
    if (unit->getMoveLine() != s.mpTrack->word4) {
        units->removeUnit(unit);
        units->addUnit(s.mpTrack->word4, unit, 0);
    }
}

void uScheduler::evaluateSystemTrack(State& s) {
    KzDTI* dti = s.mpTrack->dti;
    if (!dti || s.mpTarget) return;
    cFrameClock* clock = cFrameClock::getInstance();
    KzObject* main = clock ? clock->getMainObject() : nullptr;
    if (main) {
        KzPropertyList list;
        main->createProperty(&list);
        for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
            if (p->mType != P::TYPE_CLASSREF) continue;
            KzObject* object = p->getObject();
            if (object && object->isKindOf(dti)) {
                setTarget(s, object, nullptr);
                return;
            }
        }
    }
    s.mpTrack = nullptr;
}

bool uScheduler::resolveField(State& s, KzObject* owner) {
    KzPropertyList list;
    owner->createProperty(&list);
    KzProperty* field = list.findTyped(s.mpTrack->type, s.mpTrack->name);
    if (!field) field = list.findByName(s.mpTrack->name);
    if (!field) {
        s.mpTrack = nullptr;
        s.mResolved = false;
        return false;
    }
    s.mField = *field;
    s.mField.mpNext = s.mField.mpPrev = nullptr;
    if (s.mField.isArray()) s.mField.mIndex = s.mpTrack->word12;
    s.mpFieldOwner = owner;
    s.mResolved = true;
    return true;
}

void uScheduler::applyKey(State& s, s32 n, f32 f, f32 p) {
    const Track& t = *s.mpTrack;
    const u32 count = t.keyNum;
    if (count == 0 || !s.mResolved) return;
    u32 k = s.mKeyIndex < count ? s.mKeyIndex : 0;
    if (static_cast<s64>(t.getKeyFrame(k)) > n) k = 0;
    while (k + 1 < count && static_cast<s64>(t.getKeyFrame(k + 1)) <= n) ++k;
    s.mKeyIndex = k;
    const f32 kf = static_cast<f32>(t.getKeyFrame(k));
    const u8 code = t.getKeyCode(k);
    if (code == rScheduler::KEY_TRIGGER && !(kf <= f && (p < kf || f == kf))) return;
    if (kf > mFrame) return;
    const bool next = k + 1 < count;
    f32 t01 = 0.0f;
    if (next) {
        const f32 span = static_cast<f32>(t.getKeyFrame(k + 1)) - kf;
        t01 = span > 0.0f ? (f - kf) / span : 0.0f;
    }
    const bool elapsed = code == rScheduler::KEY_HOLD_ELAPSED || code == rScheduler::KEY_HOLD_ELAPSED2;
    KzProperty& field = s.mField;
    switch (s.mKind) {
        case rScheduler::KIND_INTEGER: {
            s32 v = t.getS32(k);
            if (elapsed) {
                v = static_cast<s32>(static_cast<s64>(v) - static_cast<s64>(kf) + n);
            } else if ((code == rScheduler::KEY_LINEAR || code == rScheduler::KEY_CUBIC) && next) {
                v = truncate((1.0f - t01) * static_cast<f32>(v) + t01 * static_cast<f32>(t.getS32(k + 1)));
            }
            field.setInteger(v);
            break;
        }
        case rScheduler::KIND_VECTOR:
        case rScheduler::KIND_REAL: {
            const u32 lanes = s.mKind == rScheduler::KIND_VECTOR ? 4 : 1;
            f32 v[4] = {};
            t.getFloats(k, v, lanes);
            if (elapsed) {
                for (u32 i = 0; i < lanes; ++i) v[i] += f - kf;
            } else if (code == rScheduler::KEY_LINEAR && next) {
                f32 w[4] = {};
                t.getFloats(k + 1, w, lanes);
                for (u32 i = 0; i < lanes; ++i) v[i] = (1.0f - t01) * v[i] + t01 * w[i];
            } else if (code == rScheduler::KEY_CUBIC && next) {
                f32 a[4] = {}, w[4] = {}, b[4] = {};
                t.getFloats(k == 0 ? 0 : k - 1, a, lanes);
                t.getFloats(k + 1, w, lanes);
                t.getFloats(k + 2 < count ? k + 2 : k + 1, b, lanes);
                for (u32 i = 0; i < lanes; ++i) v[i] = cubic(a[i], v[i], w[i], b[i], t01);
            }
            if (lanes == 4) {
                field.setFromVector4(v);
            } else {
                field.setReal(v[0]);
            }
            break;
        }
        case rScheduler::KIND_FLAG:
            field.setU8(t.getU8(k) & 1);
            break;
        case rScheduler::KIND_UNITREF: {
            const u32 index = t.getU32(k);  // checked against the track count at load
            KzObject* object = index != 0 ? targetOf(mpStates[index]) : nullptr;
            // A field that names its values' class takes only objects of it.
            if (object && field.mpClass && !object->isKindOf(field.mpClass)) break;
            field.setObject(object);
            break;
        }
        case rScheduler::KIND_RESOURCE: {
            if (KzPropertyCall::getterForm(field.mType) != KzPropertyCall::FORM_OBJECT) break;
            cResource* value = t.resources ? t.resources[k] : nullptr;
            KzObject* current = field.getObject();
            if (current == value) break;
            if (!field.isAccessor()) {
                if (current && current->isKindOf(cResource::DTI)) static_cast<cResource*>(current)->release();
                if (value) value->addRef();
            }
            field.setObject(value);
            break;
        }
        case rScheduler::KIND_STRING: {
            const char* text = t.strings ? t.strings[k] : nullptr;
            KzString value(text ? text : "");
            if (field.mType == P::TYPE_CSTRING) {
                field.setCString(value);
            } else {
                field.setString(value);
            }
            break;
        }
        case rScheduler::KIND_EVENT:
            if (field.mType != P::TYPE_EVENT && field.mType != P::TYPE_EVENT32) break;
            field.setCount(t.getU32(k));
            field.fireEvent();
            break;
        case rScheduler::KIND_MATRIX: {
            f32 m[16];
            t.getFloats(k, m, 16);
            if (code == rScheduler::KEY_LINEAR && next) {
                f32 w[16];
                t.getFloats(k + 1, w, 16);
                for (u32 i = 0; i < 16; ++i) m[i] = (1.0f - t01) * m[i] + t01 * w[i];
            }
            field.setMatrix(m);
            break;
        }
        default:
            break;
    }
}

// ---- reflected fields -----------------------------------------------------------------------

u32 uScheduler::getFrameU32() const { return static_cast<u32>(truncate(mFrame)); }

void uScheduler::setFrameU32(u32 frame) {
    if (mpScheduler) mFrame = static_cast<f32>(frame);
}

void uScheduler::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    KzProperty scheduler;
    scheduler.initCustomAccessor(this, "mpScheduler", "resource",
                                 P::getterOf<P::TYPE_CLASSREF, &uScheduler::getSchedulerObject>(),
                                 P::setterOf<P::TYPE_CLASSREF, &uScheduler::setSchedulerObject>(), 0, nullptr, nullptr);
    list->add(scheduler);
    list->add(P::accessor<P::TYPE_U32, &uScheduler::getFrameU32, &uScheduler::setFrameU32>("Frame", 0, this));
    list->add(P::accessor<P::TYPE_F32, &uScheduler::getFrameF, &uScheduler::setFrameF>("FrameF", 0, this));
    list->add(P::field("mSpeed", 0, this, &mSpeed));
    list->add(P::field("mPause", 0, this, &mPause));
    list->add(P::field("mLoop", 0, this, &mLoop));
    list->add(P::field("mFloorFrame", P::ATTR_READONLY, this, &mFloorFrame));
    list->add(P::group("Marker Control", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::accessor<P::TYPE_U32, &uScheduler::getMarkerNo, &uScheduler::jumpToMarker>("mMarkerNo", 0, this));
    list->add(P::accessor<P::TYPE_F32, &uScheduler::getMarkerFrame, &uScheduler::setMarkerFrame>("mMarkerFrame", 0,
                                                                                                  this));
    list->add(P::field("mMarkerAdjust", 0, this, &mMarkerAdjust));
    list->add(P::group("UnitList", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &uScheduler::getUnitList, &uScheduler::setUnitList,
                               &uScheduler::getUnitListCount, &uScheduler::setUnitListCount>(
        "mpUnitList", P::ATTR_READONLY | P::ATTR_REFERENCE, this));
}
