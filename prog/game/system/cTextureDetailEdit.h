#pragma once
// cTextureDetailEdit: the game scene's holder of the episode's texture-detail
// rules ("tde"), which override the detail level of individual textures.
// Without rules every texture keeps the scene's own "TextureDetail" setting.
// Each hand-over replaces the rules held before.
#include "engine/core/KzObject.h"

class rTextureDetailEdit;

class cTextureDetailEdit : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
    KZ_DTI_DECLARE(cTextureDetailEdit)
public:
    cTextureDetailEdit() = default;
    ~cTextureDetailEdit() override;
    cTextureDetailEdit(const cTextureDetailEdit&) = delete;
    cTextureDetailEdit& operator=(const cTextureDetailEdit&) = delete;

    // Releases the rules held and holds `resource` (a reference is taken;
    // null holds none). Always true.
    bool setResource(rTextureDetailEdit* resource);
    rTextureDetailEdit* getResource() const { return mpResource; }

    // The detail level the rules give the texture at `path`; -1 when no
    // rules are held or none of them matches.
    s32 getDetail(const char* path) const;
    bool hasResource() const { return mpResource != nullptr; }

private:
    rTextureDetailEdit* mpResource = nullptr;
};
