// The static-collision walk: every world query ends here. The walker visits
// the placed meshes (objects without a placement, placed objects, parts
// placed on their own) and the height fields that the query's shape touches,
// filters them by the Param at every level and hands each candidate quad,
// triangle and height-field cell to the context's kernels. It allocates
// nothing: hit records and bounds objects live on its stack.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/cSbcHeightField.h"
#include "engine/collision/cSbcSkinMesh.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/rCollisionHeightField.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

using WalkCtx = sCollision::QueryContext;
using WalkArray = sCollision::cSbcArrayBP;

constexpr u32 kWalkSourceKind0 = 0x1;   // objects and parts that do not move
constexpr u32 kWalkSourceKind1 = 0x2;   // moving ones, and the objects without a placement
constexpr u32 kWalkSourceStatic = 0x4;  // the static trees at all

u32 walkAttributeWord(const rCollision::Attribute* attribute) {
    return attribute ? attribute->mFlags : rCollision::ATTRIBUTE_DEFAULT;
}

u32 walkHeightAttribute(const rCollisionHeightField* field, u16 index) {
    const rCollisionHeightField::Attribute* a = field->getAttribute(index);
    if (!a) return rCollision::ATTRIBUTE_DEFAULT;
    return static_cast<u32>(a->mBytes[0]) | static_cast<u32>(a->mBytes[1]) << 8 |
           static_cast<u32>(a->mBytes[2]) << 16 | static_cast<u32>(a->mBytes[3]) << 24;
}

KzAABB walkPartBox(const rCollision::Part& part) {
    return {KzVector3(part.mMin[0], part.mMin[1], part.mMin[2], 0.0f),
            KzVector3(part.mMax[0], part.mMax[1], part.mMax[2], 0.0f)};
}

// The shape that tests boxes: the alternate shape in use, else the walk shape.
KzGeometry* walkTestShape(const WalkCtx* c) { return c->mUseAltGeometry ? c->mpAltCurrent : c->mpGeometry; }

// A grid hands an item over once per cell it lies in: the item's stamp word
// of this query's slot and level lets it be tested once.
bool walkStampSeen(cGridCollision::Element* elements, u32 index, const cGridCollision::QueryStamp* stamp) {
    if (!elements || !stamp || stamp->mThreadSlot >= cGridCollision::THREAD_SLOT_NUM ||
        stamp->mLevel >= cGridCollision::LEVEL_NUM) {
        return false;
    }
    u32& word = elements[index].mStamps[stamp->mThreadSlot * cGridCollision::LEVEL_NUM + stamp->mLevel];
    if (word == stamp->mStamp) return true;
    word = stamp->mStamp;
    return false;
}

// The object filter shared by the tree leaves and the retest walkers.
bool walkObjectPasses(const sCollision::Sbc* body, const sCollision::Param* p) {
    if (!body || !body->mActive || !body->mpResource) return false;
    if (p->mIgnoreMode == 1 && p->mIgnoreObject == body) return false;
    if (!(body->mFilter.getScrType() & p->mKindMask)) return false;
    if (!(body->mFilter.getGroupMask() & p->mGroupMask)) return false;
    return true;
}

// Moving leaves need source bit 0x2, the others 0x1.
bool walkKindPasses(s32 treeState, const sCollision::Param* p) {
    return (p->mSources & (treeState == WalkArray::STATE_MOVING ? kWalkSourceKind1 : kWalkSourceKind0)) != 0;
}

void walkSetTriangle(sCollision::SbcInfo* hit, const rCollision* mesh, u32 triangle) {
    hit->mTriangle = triangle;
    const rCollision::Triangle* t = mesh->getTriangle(hit->mPart, triangle);
    hit->mTriangleRecord = t;
    const rCollision::Attribute* a = t ? mesh->getAttribute(t->mAttribute) : nullptr;
    hit->mAttribute = a ? &a->mFlags : nullptr;
}

// One quad of a part (the hit names object and part): single triangles go
// to the triangle kernel, pairs to the quad kernel unless the pre-filter
// keeps only one of them.
u32 walkStaticQuad(WalkCtx* c, const rCollision* mesh, const rCollision::Primitive* prim) {
    sCollision::SbcInfo* hit = c->mpHit;
    const u16 first = prim->mTriangle[0], second = prim->mTriangle[1];
    if (!mesh->getTriangle(hit->mPart, first)) return 0;
    if (second == rCollision::NO_TRIANGLE || !mesh->getTriangle(hit->mPart, second)) {
        walkSetTriangle(hit, mesh, first);
        if (!c->mpParam->acceptCandidate(hit)) return 0;
        return static_cast<u32>(c->callTriangle(hit));
    }
    const sCollision::Param* p = c->mpParam;
    u32 pass = 3;
    if (p->mFilterOwner && p->mFilterCallback) {
        pass = 0;
        walkSetTriangle(hit, mesh, first);
        if (p->acceptCandidate(hit)) pass |= 1;
        walkSetTriangle(hit, mesh, second);
        if (p->acceptCandidate(hit)) pass |= 2;
    }
    if (pass == 0) return 0;
    if (pass == 3 && c->current().mpQuadFunc) {
        walkSetTriangle(hit, mesh, first);
        return static_cast<u32>(c->callQuad(hit));
    }
    u32 result = 0;
    if (pass & 1) {
        walkSetTriangle(hit, mesh, first);
        result |= static_cast<u32>(c->callTriangle(hit));
    }
    if (pass & 2) {
        walkSetTriangle(hit, mesh, second);
        result |= static_cast<u32>(c->callTriangle(hit));
    }
    return result;
}

// Tree leaf of a part: the quad's attribute must pass the filter.
u32 walkStaticLeaf(void* owner, void*, u32 quad, const cGridCollision::QueryStamp* stamp) {
    auto* c = static_cast<WalkCtx*>(owner);
    sCollision::SbcInfo* hit = c->mpHit;
    if (!hit || !c->mpSbc) return 0;
    const rCollision* mesh = c->mpSbc->mpResource;
    const rCollision::Part* part = mesh->getPart(hit->mPart);
    if (!part) return 0;
    if (stamp && walkStampSeen(part->mpGridElements, quad, stamp)) return 0;
    const rCollision::Primitive* prim = mesh->getPrimitive(hit->mPart, quad);
    if (!prim) return 0;
    u32 word = walkAttributeWord(mesh->getAttribute(prim->mAttribute));
    if (!c->mpOwner->checkFilter(c->mpParam->mAttrFilter, &word)) return 0;
    hit->mWord3 = quad;
    return walkStaticQuad(c, mesh, prim);
}

u32 walkPartTree(WalkCtx* c, rCollision* mesh, u32 part) {
    const u32 slot = static_cast<u32>(c->mThread);
    if (c->mNarrowLeaves && !c->mUseAltGeometry && c->mpInfo && c->mpInfo->mpGeom &&
        c->mpInfo->mpGeom->mType == KZ_GEOM_LINESEGMENT) {
        KzLineSegment s = static_cast<KzGeomLineSegment*>(c->mpInfo->mpGeom)->mLineSegment;
        // Faces beyond the best hit so far are refused by the kernels: the
        // walk stops at it (a face at the same fraction is still reached).
        const f32 best = static_cast<const sCollision::ScrCollisionInfoFind*>(c->mpInfo)->mHitTime;
        if (best < 1.0f) s.p1 = s.p0 + (s.p1 - s.p0) * std::max(best, 0.0f);
        return mesh->traversePartSegment(part, s, c->mLeafMargin, c, walkStaticLeaf, nullptr, slot, c->mWalkMode != 0);
    }
    KzGeometry* shape = walkTestShape(c);
    if (!shape) return 0;
    return c->mWalkMode ? mesh->traversePartFirst(part, shape, c, walkStaticLeaf, nullptr, slot)
                        : mesh->traversePart(part, shape, c, walkStaticLeaf, nullptr, slot);
}

// A part reached through its mesh (object walk, or an object without a
// placement). Parts placed on their own are reached through the part trees.
u32 walkStaticMeshPart(void* owner, void*, u32 part, const cGridCollision::QueryStamp* stamp) {
    auto* c = static_cast<WalkCtx*>(owner);
    sCollision::Sbc* body = c->mpSbc;
    sCollision::Sbc::Parts* record = body ? body->getPart(part) : nullptr;
    rCollision* mesh = body ? body->mpResource : nullptr;
    if (!record || !mesh || !mesh->getPart(part)) return 0;
    if (!record->mEnabled || record->mMove.isValid()) return 0;
    if (c->mpParam->mIgnoreMode == 1 && c->mpParam->mIgnoreLeaf == record) return 0;
    if (stamp) {
        if (walkStampSeen(mesh->getRootGridElements(), part, stamp)) return 0;
        KzGeometry* shape = c->mUseAltGeometry ? c->mpAltWorld : c->mpGeometry;
        const KzAABB box = walkPartBox(*mesh->getPart(part));
        if (shape && !shape->isHitAABB(box)) return 0;
    }
    const sCollision::SbcInfo* entered = c->mpHit;
    sCollision::SbcInfo fresh;
    u32 result;
    if (entered) {
        c->mpHit->setPart(part);
        result = walkPartTree(c, mesh, part);
    } else {
        const u32 slot = static_cast<u32>(c->mThread);
        fresh.setTriangle(body->mIndex, part, c->mpOwner->mSlotFirstPlacement[slot],
                          c->mpOwner->mSlotSecondPlacement[slot]);
        c->mpHit = &fresh;
        c->callEnterWorld(nullptr, &fresh);
        result = walkPartTree(c, mesh, part);
        c->mpHit = nullptr;
    }
    return result;
}

u32 walkMesh(WalkCtx* c, rCollision* mesh, KzGeometry* shape) {
    if (!shape) return 0;
    const u32 slot = static_cast<u32>(c->mThread);
    return c->mWalkMode ? mesh->traverseRootFirst(shape, c, walkStaticMeshPart, nullptr, slot)
                        : mesh->traverseRoot(shape, c, walkStaticMeshPart, nullptr, slot);
}

// Bounds objects that an enter kernel rewrites for the element's space; they
// start as the world bounds so that a query without an enter kernel still
// walks with the right shape.
struct WalkBounds {
    KzGeomLineSegment segment;
    KzGeomAABB box;
    WalkBounds(const WalkCtx* c, KzGeometry* walkShape) {
        segment.mMargin = box.mMargin = 0.04f;
        box.mAABB = c->mBounds.mAABB;
        if (walkShape && walkShape->mType == KZ_GEOM_LINESEGMENT) segment.copy(walkShape);
    }
    KzGeometry* pick(const WalkCtx* c, KzGeometry* walkShape) {
        if (c->mUseAltGeometry) return nullptr;
        return walkShape && walkShape->mType == KZ_GEOM_LINESEGMENT ? static_cast<KzGeometry*>(&segment) : &box;
    }
};

u32 walkFixedObjectLeaf(void* receiver, KzGeometry* shape, void* object, void*) {
    auto* c = static_cast<WalkCtx*>(receiver);
    auto* body = static_cast<sCollision::Sbc*>(object);
    if (!walkObjectPasses(body, c->mpParam)) return 0;
    c->mpSbc = body;
    c->mpHit = nullptr;
    return walkMesh(c, body->mpResource, c->mUseAltGeometry ? c->mpAltWorld : shape);
}

u32 walkObjectLeaf(void* receiver, KzGeometry* shape, void* object, void*) {
    auto* c = static_cast<WalkCtx*>(receiver);
    auto* body = static_cast<sCollision::Sbc*>(object);
    if (!walkObjectPasses(body, c->mpParam) || !walkKindPasses(body->mTreeState, c->mpParam)) return 0;
    const u32 slot = static_cast<u32>(c->mThread);
    sCollision::SbcInfo hit;
    hit.setStaticObject(body->mIndex, c->mpOwner->mSlotFirstPlacement[slot], c->mpOwner->mSlotSecondPlacement[slot]);
    WalkBounds bounds(c, shape);
    KzGeometry* chosen = bounds.pick(c, shape);
    c->callEnterLocal(chosen, &hit);
    KzGeometry* walkShape = c->mUseAltGeometry ? c->mpAltCurrent : chosen;
    c->mpHit = &hit;
    c->mpGeometry = walkShape;
    c->mpSbc = body;
    const u32 result = walkMesh(c, body->mpResource, walkShape);
    c->mpHit = nullptr;
    c->mpGeometry = shape;
    return result;
}

u32 walkPartLeaf(void* receiver, KzGeometry* shape, void* object, void*) {
    auto* c = static_cast<WalkCtx*>(receiver);
    auto* part = static_cast<sCollision::Sbc::Parts*>(object);
    sCollision::Sbc* body = part ? part->mpBody : nullptr;
    const sCollision::Param* p = c->mpParam;
    if (!walkObjectPasses(body, p) || !walkKindPasses(part->mTreeState, p)) return 0;
    if (p->mIgnoreMode == 1 && p->mIgnoreLeaf == part) return 0;
    switch (shape ? shape->mType : (c->mUseAltGeometry ? KZ_GEOM_RAYY : KZ_GEOM_NONE)) {
        case KZ_GEOM_LINESEGMENT: case KZ_GEOM_RAY: case KZ_GEOM_SPHERE: case KZ_GEOM_CAPSULE: case KZ_GEOM_AABB:
        case KZ_GEOM_OBB: case KZ_GEOM_RAYY: break;
        default: return 0;
    }
    if (part->mIndex >= body->getPartCount() || !part->mEnabled || !body->mpResource->getPart(part->mIndex)) return 0;
    const u32 slot = static_cast<u32>(c->mThread);
    sCollision::SbcInfo hit;
    hit.setTriangle(body->mIndex, part->mIndex, c->mpOwner->mSlotFirstPlacement[slot],
                    c->mpOwner->mSlotSecondPlacement[slot]);
    WalkBounds bounds(c, shape);
    KzGeometry* chosen = bounds.pick(c, shape);
    c->callEnterLocal(chosen, &hit);
    c->mpHit = &hit;
    c->mpSbc = body;
    c->mpGeometry = c->mUseAltGeometry ? c->mpAltCurrent : chosen;
    const u32 result = walkPartTree(c, body->mpResource, part->mIndex);
    c->mpHit = nullptr;
    c->mpGeometry = shape;
    return result;
}

// The trees of one set for every group of the Param's mask.
u32 walkTreeSet(sCollision* system, WalkCtx* c, KzGeometry* geometry, u32 set, cDynamicBVHCollision::Callback leaf) {
    WalkArray* array = system->getSbcArray();
    KzGeometry* shape = c->mUseAltGeometry ? c->mpAltWorld : geometry;
    if (!array || !shape) return 0;
    u32 result = 0;
    for (u32 mask = c->mpParam->mGroupMask; mask; mask &= mask - 1) {
        const u32 group = static_cast<u32>(__builtin_ctz(mask));
        cDynamicBVHCollision& tree = array->getTree(set, group);
        if (!tree.getRoot()) continue;
        result |= tree.checkGeometry(shape, c, leaf, nullptr, c->mWalkMode != 0, c->mThread);
        c->mpGeometry = geometry;
    }
    return result;
}

// Skinned meshes: the registry's tree of unit boxes, then the trees of each
// unit's shown parts, triangle by triangle in world space.
using WalkSkinMesh = sCollision::cSbcSkinMesh::Client;

struct WalkSkinUser {
    WalkCtx* c;
    const WalkSkinMesh* mesh;
    const u32* triangles;
    const void* part;
};

const u32 kWalkSkinAttribute = rCollision::ATTRIBUTE_DEFAULT;

// Triangles that skinning squeezed flat are skipped.
bool walkSkinDegenerate(const KzVector3& a, const KzVector3& b, const KzVector3& c) {
    const KzVector3 ab = b - a, bc = c - b, ca = a - c;
    const f32 lab = ab.lengthSq(), lbc = bc.lengthSq();
    if (lab < 1.1920929e-7f || lbc < 1.1920929e-7f || ca.lengthSq() < 1.1920929e-7f) return true;
    const f32 cosine = ab.dot(bc) / std::sqrt(lab * lbc);
    if (std::fabs(cosine) >= 0.9999999f) return true;
    return (c - a).cross(ab).lengthSq() < 1e-4f;
}

u32 walkSkinTriangle(void* owner, void*, u32 leaf, const cGridCollision::QueryStamp*) {
    auto* u = static_cast<WalkSkinUser*>(owner);
    WalkCtx* c = u->c;
    const u32 triangle = u->triangles[leaf];
    const rCollision::Triangle* record = u->mesh->getSkinTriangle(triangle);
    const KzVector3* v = u->mesh->getSkinVertices();
    if (!record || !v) return 0;
    if (walkSkinDegenerate(v[record->mVertex[0]], v[record->mVertex[1]], v[record->mVertex[2]])) return 0;
    sCollision::SbcInfo hit;
    hit.mSource = const_cast<WalkSkinMesh*>(u->mesh);
    hit.mTriangle = triangle;
    hit.mPartRecord = u->part;
    hit.mTriangleRecord = record;
    hit.mVertices = v;
    hit.mAttribute = &kWalkSkinAttribute;
    if (!c->mpParam->acceptCandidate(&hit)) return 0;
    sCollision::SbcInfo* saved = c->mpHit;
    c->mpHit = &hit;
    const u32 result = static_cast<u32>(c->callTriangle(&hit));
    c->mpHit = saved;
    return result;
}

u32 walkSkinLeaf(void* receiver, KzGeometry* shape, void* object, void*) {
    auto* c = static_cast<WalkCtx*>(receiver);
    const auto* mesh = static_cast<const WalkSkinMesh*>(object);
    const sCollision::Param* p = c->mpParam;
    if (!mesh || !mesh->isSkinActive()) return 0;
    if (!(mesh->getSkinScrType() & p->mKindMask) || !(mesh->getSkinGroupMask() & p->mGroupMask)) return 0;
    if (p->mIgnoreMode == 1 && p->mIgnoreObject && p->mIgnoreObject == mesh->getSkinOwner()) return 0;
    KzGeometry* walkShape = c->mUseAltGeometry ? c->mpAltWorld : shape;
    if (!walkShape) return 0;
    const u32 slot = static_cast<u32>(c->mThread);
    u32 result = 0;
    for (u32 i = 0; i < mesh->getSkinTreeNum(); ++i) {
        WalkSkinUser u{c, mesh, nullptr, nullptr};
        cBVHCollision* tree = mesh->getSkinTree(i, &u.triangles, &u.part);
        if (!tree || !u.triangles) continue;
        result |= c->mWalkMode ? tree->traverseFirst(walkShape, &u, walkSkinTriangle, nullptr, slot)
                               : tree->traverse(walkShape, &u, walkSkinTriangle, nullptr, slot);
        if (result && c->mWalkMode) break;
    }
    return result;
}

u32 walkSkinMeshes(sCollision* system, WalkCtx* c, KzGeometry* geometry) {
    sCollision::cSbcSkinMesh* registry = system->getSkinMesh();
    KzGeometry* shape = c->mUseAltGeometry ? c->mpAltWorld : geometry;
    if (!registry || !shape || !registry->getTree()->getRoot()) return 0;
    c->mpSbc = nullptr;
    const u32 result = registry->getTree()->checkGeometry(shape, c, walkSkinLeaf, nullptr, c->mWalkMode != 0, c->mThread);
    c->mpGeometry = geometry;
    return result;
}

struct WalkHeightUser {
    u32 index;
    const sCollision::cSbcHeightField::cHeightField* entry;
    bool visitedTest;
};

// One height-field cell: planar cells go to the cell kernel (or their
// triangles to the triangle kernel), other cells triangle by triangle.
u32 walkHeightCell(WalkCtx* c, const WalkHeightUser& u, s32 x, s32 z, u32 record) {
    const sCollision::Param* p = c->mpParam;
    if (p->mIgnoreMode == 4 && p->mIgnoreObject == static_cast<const void*>(u.entry)) return 0;
    const rCollisionHeightField* field = u.entry->getResource();
    const rCollisionHeightField::Record* rec = field ? field->getRecord(record) : nullptr;
    if (!rec) return 0;
    sCollision::SbcInfo hit;
    hit.setHeightField(u.index, 0xFFFFFFFFu, static_cast<u32>(x), static_cast<u32>(z));
    sCollision::SbcInfo* outer = c->mpHit;
    c->mpHit = &hit;
    c->mpHeightField = field;
    c->mHeightRecord = record;
    c->callEnterWorld(nullptr, &hit);
    u32 result = 0;
    if (rec->mPlanar || rec->mFlat) {
        u32 word = walkHeightAttribute(field, rec->mAttribute0);
        if (c->mpOwner->checkFilter(p->mAttrFilter, &word) && p->acceptCandidate(&hit)) {
            const bool cellKernel = c->current().mpHeightFieldFunc != nullptr;
            const bool prefilter = p->mFilterOwner && p->mFilterCallback;
            if (cellKernel && !prefilter) {
                result = static_cast<u32>(c->callHeightFieldFunc());
            } else {
                u32 pass = 0;
                for (u32 t = 0; t < 2; ++t) {
                    hit.mCellTriangle = t;
                    if (p->acceptCandidate(&hit)) pass |= 1u << t;
                }
                if (pass == 3 && cellKernel) {
                    hit.mCellTriangle = 0xFFFFFFFFu;
                    result = static_cast<u32>(c->callHeightFieldFunc());
                } else {
                    for (u32 t = 0; t < 2; ++t) {
                        if (!(pass & (1u << t))) continue;
                        hit.mCellTriangle = t;
                        result |= static_cast<u32>(c->callTriangle(&hit));
                    }
                }
            }
        }
    } else {
        for (u32 t = 0; t < 2; ++t) {
            if (!(t ? rec->mPresent1 : rec->mPresent0)) continue;
            u32 word = walkHeightAttribute(field, t ? rec->mAttribute1 : rec->mAttribute0);
            if (!c->mpOwner->checkFilter(p->mAttrFilter, &word)) continue;
            hit.mCellTriangle = t;
            if (!p->acceptCandidate(&hit)) continue;
            result |= static_cast<u32>(c->callTriangle(&hit));
        }
    }
    c->mpHit = outer;
    return result;
}

struct WalkHeightQuery {
    WalkCtx* context;
    WalkHeightUser user;
};

u32 walkHeightFieldCell(void* owner, s32 x, s32 z, u32 record, void* user, const cGridCollision::QueryStamp*) {
    auto* q = static_cast<WalkHeightQuery*>(user);
    (void)owner;
    return walkHeightCell(q->context, q->user, x, z, record);
}

bool walkHeightFieldPasses(const sCollision::cSbcHeightField::cHeightField* entry, const sCollision::Param* p) {
    if (!entry || !entry->mEnabled || !entry->getResource() || !entry->getResource()->getGrid()) return false;
    auto& filter = const_cast<sCollision::cSbcHeightField::cHeightField*>(entry)->getFilter();
    return (filter.getScrType() & p->mKindMask) && (filter.getGroupMask() & p->mGroupMask);
}

u32 walkHeightFields(sCollision* system, WalkCtx* c, KzGeometry* geometry) {
    // Queries on alternate shapes (the vertical ray) have no height-field shape.
    if (c->mUseAltGeometry || !geometry) return 0;
    sCollision::cSbcHeightField* list = system->getHeightFields();
    if (!list) return 0;
    u32 result = 0;
    for (u32 i = 0; i < list->getCount(); ++i) {
        const sCollision::cSbcHeightField::cHeightField* entry = list->get(i);
        if (!walkHeightFieldPasses(entry, c->mpParam)) continue;
        WalkHeightQuery q{c, {i, entry, true}};
        result |= entry->getResource()->query(geometry, c, walkHeightFieldCell, &q, c->mThread);
    }
    return result;
}

u32 walkAll(sCollision* system, KzGeometry* geometry, WalkCtx* c, u8 mode) {
    if (!c || !c->mpParam) return 0;
    if (c->mpInfo) c->mpInfo->mpParam = c->mpParam;
    c->mThread = static_cast<s32>(sCollision::getThreadSlot());
    if (geometry) {
        KzAABB box;
        geometry->getAABB(&box);
        c->mBounds.mAABB = {KzVector3(box.minpos.x, box.minpos.y, box.minpos.z, 0.0f),
                            KzVector3(box.maxpos.x, box.maxpos.y, box.maxpos.z, 0.0f)};
    }
    c->mpGeometry = geometry;
    c->mWalkMode = mode;
    u32 result = 0;
    const sCollision::Param* p = c->mpParam;
    if (p->mSources & kWalkSourceStatic) {
        if (p->mSources & kWalkSourceKind1) result |= walkTreeSet(system, c, geometry, WalkArray::SET_STATIC, walkFixedObjectLeaf);
        result |= walkTreeSet(system, c, geometry, WalkArray::SET_MOVING, walkObjectLeaf);
        result |= walkTreeSet(system, c, geometry, WalkArray::SET_STILL, walkObjectLeaf);
        result |= walkTreeSet(system, c, geometry, WalkArray::SET_STILL_PART, walkPartLeaf);
        result |= walkTreeSet(system, c, geometry, WalkArray::SET_MOVING_PART, walkPartLeaf);
    }
    c->mpSbc = nullptr;
    c->mpHit = nullptr;
    result |= system->walkScrollGeometryUnits(geometry, c);
    // Skinned meshes move: they belong to the moving sources.
    if ((p->mSources & kWalkSourceStatic) && (p->mSources & kWalkSourceKind1)) result |= walkSkinMeshes(system, c, geometry);
    c->mpSbc = nullptr;
    c->mpHit = nullptr;
    result |= walkHeightFields(system, c, geometry);
    c->mpGeometry = geometry;
    return result;
}

KzAABB walkTriangleBox(const KzVector3* v) {
    KzAABB b{v[0], v[0]};
    for (u32 i = 1; i < 3; ++i) {
        b.minpos = KzVector3(std::min(b.minpos.x, v[i].x), std::min(b.minpos.y, v[i].y), std::min(b.minpos.z, v[i].z), 0);
        b.maxpos = KzVector3(std::max(b.maxpos.x, v[i].x), std::max(b.maxpos.y, v[i].y), std::max(b.maxpos.z, v[i].z), 0);
    }
    return b;
}

// The box of a stored quad in its mesh's frame; false when the quad or one
// of its triangles no longer exists.
bool walkQuadBox(const rCollision* mesh, u32 part, u32 quad, KzAABB* out) {
    const rCollision::Primitive* prim = mesh->getPrimitive(part, quad);
    if (!prim) return false;
    KzVector3 v[3];
    for (u32 c = 0; c < 3; ++c) {
        const KzVector3* p = mesh->getVertex(part, prim->mTriangle[0], c);
        if (!p) return false;
        v[c] = *p;
    }
    *out = walkTriangleBox(v);
    if (prim->mTriangle[1] != rCollision::NO_TRIANGLE) {
        for (u32 c = 0; c < 3; ++c) {
            const KzVector3* p = mesh->getVertex(part, prim->mTriangle[1], c);
            if (!p) return false;
            v[c] = *p;
        }
        mergeAABB(out, *out, walkTriangleBox(v));
    }
    return true;
}

// State of one retest walk: what was entered last.
struct RetestState {
    s32 lastSbc = -1;
    u32 lastPart = 0xFFFFFFFFu;
    bool local = true;
    const uScrollCollisionGeometry* lastUnit = nullptr;
};

// One stored element. `always` enters the object whatever was entered
// before (the one-record form).
u32 retestEntry(sCollision* system, KzGeometry* geometry, WalkCtx* c, const sCollision::SbcInfoBase& stored,
                RetestState* state, bool always) {
    const sCollision::Param* p = c->mpParam;
    sCollision::SbcInfo h;
    stored.expand(&h);
    c->mpHit = &h;
    if (h.mPartRecord) {
        sCollision::Sbc* body = system->getSbc(static_cast<u32>(h.mSbcIndex));
        if (!walkObjectPasses(body, p)) return 0;
        KzAABB quadBox;
        // A quad that no longer exists (the mesh changed) is skipped.
        if (!walkQuadBox(body->mpResource, h.mPart, h.mWord3, &quadBox)) return 0;
        const rCollision::Primitive* prim = body->mpResource->getPrimitive(h.mPart, h.mWord3);
        if (prim->mTriangle[0] != h.mTriangle && prim->mTriangle[1] != h.mTriangle) return 0;
        if (always) {
            if (h.mMoving) c->callEnterLocal(geometry, &h);
            else c->callEnterWorld(geometry, &h);
        } else if (h.mSbcIndex != state->lastSbc || h.mPart != state->lastPart) {
            if (state->local) {
                if (h.mMoving) {
                    c->callEnterLocal(geometry, &h);
                } else {
                    c->callEnterWorld(geometry, &h);
                    state->local = false;
                }
            } else if (h.mMoving) {
                c->callEnterLocal(geometry, &h);
                state->local = true;
            }
        }
        KzGeometry* test = c->mUseAltGeometry ? c->mpAltCurrent : geometry;
        if (test && !test->isHitAABB(quadBox)) return 0;
        const u32 slot = static_cast<u32>(c->mThread);
        const u32 quad = h.mWord3;
        h.setTriangle(static_cast<u32>(stored.mSbcIndex), stored.mPart, system->mSlotFirstPlacement[slot],
                      system->mSlotSecondPlacement[slot]);
        state->lastSbc = stored.mSbcIndex;
        state->lastPart = stored.mPart;
        c->mpSbc = body;
        c->mpHit = &h;
        u32 word = walkAttributeWord(body->mpResource->getAttribute(prim->mAttribute));
        if (!system->checkFilter(p->mAttrFilter, &word)) return 0;
        h.mWord3 = quad;
        const u32 result = walkStaticQuad(c, body->mpResource, prim);
        c->mpSbc = nullptr;
        return result;
    }
    if (h.mHeightIndex >= 0) {
        sCollision::cSbcHeightField* list = system->getHeightFields();
        const sCollision::cSbcHeightField::cHeightField* entry =
            list ? list->get(static_cast<u32>(h.mHeightIndex)) : nullptr;
        if (!always) c->callEnterWorld(geometry, &h);
        if (!walkHeightFieldPasses(entry, p)) return 0;
        const s32 x = static_cast<s32>(h.mCellX), z = static_cast<s32>(h.mCellZ);
        const u32 record = entry->getResource()->getRecordIndexAt(x, z);
        if (record == rCollisionHeightField::NO_RECORD) return 0;
        WalkHeightUser u{static_cast<u32>(h.mHeightIndex), entry, false};
        return walkHeightCell(c, u, x, z, record);
    }
    if (uScrollCollisionGeometry* unit = h.getScrollGeometry()) {
        // Expansion left only units still registered; the unit's whole part
        // list is tested again, entered once per run of the same unit.
        if (always || unit != state->lastUnit) {
            if (h.mMoving) c->callEnterLocal(geometry, &h);
            else c->callEnterWorld(geometry, &h);
        }
        state->lastUnit = unit;
        KzGeometry* shape = c->mUseAltGeometry ? c->mpAltCurrent : geometry;
        if (!shape && !c->mUseAltGeometry) return 0;
        const bool hit = c->callScroll(shape, unit);
        c->mpHit = nullptr;
        if (always) return hit ? 1u : 0u;
        return hit ? 0x20u : 0u;
    }
    // A skinned mesh's triangles move every frame, so a stored hit on one is
    // not retested.
    return 0;
}

}  // namespace

u32 sCollision::walkStaticCollision(KzGeometry* geometry, QueryContext* context) {
    return walkAll(this, geometry, context, 0);
}

u32 sCollision::walkStaticCollisionFirst(KzGeometry* geometry, QueryContext* context) {
    return walkAll(this, geometry, context, 1);
}

u32 sCollision::walkStaticCollisionBox(const KzAABB& box, QueryContext* context) {
    KzGeomAABB shape(box);
    shape.mMargin = 0.04f;
    return walkStaticCollision(&shape, context);
}

u32 sCollision::retestHitList(KzGeometry* geometry, QueryContext* context) {
    if (!context || !context->mpParam) return 0;
    HitList* list = context->mpHitList;
    if (!list || list->mFull) return walkStaticCollision(geometry, context);
    if (context->mpInfo) context->mpInfo->mpParam = context->mpParam;
    context->mThread = static_cast<s32>(getThreadSlot());
    context->mpGeometry = geometry;
    RetestState state;
    u32 result = 0;
    const auto* records = static_cast<const SbcInfoBase::ListRecord*>(list->mpData);
    for (u32 i = 0; records && i < list->mCount; ++i) {
        SbcInfoBase stored;
        stored.fromList(records[i]);
        result |= retestEntry(this, geometry, context, stored, &state, false);
    }
    context->mpHit = nullptr;
    return result;
}

u32 sCollision::retestLastHit(KzGeometry* geometry, QueryContext* context) {
    if (!context || !context->mpParam) return 0;
    if (!context->mpLastHit) return walkStaticCollision(geometry, context);
    if (context->mpInfo) context->mpInfo->mpParam = context->mpParam;
    context->mThread = static_cast<s32>(getThreadSlot());
    context->mpGeometry = geometry;
    RetestState state;
    const u32 result = retestEntry(this, geometry, context, *context->mpLastHit, &state, true);
    context->mpHit = nullptr;
    if (result) return result;
    return walkStaticCollision(geometry, context);
}
