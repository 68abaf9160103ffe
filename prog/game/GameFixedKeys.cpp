#include "prog/game/GameFixedKeys.h"

const KzRegistryFixedKey sGameFixedKeys[] = {
    {"DEVELOP", "BackgroundMove"},
    {"GAME", "MouseBaseSpeed"},
    {"GRAPHICS", "AntiAlias"},
    {"GRAPHICS", "HDR"},
    {"GRAPHICS", "DeferredLightingLight"},
    {"GRAPHICS", "DeferredLightingHDR"},
    {"GRAPHICS", "SLI"},
    {"GRAPHICS", "Stereo"},
    {"GRAPHICS", "TextureMipLimite"},
    {"GRAPHICS", "EffectVolume"},
    {"CPU", "JobThread"},
    {"CPU", "RenderingThread"},
    {nullptr, nullptr},
};
