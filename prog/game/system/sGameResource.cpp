#include "prog/game/system/sGameResource.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/KzFile.h"
#include "engine/resource/cPlatformPath.h"

KZ_DTI_DEFINE(sGameResource, sResource, 0, 0);
KZ_DTI_DEFINE(rPackageResource, cResource, 0, 0);

namespace {

std::atomic<sGameResource::VoiceLanguageQuery> gVoiceLanguage{nullptr};

// Archives of the downloadable content lie under "dlc\archive\".
constexpr u32 kDlcClassIds[] = {0x800111A0, 0x800115A0, 0x80051070, 0x800510A0,
                                0x800510B0, 0x80073000, 0x80073010, 0x80073020};

struct Kind {
    u32 bits;
    const char* name;
};
constexpr Kind kKinds[] = {{0x80010000, "pl"}, {0x80020000, "np"}, {0x80030000, "em"},
                           {0x80040000, "it"}, {0x80050000, "wp"}, {0x80060000, "om"}};

bool isDlc(u32 id) {
    for (u32 dlc : kDlcClassIds) {
        if (dlc == id) return true;
    }
    return false;
}

}  // namespace

sGameResource::sGameResource() { setPathHook(&sGameResource::pathHook, this); }

sGameResource::~sGameResource() { setPathHook(nullptr, nullptr); }

sGameResource* sGameResource::getInstance() {
    sResource* manager = sResource::getInstance();
    return manager && manager->isKindOf(DTI) ? static_cast<sGameResource*>(manager) : nullptr;
}

void sGameResource::setVoiceLanguageQuery(VoiceLanguageQuery query) { gVoiceLanguage.store(query); }

sGameResource::VoiceLanguageQuery sGameResource::getVoiceLanguageQuery() { return gVoiceLanguage.load(); }

void sGameResource::pathHook(char* path, void*) { rewritePlatformPath(path); }

void sGameResource::rewritePlatformPath(char* path) { cPlatformPath::rewrite(path); }

KzString sGameResource::archiveName(const KzDTI* dti, bool withLanguage) const {
    KzString name;
    if (!dti) return name;
    const u32 id = dti->getID();
    std::string text = isDlc(id) ? "dlc\\archive\\" : "archive\\";
    if ((id >> 28) != 8) {
        for (const char* c = dti->getName(); *c; ++c) text += *c == '<' ? '(' : *c == '>' ? ')' : *c;
        name.set(text.c_str());
        return name;
    }
    const char* kind = nullptr;
    for (const Kind& k : kKinds) {
        if ((id & 0xF00F0000u) == k.bits) kind = k.name;
    }
    if (kind) {
        char k[16];
        std::snprintf(k, sizeof(k), "%s%04x", kind, id & 0xFFFFu);
        text += std::string("game\\chara\\") + kind + "\\" + k + "\\" + k;
        // The sound manager's language, only while it exists.
        if (VoiceLanguageQuery query = gVoiceLanguage.load(); withLanguage && query) {
            const s32 language = query();
            if (language >= 0 && language < 6) text += std::string("_") + LANGUAGE_CODES[language];
        }
    }
    name.set(text.c_str());
    return name;
}

rArchive* sGameResource::loadArchive(const KzDTI* dti, u32 flags) {
    const KzString name = archiveName(dti, false);
    return static_cast<rArchive*>(create(&rArchive::DTI, name.c_str(), flags));
}

rArchive* sGameResource::loadLanguageArchive(const KzDTI* dti, u32 flags) {
    const KzString name = archiveName(dti, true);
    char file[KzFile::PATH_SIZE];
    if (!buildFilePath(file, &rArchive::DTI, name.c_str()) || !fileExists(file)) return nullptr;
    return static_cast<rArchive*>(create(&rArchive::DTI, name.c_str(), flags));
}

bool sGameResource::archiveExists(const KzDTI* dti) {
    const KzString name = archiveName(dti, false);
    return exists(&rArchive::DTI, name.c_str());
}
