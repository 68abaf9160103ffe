#include "engine/network/nNetworkMember.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"

namespace nNetwork {

void Member::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("RouteIndex", P::ATTR_READONLY, this, &RouteIndex));
    list->add(P::field("Id", P::ATTR_READONLY, this, &Id));
    list->add(P::field("Tag", P::ATTR_READONLY, this, &Tag));
    list->add(P::field("Valid", P::TYPE_BOOL, P::ATTR_READONLY, this, &mUser.mValid));
    list->add(P::field("Private", P::ATTR_READONLY, this, &mUser.mIsPrivate));
    list->add(P::field("Host", P::ATTR_READONLY, this, &mUser.mIsHost));
}

void Member::reset() {
    Id = 0;
    Tag = 0;
    RouteIndex = -1;
    mFlags = 0;
    GROUP = 0;
    std::memset(mAddressBlock, 0, sizeof(mAddressBlock));
    mUser.clear();
}

bool Member::isTalking() const { return getFlag(FLAG_TALKING) && KzNetClock::currentTime() < mTalkUntil; }

void Member::setTalking(bool on) {
    setFlag(FLAG_TALKING, on);
    if (on) mTalkUntil = KzNetClock::currentTime() + TALK_HOLD_MS;
}

bool Member::isNewbie() const { return isUserValid() && mNewbieTime == KzNetClock::currentTime(); }

void Member::setNewbie(bool on) { mNewbieTime = on ? KzNetClock::currentTime() : ~0ull; }

}  // namespace nNetwork
