#include "engine/collision/cBVHCollision.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzGeomShapes.h"

KZ_DTI_DEFINE(cBVHCollision, KzObject, 0, 0);

namespace {

using QuadNode = cBVHCollision::QuadNode;
using PairNode = cBVHCollision::PairNode;
using OnlineNode = cBVHCollision::OnlineNode;

void* bvhAlloc(u64 bytes) {
    if (bytes == 0 || bytes > 0x7FFFFFFFull) return nullptr;
    return cBVHCollision::DTI.getAllocator()->alloc(static_cast<size_t>(bytes), 16);
}

void bvhFree(void* p) {
    if (p) cBVHCollision::DTI.getAllocator()->free(p);
}

// ---- traversal stacks ------------------------------------------------------------------------------
struct alignas(16) BvhEntry {
    const void* node;
    u32 touched;
    u32 kinds;
    u8 spare[16];
};
static_assert(sizeof(BvhEntry) == 32);

struct BvhStackPool {
    BvhEntry* stacks[cBVHCollision::STACK_LEVELS * cBVHCollision::THREAD_SLOT_NUM];
    void* block;
};

std::mutex gBvhStackLock;
std::atomic<BvhStackPool*> gBvhStacks{nullptr};
u32 gBvhCounters[cBVHCollision::THREAD_SLOT_NUM];

BvhStackPool* bvhStacks() {
    BvhStackPool* pool = gBvhStacks.load(std::memory_order_acquire);
    if (pool) return pool;
    cBVHCollision::createTraverseStacks();
    return gBvhStacks.load(std::memory_order_acquire);
}

KzAABB bvhBox(const f32* mn, const f32* mx) {
    KzAABB b;
    b.minpos = KzVector3(mn[0], mn[1], mn[2], 0.0f);
    b.maxpos = KzVector3(mx[0], mx[1], mx[2], 0.0f);
    return b;
}

KzAABB quadLane(const QuadNode& n, u32 i) {
    KzAABB b;
    b.minpos = KzVector3(n.mBox[0][i], n.mBox[1][i], n.mBox[2][i], 0.0f);
    b.maxpos = KzVector3(n.mBox[3][i], n.mBox[4][i], n.mBox[5][i], 0.0f);
    return b;
}

bool bvhOverlap(const KzAABB& a, const KzAABB& q) {
    return a.minpos.x <= q.maxpos.x && q.minpos.x <= a.maxpos.x && a.minpos.y <= q.maxpos.y &&
           q.minpos.y <= a.maxpos.y && a.minpos.z <= q.maxpos.z && q.minpos.z <= a.maxpos.z;
}

// ---- node forms ------------------------------------------------------------------------------------
// A form tells the walks how to test a node's children against the query
// (touched mask), which children are nodes (kind bits 0-3) or leaves (bits
// 4-7), and how to reach them.
struct QuadForm {
    static constexpr u32 WIDTH = 4;
    using Node = QuadNode;
    const QuadNode* nodes;
    static u32 kinds(const QuadNode* n) { return n->mKinds & 0xFFu; }
    const QuadNode* child(const QuadNode* n, u32 i) const { return nodes + n->mChild[i]; }
    static u32 leafIndex(const QuadNode* n, u32 i) { return n->mChild[i]; }
    static bool leafPasses(u32) { return true; }
};

struct QuadBoxForm : QuadForm {
    __m128 qMinX, qMinY, qMinZ, qMaxX, qMaxY, qMaxZ;
    u32 test(const QuadNode* n) const {
        const __m128 a = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(n->mBox[0]), qMaxX),
                                    _mm_cmple_ps(qMinX, _mm_load_ps(n->mBox[3])));
        const __m128 b = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(n->mBox[1]), qMaxY),
                                    _mm_cmple_ps(qMinY, _mm_load_ps(n->mBox[4])));
        const __m128 c = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(n->mBox[2]), qMaxZ),
                                    _mm_cmple_ps(qMinZ, _mm_load_ps(n->mBox[5])));
        return static_cast<u32>(_mm_movemask_ps(_mm_and_ps(a, _mm_and_ps(b, c))));
    }
};

struct QuadSegmentForm : QuadForm {
    __m128 mx, my, mz, dx, dy, dz, ax, ay, az, px, py, pz;
    // Node boxes are grown by this much on every side (0: the plain test).
    __m128 grow = _mm_setzero_ps();
    void init(const KzLineSegment& s) {
        const f32 cx = (s.p0.x + s.p1.x) * 0.5f, cy = (s.p0.y + s.p1.y) * 0.5f, cz = (s.p0.z + s.p1.z) * 0.5f;
        const f32 hx = s.p1.x - cx, hy = s.p1.y - cy, hz = s.p1.z - cz;
        const f32 eps = 1.1920929e-7f;
        mx = _mm_set1_ps(cx), my = _mm_set1_ps(cy), mz = _mm_set1_ps(cz);
        dx = _mm_set1_ps(hx), dy = _mm_set1_ps(hy), dz = _mm_set1_ps(hz);
        ax = _mm_set1_ps(std::fabs(hx)), ay = _mm_set1_ps(std::fabs(hy)), az = _mm_set1_ps(std::fabs(hz));
        px = _mm_set1_ps(std::fabs(hx) + eps), py = _mm_set1_ps(std::fabs(hy) + eps);
        pz = _mm_set1_ps(std::fabs(hz) + eps);
    }
    u32 test(const QuadNode* n) const {
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 mnx = _mm_load_ps(n->mBox[0]), mny = _mm_load_ps(n->mBox[1]), mnz = _mm_load_ps(n->mBox[2]);
        const __m128 mxx = _mm_load_ps(n->mBox[3]), mxy = _mm_load_ps(n->mBox[4]), mxz = _mm_load_ps(n->mBox[5]);
        const __m128 cx = _mm_mul_ps(_mm_add_ps(mnx, mxx), half);
        const __m128 cy = _mm_mul_ps(_mm_add_ps(mny, mxy), half);
        const __m128 cz = _mm_mul_ps(_mm_add_ps(mnz, mxz), half);
        const __m128 ex = _mm_add_ps(_mm_sub_ps(mxx, cx), grow), ey = _mm_add_ps(_mm_sub_ps(mxy, cy), grow);
        const __m128 ez = _mm_add_ps(_mm_sub_ps(mxz, cz), grow);
        const __m128 tx = _mm_sub_ps(mx, cx), ty = _mm_sub_ps(my, cy), tz = _mm_sub_ps(mz, cz);
        __m128 r = _mm_cmple_ps(_mm_andnot_ps(sign, tx), _mm_add_ps(ex, ax));
        r = _mm_and_ps(r, _mm_cmple_ps(_mm_andnot_ps(sign, ty), _mm_add_ps(ey, ay)));
        r = _mm_and_ps(r, _mm_cmple_ps(_mm_andnot_ps(sign, tz), _mm_add_ps(ez, az)));
        const __m128 c1 = _mm_andnot_ps(sign, _mm_sub_ps(_mm_mul_ps(tx, dy), _mm_mul_ps(ty, dx)));
        r = _mm_and_ps(r, _mm_cmple_ps(c1, _mm_add_ps(_mm_mul_ps(ex, py), _mm_mul_ps(ey, px))));
        const __m128 c2 = _mm_andnot_ps(sign, _mm_sub_ps(_mm_mul_ps(ty, dz), _mm_mul_ps(tz, dy)));
        r = _mm_and_ps(r, _mm_cmple_ps(c2, _mm_add_ps(_mm_mul_ps(ey, pz), _mm_mul_ps(ez, py))));
        const __m128 c3 = _mm_andnot_ps(sign, _mm_sub_ps(_mm_mul_ps(tz, dx), _mm_mul_ps(tx, dz)));
        r = _mm_and_ps(r, _mm_cmple_ps(c3, _mm_add_ps(_mm_mul_ps(ez, px), _mm_mul_ps(ex, pz))));
        return static_cast<u32>(_mm_movemask_ps(r));
    }
};

template <class LaneTest>
struct QuadLaneForm : QuadForm {
    LaneTest laneTest;
    u32 test(const QuadNode* n) const {
        const u32 k = n->mKinds & 0xFFu;
        u32 mask = 0;
        for (u32 i = 0; i < 4; ++i) {
            if (((k >> i) | (k >> (4 + i))) & 1u) {
                if (laneTest(quadLane(*n, i))) mask |= 1u << i;
            }
        }
        return mask;
    }
};

struct BvhRayTest {
    const KzRay* ray;
    bool operator()(const KzAABB& b) const { return isHitAABBRay(b, *ray); }
};
struct BvhRayYTest {
    const KzRayY* ray;
    bool operator()(const KzAABB& b) const { return isHitAABBRayY(*ray, b); }
};
struct BvhSegmentTest {
    const KzLineSegment* seg;
    bool operator()(const KzAABB& b) const { return isHitAABBLineSegment(b, *seg); }
};
// The segment against boxes grown by a margin on every side.
struct BvhFatSegmentTest {
    const KzLineSegment* seg;
    f32 margin;
    bool operator()(const KzAABB& b) const {
        const KzVector3 m(margin, margin, margin, 0.0f);
        return isHitAABBLineSegment(KzAABB{b.minpos - m, b.maxpos + m}, *seg);
    }
};
struct BvhBoxTest {
    const KzAABB* box;
    bool operator()(const KzAABB& b) const { return bvhOverlap(b, *box); }
};
struct BvhGeometryTest {
    const KzGeometry* geometry;
    bool operator()(const KzAABB& b) const { return geometry->isHitAABB(b); }
};

template <class BoxTest>
struct PairForm {
    static constexpr u32 WIDTH = 2;
    using Node = PairNode;
    const PairNode* nodes;
    BoxTest boxTest;
    static u32 kinds(const PairNode* n) { return (n->mFlags & 3u) | ((n->mFlags & 0xCu) << 2); }
    const PairNode* child(const PairNode* n, u32 i) const { return nodes + n->mChild[i]; }
    static u32 leafIndex(const PairNode* n, u32 i) { return n->mChild[i]; }
    static bool leafPasses(u32) { return true; }
    u32 test(const PairNode* n) const {
        u32 mask = 0;
        for (u32 i = 0; i < 2; ++i) {
            if ((n->mFlags & (5u << i)) && boxTest(bvhBox(n->mBox[i][0], n->mBox[i][1]))) mask |= 1u << i;
        }
        return mask;
    }
};

template <class BoxTest>
struct OnlineForm {
    static constexpr u32 WIDTH = 2;
    using Node = OnlineNode;
    BoxTest boxTest;
    const cBVHCollision::PrimitiveBox* leafBoxes;
    const KzGeometry* geometry;
    static u32 kinds(const OnlineNode* n) { return (n->mFlags & 3u) | ((n->mFlags & 0xCu) << 2); }
    static const OnlineNode* child(const OnlineNode* n, u32 i) { return i == 0 ? n->mpLeft : n->mpRight; }
    static u32 leafIndex(const OnlineNode* n, u32 i) { return i == 0 ? n->mLeft : n->mRight; }
    bool leafPasses(u32 leaf) const { return !leafBoxes || geometry->isHitAABB(leafBoxes[leaf]); }
    u32 test(const OnlineNode* n) const {
        u32 mask = 0;
        for (u32 i = 0; i < 2; ++i) {
            const u32 bitNode = 1u << i;
            const u32 bitLeaf = 4u << i;
            if (n->mFlags & bitNode) {
                const OnlineNode* c = child(n, i);
                KzAABB b;
                b.minpos = c->mMin;
                b.maxpos = c->mMax;
                if (c && boxTest(b)) mask |= 1u << i;
            } else if (n->mFlags & bitLeaf) {
                mask |= 1u << i;
            }
        }
        return mask;
    }
};

struct BvhCall {
    void* owner;
    cBVHCollision::Callback callback;
    void* param;
};

// Depth first in child order, no stack and no counter.
template <class F, bool First>
u32 bvhRecurse(const F& f, const typename F::Node* node, const BvhCall& call) {
    const u32 touched = f.test(node);
    const u32 kinds = F::kinds(node);
    u32 result = 0;
    for (u32 i = 0; i < F::WIDTH; ++i) {
        if (!((touched >> i) & 1u)) continue;
        if ((kinds >> i) & 1u) {
            result |= bvhRecurse<F, First>(f, f.child(node, i), call);
        } else if ((kinds >> (4 + i)) & 1u) {
            const u32 leaf = F::leafIndex(node, i);
            if (!f.leafPasses(leaf)) continue;
            result |= call.callback(call.owner, call.param, leaf, nullptr);
        } else {
            continue;
        }
        if (First && result) return result;
    }
    return result;
}

// The stack walk: touched leaves of a node are reported in child order while
// the node is taken; touched child nodes are explored depth first, the
// highest child first. The child that would be pushed last (and popped at
// once) is taken straight away instead of going through the stack.
template <class F, bool First>
u32 bvhStackWalk(const F& f, const typename F::Node* root, BvhEntry* stack, const BvhCall& call) {
    using Node = typename F::Node;
    u32 count = 0;
    u32 result = 0;
    const Node* node = root;
    u32 touched = f.test(root);
    u32 kinds = F::kinds(root);
    for (;;) {
        const Node* next = nullptr;
        u32 nextTouched = 0;
        u32 nextKinds = 0;
        for (u32 i = 0; i < F::WIDTH; ++i) {
            if (!((touched >> i) & 1u)) continue;
            if ((kinds >> i) & 1u) {
                const Node* c = f.child(node, i);
                _mm_prefetch(reinterpret_cast<const char*>(c), _MM_HINT_T0);
                if (next) {
                    if (count >= cBVHCollision::STACK_ENTRIES) {
                        // Loaded trees are checked against the stack size;
                        // this only guards against a tree built past it.
                        result |= bvhRecurse<F, First>(f, next, call);
                        if (First && result) return result;
                    } else {
                        BvhEntry& e = stack[count++];
                        e.node = next;
                        e.touched = nextTouched;
                        e.kinds = nextKinds;
                    }
                }
                next = c;
                nextTouched = f.test(c);
                nextKinds = F::kinds(c);
            } else if ((kinds >> (4 + i)) & 1u) {
                const u32 leaf = F::leafIndex(node, i);
                if (!f.leafPasses(leaf)) continue;
                result |= call.callback(call.owner, call.param, leaf, nullptr);
                if (First && result) return result;
            }
        }
        if (next) {
            node = next;
            touched = nextTouched;
            kinds = nextKinds;
            continue;
        }
        if (count == 0) break;
        --count;
        node = static_cast<const Node*>(stack[count].node);
        touched = stack[count].touched;
        kinds = stack[count].kinds;
    }
    return result;
}

// Takes the slot's stack of the next nesting level, walks, and gives the
// level back on every return. Slots past the table, a third nesting level
// or missing stacks walk recursively instead.
template <class F, bool First>
u32 bvhWalk(const F& f, const typename F::Node* root, u32 slot, const BvhCall& call) {
    if (slot >= cBVHCollision::THREAD_SLOT_NUM) return bvhRecurse<F, First>(f, root, call);
    BvhStackPool* pool = bvhStacks();
    u32& counter = gBvhCounters[slot];
    if (!pool || counter >= cBVHCollision::STACK_LEVELS) return bvhRecurse<F, First>(f, root, call);
    const u32 level = counter++;
    const u32 result =
        bvhStackWalk<F, First>(f, root, pool->stacks[level * cBVHCollision::THREAD_SLOT_NUM + slot], call);
    --counter;
    return result;
}

}  // namespace

// ---- object ----------------------------------------------------------------------------------------
cBVHCollision::OnlineNode::OnlineNode()
    : mMin(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), mMax(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f) {}

cBVHCollision::cBVHCollision() {}

cBVHCollision::~cBVHCollision() { clear(); }

KzAABB cBVHCollision::getBounds() const { return bvhBox(mHeader.mMin, mHeader.mMax); }

void cBVHCollision::releaseOnline() {
    bvhFree(mpOnlineNodes);
    mpOnlineNodes = nullptr;
}

void cBVHCollision::clear() {
    releaseOnline();
    if (!mHeader.mExternal) {
        bvhFree(mpPairNodes);
        bvhFree(mpQuadNodes);
    }
    mpPairNodes = nullptr;
    mpQuadNodes = nullptr;
    bvhFree(mpOrder);
    mpOrder = nullptr;
    delete mpWork;
    mpWork = nullptr;
}

bool cBVHCollision::load(KzBufferedReader& reader, cCollisionLoadBlock* block) {
    using namespace nCollisionRead;
    clear();
    mHeader = Header();
    u8 h[HEADER_SIZE];
    if (!bytes(reader, h, HEADER_SIZE)) return false;
    if (le32(h) != MAGIC || le32(h + 4) != VERSION) return false;
    mHeader.mMagic = MAGIC;
    mHeader.mVersion = VERSION;
    mHeader.mForm = le32(h + 8);
    mHeader.mWord12 = le32(h + 12);
    for (u32 i = 0; i < 4; ++i) {
        mHeader.mMin[i] = lef32(h + 16 + 4 * i);
        mHeader.mMax[i] = lef32(h + 32 + 4 * i);
    }
    mHeader.mNodeCount = le32(h + 48);
    mHeader.mPrimitiveCount = le32(h + 52);
    // The stored online and external bytes describe another process's
    // memory: this object's own state starts clear.
    mHeader.mOnline = 0;
    mHeader.mExternal = 0;
    std::memcpy(mHeader.mRest, h + 58, 6);
    const u32 form = mHeader.mForm;
    if (form != FORM_QUAD && form != FORM_PAIR) return true;
    const u32 size = form == FORM_QUAD ? QUAD_NODE_SIZE : PAIR_NODE_SIZE;
    const u64 total = static_cast<u64>(mHeader.mNodeCount) * size;
    bool ok = total <= remaining(reader);
    void* nodes = nullptr;
    if (ok && total > 0) {
        nodes = block ? block->takeData(total) : bvhAlloc(total);
        ok = nodes != nullptr;
    }
    if (!ok) {
        mHeader = Header();
        return false;
    }
    mHeader.mExternal = block ? 1 : 0;
    if (form == FORM_QUAD) mpQuadNodes = static_cast<QuadNode*>(nodes);
    else mpPairNodes = static_cast<PairNode*>(nodes);
    u8 raw[QUAD_NODE_SIZE];
    for (u32 n = 0; ok && n < mHeader.mNodeCount; ++n) {
        ok = bytes(reader, raw, size);
        if (!ok) break;
        if (form == FORM_QUAD) {
            QuadNode& q = mpQuadNodes[n];
            q.mKinds = le32(raw);
            for (u32 i = 0; i < 4; ++i) q.mChild[i] = le16(raw + 4 + 2 * i);
            q.mWord12 = le32(raw + 12);
            for (u32 r = 0; r < 6; ++r) {
                for (u32 i = 0; i < 4; ++i) q.mBox[r][i] = lef32(raw + 16 + 16 * r + 4 * i);
            }
        } else {
            PairNode& p = mpPairNodes[n];
            for (u32 c = 0; c < 2; ++c) {
                for (u32 m = 0; m < 2; ++m) {
                    for (u32 i = 0; i < 4; ++i) p.mBox[c][m][i] = lef32(raw + 32 * c + 16 * m + 4 * i);
                }
            }
            p.mChild[0] = le16(raw + 64);
            p.mChild[1] = le16(raw + 66);
            p.mFlags = raw[68];
            std::memcpy(p.mRest, raw + 69, 11);
        }
    }
    ok = ok && checkStoredTree();
    if (!ok) {
        clear();
        mHeader = Header();
        return false;
    }
    return true;
}

// Every child link stays in the array, no node is reached twice, and the
// walks' stacks (255 entries) hold the tree: a four-wide walk keeps at most
// 3 x depth + 1 entries, a two-wide one depth + 1.
bool cBVHCollision::checkStoredTree() const {
    const u32 n = mHeader.mNodeCount;
    if (n == 0) return true;
    const bool quad = mHeader.mForm == FORM_QUAD;
    const u32 maxDepth = quad ? (STACK_ENTRIES - 1) / 3 : STACK_ENTRIES - 1;
    std::vector<u8> seen(n, 0);
    std::vector<std::pair<u32, u32>> todo;  // node, depth
    todo.emplace_back(0u, 0u);
    seen[0] = 1;
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        if (depth > maxDepth) return false;
        const u32 width = quad ? 4 : 2;
        for (u32 i = 0; i < width; ++i) {
            bool isNode;
            u32 child;
            if (quad) {
                isNode = (mpQuadNodes[node].mKinds >> i) & 1u;
                child = mpQuadNodes[node].mChild[i];
            } else {
                isNode = (mpPairNodes[node].mFlags >> i) & 1u;
                child = mpPairNodes[node].mChild[i];
            }
            if (!isNode) continue;
            if (child >= n || seen[child]) return false;
            seen[child] = 1;
            todo.emplace_back(child, depth + 1);
        }
    }
    return true;
}

bool cBVHCollision::leavesBelow(u32 limit) const {
    for (u32 n = 0; n < mHeader.mNodeCount; ++n) {
        if (mpQuadNodes && mHeader.mForm == FORM_QUAD) {
            const QuadNode& q = mpQuadNodes[n];
            for (u32 i = 0; i < 4; ++i) {
                if (!((q.mKinds >> i) & 1u) && ((q.mKinds >> (4 + i)) & 1u) && q.mChild[i] >= limit) return false;
            }
        } else if (mpPairNodes && mHeader.mForm == FORM_PAIR) {
            const PairNode& p = mpPairNodes[n];
            for (u32 i = 0; i < 2; ++i) {
                if (!((p.mFlags >> i) & 1u) && ((p.mFlags >> (2 + i)) & 1u) && p.mChild[i] >= limit) return false;
            }
        }
    }
    return true;
}

// ---- online form -----------------------------------------------------------------------------------
bool cBVHCollision::setPrimitiveCount(void*, u32 count, bool makeWork, bool shrinkInPlace) {
    // The online nodes name primitives by u16.
    if (count > ONLINE_PRIMITIVE_MAX) return false;
    if (makeWork && (count < mHeader.mPrimitiveCount || !mpWork)) {
        delete mpWork;
        mpWork = nullptr;
        if (shrinkInPlace) mpWork = new (std::nothrow) Work();
    }
    if (count == mHeader.mPrimitiveCount) return true;
    if (shrinkInPlace && count < mHeader.mPrimitiveCount) {
        mHeader.mPrimitiveCount = count;
        return true;
    }
    bvhFree(mpOrder);
    mpOrder = nullptr;
    mHeader.mPrimitiveCount = count;
    if (count > 0) {
        mpOrder = static_cast<u16*>(bvhAlloc(static_cast<u64>(count) * sizeof(u16)));
        if (!mpOrder) {
            mHeader.mPrimitiveCount = 0;
            return false;
        }
        for (u32 i = 0; i < count; ++i) mpOrder[i] = static_cast<u16>(i);
    }
    return true;
}

bool cBVHCollision::prepareOnline() {
    if (mHeader.mOnline || !mpWork) return true;
    releaseOnline();
    if (!mHeader.mExternal) bvhFree(mpQuadNodes);
    mpQuadNodes = nullptr;
    mHeader.mOnline = 1;
    u32 n = mHeader.mPrimitiveCount;
    u32 total = 0;
    while (n > 1) {
        n = (n + 1) / 2;
        total += n;
    }
    const u32 capacity = total + (mHeader.mPrimitiveCount == 1 ? 2u : 1u);
    mpOnlineNodes = static_cast<OnlineNode*>(bvhAlloc(static_cast<u64>(capacity) * sizeof(OnlineNode)));
    if (!mpOnlineNodes) {
        // Without nodes the tree stays empty: no walk finds anything.
        mHeader.mOnline = 0;
        mHeader.mNodeCount = 0;
        mpWork->mNodeCapacity = 0;
        mpWork->mBuilt = 0;
        return false;
    }
    for (u32 i = 0; i < capacity; ++i) new (&mpOnlineNodes[i]) OnlineNode();
    mpWork->mNodeCapacity = capacity;
    return true;
}

bool cBVHCollision::build(const KzAABB& bounds, const PrimitiveBox* boxes, bool force) {
    if (!prepareOnline()) return false;
    if (!mpWork || !mpOnlineNodes) return false;
    mpWork->mOwnsPrimitives = 0;
    mpWork->mpBoxes = boxes;
    mHeader.mMin[0] = bounds.minpos.x, mHeader.mMin[1] = bounds.minpos.y, mHeader.mMin[2] = bounds.minpos.z;
    mHeader.mMax[0] = bounds.maxpos.x, mHeader.mMax[1] = bounds.maxpos.y, mHeader.mMax[2] = bounds.maxpos.z;
    mHeader.mMin[3] = 0.0f;
    mHeader.mMax[3] = 0.0f;
    buildOnlineFast(force);
    return true;
}

namespace {

void onlineUnion(OnlineNode& n, const KzVector3& amin, const KzVector3& amax, const KzVector3& bmin,
                 const KzVector3& bmax) {
    n.mMin = KzVector3(std::min(amin.x, bmin.x), std::min(amin.y, bmin.y), std::min(amin.z, bmin.z), 0.0f);
    n.mMax = KzVector3(std::max(amax.x, bmax.x), std::max(amax.y, bmax.y), std::max(amax.z, bmax.z), 0.0f);
}

}  // namespace

void cBVHCollision::buildOnlineFast(bool force) {
    if (!mpWork || !mpWork->mpBoxes || !mpOnlineNodes) return;
    if (mpWork->mBuilt && !force) {
        refit();
        return;
    }
    const PrimitiveBox* boxes = mpWork->mpBoxes;
    OnlineNode* node = mpOnlineNodes + 1;  // build node j is online node j + 1
    const u32 p = mHeader.mPrimitiveCount;
    u32 m = 0;
    for (u32 k = 0; k < p / 2; ++k, ++m) {
        OnlineNode& n = node[m];
        n = OnlineNode();
        onlineUnion(n, boxes[2 * k].minpos, boxes[2 * k].maxpos, boxes[2 * k + 1].minpos, boxes[2 * k + 1].maxpos);
        n.mFlags = 4 | 8;
        n.mLeft = static_cast<u16>(2 * k);
        n.mRight = static_cast<u16>(2 * k + 1);
    }
    if (p & 1u) {
        OnlineNode& n = node[m++];
        n = OnlineNode();
        n.mMin = KzVector3(boxes[p - 1].minpos.x, boxes[p - 1].minpos.y, boxes[p - 1].minpos.z, 0.0f);
        n.mMax = KzVector3(boxes[p - 1].maxpos.x, boxes[p - 1].maxpos.y, boxes[p - 1].maxpos.z, 0.0f);
        n.mFlags = 4;
        n.mLeft = static_cast<u16>(p - 1);
    }
    Work& w = *mpWork;
    w.mLevelStart[0] = 0;
    w.mLevelCount = 1;
    u32 s = 0;
    u32 f = m;
    while (m > 1 && w.mLevelCount + 1 < LEVEL_MAX) {
        w.mLevelStart[w.mLevelCount] = f;
        u32 made = 0;
        for (u32 k = 0; k < m / 2; ++k, ++made) {
            OnlineNode& n = node[f + k];
            n = OnlineNode();
            OnlineNode& a = node[s + 2 * k];
            OnlineNode& b = node[s + 2 * k + 1];
            onlineUnion(n, a.mMin, a.mMax, b.mMin, b.mMax);
            n.mFlags = 1 | 2;
            n.mpLeft = &a;
            n.mpRight = &b;
        }
        if (m & 1u) {
            OnlineNode& n = node[f + made];
            n = OnlineNode();
            OnlineNode& a = node[s + m - 1];
            n.mMin = a.mMin;
            n.mMax = a.mMax;
            n.mFlags = 1;
            n.mpLeft = &a;
            ++made;
        }
        s = f;
        f += made;
        ++w.mLevelCount;
        m = made;
    }
    w.mLevelStart[w.mLevelCount++] = f;
    mHeader.mNodeCount = f + 1;
    w.mBuilt = 1;
    mpOnlineNodes[0] = mpOnlineNodes[f];
}

void cBVHCollision::refit() {
    Work& w = *mpWork;
    const PrimitiveBox* boxes = w.mpBoxes;
    OnlineNode* node = mpOnlineNodes + 1;
    if (w.mLevelCount >= 2) {
        for (u32 j = w.mLevelStart[0]; j < w.mLevelStart[1]; ++j) {
            OnlineNode& n = node[j];
            if (!(n.mFlags & 4)) continue;
            const PrimitiveBox& a = boxes[n.mLeft];
            if (n.mFlags & 8) {
                onlineUnion(n, a.minpos, a.maxpos, boxes[n.mRight].minpos, boxes[n.mRight].maxpos);
            } else {
                n.mMin = KzVector3(a.minpos.x, a.minpos.y, a.minpos.z, 0.0f);
                n.mMax = KzVector3(a.maxpos.x, a.maxpos.y, a.maxpos.z, 0.0f);
            }
        }
        for (u32 i = 1; i + 1 < w.mLevelCount; ++i) {
            for (u32 j = w.mLevelStart[i]; j < w.mLevelStart[i + 1]; ++j) {
                OnlineNode& n = node[j];
                if (!(n.mFlags & 1)) continue;
                if (n.mFlags & 2) {
                    onlineUnion(n, n.mpLeft->mMin, n.mpLeft->mMax, n.mpRight->mMin, n.mpRight->mMax);
                } else {
                    n.mMin = n.mpLeft->mMin;
                    n.mMax = n.mpLeft->mMax;
                }
            }
        }
    }
    mpOnlineNodes[0] = mpOnlineNodes[mHeader.mNodeCount - 1];
}

// ---- walks -----------------------------------------------------------------------------------------
template <bool First>
u32 cBVHCollision::dispatch(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 slot) {
    if (!geometry || !callback) return 0;
    const KzAABB bounds = getBounds();
    if (!geometry->isHitAABB(bounds)) return 0;
    const BvhCall call{owner, callback, param};
    const u32 type = geometry->getType();
    if (mHeader.mForm == FORM_QUAD && mpQuadNodes && mHeader.mNodeCount > 0) {
        switch (type) {
        case KZ_GEOM_AABB: {
            const KzAABB& q = static_cast<KzGeomAABB*>(geometry)->mAABB;
            if (First && !bvhOverlap(bounds, q)) return 0;
            QuadBoxForm f;
            f.nodes = mpQuadNodes;
            f.qMinX = _mm_set1_ps(q.minpos.x), f.qMinY = _mm_set1_ps(q.minpos.y), f.qMinZ = _mm_set1_ps(q.minpos.z);
            f.qMaxX = _mm_set1_ps(q.maxpos.x), f.qMaxY = _mm_set1_ps(q.maxpos.y), f.qMaxZ = _mm_set1_ps(q.maxpos.z);
            return bvhWalk<QuadBoxForm, First>(f, mpQuadNodes, slot, call);
        }
        case KZ_GEOM_LINESEGMENT: {
            const KzLineSegment& s = static_cast<KzGeomLineSegment*>(geometry)->mLineSegment;
            if (First && !isHitAABBLineSegment(bounds, s)) return 0;
            QuadSegmentForm f;
            f.nodes = mpQuadNodes;
            f.init(s);
            return bvhWalk<QuadSegmentForm, First>(f, mpQuadNodes, slot, call);
        }
        case KZ_GEOM_RAY: {
            const KzRay& r = static_cast<KzGeomRay*>(geometry)->mRay;
            if (First && !isHitAABBRay(bounds, r)) return 0;
            QuadLaneForm<BvhRayTest> f;
            f.nodes = mpQuadNodes;
            f.laneTest.ray = &r;
            return bvhWalk<QuadLaneForm<BvhRayTest>, First>(f, mpQuadNodes, slot, call);
        }
        case KZ_GEOM_RAYY: {
            const KzRayY& r = static_cast<KzGeomRayY*>(geometry)->mRayY;
            if (First && !isHitAABBRayY(r, bounds)) return 0;
            QuadLaneForm<BvhRayYTest> f;
            f.nodes = mpQuadNodes;
            f.laneTest.ray = &r;
            return bvhWalk<QuadLaneForm<BvhRayYTest>, First>(f, mpQuadNodes, slot, call);
        }
        default:
            return 0;
        }
    }
    if (mHeader.mForm == FORM_PAIR && mpPairNodes && mHeader.mNodeCount > 0) {
        if (type == KZ_GEOM_AABB) {
            const KzAABB& q = static_cast<KzGeomAABB*>(geometry)->mAABB;
            if (!bvhOverlap(bounds, q)) return 0;
            PairForm<BvhBoxTest> f{mpPairNodes, {&q}};
            return bvhWalk<PairForm<BvhBoxTest>, First>(f, mpPairNodes, slot, call);
        }
        if (type == KZ_GEOM_LINESEGMENT) {
            const KzLineSegment& s = static_cast<KzGeomLineSegment*>(geometry)->mLineSegment;
            if (!isHitAABBLineSegment(bounds, s)) return 0;
            PairForm<BvhSegmentTest> f{mpPairNodes, {&s}};
            return bvhWalk<PairForm<BvhSegmentTest>, First>(f, mpPairNodes, slot, call);
        }
        return 0;
    }
    if (mpOnlineNodes && mpWork && mpWork->mBuilt) {
        const PrimitiveBox* boxes = mpWork->mpBoxes;
        if (type == KZ_GEOM_AABB) {
            const KzAABB& q = static_cast<KzGeomAABB*>(geometry)->mAABB;
            if (!bvhOverlap(bounds, q)) return 0;
            OnlineForm<BvhBoxTest> f{{&q}, boxes, geometry};
            return bvhWalk<OnlineForm<BvhBoxTest>, First>(f, mpOnlineNodes, slot, call);
        }
        if (type == KZ_GEOM_LINESEGMENT) {
            const KzLineSegment& s = static_cast<KzGeomLineSegment*>(geometry)->mLineSegment;
            if (!isHitAABBLineSegment(bounds, s)) return 0;
            OnlineForm<BvhSegmentTest> f{{&s}, boxes, geometry};
            return bvhWalk<OnlineForm<BvhSegmentTest>, First>(f, mpOnlineNodes, slot, call);
        }
        if (type == KZ_GEOM_RAYY) {
            OnlineForm<BvhGeometryTest> f{{geometry}, boxes, geometry};
            return bvhWalk<OnlineForm<BvhGeometryTest>, First>(f, mpOnlineNodes, slot, call);
        }
    }
    return 0;
}

template <bool First>
u32 cBVHCollision::dispatchSegment(const KzLineSegment& s, f32 margin, void* owner, Callback callback, void* param,
                                   u32 slot) {
    if (!callback) return 0;
    const KzVector3 m(margin, margin, margin, 0.0f);
    const KzAABB bounds = getBounds();
    if (!isHitAABBLineSegment(KzAABB{bounds.minpos - m, bounds.maxpos + m}, s)) return 0;
    const BvhCall call{owner, callback, param};
    if (mHeader.mForm == FORM_QUAD && mpQuadNodes && mHeader.mNodeCount > 0) {
        QuadSegmentForm f;
        f.nodes = mpQuadNodes;
        f.init(s);
        f.grow = _mm_set1_ps(margin);
        return bvhWalk<QuadSegmentForm, First>(f, mpQuadNodes, slot, call);
    }
    if (mHeader.mForm == FORM_PAIR && mpPairNodes && mHeader.mNodeCount > 0) {
        PairForm<BvhFatSegmentTest> f{mpPairNodes, {&s, margin}};
        return bvhWalk<PairForm<BvhFatSegmentTest>, First>(f, mpPairNodes, slot, call);
    }
    if (mpOnlineNodes && mpWork && mpWork->mBuilt) {
        KzGeomLineSegment geometry(s);
        OnlineForm<BvhFatSegmentTest> f{{&s, margin}, mpWork->mpBoxes, &geometry};
        return bvhWalk<OnlineForm<BvhFatSegmentTest>, First>(f, mpOnlineNodes, slot, call);
    }
    return 0;
}

u32 cBVHCollision::traverseSegment(const KzLineSegment& segment, f32 margin, void* owner, Callback callback,
                                   void* param, u32 threadSlot, bool first) {
    return first ? dispatchSegment<true>(segment, margin, owner, callback, param, threadSlot)
                 : dispatchSegment<false>(segment, margin, owner, callback, param, threadSlot);
}

u32 cBVHCollision::traverse(KzGeometry* geometry, void* owner, Callback callback, void* param, u32 threadSlot) {
    return dispatch<false>(geometry, owner, callback, param, threadSlot);
}

u32 cBVHCollision::traverseFirst(KzGeometry* geometry, void* owner, Callback callback, void* param,
                                 u32 threadSlot) {
    return dispatch<true>(geometry, owner, callback, param, threadSlot);
}

void cBVHCollision::createTraverseStacks() {
    std::lock_guard<std::mutex> guard(gBvhStackLock);
    if (gBvhStacks.load(std::memory_order_relaxed)) return;
    const u64 entries = static_cast<u64>(STACK_LEVELS) * THREAD_SLOT_NUM * STACK_ENTRIES;
    auto* pool = new (std::nothrow) BvhStackPool();
    if (!pool) return;
    KzAllocator* heap = getAllocator(KzMemoryAllocator::SYSTEM);
    pool->block = heap ? heap->alloc(static_cast<size_t>(entries * sizeof(BvhEntry)), 16) : nullptr;
    if (!pool->block) {
        delete pool;
        return;
    }
    auto* base = static_cast<BvhEntry*>(pool->block);
    for (u32 i = 0; i < STACK_LEVELS * THREAD_SLOT_NUM; ++i) pool->stacks[i] = base + i * STACK_ENTRIES;
    for (u32& c : gBvhCounters) c = 0;
    gBvhStacks.store(pool, std::memory_order_release);
}

void cBVHCollision::releaseTraverseStacks() {
    std::lock_guard<std::mutex> guard(gBvhStackLock);
    BvhStackPool* pool = gBvhStacks.exchange(nullptr, std::memory_order_acq_rel);
    if (!pool) return;
    getAllocator(KzMemoryAllocator::SYSTEM)->free(pool->block);
    delete pool;
}

u32 cBVHCollision::getTraverseCounter(u32 slot) { return slot < THREAD_SLOT_NUM ? gBvhCounters[slot] : 0; }
