#pragma once
// State-machine resources: rAIFSM ("fsm") is one machine, a root cluster of
// nodes whose nodes may own sub-clusters, with links and transition-from-all
// conditions that name trees of a condition-tree resource by id, and node
// processes that name registered "cAIFSMProcessContainer" actions;
// rAIFSMList ("fsl") bundles named machines. Both files are the engine's
// binary object form; after reading, every node process is bound to the
// registered containers, which must therefore be registered first.
#include <vector>

#include "engine/ai/cAIObject.h"
#include "engine/ai/cAIUserProcess.h"
#include "engine/ai/rAIConditionTree.h"
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"

class KzStream;
class cAIFSMNode;

class cAIFSMLink : public cAIResource {
    KZ_DTI_DECLARE(cAIFSMLink)
public:
    virtual void copyFrom(const cAIFSMLink* other);
    void createProperty(KzPropertyList* list) override;

    u32 mDestinationNodeId = 0;
    bool mExistCondition = false;
    u32 mConditionId = 0;
};

class cAIFSMNodeProcess : public cAIUserProcessReference {
    KZ_DTI_DECLARE(cAIFSMNodeProcess)
public:
    // The keys of the six references, in order.
    enum : u32 { UPDATE, STATE, EXIT, STATUS_CHANGE, EXPORT, IMPORT, PROCESS_KINDS };
    static const char* const kProcessKeys[PROCESS_KINDS];

    cAIFSMNodeProcess();
    explicit cAIFSMNodeProcess(const char* containerName);
    ~cAIFSMNodeProcess() override;
    cAIFSMNodeProcess(const cAIFSMNodeProcess&) = delete;
    cAIFSMNodeProcess& operator=(const cAIFSMNodeProcess&) = delete;

    // Takes the other's container name and a copy of its parameter; the
    // process references are not copied (bind again).
    virtual void copyFrom(const cAIFSMNodeProcess* other);
    // Looks up the container and takes its six processes; resolves the
    // enumeration fields of the parameter.
    void bind();
    void createProperty(KzPropertyList* list) override;

    cAIUserProcess* getProcess(u32 kind) const { return kind < PROCESS_KINDS ? mpProcess[kind] : nullptr; }

    KzObject* mpParameter = nullptr;  // owned
    cAIUserProcess* mpProcess[PROCESS_KINDS] = {};
};

class cAIFSMCluster : public cAIResource {
    KZ_DTI_DECLARE(cAIFSMCluster)
public:
    static constexpr u32 MAX_NODES = 0x10000;

    cAIFSMCluster() = default;
    ~cAIFSMCluster() override;
    cAIFSMCluster(const cAIFSMCluster&) = delete;
    cAIFSMCluster& operator=(const cAIFSMCluster&) = delete;

    virtual void bindProcesses();
    // Copies mId and mInitialStateId (not mOwnerNodeUniqueId) and the nodes.
    virtual void copyFrom(const cAIFSMCluster* other);
    void createProperty(KzPropertyList* list) override;

    cAIFSMNode* findNode(u32 id) const;
    cAIFSMNode* getNode(u32 index) const { return index < mNodeCount ? mppNodes[index] : nullptr; }
    u32 getNodeCount() const { return mNodeCount; }
    bool setNodeCount(u32 count);
    void setNode(KzObject* node, u32 index);
    void forgetNodes();
    u32 countNodesWithSetting(u32 mask) const;

    u32 mId = 0;
    u32 mOwnerNodeUniqueId = 0;
    u32 mInitialStateId = 0xFFFFFFFFu;

private:
    KzObject* getNodeObject(u32 index) const;
    void setNodeCountValue(u32 count) { setNodeCount(count); }
    u32 mNodeCount = 0;
    cAIFSMNode** mppNodes = nullptr;
};

class cAIFSMNode : public cAIResource {
    KZ_DTI_DECLARE(cAIFSMNode)
public:
    static constexpr u32 MAX_ITEMS = 0x10000;
    // mSetting bits.
    enum : u32 {
        SETTING_TEST_AFTER_STATE = 1u << 0,
        SETTING_REPEAT = 1u << 1,
        SETTING_REPEAT_AFTER_TRANSITION = 1u << 2,
        SETTING_FROM_ALL_ONCE = 1u << 3,
    };

    cAIFSMNode() = default;
    ~cAIFSMNode() override;
    cAIFSMNode(const cAIFSMNode&) = delete;
    cAIFSMNode& operator=(const cAIFSMNode&) = delete;

    virtual void bindProcesses();
    virtual void copyFrom(const cAIFSMNode* other);
    void createProperty(KzPropertyList* list) override;

    u32 getLinkCount() const { return mLinkCount; }
    cAIFSMLink* getLink(u32 index) const { return index < mLinkCount ? mppLinks[index] : nullptr; }
    bool setLinkCount(u32 count);
    void setLink(KzObject* link, u32 index);
    u32 getProcessCount() const { return mProcessCount; }
    cAIFSMNodeProcess* getProcess(u32 index) const { return index < mProcessCount ? mppProcesses[index] : nullptr; }
    bool setProcessCount(u32 count);
    void setProcess(KzObject* process, u32 index);
    // Forgets links, sub-cluster and processes without destroying them.
    void forgetOwned();

    u32 mId = 0;
    u32 mUniqueId = 0;
    u32 mOwnerId = 0;
    cAIFSMCluster* mpSubCluster = nullptr;  // owned
    u32 mSetting = 1;
    u32 mUserAttribute = 0;
    u32 mUIPos = 0;
    u8 mColorType = 0;
    bool mExistConditionTrainsitionFromAll = false;
    u32 mConditionTrainsitionFromAllId = 0;

private:
    KzObject* getLinkObject(u32 index) const { return getLink(index); }
    void setLinkCountValue(u32 count) { setLinkCount(count); }
    KzObject* getProcessObject(u32 index) const { return getProcess(index); }
    void setProcessCountValue(u32 count) { setProcessCount(count); }
    u32 mLinkCount = 0;
    cAIFSMLink** mppLinks = nullptr;
    u32 mProcessCount = 0;
    cAIFSMNodeProcess** mppProcesses = nullptr;
};

class rAIFSM : public cResource {
    KZ_DTI_DECLARE(rAIFSM)
public:
    static constexpr u16 OBJECT_FORM_KIND = 2;
    // mFSMAttribute bit: keep transition-once records.
    static constexpr u32 ATTRIBUTE_TRANSITION_ONCE = 2;

    rAIFSM();
    ~rAIFSM() override;

    const char* getExtension() override { return "fsm"; }
    // Reads the machine and binds its node processes. A refused file (wrong
    // tag, form version or kind, a malformed body, clusters that share a
    // record, form a cycle or nest deeper than 64) leaves the machine held
    // before.
    bool load(KzStream* stream) override;
    void unload() override;
    virtual void bindProcesses();
    void createProperty(KzPropertyList* list) override;

    // The clusters root first, then depth first in node order; answers the
    // nesting depth (0 without a root cluster).
    u32 collectClusters(std::vector<cAIFSMCluster*>* list) const;
    // Moves the other's records here, leaving it empty.
    void takeFrom(rAIFSM* other);
    // Forgets the root cluster and condition tree without destroying them.
    void forgetOwned();

    KzString mOwnerObjectName;
    cAIFSMCluster* mpRootCluster = nullptr;       // owned
    rAIConditionTree* mpConditionTree = nullptr;  // one reference held
    u32 mFSMAttribute = 0;
};

class rAIFSMList : public cResource {
    KZ_DTI_DECLARE(rAIFSMList)
public:
    static constexpr u16 OBJECT_FORM_KIND = 1;
    static constexpr u32 MAX_INFOS = 0x10000;

    class Info : public KzObject {
        KZ_DTI_DECLARE(Info)
    public:
        Info() = default;
        ~Info() override;
        Info(const Info&) = delete;
        Info& operator=(const Info&) = delete;
        void createProperty(KzPropertyList* list) override;

        KzString mName;
        u32 mAttribute = 0;
        rAIFSM* mpFSM = nullptr;  // owned
    };

    rAIFSMList();
    ~rAIFSMList() override;

    const char* getExtension() override { return "fsl"; }
    bool load(KzStream* stream) override;
    void unload() override;
    virtual void bindProcesses();
    void createProperty(KzPropertyList* list) override;

    u32 getInfoCount() const { return mInfoCount; }
    Info* getInfo(u32 index) const { return index < mInfoCount ? mppInfos[index] : nullptr; }
    bool setInfoCount(u32 count);
    void setInfo(KzObject* info, u32 index);
    void forgetInfos();

private:
    KzObject* getInfoObject(u32 index) const { return getInfo(index); }
    void setInfoCountValue(u32 count) { setInfoCount(count); }
    u32 mInfoCount = 0;
    Info** mppInfos = nullptr;
};
