#pragma once
// The parameter records of action commands: one input definition (flags,
// priority, time limit and the kind's parameters) as a small reflected
// record, so that scripts and their action parameters can state a command
// without code. `apply` sets a command up from a record as the scripts do;
// `write`/`read` put the record on a stream field by field (all little-endian
// words), and `read` fails on a short record, leaving the defaults.
#include "prog/game/chara/player/cActionCommand.h"

class KzStream;

class cActionCommand::cParam : public KzObject_Game<KzMemoryAllocator::GLOBAL> {
    KZ_DTI_DECLARE(cParam)
public:
    ~cParam() override = default;
    virtual bool write(KzStream* stream) const = 0;
    // False when the stream ended before the record did.
    virtual bool read(KzStream* stream) = 0;
    // The kind's setter on the command, then its priority and time limit.
    virtual void apply(cActionCommand* command) const = 0;
};

class cActionCommand::cParamNone : public cActionCommand::cParam {
    KZ_DTI_DECLARE(cParamNone)
public:
    bool write(KzStream*) const override { return true; }
    bool read(KzStream*) override { return true; }
    void apply(cActionCommand* command) const override;
};

// The common head of every kind but none.
#define AC_PARAM_COMMON_FIELDS \
    u32 mFlag = 0;             \
    s32 mPriority = 0;         \
    f32 mLimitSec = 0.0f;

class cActionCommand::cParamTriggerButton : public cActionCommand::cParam {
    KZ_DTI_DECLARE(cParamTriggerButton)
public:
    void createProperty(KzPropertyList* list) override;
    bool write(KzStream* stream) const override;
    bool read(KzStream* stream) override;
    void apply(cActionCommand* command) const override;
    AC_PARAM_COMMON_FIELDS
    u32 mButton = 1;
};

class cActionCommand::cParamPressButton : public cActionCommand::cParam {
    KZ_DTI_DECLARE(cParamPressButton)
public:
    void createProperty(KzPropertyList* list) override;
    bool write(KzStream* stream) const override;
    bool read(KzStream* stream) override;
    void apply(cActionCommand* command) const override;
    AC_PARAM_COMMON_FIELDS
    u32 mButton = 1;
    f32 mRequestSec = 0.0f;
};

class cActionCommand::cParamRepeatButton : public cActionCommand::cParam {
    KZ_DTI_DECLARE(cParamRepeatButton)
public:
    void createProperty(KzPropertyList* list) override;
    bool write(KzStream* stream) const override;
    bool read(KzStream* stream) override;
    void apply(cActionCommand* command) const override;
    AC_PARAM_COMMON_FIELDS
    u32 mButton = 1;
    s32 mRequestCount = 1;
};

class cActionCommand::cParamStickDirection : public cActionCommand::cParam {
    KZ_DTI_DECLARE(cParamStickDirection)
public:
    void createProperty(KzPropertyList* list) override;
    bool write(KzStream* stream) const override;
    bool read(KzStream* stream) override;
    void apply(cActionCommand* command) const override;
    AC_PARAM_COMMON_FIELDS
    s32 mStickDirectionType = 1;
};

class cActionCommand::cParamStickRoll : public cActionCommand::cParam {
    KZ_DTI_DECLARE(cParamStickRoll)
public:
    void createProperty(KzPropertyList* list) override;
    bool write(KzStream* stream) const override;
    bool read(KzStream* stream) override;
    void apply(cActionCommand* command) const override;
    AC_PARAM_COMMON_FIELDS
    s32 mRollType = 16;
    s32 mRollStartPos = 0;
    s32 mRequestRoll = 1;
    f32 mFastRoll = cActionCommand::DEFAULT_FAST_ROLL;
};

class cActionCommand::cParamStickGacha : public cActionCommand::cParam {
    KZ_DTI_DECLARE(cParamStickGacha)
public:
    void createProperty(KzPropertyList* list) override;
    bool write(KzStream* stream) const override;
    bool read(KzStream* stream) override;
    void apply(cActionCommand* command) const override;
    AC_PARAM_COMMON_FIELDS
    f32 mLength = 0.0f;
};

#undef AC_PARAM_COMMON_FIELDS
