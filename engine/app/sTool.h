#pragma once
// The empty root of the tool system: the game derives its own tool system
// from sTool. Constructing an sToolBase makes it the current tool system;
// destroying it clears that.
#include "engine/system/cSystem.h"

class sToolBase : public cSystem {
    KZ_DTI_DECLARE(sToolBase)
public:
    sToolBase();
    ~sToolBase() override;

    // The tool system alive now, or null.
    static sToolBase* getInstance();
};

class sTool : public sToolBase {
    KZ_DTI_DECLARE(sTool)
public:
    sTool() = default;
};
