#include "engine/collision/sCollisionSbc.h"

#include <algorithm>

#include "engine/collision/rCollision.h"

KZ_DTI_DEFINE_NAMED(sCollision::Sbc, "sCollision::Sbc", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::Sbc::Parts, "sCollision::Sbc::Parts", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcMoveReserveInfo, "sCollision::cSbcMoveReserveInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcMoveReserveInfoAll, "sCollision::cSbcMoveReserveInfoAll", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcMoveResetReserveInfo, "sCollision::cSbcMoveResetReserveInfo", KzObject, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcMoveResetReserveInfoAll, "sCollision::cSbcMoveResetReserveInfoAll", KzObject, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcRegistReserveInfo, "sCollision::cSbcRegistReserveInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cColArray, "sCollision::cColArray", KzCollisionUtil::KzArrayEx, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::cSbcArrayBP, "sCollision::cSbcArrayBP", sCollision::cColArray, 0, 0, true);

namespace {

// The box of a local box's eight corners under a row-vector matrix.
KzAABB sbcTransformBox(const KzAABB& local, const KzMatrix& m) {
    KzAABB out;
    out.minpos = {3.4e38f, 3.4e38f, 3.4e38f, 0.0f};
    out.maxpos = {-3.4e38f, -3.4e38f, -3.4e38f, 0.0f};
    for (u32 c = 0; c < 8; ++c) {
        const f32 x = (c & 1) ? local.maxpos.x : local.minpos.x;
        const f32 y = (c & 2) ? local.maxpos.y : local.minpos.y;
        const f32 z = (c & 4) ? local.maxpos.z : local.minpos.z;
        const f32 p[3] = {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                          x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                          x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
        out.minpos.x = std::min(out.minpos.x, p[0]);
        out.minpos.y = std::min(out.minpos.y, p[1]);
        out.minpos.z = std::min(out.minpos.z, p[2]);
        out.maxpos.x = std::max(out.maxpos.x, p[0]);
        out.maxpos.y = std::max(out.maxpos.y, p[1]);
        out.maxpos.z = std::max(out.maxpos.z, p[2]);
    }
    return out;
}

KzAABB sbcJoin(const KzAABB& a, const KzAABB& b) {
    KzAABB out;
    out.minpos = {std::min(a.minpos.x, b.minpos.x), std::min(a.minpos.y, b.minpos.y),
                  std::min(a.minpos.z, b.minpos.z), 0.0f};
    out.maxpos = {std::max(a.maxpos.x, b.maxpos.x), std::max(a.maxpos.y, b.maxpos.y),
                  std::max(a.maxpos.z, b.maxpos.z), 0.0f};
    return out;
}

KzAABB sbcResourceBox(const rCollision* resource) {
    KzAABB box;
    box.minpos = resource->getHeader().mMin;
    box.maxpos = resource->getHeader().mMax;
    box.minpos.w = 0.0f;
    box.maxpos.w = 0.0f;
    return box;
}

// The placed box of a move matrix: the current placement, joined with the
// previous one while it moves.
KzAABB sbcPlacedBox(const KzAABB& local, const nCollision::cScrCollisionMoveMatrix& move) {
    KzAABB box = sbcTransformBox(local, move.getMatrix(nCollision::cScrCollisionMoveMatrix::SLOT_CURRENT));
    if (!move.isStill()) {
        box = sbcJoin(box, sbcTransformBox(local, move.getMatrix(nCollision::cScrCollisionMoveMatrix::SLOT_PREVIOUS)));
    }
    return box;
}

bool sbcMoveValid(const nCollision::cScrCollisionMoveMatrix& move) {
    return const_cast<nCollision::cScrCollisionMoveMatrix&>(move).isValid();
}

}  // namespace

// ---- parts ----

u32 sCollision::Sbc::Parts::setMatrix(const KzMatrix* matrix, bool forceStill) {
    if (!mEnabled) {
        if (matrix) return PART_DISABLED;
        return mMove.setMatrix(nullptr, false, true);
    }
    return mMove.setMatrix(matrix, forceStill, true);
}

bool sCollision::Sbc::Parts::getLocalBox(KzAABB* out) const {
    if (!mpBody || !mpBody->mpResource) return false;
    const rCollision::Part* part = mpBody->mpResource->getPart(mIndex);
    if (!part) return false;
    out->minpos = {part->mMin[0], part->mMin[1], part->mMin[2], 0.0f};
    out->maxpos = {part->mMax[0], part->mMax[1], part->mMax[2], 0.0f};
    return true;
}

bool sCollision::Sbc::Parts::getWorldBox(KzAABB* out) const {
    KzAABB local;
    if (!getLocalBox(&local)) return false;
    if (!sbcMoveValid(mMove)) {
        *out = local;
        return true;
    }
    KzAABB box = sbcPlacedBox(local, mMove);
    box.minpos = box.minpos - KzVector3(1.0f, 1.0f, 1.0f);
    box.maxpos = box.maxpos + KzVector3(1.0f, 1.0f, 1.0f);
    *out = box;
    return true;
}

// ---- bodies ----

sCollision::Sbc::~Sbc() {
    release();
    delete[] mpParts;
    mpParts = nullptr;
}

bool sCollision::Sbc::getWorldBox(KzAABB* out, bool includeParts) const {
    if (!mpResource) return false;
    const KzAABB local = sbcResourceBox(mpResource);
    if (!sbcMoveValid(mMove)) {
        *out = local;
        return false;
    }
    KzAABB box = sbcPlacedBox(local, mMove);
    if (includeParts && mPartsPlaced == 0) {
        for (u32 i = 0; i < mPartCount; ++i) {
            KzAABB partBox;
            if (sbcMoveValid(mpParts[i].mMove) && mpParts[i].getWorldBox(&partBox)) box = sbcJoin(box, partBox);
        }
    }
    *out = box;
    return true;
}

void sCollision::Sbc::setPartsCount(u32 count) {
    // Placed parts leave their trees first, also when the count stays: a
    // part whose leaf were forgotten would leave it in the tree for good.
    for (u32 i = 0; i < mPartCount; ++i) {
        if (!mpArray) break;
        cSbcMoveResetReserveInfo reset;
        reset.mpSbc = this;
        reset.mpPart = &mpParts[i];
        mpArray->unregisterPart(reset);
    }
    if (count != mPartCount) {
        delete[] mpParts;
        mpParts = count ? new Parts[count] : nullptr;
        mPartCount = mpParts ? count : 0;
    }
    for (u32 i = 0; i < mPartCount; ++i) {
        Parts& part = mpParts[i];
        part.mpLeaf = nullptr;
        part.mTreeState = -1;
        part.mEnabled = 1;
        part.mpBody = this;
        part.mIndex = i;
        if (mPartsMovable && mpArray) {
            cSbcMoveReserveInfo place;
            if (place.set(this, &part, KzMatrix::identity(), false)) mpArray->updatePart(place);
        }
    }
}

void sCollision::Sbc::setGroupMask(u32 mask) {
    const u32 old = mFilter.getGroupIndex();
    mFilter.setGroupMask(mask);
    if (mpArray) mpArray->changeGroup(this, old, mFilter.getGroupIndex());
}

void sCollision::Sbc::release() {
    if (mpResource) {
        mpResource->release();
        mpResource = nullptr;
    }
    setPartsCount(0);
    if (mpArray) mpArray->removeSbcLeaf(this);
}

// ---- request records ----

bool sCollision::cSbcMoveReserveInfo::set(Sbc* body, Sbc::Parts* part, const KzMatrix& matrix, bool still) {
    KzAABB box;
    if (!body || !part || !body->mpResource || !body->mActive || !part->mEnabled || !part->getLocalBox(&box)) {
        return false;
    }
    mpSbc = body;
    mpPart = part;
    mMatrix = matrix;
    mStill = still ? 1 : 0;
    return true;
}

bool sCollision::cSbcMoveReserveInfoAll::set(Sbc* body, const KzMatrix& matrix, bool still) {
    if (!body || !body->mpResource || !body->mActive) return false;
    mpSbc = body;
    mMatrix = matrix;
    mStill = still ? 1 : 0;
    return true;
}

bool sCollision::cSbcMoveResetReserveInfo::set(Sbc* body, Sbc::Parts* part) {
    if (!part || !sbcMoveValid(part->mMove)) return false;
    mpSbc = body;
    mpPart = part;
    return true;
}

sCollision::cSbcRegistReserveInfo::cSbcRegistReserveInfo(const cSbcRegistReserveInfo& other)
    : KzObject(other),
      mpResource(other.mpResource),
      mpOutIndex(other.mpOutIndex),
      mScrType(other.mScrType),
      mGroup(other.mGroup) {
    if (mpResource) mpResource->addRef();
}

sCollision::cSbcRegistReserveInfo& sCollision::cSbcRegistReserveInfo::operator=(const cSbcRegistReserveInfo& other) {
    if (this == &other) return *this;
    if (other.mpResource) other.mpResource->addRef();
    releaseResource();
    mpResource = other.mpResource;
    mpOutIndex = other.mpOutIndex;
    mScrType = other.mScrType;
    mGroup = other.mGroup;
    return *this;
}

sCollision::cSbcRegistReserveInfo::~cSbcRegistReserveInfo() { releaseResource(); }

bool sCollision::cSbcRegistReserveInfo::set(rCollision* resource, u32* outIndex, u32 scrType, u32 group) {
    if (!resource) return false;
    resource->addRef();
    releaseResource();
    mpResource = resource;
    mpOutIndex = outIndex;
    mScrType = static_cast<s32>(scrType);
    mGroup = static_cast<u8>(group);
    return true;
}

void sCollision::cSbcRegistReserveInfo::releaseResource() {
    if (mpResource) mpResource->release();
    mpResource = nullptr;
}

// ---- the table and its broad phase ----

sCollision::cSbcArrayBP::~cSbcArrayBP() {
    // The bodies leave the trees before the trees go.
    clearAll();
}

u32 sCollision::cSbcArrayBP::regist(rCollision* resource, u32 scrType, u32 group, bool forceNew, bool partsMovable) {
    // There are 32 trees per set: a larger group would index past them.
    if (group >= GROUP_NUM) return NO_SBC;
    if (!forceNew) {
        for (u32 i = 0; i < mLength; ++i) {
            Sbc* body = getSbc(i);
            if (body && body->mpResource == resource) return i;
        }
    }
    u32 slot = mLength;
    for (u32 i = 0; i < mLength; ++i) {
        Sbc* body = getSbc(i);
        if (!body || !body->mpResource) {
            slot = i;
            break;
        }
    }
    Sbc* body = slot < mLength ? getSbc(slot) : nullptr;
    if (!body) {
        body = new Sbc;
        if (!body) return NO_SBC;
        body->mpArray = this;
        if (slot < mLength) mpArray[slot] = body;
        else add(body);
    }
    body->mFilter.setScrType(scrType);
    body->mIndex = slot;
    const u32 previous = body->mFilter.getGroupIndex();
    body->mFilter.setGroupIndex(group);
    changeGroup(body, previous, group & 0xFFu);
    ++body->mRegistCount;
    body->mActive = 1;
    body->mPartsMovable = partsMovable ? 1 : 0;
    if (body->mpResource) body->mpResource->release();
    body->mpResource = nullptr;
    if (!resource) {
        body->setPartsCount(0);
        removeSbcLeaf(body);
    } else {
        resource->addRef();
        body->mpResource = resource;
        body->setPartsCount(resource->getPartCount());
    }
    // A body whose parts all start placed keeps no leaf of its own.
    const bool allPlaced = body->mPartCount > 0 && body->mPartsPlaced == body->mPartCount;
    if (body->mpResource && !body->mpLeaf && !allPlaced) insertSbcLeaf(body, STATE_STATIC);
    return slot;
}

void sCollision::cSbcArrayBP::insertSbcLeaf(Sbc* body, s32 state) {
    if (!body->mpResource || body->mpLeaf) return;
    if (state < STATE_STATIC || state > STATE_MOVING) return;
    body->mpLeaf = mTrees[bodySet(state)][body->getGroupIndex()].insertLeaf(sbcResourceBox(body->mpResource), body);
    body->mTreeState = state;
}

void sCollision::cSbcArrayBP::removeSbcLeaf(Sbc* body) {
    if (body->mpLeaf) mTrees[bodySet(body->mTreeState)][body->getGroupIndex()].removeLeaf(body->mpLeaf, true);
    body->mpLeaf = nullptr;
    body->mTreeState = STATE_STATIC;
}

void sCollision::cSbcArrayBP::changeGroup(Sbc* body, u32 oldGroup, u32 newGroup) {
    if (oldGroup == newGroup || !body->mpResource || oldGroup >= GROUP_NUM || newGroup >= GROUP_NUM) return;
    if (body->mpLeaf) {
        const u32 set = bodySet(body->mTreeState);
        const KzAABB box = body->mpLeaf->getAABB();
        mTrees[set][oldGroup].removeLeaf(body->mpLeaf, true);
        body->mpLeaf = mTrees[set][newGroup].insertLeaf(box, body);
    }
    for (u32 i = 0; i < body->mPartCount; ++i) {
        Sbc::Parts& part = body->mpParts[i];
        if (!part.mpLeaf) continue;
        const u32 set = partSet(part.mTreeState);
        const KzAABB box = part.mpLeaf->getAABB();
        mTrees[set][oldGroup].removeLeaf(part.mpLeaf, true);
        part.mpLeaf = mTrees[set][newGroup].insertLeaf(box, &part);
    }
}

void sCollision::cSbcArrayBP::updateSbc(const cSbcMoveReserveInfoAll& request) {
    Sbc* body = request.mpSbc;
    if (!body) return;
    if (body->mActive) body->mMove.setMatrix(&request.mMatrix, request.mStill != 0, true);
    for (u32 i = 0; i < body->mPartCount; ++i) {
        cSbcMoveResetReserveInfo reset;
        reset.mpSbc = body;
        reset.mpPart = &body->mpParts[i];
        unregisterPart(reset);
    }
    KzAABB box;
    if (!body->getWorldBox(&box, false)) return;  // never placed (an inactive body)
    const s32 state = body->mMove.isStill() ? STATE_STILL : STATE_MOVING;
    const u32 group = body->getGroupIndex();
    if (body->mpLeaf && body->mTreeState == state) {
        if (mBatch) {
            body->mBatchBox = box;
            if (!body->mBatchPending) {
                body->mBatchPending = 1;
                mBatchBodies.push_back(body);
            }
        } else {
            mTrees[bodySet(state)][group].updateLeaf(box, body->mpLeaf, 2);
        }
    } else {
        if (body->mBatchPending) {
            // It changes set after all: its noted box is no longer wanted.
            body->mBatchPending = 0;
            mBatchBodies.erase(std::find(mBatchBodies.begin(), mBatchBodies.end(), body));
        }
        if (body->mpLeaf) mTrees[bodySet(body->mTreeState)][group].removeLeaf(body->mpLeaf, true);
        body->mpLeaf = mTrees[bodySet(state)][group].insertLeaf(box, body);
    }
    body->mTreeState = state;
}

void sCollision::cSbcArrayBP::resetSbc(const cSbcMoveResetReserveInfoAll& request) {
    Sbc* body = request.mpSbc;
    if (!body) return;
    for (u32 i = 0; i < body->mPartCount; ++i) {
        cSbcMoveResetReserveInfo reset;
        reset.mpSbc = body;
        reset.mpPart = &body->mpParts[i];
        unregisterPart(reset);
    }
    if (!body->mMove.isValid()) return;
    body->mMove.setMatrix(nullptr, false, true);
    if (body->mpLeaf && body->mTreeState != STATE_STATIC) {
        removeSbcLeaf(body);
        insertSbcLeaf(body, STATE_STATIC);
    }
}

u32 sCollision::cSbcArrayBP::updatePart(const cSbcMoveReserveInfo& request) {
    Sbc* body = request.mpSbc;
    Sbc::Parts* part = request.mpPart;
    if (!body || !part || !body->mpResource || !body->mActive) return 0;
    const u32 code = part->setMatrix(&request.mMatrix, request.mStill != 0);
    if (code == Sbc::PART_DISABLED) return code;
    KzAABB box;
    if (!part->getWorldBox(&box)) return code;
    const s32 old = part->mTreeState;
    const s32 state = part->mMove.isStill() ? STATE_STILL : STATE_MOVING;
    const u32 group = body->getGroupIndex();
    if (part->mpLeaf && old == state) {
        mTrees[partSet(state)][group].updateLeaf(box, part->mpLeaf, 2);
    } else {
        if (part->mpLeaf) mTrees[partSet(old)][group].removeLeaf(part->mpLeaf, true);
        part->mpLeaf = mTrees[partSet(state)][group].insertLeaf(box, part);
    }
    part->mTreeState = state;
    partStateChanged(body, state, old);
    return code;
}

void sCollision::cSbcArrayBP::unregisterPart(const cSbcMoveResetReserveInfo& request) {
    Sbc* body = request.mpSbc;
    Sbc::Parts* part = request.mpPart;
    if (!body || !part || !part->mMove.isValid()) return;
    if (!body->mpResource || body->mActive) part->mMove.setMatrix(nullptr, false, true);
    const s32 old = part->mTreeState;
    if (part->mpLeaf) mTrees[partSet(old)][body->getGroupIndex()].removeLeaf(part->mpLeaf, true);
    part->mpLeaf = nullptr;
    part->mTreeState = STATE_STATIC;
    partStateChanged(body, STATE_STATIC, old);
}

void sCollision::cSbcArrayBP::partStateChanged(Sbc* body, s32 newState, s32 oldState) {
    if (newState == oldState) return;
    if (oldState == STATE_STATIC) {
        ++body->mPartsPlaced;
        if (body->mPartCount > 0 && body->mPartsPlaced == body->mPartCount) removeSbcLeaf(body);
        return;
    }
    if (newState != STATE_STATIC) return;
    if (body->mPartsPlaced > 0) --body->mPartsPlaced;
    if (body->mPartsPlaced >= body->mPartCount || !body->mpResource || body->mpLeaf) return;
    if (!body->mMove.isValid()) insertSbcLeaf(body, STATE_STATIC);
    else insertSbcLeaf(body, body->mMove.isStill() ? STATE_STILL : STATE_MOVING);
}

void sCollision::cSbcArrayBP::reserve(const cSystemInitializeParam& param) {
    for (u32 g = 0; g < GROUP_NUM; ++g) {
        mTrees[SET_STATIC][g].reserve(param.getTreeNodes0(g));
        mTrees[SET_MOVING][g].reserve(param.getTreeNodes1(g));
        mTrees[SET_STILL][g].reserve(param.getTreeNodes2(g));
        mTrees[SET_STILL_PART][g].reserve(param.getTreeNodes3(g));
        mTrees[SET_MOVING_PART][g].reserve(param.getTreeNodes4(g));
    }
}

void sCollision::cSbcArrayBP::clearTrees() {
    for (u32 g = 0; g < GROUP_NUM; ++g) {
        mTrees[SET_STATIC][g].clear();
        mTrees[SET_STILL_PART][g].clear();
        mTrees[SET_MOVING_PART][g].clear();
    }
}

void sCollision::cSbcArrayBP::setSlot(Sbc* body, u32 index) {
    if (index >= mCapacity) return;
    body->mIndex = index;
    if (index >= mLength) {
        for (u32 i = mLength; i < index; ++i) mpArray[i] = nullptr;
        mLength = index + 1;
    }
    mpArray[index] = body;
}

u32 sCollision::cSbcArrayBP::executeRegistRequest(cSbcRegistReserveInfo& request) {
    const u32 slot = regist(request.mpResource, static_cast<u32>(request.mScrType), request.mGroup, true, false);
    request.releaseResource();
    if (request.mpOutIndex) *request.mpOutIndex = slot;
    return slot;
}

void sCollision::cSbcArrayBP::clearAll() {
    for (u32 i = 0; i < mLength; ++i) {
        Sbc* body = getSbc(i);
        if (!body) continue;
        if (body->mRegistCount > 0) --body->mRegistCount;
        body->release();
    }
    clear(true);
}

void sCollision::cSbcArrayBP::beginMoveBatch() {
    mBatch = true;
    mBatchBodies.clear();
}

void sCollision::cSbcArrayBP::endMoveBatch() {
    mBatch = false;
    if (mBatchBodies.empty()) return;
    // Pending bodies by tree: sorted so that each tree's bodies are adjacent.
    std::sort(mBatchBodies.begin(), mBatchBodies.end(), [](const Sbc* a, const Sbc* b) {
        const u32 ka = bodySet(a->mTreeState) * GROUP_NUM + a->getGroupIndex();
        const u32 kb = bodySet(b->mTreeState) * GROUP_NUM + b->getGroupIndex();
        return ka != kb ? ka < kb : a->mIndex < b->mIndex;
    });
    for (size_t first = 0; first < mBatchBodies.size();) {
        Sbc* lead = mBatchBodies[first];
        const u32 set = bodySet(lead->mTreeState), group = lead->getGroupIndex();
        size_t last = first + 1;
        while (last < mBatchBodies.size() && bodySet(mBatchBodies[last]->mTreeState) == set &&
               mBatchBodies[last]->getGroupIndex() == group) {
            ++last;
        }
        cDynamicBVHCollision& tree = mTrees[set][group];
        const size_t moved = last - first;
        bool rebuilt = false;
        if (moved >= 64 && moved * 2 >= tree.getLeafNum()) {
            // Most of the tree moved: build it again over every body in it,
            // the ones that did not move keeping their boxes.
            mBatchUsers.clear();
            std::vector<const cDynamicBVHCollision::Node*> stack;
            if (tree.getRoot()) stack.push_back(tree.getRoot());
            while (!stack.empty()) {
                const cDynamicBVHCollision::Node* node = stack.back();
                stack.pop_back();
                if (node->isLeaf()) {
                    auto* body = static_cast<Sbc*>(node->getUser());
                    if (!body->mBatchPending) body->mBatchBox = node->getAABB();
                    mBatchUsers.push_back(body);
                    continue;
                }
                stack.push_back(node->getChild(0));
                stack.push_back(node->getChild(1));
            }
            rebuilt = tree.build(
                mBatchUsers.data(), static_cast<u32>(mBatchUsers.size()),
                [](void* user) -> const KzAABB& { return static_cast<Sbc*>(user)->mBatchBox; },
                [](void* user, cDynamicBVHCollision::Node* leaf) { static_cast<Sbc*>(user)->mpLeaf = leaf; });
            if (!rebuilt) {
                // Out of nodes: the tree was left empty; insert one by one.
                for (void* user : mBatchUsers) {
                    auto* body = static_cast<Sbc*>(user);
                    body->mpLeaf = tree.insertLeaf(body->mBatchBox, body);
                }
                rebuilt = true;
            }
        }
        for (size_t i = first; i < last; ++i) {
            Sbc* body = mBatchBodies[i];
            if (!rebuilt) tree.updateLeaf(body->mBatchBox, body->mpLeaf, 2);
            body->mBatchPending = 0;
        }
        first = last;
    }
    mBatchBodies.clear();
}
