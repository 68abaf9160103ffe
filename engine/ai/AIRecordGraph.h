#pragma once
// Checks and tears down the owned record graphs that the object reader
// builds for state machines and condition trees. The reader may make a
// record point back at an ancestor or hand one record to two owners; such a
// graph must be refused before anything walks it recursively or destroys it
// through its owners (endless recursion, double free).
#include <vector>

#include "engine/core/KzTypes.h"

class KzObject;

struct AIRecordGraph {
    // Nesting levels (clusters, condition nodes) a graph may hold.
    static constexpr u32 MAX_LEVELS = 64;

    // The records `object` owns directly (shared condition-tree resources
    // included; they are held by reference).
    static void children(KzObject* object, std::vector<KzObject*>& out);
    // True when every record below `root` is reached once, except condition
    // tree resources (which may be held by several machines and are listed
    // in `sharedHolders` once per extra holder), and no path nests more than
    // MAX_LEVELS clusters or condition nodes.
    static bool check(KzObject* root, std::vector<KzObject*>* sharedHolders);
    // Destroys every record below `root` once each (root itself is kept and
    // left owning nothing), whatever shape the graph has.
    static void destroyBelow(KzObject* root);

    // Destroys a record dropped by its owner; while a read scope is open on
    // this thread the record is only noted, since the reader may have given
    // it to another owner too.
    static void dispose(KzObject* object);

    // Open while the object reader fills `root`: records that owners drop
    // are collected, and when the scope closes those no longer reachable
    // from `root` are destroyed once each.
    class ReadScope {
    public:
        explicit ReadScope(KzObject* root);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        KzObject* mpRoot;
        std::vector<KzObject*> mDropped;
        std::vector<KzObject*>* mpOuter;
    };
};
