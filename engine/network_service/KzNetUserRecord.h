#pragma once
// What the session layer and its listeners see of a member: the valid flag,
// the member's network id, its name and its host and private flags.
#include "engine/network_service/KzNetUniqueId.h"

struct KzNetUserRecord {
    static constexpr u32 NAME_SIZE = 32;
    u8 mValid = 0;
    KzNetUniqueId mId;
    char mName[NAME_SIZE] = {};
    bool mIsHost = false;
    bool mIsPrivate = false;

    void clear() {
        mValid = 0;
        mId = KzNetUniqueId();
        for (char& c : mName) c = 0;
        mIsHost = false;
        mIsPrivate = false;
    }
};
