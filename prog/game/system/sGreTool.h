#pragma once
// sGreTool: the game's tool system, created by the game's main object among
// its systems. It is sTool under its own class; the work size it is created
// with is passed on to sTool, which keeps nothing of it.
#include "engine/app/sTool.h"
#include "engine/core/KzString.h"

class sGreTool : public sTool {
    KZ_DTI_DECLARE(sGreTool)
public:
    static constexpr u32 DEFAULT_WORK_SIZE = 0x100000;
    explicit sGreTool(u32 workSize = DEFAULT_WORK_SIZE);
};

// The player's mail address for the mailing list, as a reflected record that
// can be created by name and filled from stored data.
class cMailingListData : public KzObject_Game<KzMemoryAllocator::GLOBAL> {
    KZ_DTI_DECLARE(cMailingListData)
public:
    void createProperty(KzPropertyList* list) override;

    KzString mMailAdress;
};
