#pragma once
// cAIService: the base of the AI system's named services. sAI owns every
// registered service and moves them once per frame in registration order.
//
//   sAI::getInstance()->addService("cAISvUserProcess", "UserProcess");
//   auto* sv = sAI::getInstance()->findService(&cAISvUserProcess::DTI, nullptr);
#include <mutex>
#include <string>

#include "engine/ai/cAIObject.h"
#include "engine/core/KzVector3.h"

class cAIService : public cAIObject {
    KZ_DTI_DECLARE(cAIService)
public:
    // Flag bits. Every service of the engine keeps both clear; a service class
    // that moves late or holds during a pause sets them in its constructor.
    enum : u32 {
        FLAG_LATE_MOVE = 1u << 0,   // moves in sAI::lateMove instead of sAI::move
        FLAG_PAUSE_HOLD = 1u << 1,  // held while the game is paused without a frame step
    };

    cAIService();
    ~cAIService() override;

    virtual void cleanup() {}
    virtual void move() {}
    virtual void shiftOrigin(const KzVector3& /*offset*/, const KzVector3& /*origin*/) {}

    // The service's critical section, real only while sAI's lock flag or the
    // global lock switch is on.
    void lock();
    void unlock();

    const char* getName() const { return mName.c_str(); }
    u32 getID() const { return mID; }
    u32 getFlags() const { return mFlags; }

    void createProperty(KzPropertyList* list) override;

protected:
    void setFlags(u32 flags) { mFlags = flags; }

private:
    friend class sAI;
    std::string mName;
    u32 mID = 0;
    u32 mFlags = 0;
    // Which lock() calls really took the mutex, so an unlock releases what its
    // thread took even when the switch changed in between.
    std::recursive_mutex mMutex;
    cAIService* mpPrevService = nullptr;
    cAIService* mpNextService = nullptr;
};
