#include "engine/render/nDrawResource.h"

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE_NAMED(nDraw::Resource, "nDraw::Resource", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::Buffer, "nDraw::Buffer", nDraw::Resource, 0, 0, true);

namespace nDraw {

Resource::~Resource() = default;

void Resource::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Resource"));
    list->add(P::accessor<P::TYPE_S32, &Resource::getRefCountValue, nullptr>("RefCount", P::ATTR_NOSAVE, this));
    list->add(P::field("mRefFrame", P::ATTR_NOSAVE, this, &mRefFrame));
    list->add(P::field("mCRC", P::ATTR_NOSAVE, this, &mCRC));
    list->add(P::groupEnd());
}

void Resource::release() {
    s32 count = mRefCount.load();
    while (!mRefCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count - 1 != 0) return;
    sRender* render = sRender::getInstance();
    if (!render || mRefFrame < static_cast<s32>(render->getFrameNumber())) {
        delete this;
    } else {
        render->deferRelease(this);
    }
}

void Resource::markUsed() {
    if (sRender* render = sRender::getInstance()) mRefFrame = static_cast<s32>(render->getFrameNumber()) + 1;
}

void Resource::computeCRC(const void* data, u32 length) {
    const u8* bytes = static_cast<const u8*>(data);
    u32 crc = 0xFFFFFFFFu;
    if (length % 4 == 0) {
        for (u32 i = 0; i < length; i += 4) {
            const u8 word[4] = {bytes[i + 3], bytes[i + 2], bytes[i + 1], bytes[i]};
            crc = crc32Bytes(word, 4, crc);
        }
    } else {
        crc = crc32Bytes(bytes, length, crc);
    }
    mCRC = crc;
}

Buffer::Buffer(s32 usageType) : mUsageType(usageType) {
    if (registers(usageType)) {
        mRestore = 1;
        if (sRender* render = sRender::getInstance()) {
            render->addDeviceResource(this);
            mRegistered = true;
        }
    }
}

Buffer::~Buffer() {
    if (mRegistered) {
        if (sRender* render = sRender::getInstance()) render->removeDeviceResource(this);
    }
}

void Buffer::createProperty(KzPropertyList* list) {
    Resource::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_S32, &Buffer::getUsageType, nullptr>("UsageType", P::ATTR_NOSAVE, this));
}

void Buffer::onDeviceLost() {}

void Buffer::present() {}

s32 Buffer::onDeviceReset() {
    if (registers(mUsageType)) mRestore = 1;
    return mUsageType;
}

}  // namespace nDraw
