#pragma once
// sGameResource: the resource manager the game creates, first among its
// systems. It is sResource with the game's folder rules: every file path it
// builds is rewritten so that archives are read from one platform layout
// (native archives without a platform folder, archives under the resource
// folder in "pc\"), and it loads the archive that belongs to a class.
//
//   sGameResource* resources = sGameResource::getInstance();
//   rArchive* archive = resources->loadArchive(&uEm1060::DTI, sResource::FLAG_LOAD);
//   // archive\game\chara\em\em1060\em1060.arc under the native folder
//
// rPackageResource: a resource without data that stands for a package of
// other resources by name.
#include "engine/core/KzString.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"

class sGameResource : public sResource {
    KZ_DTI_DECLARE(sGameResource)
public:
    // Voice languages by the sound manager's index.
    static constexpr const char* LANGUAGE_CODES[6] = {"JPN", "ENG", "FRA", "GER", "ITA", "ESP"};

    sGameResource();
    ~sGameResource() override;

    // The manager when it is the game's; null otherwise.
    static sGameResource* getInstance();

    // The archive path of a class: "archive\" (or "dlc\archive\" for the
    // downloadable classes), then for a character class
    // "game\chara\<kind>\<kind><id>\<kind><id>" and, with `withLanguage`
    // while the sound manager exists, "_" and its voice language; for any
    // other class its name with angle brackets made round.
    KzString archiveName(const KzDTI* dti, bool withLanguage) const;
    rArchive* loadArchive(const KzDTI* dti, u32 flags);
    // The language archive when its file exists; null (nothing registered)
    // otherwise.
    rArchive* loadLanguageArchive(const KzDTI* dti, u32 flags);
    bool archiveExists(const KzDTI* dti);

    // The platform rewrite of a full file path, in place
    // (cPlatformPath::rewrite, which the engine's archive tools share).
    static void rewritePlatformPath(char* path);

    // The sound manager installs the query of its voice language index
    // (0-5) while it exists; without it names carry no language.
    using VoiceLanguageQuery = s32 (*)();
    static void setVoiceLanguageQuery(VoiceLanguageQuery query);
    static VoiceLanguageQuery getVoiceLanguageQuery();

private:
    static void pathHook(char* path, void* user);
};

class rPackageResource : public cResource {
    KZ_DTI_DECLARE(rPackageResource)
public:
    rPackageResource() { mAttr = 0x12; }
    const char* getExtension() override { return "package"; }
    // Nothing to read or write.
    bool load(KzStream*) override { return true; }
    bool save(KzStream*) override { return true; }
};
