#pragma once
// cAISvNavPathFinding: the path-finding service over a navigation mesh of
// triangular cells on a shared vertex list. Cell i is graph node i; cells
// that share an edge are linked both ways, each link remembering the edge
// it crosses. A position is located by a vertical ray down onto the cells
// of its quad-tree cell, falling back to the nearest cell edge. Areas (the
// graph's areas) group cell ranges for a coarse search first.
//
//   sv->setVertices(points, n);
//   sv->buildMesh(corners, cellCount, 0);       // 3 vertex indices a cell
//   cAIGraph::Node* at = sv->findNodeInRange(p, FLT_MAX, 70.0f, 1);
#include "engine/ai/cAISvPathFinding.h"
#include "engine/geometry/KzTriangle.h"

class cAISvNavPathFinding : public cAISvPathFinding {
    KZ_DTI_DECLARE(cAISvNavPathFinding)
public:
    class navCell : public KzObject {
        KZ_DTI_DECLARE(navCell)
    public:
        u16 mIndex = 0;  // its graph node
        u8 mNumberOfCorner = 0;
        u16* mpCorner = nullptr;  // vertex indices, into the service's block
        u8* mpEdge = nullptr;     // per link of its node, the edge the link crosses
    };

    class NavArea : public KzObject {
        KZ_DTI_DECLARE(NavArea)
    public:
        u16 mFirstCell = 0;  // the area's cells: [first, end)
        u16 mEndCell = 0;
        u8 mNumberOfFirstLink = 0;
        u8 mNumberOfSecondLink = 0;
        LinkRecord* mpFirstLinks = nullptr;
        LinkRecord* mpSecondLinks = nullptr;
        u32 mWord = 0;
    };

    cAISvNavPathFinding();
    ~cAISvNavPathFinding() override;

    // ---- filling ----
    // The vertex list (at most 65535); the old mesh goes.
    bool setVertices(const KzVector3* vertices, u32 count);
    // A vertex's clearance (world units), read by the path straightening.
    void setVertexClearance(u32 vertex, u8 flag, u16 value);
    // Cells of three vertex indices each (`corners` holds 3 x count): node
    // records at the cells' centres, links across every edge two cells
    // share (cost: the distance of the centres x 0.01, the traces' estimate), the search graph and a
    // quad tree over the cells. depth 0 picks one by the cell count. False
    // for a corner past the vertices, more than 65535 cells or no memory.
    bool buildMesh(const u16* corners, u32 count, u8 depth);
    // Areas of cell ranges ({first, end} pairs); area 0 is the root whose
    // children are the others, the areas a search picks between.
    bool setAreas(const u16* ranges, u32 count);
    // Areas a and b become neighbours for the area search.
    bool linkAreas(u32 a, u32 b);

    // ---- queries ----
    KzVector3 getVertex(u32 index) const {
        return mpVertices && index < mVertexCount ? mpVertices[index] : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    }
    u32 getVertexCount() const { return mVertexCount; }
    u8 getClearanceFlag(u32 vertex) const { return mpClearFlag && vertex < mVertexCount ? mpClearFlag[vertex] : 0; }
    u16 getClearance(u32 vertex) const { return mpClearValue && vertex < mVertexCount ? mpClearValue[vertex] : 0; }
    u32 getCellCount() const { return mCellCount; }
    const navCell* getCell(u32 index) const { return mpCells && index < mCellCount ? &mpCells[index] : nullptr; }
    // Corners 0, 1, 2 of the graph node's cell (zero vectors without one).
    KzTriangle getCellTriangle(const cAIGraph::Node* node) const;
    KzTriangle getCellTriangle(u32 cell) const;
    const NavArea* getArea(u32 index) const { return index < mAreaCount ? &mpAreas[index] : nullptr; }
    u32 getNavAreaCount() const { return mAreaCount; }

    bool getLinkEx(KzObject* nodeRecord, u8* iterator, u32* target, f32* cost, u32* extra, u32 which) override;
    cAIGraph::Node* findNode(const KzVector3& point, u32 flag, f32 below, f32 above, u32 value, u32 index, u32 mode,
                             u32 mask) override;
    void collectNodes(KzArray* array, const KzAABB& box) override;
    bool isNodeInOBB(const cAIGraph::Node* node, const KzOBB& obb) override;
    bool isNodeInAABB(const cAIGraph::Node* node, const KzAABB& aabb) override;
    bool isNodeInCapsule(const cAIGraph::Node* node, const KzCapsule& capsule) override;
    bool isNodeInSphere(const cAIGraph::Node* node, const KzSphere& sphere) override;

    f32 mEdgeHeightAllowance = 0.0f;
    f32 mEdgeSearchLimit = 3.4028235e38f;  // squared distance

private:
    cAIGraph::Node* nearestEdge(const KzVector3& start, u32 value, u32 index, u32 mode);
    bool passesFilters(const navCell& cell, u32 value, u32 index, u32 mode, u32 mask, bool preMask) const;
    void releaseMesh();
    void releaseAreas();

    KzVector3* mpVertices = nullptr;
    u32 mVertexCount = 0;
    u8* mpClearFlag = nullptr;
    u16* mpClearValue = nullptr;
    navCell* mpCells = nullptr;
    u32 mCellCount = 0;
    u16* mpCornerBlock = nullptr;
    u8* mpEdgeBlock = nullptr;
    NavArea* mpAreas = nullptr;
    u32 mAreaCount = 0;
};
