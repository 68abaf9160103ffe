#pragma once
// KzNetServiceError: the process-wide holder of the most important pending
// service error, fed by the contexts, sessions and rankings and dropped from
// the front by the co-op menus. The network root makes it; the one made last
// is published (nNetwork::PeerSet) until it goes.
//
// Only errors of contexts and the network system (component 0x00), sessions
// (0x05) and rankings (0x09) are admitted, each while its bit of the category
// mask (bits 0, 1, 2) is set.
#include "engine/network_service/KzNetObject.h"

namespace nNetwork {
struct PeerSet;
}

class KzNetServiceError : public KzNetObject {
    KZ_DTI_DECLARE(KzNetServiceError)
public:
    struct Entry {
        u8 mFlag = 0;
        s32 mPriority = 0;
        KzNetErrorRecord mError;
    };
    static constexpr u32 ENTRY_NUM = 2;

    KzNetServiceError();
    ~KzNetServiceError() override;

    static KzNetServiceError* getInstance();

    // Stores the error in the first entry unless an entry before it holds one
    // of at least the same priority. Ignored for a null record, priority 0 or
    // a component the mask does not admit.
    void add(s32 priority, const KzNetErrorRecord* record);
    // Moves the second entry to the front (when the first holds an error).
    void removeFront();

    u32 getCategoryMask() const { return mCategoryMask; }
    void setCategoryMask(u32 mask) { mCategoryMask = mask; }
    const Entry& getEntry(u32 index) const { return mEntry[index < ENTRY_NUM ? index : 0]; }

private:
    nNetwork::PeerSet* mpSet;  // where it is published
    u32 mCategoryMask = 0xFFFFFFFFu;
    Entry mEntry[ENTRY_NUM];
};
