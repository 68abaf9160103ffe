#include "prog/game/save/cSaveProcBase.h"

#include "prog/game/save/sSaveManager.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

KZ_DTI_DEFINE_NO_FACTORY(cSaveProcBase, KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0);

namespace {
std::mutex& saveProcLiveLock() {
    static std::mutex lock;
    return lock;
}
cSaveProcBase*& saveProcLiveHead() {
    static cSaveProcBase* head = nullptr;
    return head;
}
std::atomic<u32> gSaveReportCount{0};
char gSaveLastReport[256] = {};
}  // namespace

namespace save {
void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(gSaveLastReport, sizeof(gSaveLastReport), format, args);
    va_end(args);
    gSaveReportCount.fetch_add(1);
    std::fprintf(stderr, "save: %s\n", gSaveLastReport);
}
u32 getReportCount() { return gSaveReportCount.load(); }
const char* getLastReport() { return gSaveLastReport; }
}  // namespace save

cSaveProcBase::cSaveProcBase(KzObject* owner, u32 mask, u32 attributes)
    : mpOwner(owner), mMask(mask), mAttributes(attributes) {
    std::lock_guard<std::mutex> guard(saveProcLiveLock());
    cSaveProcBase*& head = saveProcLiveHead();
    // Appended, so the first procedure made for a class and index is found first.
    cSaveProcBase** at = &head;
    while (*at) at = &(*at)->mpNextLive;
    *at = this;
}

cSaveProcBase::~cSaveProcBase() {
    // A procedure that goes before the manager leaves its lists; the
    // manager's own records go with it.
    sSaveManager* manager = sSaveManager::peekInstance();
    if (manager && mpOwner != manager) manager->unregisterProc(this);
    std::lock_guard<std::mutex> guard(saveProcLiveLock());
    for (cSaveProcBase** at = &saveProcLiveHead(); *at; at = &(*at)->mpNextLive) {
        if (*at == this) {
            *at = mpNextLive;
            break;
        }
    }
}

void cSaveProcBase::afterLoad(s32, u32, bool) {}
void cSaveProcBase::afterSave(s32, u32, bool) {}
void cSaveProcBase::afterReset(s32, u32) {}
void cSaveProcBase::gameModeChanged(s32) {}

u32 cSaveProcBase::getOwnerId() const { return mpOwner ? mpOwner->getDTI()->getID() : 0; }

const char* cSaveProcBase::getOwnerName() const { return mpOwner ? mpOwner->getDTI()->getName() : "(none)"; }

cSaveProcBase* cSaveProcBase::findInstance(const char* className, s32 index) {
    std::lock_guard<std::mutex> guard(saveProcLiveLock());
    for (cSaveProcBase* p = saveProcLiveHead(); p; p = p->mpNextLive)
        if (p->mInstanceIndex == index && std::strcmp(p->getDTI()->getName(), className) == 0) return p;
    return nullptr;
}
