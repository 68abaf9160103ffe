#include "engine/app/sTool.h"

KZ_DTI_DEFINE(sToolBase, cSystem, 0, 0);
KZ_DTI_DEFINE(sTool, sToolBase, 0, 0);

namespace {
sToolBase* gpTool = nullptr;
}  // namespace

sToolBase::sToolBase() { gpTool = this; }

sToolBase::~sToolBase() {
    if (gpTool == this) gpTool = nullptr;
}

sToolBase* sToolBase::getInstance() { return gpTool; }
