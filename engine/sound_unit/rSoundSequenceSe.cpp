#include "engine/sound_unit/rSoundSequenceSe.h"

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/cSoundPhysicsRequest.h"
#include "engine/sound_unit/SoundUnitCommon.h"

KZ_DTI_DEFINE(rSoundSequenceSe, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundSequenceSe::SequenceSe, "rSoundSequenceSe::SequenceSe", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rSoundSequenceSe::SequenceSe::Command, "rSoundSequenceSe::SequenceSe::Command", KzObject, 0, 0,
                    true);

namespace {
constexpr u16 kSequenceSeObjectVersion = 15;
}  // namespace

void rSoundSequenceSe::SequenceSe::Command::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mCommand", 0, this, &mCommand));
    list->add(KzProperty::field("mValue1", 0, this, &mValue1));
    list->add(KzProperty::field("mValue2", 0, this, &mValue2));
}

rSoundSequenceSe::SequenceSe::SequenceSe() { mCommand.mAutoDelete = true; }

rSoundSequenceSe::SequenceSe::~SequenceSe() { mCommand.clear(true); }

void rSoundSequenceSe::SequenceSe::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("RequestNo", 0, this, &mRequestNo));
    list->add(KzProperty::field("Command", 0, this, &mCommand));
}

rSoundSequenceSe::SequenceSe::Command* rSoundSequenceSe::SequenceSe::getCommand(u32 index) const {
    return nSoundUnit::kindOf<Command>((index < mCommand.mLength ? mCommand.mpArray[index] : nullptr));
}

void rSoundSequenceSe::SequenceSe::addCommand(u8 command, f32 value1, f32 value2) {
    auto* c = new Command();
    c->mCommand = command;
    c->mValue1 = value1;
    c->mValue2 = value2;
    mCommand.add(c);
}

rSoundSequenceSe::rSoundSequenceSe() {
    mAttr = 22;
    mSeqSe.mAutoDelete = true;
}

rSoundSequenceSe::~rSoundSequenceSe() {
    mSeqSe.clear(true);
    nSoundUnit::hold<rSoundRequest>(mpSeResource, nullptr);
}

void rSoundSequenceSe::createProperty(KzPropertyList* list) {
    list->add(nSoundUnit::resourceProperty<&rSoundSequenceSe::getSeResourceObject,
                                           &rSoundSequenceSe::setSeResourceObject>(this, "SE Resource"));
    list->add(KzProperty::field("mPauseStatus", 0, this, &mPauseStatus));
    list->add(KzProperty::field("mSeqSe", 0, this, &mSeqSe));
    cResource::createProperty(list);
}

KzObject* rSoundSequenceSe::getSeResourceObject() const { return mpSeResource; }

void rSoundSequenceSe::setSeResourceObject(KzObject* object) {
    // A placeholder (attribute bit 3) stands in for the concrete bank.
    auto* resource = nSoundUnit::kindOf<cResource>(object);
    if (resource != nullptr && (resource->getAttr() & 0x08) != 0 && !resource->isKindOf(rSoundRequest::DTI)) {
        if (sResource* manager = sResource::getInstance()) {
            cResource* concrete = manager->loadDerived(resource, 0);
            setSeResource(nSoundUnit::kindOf<rSoundRequest>(concrete));
            nSoundUnit::releaseResource(concrete);
            return;
        }
    }
    setSeResource(nSoundUnit::kindOf<rSoundRequest>(object));
}

void rSoundSequenceSe::setSeResource(rSoundRequest* bank) {
    if (bank == nullptr) return;
    nSoundUnit::hold(mpSeResource, bank);
}

void rSoundSequenceSe::unload() { mSeqSe.clear(true); }

bool rSoundSequenceSe::load(KzStream* stream) {
    if (stream == nullptr) return false;
    KzDeserializer reader;
    const bool loaded = reader.load(stream, kSequenceSeObjectVersion, this, &DTI) != nullptr;
    // Whatever the file put in the lists is made safe to own and to walk.
    nSoundData::keepKindOf(mSeqSe, SequenceSe::DTI);
    for (u32 i = 0; i < mSeqSe.mLength; ++i)
        nSoundData::keepKindOf(static_cast<SequenceSe*>(mSeqSe.mpArray[i])->mCommand, SequenceSe::Command::DTI);
    return loaded;
}

bool rSoundSequenceSe::save(KzStream* stream) {
    KzSerializer writer;
    return stream != nullptr && writer.save(stream, kSequenceSeObjectVersion, this, 0, &DTI);
}

rSoundSequenceSe::SequenceSe* rSoundSequenceSe::getSequence(u32 index) const {
    return nSoundUnit::kindOf<SequenceSe>((index < mSeqSe.mLength ? mSeqSe.mpArray[index] : nullptr));
}

rSoundSequenceSe::SequenceSe* rSoundSequenceSe::addSequence(u16 requestNo) {
    auto* s = new SequenceSe();
    s->mRequestNo = requestNo;
    mSeqSe.add(s);
    return s;
}
