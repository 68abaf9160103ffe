#pragma once
// rSoundSequenceSe ("ssqr"): scripts of sound-effect plays, waits, random
// waits, volume changes and loops over one sound-effect bank. One script per
// sequence; each names the request its plays use. Stored as an object file.
#include "engine/core/KzArray.h"
#include "engine/resource/cResource.h"

class rSoundRequest;

class rSoundSequenceSe : public cResource {
    KZ_DTI_DECLARE(rSoundSequenceSe)
public:
    enum PauseStatus : s32 { PAUSE_STOP = 1, PAUSE_HOLD = 2 };

    class SequenceSe : public KzObject {
        KZ_DTI_DECLARE(SequenceSe)
    public:
        class Command : public KzObject {
            KZ_DTI_DECLARE(Command)
        public:
            void createProperty(KzPropertyList* list) override;
            u8 mCommand = 0;
            f32 mValue1 = 0.0f;
            f32 mValue2 = 0.0f;
        };

        SequenceSe();
        ~SequenceSe() override;
        void createProperty(KzPropertyList* list) override;
        Command* getCommand(u32 index) const;
        u32 getCommandNum() const { return mCommand.mLength; }
        void addCommand(u8 command, f32 value1, f32 value2 = 0.0f);

        u32 mSpare = 0;
        u16 mRequestNo = 0;
        KzArray mCommand;  // owns its commands
    };

    rSoundSequenceSe();
    ~rSoundSequenceSe() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "ssqr"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    SequenceSe* getSequence(u32 index) const;
    u32 getSequenceNum() const { return mSeqSe.mLength; }
    // Adds a sequence (the resource owns it); for building files.
    SequenceSe* addSequence(u16 requestNo);

    rSoundRequest* getSeResource() const { return mpSeResource; }
    // Holds the bank (counted); null is ignored.
    void setSeResource(rSoundRequest* bank);

    s32 mPauseStatus = 0;

private:
    KzObject* getSeResourceObject() const;
    void setSeResourceObject(KzObject* object);

    rSoundRequest* mpSeResource = nullptr;
    KzArray mSeqSe;  // owns its sequences
};
