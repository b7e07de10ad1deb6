// What aim: and vlm:// links do in a signed-on client: the actions wait for
// the buddy list, then open the IM with its message or add the buddy after
// the user agrees; the client's own links find the account they name.
#include <winsock2.h>

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "app/LinkActions.h"
#include "app/PendingActions.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "conversation/ChatWnd.h"
#include "conversation/ConversationOpening.h"
#include "tests/common/LiveServer.h"
#include "tests/conversation/ConversationPages.h"
#include "tests/html/HtmlTestSupport.h"

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "\n"
    "account Carol Smith\n"
    "password welcome3\n";

std::vector<std::wstring> g_boxes;
int g_answer = IDYES;

int RecordBox(HWND, const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return g_answer;
}

class LinkActionsLiveTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        server.Start(folder, kAccounts);
        ASSERT_FALSE(HasFatalFailure());
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetMediaModule(media.get());
        alice = CAIMConnection::Create();
        ASSERT_TRUE(alice && alice->CreateSession());
        Connections().push_back(alice);
        ASSERT_TRUE(alice->SignOnAccount(L"Alice Demo", L"welcome1"));
        ASSERT_TRUE(PumpUntil([&] { return alice->IsBuddyListReady(); }, 20000));
        RegisterConversationWindows(true);
        g_boxes.clear();
        g_answer = IDYES;
        SetMessageBoxFunction(&RecordBox);
    }

    void TearDown() override
    {
        SetMessageBoxFunction(nullptr);
        RegisterConversationWindows(false);
        SignOffAllSessions();
        PumpUntil([&] { return alice->State() == AIMCC::AccState::Offline; }, 5000);
        alice.Reset();
        server.Stop();
        SetMediaModule(nullptr);
        HtmlTest::TearDown();
    }

    CFeatureSet features{Feature::AimLinks};
    CLinkActions actions{features};
    CPendingActions queue{[this] { return actions.Ready(); },
                          [this](PendingAction& action) { return actions.Run(action); }};
    TempFolder folder;
    CLiveServer server;
    ScopedModule media;
    ComPtr<CAIMConnection> alice;
};

TEST_F(LinkActionsLiveTest, AnImLinkWaitsForTheBuddyListThenOpensTheImWithItsMessage)
{
    alice->SetBuddyListReady(false);
    queue.Queue(ParseAimUrl(L"aim:goim?screenname=Bob+Demo&message=hi%20there"));
    queue.RunIfReady();
    EXPECT_TRUE(CChatWnd::All().empty()) << "nothing opens before the buddy list is there";

    alice->SetBuddyListReady(true);
    ASSERT_TRUE(PumpUntil([] { return !CChatWnd::All().empty(); }, 5000));
    CChatWnd* window = CChatWnd::All().front();
    EXPECT_EQ(L"Bob Demo", window->Conversation().RemoteName());
    FakeDocument* editor = PageOf(window->Editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(L"hi there", editor->Body()->innerHtml);
    EXPECT_FALSE(queue.TimerRunning());

    // The toasts' link names the account as typed; it finds the same window.
    actions.OpenInternalLink(L"vlm://IM/alicedemo/Bob Demo");
    EXPECT_EQ(1u, CChatWnd::All().size());
    // A link for an account that is not signed on does nothing.
    actions.OpenInternalLink(L"vlm://IM/Nobody Here/Carol Smith");
    EXPECT_EQ(1u, CChatWnd::All().size());
    actions.OpenInternalLink(L"vlm://IM/Alice Demo/Carol Smith");
    EXPECT_EQ(2u, CChatWnd::All().size());
}

TEST_F(LinkActionsLiveTest, AnAddBuddyLinkAddsOnlyWhatTheUserAgreesTo)
{
    g_answer = IDNO;
    queue.Queue(ParseAimUrl(L"aim:addbuddy?screenname=Carol+Smith&groupname=Friends"));
    queue.RunIfReady();
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::wstring::npos, g_boxes[0].find(L"Carol Smith"));
    const std::vector<std::string> before = {"Buddies", "  Bob Demo"};
    EXPECT_EQ(before, server->ListOf("Alice Demo")) << "a refused link changes nothing";
    EXPECT_FALSE(queue.TimerRunning());

    // Into a group that does not exist yet: the group is made, and the
    // buddy joins it once the server has it, asked about once.
    g_answer = IDYES;
    queue.Queue(ParseAimUrl(L"aim:addbuddy?screenname=Carol+Smith&groupname=Friends"));
    const std::vector<std::string> after = {"Buddies", "  Bob Demo", "Friends", "  Carol Smith"};
    ASSERT_TRUE(PumpUntil([&] { return server->ListOf("Alice Demo") == after && !queue.TimerRunning(); }, 5000));
    EXPECT_EQ(2u, g_boxes.size()) << "no error after the question";

    // The same link again: nothing is added twice and no error is shown.
    queue.Queue(ParseAimUrl(L"aim:addbuddy?screennames=Carol+Smith&groupname=Friends"));
    queue.RunIfReady();
    EXPECT_FALSE(queue.TimerRunning());
    EXPECT_EQ(3u, g_boxes.size());
    EXPECT_EQ(after, server->ListOf("Alice Demo"));
}

} // namespace
