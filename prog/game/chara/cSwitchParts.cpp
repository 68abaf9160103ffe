#include "prog/game/chara/cSwitchParts.h"

#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzCrc.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/chara/SwitchSequence.h"

KZ_DTI_DEFINE(cSwitchParam, KzObject_Game<KzMemoryAllocator::RESOURCE>, 0, 0);
KZ_DTI_DEFINE(rSwitchParts, cResource, 0, 0);
KZ_DTI_DEFINE(cSwitchParts, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
CSCOPED_RESOURCE_DEFINE(rSwitchParts);

namespace {
void swpPutU32(KzStream* stream, u32 v, bool* ok) {
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    if (stream->write(b, 4) != 4) *ok = false;
}
// The smallest entry: four part words, the length and the zero byte.
constexpr u64 kSwpMinEntry = 21;
}  // namespace

// ---- a parts set ----

void cSwitchParam::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::RESOURCE>::createProperty(list);
    list->add(KzProperty::field("mName", 0, this, &mName));
    list->add(KzProperty::group("param"));
    list->add(KzProperty::array("mParts", 0, this, mParts, 4));
    list->add(KzProperty::groupEnd());
}

void cSwitchParam::setName(const char* name) {
    mName.set(name);
    mKey = rSwitchParts::keyOf(mName.c_str());
    mIsSystem = std::strcmp(mName.c_str(), rSwitchParts::DEFAULT_NAME) == 0 ||
                std::strcmp(mName.c_str(), rSwitchParts::SEQUENCE_NAME) == 0;
}

// ---- the resource ----

rSwitchParts::rSwitchParts() {
    const u32 all[4] = {~0u, ~0u, ~0u, ~0u};
    const u32 none[4] = {};
    addParam(DEFAULT_NAME, all);
    addParam(SEQUENCE_NAME, none);
}

rSwitchParts::~rSwitchParts() { unload(); }

void rSwitchParts::unload() { mParams.clear(); }

u32 rSwitchParts::keyOf(const char* name) { return crc32Text(name ? name : "", 0xFFFFFFFFu); }

cSwitchParam* rSwitchParts::addParam(const char* name, const u32 parts[4]) {
    auto param = std::make_unique<cSwitchParam>();
    param->setName(name);
    std::memcpy(param->mParts, parts, sizeof param->mParts);
    mParams.push_back(std::move(param));
    return mParams.back().get();
}

const u32* rSwitchParts::findParts(u32 key) const {
    for (const auto& p : mParams)
        if (p->getKey() == key) return p->mParts;
    return nullptr;
}

bool rSwitchParts::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u64 size = stream->getSize();
    KzBufferedReader reader(stream);
    u64 left = size - reader.tell();
    if (size < reader.tell() || left < 12) return false;
    const u32 tag = reader.readU32();
    const u32 version = reader.readU32();
    const u32 count = reader.readU32();
    left -= 12;
    if (tag != TAG || version != VERSION) return false;
    if (u64{count} * kSwpMinEntry > left) return false;
    std::vector<std::unique_ptr<cSwitchParam>> params;
    std::vector<char> name;
    for (u32 i = 0; i < count; ++i) {
        if (left < 20) return false;
        u32 parts[4];
        for (u32& w : parts) w = reader.readU32();
        const u32 length = reader.readU32();
        left -= 20;
        if (u64{length} + 1 > left) return false;
        name.resize(u64{length} + 1);
        if (reader.read(name.data(), length + 1) != length + 1) return false;
        left -= u64{length} + 1;
        if (name[length] != '\0') return false;
        auto param = std::make_unique<cSwitchParam>();
        param->setName(name.data());
        std::memcpy(param->mParts, parts, sizeof parts);
        params.push_back(std::move(param));
    }
    mParams = std::move(params);
    return true;
}

bool rSwitchParts::save(KzStream* stream) {
    if (!stream) return false;
    bool ok = true;
    swpPutU32(stream, TAG, &ok);
    swpPutU32(stream, VERSION, &ok);
    swpPutU32(stream, static_cast<u32>(mParams.size()), &ok);
    for (const auto& p : mParams) {
        for (u32 w : p->mParts) swpPutU32(stream, w, &ok);
        const u32 length = static_cast<u32>(std::strlen(p->getName()));
        swpPutU32(stream, length, &ok);
        if (stream->write(p->getName(), length + 1) != length + 1) ok = false;
    }
    return ok;
}

// ---- the controller ----

void cSwitchParts::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    list->add(KzProperty::group("SwitchParts"));
    list->add(KzProperty::field("mIsEnable", 0, this, &mIsEnable));
    list->add(KzProperty::accessor<KzProperty::TYPE_CLASS, &cSwitchParts::getResourceHolder>("mResource", 0, this));
    list->add(KzProperty::groupEnd());
}

void cSwitchParts::setResource(rSwitchParts* resource) {
    mResource.set(resource);
    mIsEnable = true;
    if (resource) resetDefault();
}

void cSwitchParts::setModel(uModel* model) {
    mpModel = model;
    if (!ready()) return;
    setParts(rSwitchParts::keyOf(rSwitchParts::DEFAULT_NAME), STACK_GROUP0);
    setSequence(rSwitchParts::keyOf(rSwitchParts::SEQUENCE_NAME));
}

void cSwitchParts::resetDefault() {
    if (mResource.get()) setParts(rSwitchParts::keyOf(rSwitchParts::DEFAULT_NAME), STACK_GROUP0);
}

void cSwitchParts::stackPush(PartsRequestStack& s, u32 key) {
    if (s.mTop + 1 < static_cast<s32>(STACK_SIZE)) s.mEntries[++s.mTop] = PartsRequest{};
    s.mEntries[s.mTop].mKey = key;
}

bool cSwitchParts::stackRemove(PartsRequestStack& s, u32 key) {
    if (s.empty()) return false;
    if (s.mEntries[s.mTop].mKey == key) {
        --s.mTop;
        return true;
    }
    for (s32 i = 0; i <= s.mTop; ++i) {
        PartsRequest& r = s.mEntries[i];
        if (r.mKey == key && !r.mRemove) {
            r.mRemove = true;
            break;
        }
    }
    return false;
}

void cSwitchParts::afterChange(u32 stack) {
    if (stack == STACK_SEQUENCE) {
        sequenceStep();
    } else {
        refresh();
    }
}

void cSwitchParts::pushParts(u32 key, u32 group) {
    if (!ready() || group > STACK_GROUP1) return;
    stackPush(mStacks[group], key);
    refresh();
}

void cSwitchParts::setParts(u32 key, u32 group) {
    if (!ready() || group > STACK_GROUP1) return;
    mStacks[group] = PartsRequestStack{};
    pushParts(key, group);
}

void cSwitchParts::removeParts(u32 key, u32 group) {
    if (!ready() || group > STACK_GROUP1) return;
    if (stackRemove(mStacks[group], key)) refresh();
}

void cSwitchParts::pushSequence(u32 key) {
    if (!ready()) return;
    PartsRequestStack& s = mStacks[STACK_SEQUENCE];
    const bool changed = s.empty() || s.mEntries[s.mTop].mKey != key;
    stackPush(s, key);
    if (changed) sequenceStep();
}

void cSwitchParts::setSequence(u32 key) {
    if (!ready()) return;
    mStacks[STACK_SEQUENCE] = PartsRequestStack{};
    pushSequence(key);
}

void cSwitchParts::removeSequence(u32 key) {
    if (!ready()) return;
    if (stackRemove(mStacks[STACK_SEQUENCE], key)) sequenceStep();
}

bool cSwitchParts::hasParts(u32 key) const { return mResource.get() && mResource.get()->findParts(key); }

void cSwitchParts::refresh() {
    if (!ready()) return;
    for (u32 w = 0; w < uBaseModel::PARTS_MAX / 32; ++w) mpModel->hideParts(w, ~0u);
    for (u32 g = STACK_GROUP0; g <= STACK_GROUP1; ++g) {
        const PartsRequestStack& s = mStacks[g];
        if (s.empty()) continue;
        if (const u32* parts = mResource.get()->findParts(s.mEntries[s.mTop].mKey))
            for (u32 w = 0; w < 4; ++w) mpModel->showParts(w, parts[w]);
    }
    sequenceStep();
}

void cSwitchParts::sequenceStep() {
    if (!ready()) return;
    const PartsRequestStack& s = mStacks[STACK_SEQUENCE];
    if (s.empty()) return;
    const u32* parts = mResource.get()->findParts(s.mEntries[s.mTop].mKey);
    if (!parts) return;
    for (u32 w = 0; w < 4; ++w) mpModel->hideParts(w, parts[w]);
    const uModel::Motion* layer = mpModel->getMotion(static_cast<u32>(mSeqLayer));
    if (!layer) return;
    const u32 bits = nSwitchSequence::bits(*layer);
    for (u32 k = nSwitchSequence::LAST_BIT + 1; k-- > nSwitchSequence::FIRST_BIT;) {
        if (!((bits >> k) & 1u)) continue;
        const u32 n = nSwitchSequence::value(*layer, k);
        if (nSwitchSequence::maskHas(parts, n)) mpModel->showParts(n >> 5, 1u << (n & 31));
    }
}

void cSwitchParts::update() {
    if (!mpModel || !mIsEnable) return;
    for (u32 i = 0; i < STACK_NUM; ++i) {
        PartsRequestStack& s = mStacks[i];
        if (s.empty() || !s.mEntries[s.mTop].mRemove) continue;
        --s.mTop;
        afterChange(i);
    }
    sequenceStep();
}
