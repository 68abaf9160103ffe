// Event and occlusion queries.
#include "tests/platform/d3d9/DeviceFixture.h"

namespace {

using QueryTest = d3d9test::DeviceFixture;

TEST_F(QueryTest, AskingForAKindDependsOnTheAdapter) {
    makeDevice();
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, nullptr), D3DERR_NOTAVAILABLE);
    release(device);
    release(d3d);

    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    profile.occlusionQueries = false;
    d3d9::headless::setAdapterProfile(profile);
    makeDevice();
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), static_cast<HRESULT>(0x8876086Au));
    IDirect3DQuery9* query = reinterpret_cast<IDirect3DQuery9*>(0x1);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(query, nullptr);
}

TEST_F(QueryTest, EventsAreDoneOnceEnded) {
    makeDevice();
    IDirect3DQuery9* event = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    EXPECT_EQ(event->GetType(), D3DQUERYTYPE_EVENT);
    EXPECT_EQ(event->GetDataSize(), 4u);
    BOOL done = FALSE;
    EXPECT_EQ(event->GetData(&done, sizeof(done), D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);  // never issued
    EXPECT_EQ(event->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
    ASSERT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
    EXPECT_EQ(event->GetData(&done, 2, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);
    EXPECT_EQ(event->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_OK);
    ASSERT_EQ(event->GetData(&done, sizeof(done), D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(done, TRUE);
    event->Release();
}

TEST_F(QueryTest, OcclusionCountsWhatTheTestSets) {
    makeDevice();
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    EXPECT_EQ(query->Issue(D3DISSUE_END), D3DERR_INVALIDCALL);  // nothing begun
    d3d9::headless::setOcclusionResult(device, 1234, 2);
    ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), D3D_OK);
    EXPECT_EQ(query->GetData(nullptr, 0, 0), D3DERR_INVALIDCALL);  // still measuring
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    // A later setting does not change a measurement already ended.
    d3d9::headless::setOcclusionResult(device, 7);
    DWORD samples = 0;
    EXPECT_EQ(query->GetData(&samples, sizeof(samples), 0), S_FALSE);
    EXPECT_EQ(query->GetData(&samples, sizeof(samples), D3DGETDATA_FLUSH), S_FALSE);
    ASSERT_EQ(query->GetData(&samples, sizeof(samples), 0), S_OK);
    EXPECT_EQ(samples, 1234u);
    // A lost device has no results.
    d3d9::headless::loseDevice(device);
    EXPECT_EQ(query->GetData(&samples, sizeof(samples), 0), D3DERR_DEVICELOST);
    d3d9::headless::makeResettable(device);

    // Issues are logged with their query.
    const std::vector<d3d9::Frame> frames = device->frames();
    std::vector<DWORD> issued;
    for (const d3d9::LoggedCall& c : frames.back().calls) {
        if (c.call == d3d9::Call::IssueQuery && c.result == D3D_OK) {
            EXPECT_EQ(c.object[0], query->serial());
            issued.push_back(c.arg[0]);
        }
    }
    EXPECT_EQ(issued, (std::vector<DWORD>{D3DISSUE_BEGIN, D3DISSUE_END}));

    D3DPRESENT_PARAMETERS p = windowed();
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);  // a query is a default-pool object
    query->Release();
    EXPECT_EQ(device->Reset(&p), D3D_OK);
}

}  // namespace
