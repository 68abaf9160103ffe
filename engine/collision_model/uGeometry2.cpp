#include "engine/collision_model/uGeometry2.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "engine/collision_model/rGeometry2Group.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/model/uModel.h"
#include "engine/system/cJobQueue.h"

KZ_DTI_DEFINE_NO_FACTORY(uGeometry2Base, cUnit, 0, 0);
KZ_DTI_DEFINE(uGeometry2, uGeometry2Base, 0, 0);
KZ_DTI_DEFINE(uGeometry2Group, uGeometry2Base, 0, 0);

namespace {

// Moves the shapes of a unit that has no model back to a source's place:
// each shape of the same kind is copied from the source again and moved by
// the origin, any other is moved by the offset.
void shiftGeometryShapes(rGeometry2::cGeometryArray& live, const rGeometry2::cGeometryArray* source,
                         const KzVector3& offset, const KzVector3* origin) {
    const bool fromSource = source && origin && origin->x == 0.0f && origin->y == 0.0f && origin->z == 0.0f;
    for (u32 i = 0; i < live.getGeometryNum(); ++i) {
        KzGeometry* shape = live.getAttachGeometry(i);
        if (!shape) continue;
        const KzGeometry* from = fromSource && i < source->getGeometryNum() ? source->getLocalGeometry(i) : nullptr;
        if (!shape->isKindOf(KzGeomConvex::DTI)) continue;
        auto* convex = static_cast<KzGeomConvex*>(shape);
        if (from && from->getType() == shape->getType() && from->getDTI() == shape->getDTI()) {
            convex->copy(from);
            convex->translate(*origin);
        } else {
            convex->translate(offset);
        }
    }
}

}  // namespace

// ---- uGeometry2 -------------------------------------------------------------------------------

uGeometry2::uGeometry2() = default;

uGeometry2::~uGeometry2() {
    if (mpRGeometry2 && mHoldsReference) mpRGeometry2->release();
    mpRGeometry2 = nullptr;
}

void uGeometry2::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cUnit::createProperty(list);
    list->add(P::field("OwnerInfo", 0x0006, this, &mOwnerSystem));
    P resource;
    resource.initCustomAccessor(this, "rGeometry2", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uGeometry2::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uGeometry2::setResourceObject>(), P::ATTR_NOSAVE,
                                nullptr, nullptr);
    list->add(resource);
    list->add(P::field("Geometry", 0x0006, this, &mGeometryArray));
    list->add(P::objectField("Parent", 0x0011, this, &mpGeometryGroupUnit, &uGeometry2Group::DTI));
    list->add(P::pageBegin("Serialize Property"));
    list->add(P::field("mGeometryArray", 0, this, &mGeometryArray));
    list->add(P::field("mOwnerSystem", 0, this, &mOwnerSystem));
    list->add(P::objectField("mpGeometryGroupUnit", P::ATTR_REFERENCE, this, &mpGeometryGroupUnit,
                             &uGeometry2Group::DTI));
    list->add(P::pageEnd());
    list->add(P::pageBegin("ListUI"));
    list->add(P::accessor<P::TYPE_BOOL, &uGeometry2::getActiveProperty, &uGeometry2::setActiveProperty>(
        "Active", 0x0082, this));
    list->add(P::accessor<P::TYPE_BOOL, &uGeometry2::getDisp, &uGeometry2::setDisp>("Disp", 0x0082, this));
    list->add(P::accessor<P::TYPE_U32, &uGeometry2::getNumProperty, &uGeometry2::setNumProperty>("Num", 0x0082, this));
    list->add(P::pageEnd());
}

KzObject* uGeometry2::getResourceObject() const { return mpRGeometry2; }

void uGeometry2::setResourceObject(KzObject* object) {
    setResource(object && object->isKindOf(rGeometry2::DTI) ? static_cast<rGeometry2*>(object) : nullptr);
}

uModel* uGeometry2::ownerModel() const {
    KzObject* owner = mOwnerSystem.getOwner();
    return owner && owner->isKindOf(uModel::DTI) ? static_cast<uModel*>(owner) : nullptr;
}

void uGeometry2::setAttachModel(uModel* model) {
    mOwnerSystem.registOwner(model);
    mGeometryArray.setAttachModel(model);
    if (mpRGeometry2) mGeometryArray.resetSweptSpheres();
    mGeometryArray.update();
}

bool uGeometry2::setResource(rGeometry2* resource) {
    if (resource == mpRGeometry2) {
        reload();
        return true;
    }
    // A resource of a group resource is not counted: the group may already
    // be gone when this unit lets it go, so whether a reference was taken
    // is remembered here rather than asked of the resource.
    if (mpRGeometry2 && mHoldsReference) mpRGeometry2->release();
    mpRGeometry2 = resource;
    mHoldsReference = resource && !resource->hasParentResource();
    reload();
    if (mHoldsReference) resource->addRef();
    return true;
}

void uGeometry2::reload() {
    if (!mpRGeometry2 || !mpRGeometry2->getGeometry()) return;
    mGeometryArray.copyFrom(mpRGeometry2->getGeometry());
    mGeometryArray.setAttachModel(ownerModel());
    mGeometryArray.resetSweptSpheres();
    mGeometryArray.update();
}

void uGeometry2::move() {
    if (!mOwnerSystem.isOwnerAlive()) {
        kill();
        return;
    }
    mGeometryArray.update();
}

void uGeometry2::shiftPosition(const KzVector3* offset, u32 word) {
    (void)word;
    if (mOwnerSystem.getOwner() || !offset) return;
    shiftGeometryShapes(mGeometryArray, mpRGeometry2 ? mpRGeometry2->getGeometry() : nullptr, *offset, nullptr);
}

// ---- uGeometry2Group ------------------------------------------------------------------------

// A batch of background moves. Slots live for the whole program: a job
// that runs after its batch ended (the caller moved the units itself) still
// finds its slot, sees another generation or no unit left, and does nothing.
// The cursor packs generation (24 bits), unit count and next unit (20 bits
// each), so a job takes a unit of its own batch in one compare-exchange.
struct uGeometry2Group::Batch {
    std::mutex lock;
    std::condition_variable finished;
    bool inUse = false;
    u32 generation = 0;
    std::atomic<u64> cursor{0};
    std::atomic<uGeometry2Group*> group{nullptr};
    std::atomic<u32> done{0};
};

namespace {

constexpr u32 kGeometryBatchSlots = 16;
constexpr u32 kGeometryBatchMaxUnits = (1u << 20) - 1;
// Jobs posted per batch: each takes units until none is left, so a few
// cover the background workers without waking them once per unit.
constexpr u32 kGeometryBatchJobs = 8;
std::mutex gGeometryBatchSlotLock;

u64 packGeometryCursor(u32 generation, u32 count, u32 next) {
    return (static_cast<u64>(generation & 0xFFFFFFu) << 40) | (static_cast<u64>(count) << 20) | next;
}

// The next unit of the batch `generation`, or false when that batch has
// none left (or has ended).
bool claimGeometryUnit(uGeometry2Group::Batch& b, u32 generation, u32* index) {
    u64 c = b.cursor.load(std::memory_order_acquire);
    for (;;) {
        const u32 gen = static_cast<u32>(c >> 40);
        const u32 count = static_cast<u32>((c >> 20) & kGeometryBatchMaxUnits);
        const u32 next = static_cast<u32>(c & kGeometryBatchMaxUnits);
        if (gen != (generation & 0xFFFFFFu) || next >= count) return false;
        if (b.cursor.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
            *index = next;
            return true;
        }
    }
}

uGeometry2Group::Batch* geometryBatchSlots() {
    static uGeometry2Group::Batch slots[kGeometryBatchSlots];
    return slots;
}

}  // namespace

uGeometry2Group::uGeometry2Group() : mElementClass(&uGeometry2::DTI) {
    mGeometryGroupArray.mAutoDelete = true;
    mUnitClass.setDti(&uGeometry2::DTI);
}

uGeometry2Group::~uGeometry2Group() {
    mGeometryGroupArray.clear(true);
    if (mpResource) mpResource->release();
    mpResource = nullptr;
}

void uGeometry2Group::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cUnit::createProperty(list);
    list->add(P::field("OwnerInfo", 0x0006, this, &mOwnerSystem));
    P resource;
    resource.initCustomAccessor(this, "Resource", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uGeometry2Group::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uGeometry2Group::setResourceObject>(), P::ATTR_NOSAVE,
                                nullptr, nullptr);
    list->add(resource);
    // 描画ON, 描画OFF, リロード
    list->add(P::event<&uGeometry2Group::onDispOn>("\x95\x60\x89\xE6\x4F\x4E", this));
    list->add(P::event<&uGeometry2Group::onDispOff>("\x95\x60\x89\xE6\x4F\x46\x46", this));
    list->add(P::event<&uGeometry2Group::onReload>("\x83\x8A\x83\x8D\x81\x5B\x83\x68", this));
    // マルチスレッドグループ
    list->add(P::group("\x83\x7D\x83\x8B\x83\x60\x83\x58\x83\x8C\x83\x62\x83\x68\x83\x4F\x83\x8B\x81\x5B\x83\x76",
                       0x0006));
    // マルチスレッドON/OFF
    list->add(P::field("\x83\x7D\x83\x8B\x83\x60\x83\x58\x83\x8C\x83\x62\x83\x68\x4F\x4E\x2F\x4F\x46\x46", 0, this,
                       &mMultiThread));
    // 最小グループ数
    list->add(P::field("\x8D\xC5\x8F\xAC\x83\x4F\x83\x8B\x81\x5B\x83\x76\x90\x94", 0, this, &mMinGroupCount));
    list->add(P::groupEnd());
    list->add(P::group("GeometryGroup[List]", 0x0006));
    list->add(P::field("GeometryGroup", 0x0006, this, &mGeometryGroupArray));
    list->add(P::groupEnd());
    list->add(P::pageBegin("Serialize Property"));
    list->add(P::field("mGeometryGroupArray", 0, this, &mGeometryGroupArray));
    list->add(P::field("mOwnerSystem", 0, this, &mOwnerSystem));
    P saved;
    saved.initCustomAccessor(this, "Resource", "resource",
                             P::getterOf<P::TYPE_CLASSREF, &uGeometry2Group::getResourceObject>(),
                             P::setterOf<P::TYPE_CLASSREF, &uGeometry2Group::setResourceObject>(), 0, nullptr,
                             nullptr);
    list->add(saved);
    list->add(P::pageEnd());
}

KzObject* uGeometry2Group::getResourceObject() const { return mpResource; }

void uGeometry2Group::setResourceObject(KzObject* object) {
    setResource(object && object->isKindOf(rGeometry2Group::DTI) ? static_cast<rGeometry2Group*>(object) : nullptr);
}

uGeometry2* uGeometry2Group::getGeometryUnit(u32 i) const {
    return i < mGeometryGroupArray.mLength ? static_cast<uGeometry2*>(mGeometryGroupArray.mpArray[i]) : nullptr;
}

void uGeometry2Group::setAttachModel(uModel* model) {
    mOwnerSystem.registOwner(model);
    for (u32 i = 0; i < getGeometryUnitNum(); ++i) {
        if (uGeometry2* unit = getGeometryUnit(i)) unit->setAttachModel(model);
    }
}

bool uGeometry2Group::setResource(rGeometry2Group* resource) {
    // The previous resource owns the sets the units still point at: it is
    // let go only after the units have moved to the new one.
    rGeometry2Group* previous = mpResource;
    mpResource = resource;
    reload();
    if (!resource) mGeometryGroupArray.clear(true);
    if (resource) resource->addRef();
    if (previous) previous->release();
    return true;
}

void uGeometry2Group::reload() {
    if (!mpResource) return;
    const u32 n = mpResource->getGeometryResourceNum();
    if (n == 0) {
        mGeometryGroupArray.clear(true);
        return;
    }
    KzObject* owner = mOwnerSystem.getOwner();
    uModel* model = owner && owner->isKindOf(uModel::DTI) ? static_cast<uModel*>(owner) : nullptr;
    while (mGeometryGroupArray.mLength > n) mGeometryGroupArray.eraseAt(mGeometryGroupArray.mLength - 1);
    while (mGeometryGroupArray.mLength < n) {
        KzDTI* dti = mElementClass.getDti();
        KzObject* made = dti ? dti->newInstance() : nullptr;
        if (!made || !made->isKindOf(uGeometry2::DTI)) {
            delete made;
            return;
        }
        auto* unit = static_cast<uGeometry2*>(made);
        mGeometryGroupArray.add(unit);
        unit->setGroupUnit(this);
        unit->setAttachModel(model);
    }
    for (u32 i = 0; i < n; ++i) getGeometryUnit(i)->setResource(mpResource->getGeometryResource(i));
}

// Moves units of the batch until none is left; the last one done wakes the
// caller.
void uGeometry2Group::moveJob(void* slot, uintptr_t generation) {
    auto& b = *static_cast<Batch*>(slot);
    u32 index = 0;
    while (claimGeometryUnit(b, static_cast<u32>(generation), &index)) {
        // The caller waits for every claimed unit before the batch ends, so
        // the group and its units are alive here.
        uGeometry2Group* group = b.group.load(std::memory_order_acquire);
        if (uGeometry2* unit = group->getGeometryUnit(index)) unit->move();
        const u32 count = static_cast<u32>((b.cursor.load(std::memory_order_acquire) >> 20) & kGeometryBatchMaxUnits);
        if (b.done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            std::lock_guard<std::mutex> hold(b.lock);
            b.finished.notify_all();
        }
    }
}

void uGeometry2Group::moveOnWorkers() {
    cJobQueue* jobs = cJobQueue::getInstance();
    const u32 n = getGeometryUnitNum();
    Batch* slot = nullptr;
    if (jobs && n <= kGeometryBatchMaxUnits) {
        std::lock_guard<std::mutex> hold(gGeometryBatchSlotLock);
        Batch* slots = geometryBatchSlots();
        for (u32 i = 0; i < kGeometryBatchSlots && !slot; ++i) {
            std::lock_guard<std::mutex> inner(slots[i].lock);
            if (!slots[i].inUse) {
                slot = &slots[i];
                slot->inUse = true;
            }
        }
    }
    if (!slot) {
        for (u32 i = 0; i < n; ++i) getGeometryUnit(i)->move();
        return;
    }
    u32 generation;
    {
        std::lock_guard<std::mutex> hold(slot->lock);
        generation = ++slot->generation & 0xFFFFFFu;
        slot->group.store(this, std::memory_order_relaxed);
        slot->done.store(0, std::memory_order_relaxed);
        slot->cursor.store(packGeometryCursor(generation, n, 0), std::memory_order_release);
    }
    const u32 posts = n < kGeometryBatchJobs ? n : kGeometryBatchJobs;
    for (u32 i = 0; i < posts; ++i) jobs->postBackgroundJob(slot, &uGeometry2Group::moveJob, generation);
    // The caller takes units too: a job the workers never got to (or that a
    // full ring refused) costs nothing but its share of the work.
    moveJob(slot, generation);
    {
        std::unique_lock<std::mutex> hold(slot->lock);
        const bool all = slot->finished.wait_for(hold, std::chrono::milliseconds(mJobWaitMs),
                                                 [&] { return slot->done.load(std::memory_order_acquire) == n; });
        if (!all) {
            fatalError("uGeometry2Group: %u of %u background moves did not finish within %u ms",
                       n - slot->done.load(), n, mJobWaitMs);
        }
        // Late jobs of this batch find no unit left.
        slot->cursor.store(packGeometryCursor(generation, n, n), std::memory_order_release);
        slot->group.store(nullptr, std::memory_order_relaxed);
        slot->inUse = false;
    }
}

void uGeometry2Group::move() {
    if (!mOwnerSystem.isOwnerAlive()) {
        kill();
        return;
    }
    if (mMultiThread && getGeometryUnitNum() > mMinGroupCount) {
        moveOnWorkers();
        return;
    }
    for (u32 i = 0; i < getGeometryUnitNum(); ++i) getGeometryUnit(i)->move();
}

void uGeometry2Group::finalMove() {
    for (u32 i = 0; i < getGeometryUnitNum(); ++i) getGeometryUnit(i)->finalMove();
}

void uGeometry2Group::lateMove() {
    for (u32 i = 0; i < getGeometryUnitNum(); ++i) getGeometryUnit(i)->lateMove();
}

void uGeometry2Group::draw(cDraw* draw) {
    for (u32 i = 0; i < getGeometryUnitNum(); ++i) getGeometryUnit(i)->draw(draw);
}
