#include "engine/ai/cAIService.h"

#include <vector>

#include "engine/ai/sAI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAIService, cAIObject, 0, 0);

namespace {
// Per thread: whether each nested lock() of a service took its mutex.
thread_local std::vector<std::pair<const cAIService*, bool>> tAIServiceLocks;
}  // namespace

cAIService::cAIService() = default;
cAIService::~cAIService() = default;

void cAIService::lock() {
    sAI* ai = sAI::getInstance();
    bool take = cSystem::getGlobalLock() || (ai && ai->getLockFlag());
    if (take) mMutex.lock();
    tAIServiceLocks.emplace_back(this, take);
}

void cAIService::unlock() {
    for (auto it = tAIServiceLocks.rbegin(); it != tAIServiceLocks.rend(); ++it) {
        if (it->first != this) continue;
        bool took = it->second;
        tAIServiceLocks.erase(std::next(it).base());
        if (took) mMutex.unlock();
        return;
    }
}

void cAIService::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(KzProperty::field("mID", KzProperty::ATTR_READONLY, this, &mID));
}
