// The chain and chain collision resources.
#include "engine/constraint/rChain.h"

#include <atomic>
#include <cstring>

#include "engine/constraint/rCnsSimple.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rChain, cResource, 0, 0);
KZ_DTI_DEFINE(rChainCollision, cResource, 0, 0);

namespace {
constexpr u32 kChainReaderBuffer = 4096;

std::atomic<u32> gChainStampCounter{0};

// The bytes the stream still holds after the reader's position.
u64 chainBytesLeft(KzStream* stream, KzBufferedReader& reader) {
    const u32 size = stream->getSize();
    const u32 at = reader.tell();
    return size > at ? size - at : 0;
}

void chainReadF32s(const u8* p, f32* out, u32 n) {
    for (u32 i = 0; i < n; ++i) out[i] = nCnsFile::getF32(p + 4 * i);
}

u16 chainGetU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
}  // namespace

u32 nChainFile::nextStamp() {
    u32 s = gChainStampCounter.fetch_add(1) + 1;
    if (s == 0) s = gChainStampCounter.fetch_add(1) + 1;
    return s;
}

// ---- chain resource ----

rChain::rChain() { mStamp = nChainFile::nextStamp(); }

rChain::~rChain() { unload(); }

void rChain::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_U32, &rChain::getChainNumProperty>("mChainNum", P::ATTR_READONLY | P::ATTR_NOSAVE,
                                                                      this));
    list->add(P::field("mJointNum", P::ATTR_READONLY | P::ATTR_NOSAVE, this, &mJointNum));
}

void rChain::unload() {
    KzAllocator* heap = DTI.getAllocator();
    if (mpChains) heap->free(mpChains);
    if (mpJoints) heap->free(mpJoints);
    mpChains = nullptr;
    mpJoints = nullptr;
    mChainNum = 0;
    mJointNum = 0;
    mStamp = nChainFile::nextStamp();
}

bool rChain::load(KzStream* stream) {
    using namespace nChainFile;
    unload();
    if (!stream) return false;
    KzBufferedReader reader(stream, kChainReaderBuffer);
    u8 head[HEADER_SIZE];
    if (reader.read(head, HEADER_SIZE) != HEADER_SIZE) return false;
    if (nCnsFile::getU32(head) != CHAIN_TAG || nCnsFile::getU32(head + 4) != VERSION) return false;
    const u32 chainNum = nCnsFile::getU32(head + 8);
    const u32 jointNum = nCnsFile::getU32(head + 12);
    if (chainNum > 255) return false;
    const u64 need = static_cast<u64>(chainNum) * CHAIN_RECORD_SIZE + static_cast<u64>(jointNum) * JOINT_RECORD_SIZE;
    if (need > chainBytesLeft(stream, reader)) return false;

    KzAllocator* heap = DTI.getAllocator();
    ChainInfo* chains = chainNum ? static_cast<ChainInfo*>(heap->alloc(sizeof(ChainInfo) * chainNum, 16)) : nullptr;
    ChainJointInfo* joints =
        jointNum ? static_cast<ChainJointInfo*>(heap->alloc(sizeof(ChainJointInfo) * jointNum, 16)) : nullptr;
    auto fail = [&] {
        if (chains) heap->free(chains);
        if (joints) heap->free(joints);
        return false;
    };
    if ((chainNum && !chains) || (jointNum && !joints)) return fail();

    // Chain records: where each chain's joints start within the joint block.
    const u64 jointBlock = HEADER_SIZE + static_cast<u64>(chainNum) * CHAIN_RECORD_SIZE;
    u32 first[255];
    for (u32 c = 0; c < chainNum; ++c) {
        u8 r[CHAIN_RECORD_SIZE];
        if (reader.read(r, CHAIN_RECORD_SIZE) != CHAIN_RECORD_SIZE) return fail();
        ChainInfo& info = chains[c];
        info.jointNum = r[0];
        info.type = r[1];
        const s64 target = static_cast<s64>(HEADER_SIZE + c * CHAIN_RECORD_SIZE) +
                           static_cast<s32>(nCnsFile::getU32(r + 4));
        info.gravityScale = nCnsFile::getF32(r + 16);
        info.timeScale = nCnsFile::getF32(r + 20);
        info.dampScale = nCnsFile::getF32(r + 24);
        if (info.jointNum == 0) {
            first[c] = 0;
            continue;
        }
        if (target < static_cast<s64>(jointBlock)) return fail();
        const u64 rel = static_cast<u64>(target) - jointBlock;
        if (rel % JOINT_RECORD_SIZE != 0) return fail();
        const u64 index = rel / JOINT_RECORD_SIZE;
        if (index + info.jointNum > jointNum) return fail();
        first[c] = static_cast<u32>(index);
    }
    for (u32 j = 0; j < jointNum; ++j) {
        u8 r[JOINT_RECORD_SIZE];
        if (reader.read(r, JOINT_RECORD_SIZE) != JOINT_RECORD_SIZE) return fail();
        ChainJointInfo& ji = joints[j];
        ji.flags = nCnsFile::getU32(r);
        ji.jointNo = chainGetU16(r + 4);
        ji.linkNum = r[6];
        chainReadF32s(r + 16, ji.limitMin, 3);
        ji.stiffness = nCnsFile::getF32(r + 28);
        chainReadF32s(r + 32, ji.limitMax, 3);
        ji.linkDamping = nCnsFile::getF32(r + 44);
        ji.mass = nCnsFile::getF32(r + 48);
        ji.angleLimit = r[52];
        ji.colForm = r[53];
        ji.radius = nCnsFile::getF32(r + 56);
        ji.damping = nCnsFile::getF32(r + 60);
        std::memcpy(ji.links, r + 64, ChainJointInfo::LINK_MAX);
        ji.friction = nCnsFile::getF32(r + 68);
        ji.followDamping = nCnsFile::getF32(r + 72);
        ji.bendStiffness = nCnsFile::getF32(r + 76);
        if (ji.linkNum > ChainJointInfo::LINK_MAX) return fail();
    }
    // Every link names another joint of its own chain.
    for (u32 c = 0; c < chainNum; ++c) {
        const ChainJointInfo* cj = joints ? joints + first[c] : nullptr;
        chains[c].joints = chains[c].jointNum ? cj : nullptr;
        for (u32 i = 0; i < chains[c].jointNum; ++i) {
            for (u32 k = 0; k < cj[i].linkNum; ++k) {
                bool found = false;
                for (u32 o = 0; o < chains[c].jointNum && !found; ++o)
                    found = o != i && cj[o].jointNo == cj[i].links[k];
                if (!found) return fail();
            }
        }
    }
    mpChains = chains;
    mpJoints = joints;
    mChainNum = static_cast<u8>(chainNum);
    mJointNum = jointNum;
    mStamp = nextStamp();
    return true;
}

// ---- chain collision resource ----

rChainCollision::rChainCollision() { mStamp = nChainFile::nextStamp(); }

rChainCollision::~rChainCollision() { unload(); }

void rChainCollision::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mColInfoNum", P::ATTR_READONLY | P::ATTR_NOSAVE, this, &mColInfoNum));
}

void rChainCollision::unload() {
    if (mpColInfo) DTI.getAllocator()->free(mpColInfo);
    mpColInfo = nullptr;
    mColInfoNum = 0;
    mStamp = nChainFile::nextStamp();
}

bool rChainCollision::load(KzStream* stream) {
    using namespace nChainFile;
    unload();
    if (!stream) return false;
    KzBufferedReader reader(stream, kChainReaderBuffer);
    u8 head[COLLISION_HEADER_SIZE];
    if (reader.read(head, COLLISION_HEADER_SIZE) != COLLISION_HEADER_SIZE) return false;
    if (nCnsFile::getU32(head) != COLLISION_TAG || nCnsFile::getU32(head + 4) != VERSION) return false;
    const u32 count = nCnsFile::getU32(head + 8);
    if (static_cast<u64>(count) * SHAPE_RECORD_SIZE > chainBytesLeft(stream, reader)) return false;
    KzAllocator* heap = DTI.getAllocator();
    ColInfo* shapes = count ? static_cast<ColInfo*>(heap->alloc(sizeof(ColInfo) * count, 16)) : nullptr;
    if (count && !shapes) return false;
    for (u32 i = 0; i < count; ++i) {
        u8 r[SHAPE_RECORD_SIZE];
        ColInfo& s = shapes[i];
        if (reader.read(r, SHAPE_RECORD_SIZE) != SHAPE_RECORD_SIZE || r[8] > ColInfo::SHAPE_ROTATED_BOX) {
            heap->free(shapes);
            return false;
        }
        s.flags = nCnsFile::getU32(r);
        s.jointNo = chainGetU16(r + 4);
        s.jointNo2 = static_cast<u16>(chainGetU16(r + 6) & 0xFFF);
        s.shape = r[8];
        chainReadF32s(r + 16, s.p0, 3);
        s.attribute = nCnsFile::getU32(r + 28);
        chainReadF32s(r + 32, s.p1, 3);
        s.radius = nCnsFile::getF32(r + 44);
        chainReadF32s(r + 48, s.angles, 3);
    }
    mpColInfo = shapes;
    mColInfoNum = count;
    mStamp = nextStamp();
    return true;
}
