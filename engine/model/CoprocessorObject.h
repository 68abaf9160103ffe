#pragma once
// CoprocessorObject: base of a job that runs away from the unit owning its
// data. The owner names the blocks the job reads (inputs) and writes
// (outputs) by address; a worker calls execute, then releaseWork and
// clearResult. The concrete chain job lives with the chain simulation.
#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class CoprocessorObject : public KzObject {
    KZ_DTI_DECLARE(CoprocessorObject)
public:
    static constexpr u32 INPUT_NUM = 8;
    static constexpr u32 OUTPUT_NUM = 63;
    static constexpr u32 RESERVED_NUM = 63;

    // A block: only its address is read.
    struct Descriptor {
        void* address;
        u32 word0;
        u32 word1;
        u8 byte;
    };

    // Every descriptor and reserved entry cleared, behaviour 4.
    CoprocessorObject();
    ~CoprocessorObject() override;
    CoprocessorObject(const CoprocessorObject&) = delete;
    CoprocessorObject& operator=(const CoprocessorObject&) = delete;

    void createProperty(KzPropertyList* list) override;
    virtual void clearResult() = 0;
    virtual void execute() = 0;
    virtual void releaseWork() = 0;

    void setBehavior(u32 behavior) { mBehavior = behavior; }
    u32 getBehavior() const { return mBehavior; }
    // Null for an index out of range.
    void* getInput(u32 i) const { return i < INPUT_NUM ? mInput[i].address : nullptr; }
    void* getOutput(u32 i) const { return i < OUTPUT_NUM ? mOutput[i].address : nullptr; }
    void setInput(u32 i, void* address) {
        if (i < INPUT_NUM) mInput[i].address = address;
    }
    void setOutput(u32 i, void* address) {
        if (i < OUTPUT_NUM) mOutput[i].address = address;
    }

    u32 mReserved[RESERVED_NUM][4];
    u32 mBehavior = 4;
    u32 mSizeLS = 0;
    Descriptor mInput[INPUT_NUM];
    Descriptor mOutput[OUTPUT_NUM];
};
