#include "prog/game/system/cTextureDetailEdit.h"

KZ_DTI_DEFINE(cTextureDetailEdit, KzObject, 0, 0);

// The table resource ("tde") and its rules are read by the episode flow;
// until one is held no texture has an override.
s32 cTextureDetailEdit::getDetail(const char* path) const {
    (void)path;
    return -1;
}
