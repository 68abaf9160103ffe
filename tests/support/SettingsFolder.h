#pragma once
// The program's settings file ("config.ini") in a fresh folder while the
// object lives; the registry goes back to its earlier file afterwards.
#include <string>

#include "engine/core/KzRegistry.h"
#include "tests/support/TempFolder.h"

struct SettingsFolder {
    TempFolder folder;
    std::string savedPath;
    SettingsFolder() {
        KzRegistry& registry = KzRegistry::instance();
        savedPath = registry.getPath();
        registry.setLocation(KzRegistry::LOCATION_PATH, (folder.str() + "\\config.ini").c_str(), 0);
    }
    ~SettingsFolder() { KzRegistry::instance().setLocation(KzRegistry::LOCATION_PATH, savedPath.c_str(), 0); }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;
    std::string str() const { return folder.str(); }
};
