// Buddy events end to end: two accounts signed on to the local OSCAR server
// in this process through the real acccore.dll both list Carol; her comings
// and goings reach the registered log writer through the connection
// objects and are written once, under the first account.
#include <winsock2.h>

#include "aim/AIMConnection.h"
#include "base/AppState.h"
#include "base/MediaLibrary.h"
#include "base/ScopedHandle.h"
#include "base/StringConv.h"
#include "logs/LogConnection.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"

#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char kAccounts[] =
    "account Alice Demo\npassword welcome1\ngroup Buddies\nbuddy Carol Smith\n\n"
    "account Bob Demo\npassword welcome2\ngroup Friends\nbuddy Carol Smith\n\n"
    "account Carol Smith\npassword welcome3\n";

// The Type attributes of a buddy's Events.xml, in order; empty when the
// file is missing. The file must parse whole.
std::vector<std::string> EventTypes(const std::wstring& path)
{
    std::vector<std::string> types;
    tinyxml2::XMLDocument document;
    if (document.LoadFile(WideToUtf8(path).c_str()) != tinyxml2::XML_SUCCESS)
        return types;
    for (auto* event = document.RootElement()->FirstChildElement("Event"); event;
         event = event->NextSiblingElement("Event"))
        types.push_back(event->Attribute("Type") ? event->Attribute("Type") : "");
    return types;
}

class BuddyEventLogLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log templates come from the media library.
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(media);
        SetMediaModule(media.get());
        server.Start(folder, kAccounts);
        ASSERT_FALSE(HasFatalFailure());
        // Every buddy event of every buddy.
        Settings().WriteString(L"Settings.LOGS", L"Buddies", L"1");
        Settings().WriteString(L"Settings.LOGS.PB", L"CarolSmith", L"1023");
        RegisterBuddyEventLog(true);
        LogWriter().ReadRootFolder();
    }
    void TearDown() override
    {
        RegisterBuddyEventLog(false);
        server.Stop();
        SetMediaModule(nullptr);
    }

    bool SignOn(const wchar_t* name, const wchar_t* password) { return server.SignOn(name, password) != nullptr; }

    ScopedModule media;

    TempFolder folder;
    CLiveServer server;
};

TEST_F(BuddyEventLogLiveTest, ABuddysEventsAreWrittenOnceUnderTheFirstAccount)
{
    ASSERT_TRUE(SignOn(L"Alice Demo", L"welcome1"));
    ASSERT_TRUE(SignOn(L"Bob Demo", L"welcome2"));
    const std::wstring alices = folder.File(L"Logs\\AliceDemo\\IM\\CarolSmith\\Events.xml");
    const std::wstring bobs = folder.File(L"Logs\\BobDemo\\IM\\CarolSmith\\Events.xml");

    ASSERT_TRUE(server->SignOn("Carol Smith"));
    ASSERT_TRUE(PumpUntil([&] { return EventTypes(alices).size() == 1; }));
    ASSERT_TRUE(server->SetAway("Carol Smith", "lunch"));
    ASSERT_TRUE(PumpUntil([&] { return EventTypes(alices).size() == 2; }));
    ASSERT_TRUE(server->SetIdle("Carol Smith", 15));
    ASSERT_TRUE(PumpUntil([&] { return EventTypes(alices).size() == 3; }));
    ASSERT_TRUE(server->SignOff("Carol Smith"));
    ASSERT_TRUE(PumpUntil([&] { return EventTypes(alices).size() >= 4; }));

    const std::vector<std::string> types = EventTypes(alices);
    EXPECT_EQ("1", types.front()) << "signed on first";
    EXPECT_EQ("3", types[1]) << "then away";
    EXPECT_EQ("7", types[2]) << "then idle";
    EXPECT_EQ("2", types.back()) << "signed off last";
    EXPECT_EQ(GetFileAttributesW(bobs.c_str()), INVALID_FILE_ATTRIBUTES) << "logged once, under Alice only";
}

} // namespace
