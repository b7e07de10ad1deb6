// A session's preferences as the client reads and writes them: a connection's
// session of the real layer, with the client's hook on a settings file of its
// own, so a stored value comes back through the layer's own answers and one
// never stored reads as the layer's default.
#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "aim/PreferenceStore.h"
#include "base/AppState.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kMode[] = L"aimcc.privacy.mode";                  // the layer's default: "1"
const wchar_t kHideGroup[] = L"aimcc.buddyList.hideOfflineGroup"; // the layer's default: "0"
const wchar_t kCertificate[] = L"aimcc.security.encrCert";        // the layer's default: ""

class SessionPreferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        connection = CAIMConnection::Create();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->CreateSession());
        session = connection->Session();
    }
    void TearDown() override
    {
        if (connection)
            connection->ReleaseSession();
        Settings().SetPath(nullptr);
    }

    std::wstring Stored(const wchar_t* name) const
    {
        std::wstring text;
        return CPreferenceStore(Settings()).ReadValue(name, text) ? text : L"(none)";
    }

    TempFolder folder;
    ComPtr<CAIMConnection> connection;
    AIMCC::IAccSession* session = nullptr;
};

TEST_F(SessionPreferenceTest, StoredTextsReadAsFlagsNumbersAndText)
{
    const struct {
        const wchar_t* stored;
        bool flagOrFalse;
        bool flagOrTrue;
        long numberOr7;
    } cases[] = {
        {L"-1", true, true, -1},
        {L"0", false, false, 0},
        {L"1", true, true, 1},
        {L"12", true, true, 12},
        {L"abc", false, true, 7}, // nothing that converts
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CPreferenceStore(Settings()).WriteValue(kMode, c.stored));
        EXPECT_EQ(c.flagOrFalse, PreferenceFlag(session, kMode, false)) << c.stored;
        EXPECT_EQ(c.flagOrTrue, PreferenceFlag(session, kMode, true)) << c.stored;
        EXPECT_EQ(c.numberOr7, PreferenceLong(session, kMode, 7)) << c.stored;
        EXPECT_EQ(c.stored, PreferenceText(session, kMode));
    }
}

TEST_F(SessionPreferenceTest, WhatIsNotStoredReadsAsTheLayersDefault)
{
    EXPECT_EQ(1, PreferenceLong(session, kMode, 7));
    EXPECT_FALSE(PreferenceFlag(session, kHideGroup, true));
    EXPECT_EQ(L"", PreferenceText(session, kCertificate));
    // A name the layer has no default for leaves the caller's, also as text.
    EXPECT_TRUE(PreferenceFlag(session, L"aimcc.velmora.neverHeardOf", true));
    EXPECT_EQ(7, PreferenceLong(session, L"aimcc.velmora.neverHeardOf", 7));
    EXPECT_EQ(L"", PreferenceText(session, L"aimcc.velmora.neverHeardOf"));
}

TEST_F(SessionPreferenceTest, AFlagIsWrittenAsTheTextTheSettingsFileKeeps)
{
    ASSERT_HRESULT_SUCCEEDED(WritePreferenceFlag(session, kHideGroup, true));
    EXPECT_EQ(L"-1", Stored(kHideGroup));
    EXPECT_TRUE(PreferenceFlag(session, kHideGroup, false));
    ASSERT_HRESULT_SUCCEEDED(WritePreferenceFlag(session, kHideGroup, false));
    EXPECT_EQ(L"0", Stored(kHideGroup));
    EXPECT_FALSE(PreferenceFlag(session, kHideGroup, true));
}

TEST(SessionPreferenceNoSessionTest, ReadsAsTheDefaultsAndWritesNothing)
{
    ScopedVariant value;
    EXPECT_FALSE(ReadPreference(nullptr, kMode, value));
    EXPECT_TRUE(PreferenceFlag(nullptr, kHideGroup, true));
    EXPECT_EQ(7, PreferenceLong(nullptr, kMode, 7));
    EXPECT_EQ(L"", PreferenceText(nullptr, kCertificate));
    EXPECT_HRESULT_FAILED(WritePreferenceFlag(nullptr, kHideGroup, true));
}

} // namespace
