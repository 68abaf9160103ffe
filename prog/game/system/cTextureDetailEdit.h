#pragma once
// cTextureDetailEdit: the game scene's holder of the episode's texture-detail
// table, which overrides the detail level of individual textures. Without a
// table every texture keeps the scene's own "TextureDetail" setting.
#include "engine/core/KzObject.h"

class rTextureDetailEdit;

class cTextureDetailEdit : public KzObject {
    KZ_DTI_DECLARE(cTextureDetailEdit)
public:
    cTextureDetailEdit() = default;
    ~cTextureDetailEdit() override = default;

    // The detail level the table gives the texture at `path`; -1 when no
    // table is held or no rule of it matches.
    s32 getDetail(const char* path) const;
    bool hasResource() const { return mpResource != nullptr; }

private:
    rTextureDetailEdit* mpResource = nullptr;
};
