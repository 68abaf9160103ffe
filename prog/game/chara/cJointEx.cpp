#include "prog/game/chara/cJointEx.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cJointEx, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

bool gbNewTwistCheck0 = true;

namespace {
constexpr f32 kJexHalfPi = 1.5707964f;
constexpr f32 kJexTwoPi = 6.2831855f;

struct JexVec {
    f32 x, y, z;
};
JexVec jexCross(const JexVec& a, const JexVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
f32 jexDot(const JexVec& a, const JexVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rows 0..2 of a unit quaternion's rotation in row-vector form, row 3 the
// translation (the joint's local matrix without scale).
KzMatrix jexLocal(const KzVector3& q, const KzVector3& t) {
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    KzMatrix m;
    m.m[0][0] = 1 - 2 * (y * y + z * z), m.m[0][1] = 2 * (x * y + w * z), m.m[0][2] = 2 * (x * z - w * y);
    m.m[1][0] = 2 * (x * y - w * z), m.m[1][1] = 1 - 2 * (z * z + x * x), m.m[1][2] = 2 * (y * z + w * x);
    m.m[2][0] = 2 * (x * z + w * y), m.m[2][1] = 2 * (y * z - w * x), m.m[2][2] = 1 - 2 * (x * x + y * y);
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    m.m[3][0] = t.x, m.m[3][1] = t.y, m.m[3][2] = t.z, m.m[3][3] = 1.0f;
    return m;
}
JexVec jexRow(const KzMatrix& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
}  // namespace

cJointEx::~cJointEx() { setResource(nullptr); }

void cJointEx::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "resource", "resource", P::getterOf<P::TYPE_CLASSREF, &cJointEx::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &cJointEx::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::field("Sleep", 0, this, &Sleep));
    list->add(P::field("SleepTwist", 0, this, &SleepTwist));
    list->add(P::field("UsePreUpdate", 0, this, &UsePreUpdate));
    list->add(P::field("gbNewTwistCheck0", 0, this, &gbNewTwistCheck0));
}

void cJointEx::setResourceObject(KzObject* object) {
    setResource(object && object->isKindOf(rJointEx::DTI) ? static_cast<rJointEx*>(object) : nullptr);
}

void cJointEx::allocPrevAngles(u32 count) {
    freePrevAngles();
    if (count == 0) return;
    mpPrevAngles = static_cast<f32*>(kzDtiAllocate(DTI, sizeof(f32) * count));
    if (!mpPrevAngles) return;
    std::fill(mpPrevAngles, mpPrevAngles + count, 0.0f);
    mPrevCount = count;
}

void cJointEx::freePrevAngles() {
    kzDtiFree(DTI, mpPrevAngles);
    mpPrevAngles = nullptr;
    mPrevCount = 0;
}

void cJointEx::setResource(rJointEx* resource) {
    if (resource == mpResource) return;
    freePrevAngles();
    if (mpResource) mpResource->release();
    mpResource = resource;
    if (!mpResource) return;
    mpResource->addRef();
    allocPrevAngles(mpResource->getEntryCount(0));
}

void cJointEx::reset() { std::fill(mpPrevAngles, mpPrevAngles + mPrevCount, 0.0f); }

bool cJointEx::update() {
    if (Sleep || SleepTwist || !mpResource || !mpModel) return false;
    // The table may have been loaded again since it was set: keep one angle an entry.
    const u32 count = mpResource->getEntryCount(0);
    if (mPrevCount != count) allocPrevAngles(count);
    if (mPrevCount != count) return false;
    for (u32 i = 0; i < count; ++i) twist(*mpResource->getTwist(i), &mpPrevAngles[i]);
    return true;
}

void cJointEx::twist(const cJointTwist& entry, f32* prev) {
    uModel::Joint* t = mpModel->getJointByNo(entry.mTwistJointNo & 0xFF);
    const uModel::Joint* s = mpModel->getJointByNo(entry.mSourceJointNo & 0xFF);
    if (!t || !s) return;
    if (UsePreUpdate && !(t->mDependFlags & uModel::Joint::DEPEND_MARK)) return;

    const KzMatrix sl = jexLocal(s->mQuat, s->mTrans);
    const JexVec r0 = jexRow(sl, 0), r1 = jexRow(sl, 1), r2 = jexRow(sl, 2);
    JexVec v, m, sign;
    if (entry.mAxis == cJointTwist::AXIS_Y) {
        v = {r1.y, -r1.x, 0.0f}, m = r0, sign = r1;
    } else if (entry.mAxis == cJointTwist::AXIS_Z) {
        v = {0.0f, r2.z, -r2.y}, m = r1, sign = r2;
    } else {
        v = {-r0.z, 0.0f, r0.x}, m = r2, sign = r0;
    }
    const f32 lengths = std::sqrt(jexDot(v, v)) * std::sqrt(jexDot(m, m));
    const f32 cosine = lengths > 0.0f ? std::clamp(jexDot(v, m) / lengths, -1.0f, 1.0f) : 1.0f;
    const f32 a = std::acos(cosine);
    f32 used;
    if (jexDot(jexCross(v, m), sign) >= 0.0f) {
        if (*prev < -kJexHalfPi && (!gbNewTwistCheck0 || a > kJexHalfPi)) {
            used = a - kJexTwoPi;
        } else {
            used = *prev = a;
        }
    } else {
        if (*prev > kJexHalfPi && (!gbNewTwistCheck0 || -a < -kJexHalfPi)) {
            used = kJexTwoPi - a;
        } else {
            used = *prev = -a;
        }
    }
    const f32 theta = entry.mRatio * used;
    const f32 c = std::cos(theta), sn = std::sin(theta);
    // The twist's rows as named values (not an array filled by copies,
    // which the four-wide reads below would have to wait on).
    f32 r00 = 1, r01 = 0, r02 = 0, r10 = 0, r11 = c, r12 = sn, r20 = 0, r21 = -sn, r22 = c;
    if (entry.mAxis == cJointTwist::AXIS_Y) {
        r00 = c, r01 = 0, r02 = -sn, r10 = 0, r11 = 1, r12 = 0, r20 = sn, r21 = 0, r22 = c;
    } else if (entry.mAxis == cJointTwist::AXIS_Z) {
        r00 = c, r01 = sn, r02 = 0, r10 = -sn, r11 = c, r12 = 0, r20 = 0, r21 = 0, r22 = 1;
    }
    // The turned local rows and their product with the parent are built
    // four-wide from named values and stored a row at a time, in the same
    // order of operations as the matrix product.
    const KzVector3& q = t->mQuat;
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    const __m128 l0 = _mm_setr_ps(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0.0f);
    const __m128 l1 = _mm_setr_ps(2 * (x * y - w * z), 1 - 2 * (z * z + x * x), 2 * (y * z + w * x), 0.0f);
    const __m128 l2 = _mm_setr_ps(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0.0f);
    __m128 turned[4];
    const auto turnRow = [&](f32 a0, f32 a1, f32 a2) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a0), l0), _mm_mul_ps(_mm_set1_ps(a1), l1)),
                          _mm_mul_ps(_mm_set1_ps(a2), l2));
    };
    turned[0] = turnRow(r00, r01, r02);
    turned[1] = turnRow(r10, r11, r12);
    turned[2] = turnRow(r20, r21, r22);
    turned[3] = _mm_setr_ps(t->mTrans.x, t->mTrans.y, t->mTrans.z, 1.0f);
    const uModel::Joint* parent = t->mParent == uModel::NO_JOINT ? nullptr : mpModel->getJoint(t->mParent);
    const KzMatrix* p = parent ? &parent->mWmat : mpModel->getJointMatrix(-1);
    if (!p) {
        for (u32 k = 0; k < 4; ++k) _mm_store_ps(t->mWmat.m[k], turned[k]);
        return;
    }
    const __m128 p0 = _mm_load_ps(p->m[0]), p1 = _mm_load_ps(p->m[1]), p2 = _mm_load_ps(p->m[2]),
                 p3 = _mm_load_ps(p->m[3]);
    for (u32 k = 0; k < 4; ++k) {
        const __m128 row = turned[k];
        const __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(0, 0, 0, 0)), p0),
                                  _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(1, 1, 1, 1)), p1)),
                       _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(2, 2, 2, 2)), p2)),
            _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(3, 3, 3, 3)), p3));
        _mm_store_ps(t->mWmat.m[k], sum);
    }
}
