// Chat rooms between accounts on the local OSCAR server: the invitation
// window opens a room and invites, the invited side answers through the
// new-session prompt, both member lists fill and follow who comes and goes,
// and room messages are shown and kept in the room's log folder.
#include <winsock2.h>

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "aim/PreferenceStore.h"
#include "app/AimUrl.h"
#include "app/LinkActions.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Folders.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "conversation/AccSessionValues.h"
#include "conversation/ChatInviteWnd.h"
#include "conversation/ChatWnd.h"
#include "conversation/ConversationOpening.h"
#include "dialogs/NewSessionPromptWnd.h"
#include "logs/LogConnection.h"
#include "ui/WindowKinds.h"
#include "tests/common/LiveServer.h"
#include "tests/conversation/ConversationPages.h"
#include "tests/html/HtmlTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Handed to server.Start in SetUp. Each account block gives a password, a group and buddies, and
// blank lines separate the accounts.
const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "group Buddies\n"
    "buddy Alice Demo\n"
    "\n"
    "account Carol Smith\n"
    "password welcome3\n"
    "group Buddies\n"
    "buddy Alice Demo\n";

// The view calls these functions from its base page, so they exist as empty stubs. The Chat div is
// where message blocks are put.
const char kBasePage[] =
    "<html><head><script>function AddMsg(html, isNext) {} function ShowTimeStamp(show) {}"
    " function SetMsgStyle(href) {} function UpdateView() {}</script></head>"
    "<body><div id=\"Chat\"></div></body></html>";

struct TemplateFile {
    const wchar_t* name;
    const char* text;
};
// Each template begins with its own marker word, so a test can tell which one rendered a block.
// For example, IncomingNew renders Bob's first message as "Incoming Bob Demo: ".
const TemplateFile kTemplates[] = {
    {L"IncomingNew.htm", "Incoming $name$: $message$"},
    {L"IncomingNext.htm", "Incoming $message$"},
    {L"OutgoingNew.htm", "Outgoing $name$: $message$"},
    {L"OutgoingNext.htm", "Outgoing $message$"},
    {L"Notification.htm", "Notification $message$"},
    {L"header.htm", "Header"},
};

// Texts of message boxes the code under test tried to show. RecordBox is installed in SetUp and
// answers IDOK, so no dialog blocks the thread.
std::vector<std::wstring> g_boxes;

int RecordBox(HWND, const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

// Used only in failure messages. Each line is followed by " | ".
std::wstring Joined(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L" | ";
    return text;
}

bool AnyHas(const std::vector<std::wstring>& blocks, const std::wstring& text)
{
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const std::wstring& block) { return block.find(text) != std::wstring::npos; });
}

// Reads the member list box line by line. LB_GETTEXTLEN leaves out the terminator, hence the +1,
// and the string is then cut to the count LB_GETTEXT copied. Sorting makes comparisons independent
// of list order, and a window without a list gives none.
std::vector<std::wstring> MemberNames(CChatWnd& window)
{
    std::vector<std::wstring> names;
    HWND list = window.Conversation().MemberList();
    const int count = list ? static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        names.push_back(text);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The first open prompt window of that kind, or null when there is none.
CNewSessionPromptWnd* OpenPrompt()
{
    for (HWND hwnd : CSubclsWnd::WindowsOfKinds({kKindNewSessionPrompt}))
        return static_cast<CNewSessionPromptWnd*>(CSubclsWnd::FromHandle(hwnd));
    return nullptr;
}

// SendMessageW runs the dialog's click handler before returning, as a button click would.
void Click(HWND window, int id)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

class ChatRoomLiveTest : public HtmlTest {
protected:
    // The server starts first and the media DLL is loaded. The theme folder receives the base page
    // and templates, and logging of rooms is switched on with the log root set. Alice is online
    // before Bob signs on. Only then are the features enabled and the windows registered.
    void SetUp() override
    {
        HtmlTest::SetUp();
        server.Start(folder, kAccounts);
        ASSERT_FALSE(HasFatalFailure());
        // Loaded as a data file, so only its resources are used and none of its code runs.
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetMediaModule(media.get());
        const std::wstring theme = folder.Path() + L"Themes\\Msgs\\Default\\";
        ASSERT_TRUE(CreateFolderPath(theme));
        ASSERT_TRUE(WriteFileBytes(theme + L"Base.htm", kBasePage));
        for (const TemplateFile& file : kTemplates)
            ASSERT_TRUE(WriteFileBytes(theme + file.name, file.text));
        const CPreferenceStore store(Settings());
        ASSERT_TRUE(store.WriteValue(L"aimcc.folders.logs", LogRoot()));
        ASSERT_TRUE(Settings().WriteInt(L"Settings.LOGS", L"LogChatRooms", 1));

        alice = SignOn(L"Alice Demo", L"welcome1");
        ASSERT_TRUE(alice);
        ASSERT_TRUE(PumpUntil([&] { return alice->State() == AIMCC::AccState::Online; }, 20000));
        bob = SignOn(L"Bob Demo", L"welcome2");
        ASSERT_TRUE(bob);
        ASSERT_TRUE(PumpUntil([&] {
            return alice->State() == AIMCC::AccState::Online && bob->State() == AIMCC::AccState::Online;
        }, 20000));
        SetConversationFeatures(CFeatureSet{Feature::ChatRooms});
        RegisterConversationWindows(true);
        // Picks up the log root just written to the preferences.
        RereadLogRoot();
        g_boxes.clear();
        SetMessageBoxFunction(&RecordBox);
    }

    // Undoes SetUp in reverse order. The sessions are signed off and Alice is given up to five
    // seconds to go offline before the connections are dropped and the server stops.
    void TearDown() override
    {
        SetMessageBoxFunction(nullptr);
        prompts.reset();
        RegisterConversationWindows(false);
        SetConversationFeatures(CFeatureSet{});
        SignOffAllSessions();
        PumpUntil([&] { return !alice || alice->State() == AIMCC::AccState::Offline; }, 5000);
        alice.Reset();
        bob.Reset();
        server.Stop();
        SetMediaModule(nullptr);
        HtmlTest::TearDown();
    }

    // The connection joins Connections() before signing on, so it stays listed even when the
    // sign-on call fails and null is returned. Being online is awaited separately through State.
    ComPtr<CAIMConnection> SignOn(const wchar_t* name, const wchar_t* password)
    {
        ComPtr<CAIMConnection> connection = CAIMConnection::Create();
        if (!connection || !connection->CreateSession())
            return nullptr;
        Connections().push_back(connection);
        return connection->SignOnAccount(name, password) ? connection : nullptr;
    }

    std::wstring LogRoot() const { return folder.Path() + L"Logs"; }

    // The first room-kind chat window of that connection, or null when there is none.
    static CChatWnd* RoomWindowOf(CAIMConnection* connection)
    {
        for (CChatWnd* window : CChatWnd::All()) {
            if (window->Connection() == connection && window->ConversationKind() == CChatWnd::kChatRoom)
                return window;
        }
        return nullptr;
    }

    // Puts the text into the fake editor page, in the body and in an HTML element created if
    // missing. It then sends the editor's selection-changed notice with the editor's id.
    static void Type(CChatWnd& window, const std::wstring& text)
    {
        FakeDocument* page = PageOf(window.Editor());
        ASSERT_TRUE(page);
        page->Body()->innerHtml = text;
        if (page->ElementsByTag(L"HTML").empty())
            page->AddElement(L"HTML", L"");
        page->ElementsByTag(L"HTML").front()->innerHtml = text;
        SendMessageW(window.Hwnd(), CIEInputWnd::kSelectionChanged, CChatWnd::kEditorId, 0);
    }

    // The same message the send bar sends when its send button is pressed.
    static void PressSend(CChatWnd& window)
    {
        SendMessageW(window.Hwnd(), CIEInputWnd::kSendBarCommand, CChatWnd::kEditorId, CIEInputWnd::kSendButton);
    }

    // Alice sends the invitation window for `room` to `names`; her room
    // window opens.
    CChatWnd* AliceInvites(const std::wstring& room, const std::wstring& names)
    {
        // The window opens already filled with the room and names, and clicking Send sends the
        // invitation. The function returns Alice's room window, or null when there is none.
        CChatInviteWnd* invite = OpenChatInvitation(alice.Get(), room, names);
        if (!invite)
            return nullptr;
        HWND hwnd = invite->Hwnd();
        Click(hwnd, CChatInviteWnd::kSendButton);
        EXPECT_FALSE(IsWindow(hwnd)) << "a successful send closes the window";
        return RoomWindowOf(alice.Get());
    }

    TempFolder folder;
    CLiveServer server;
    ScopedModule media;
    ComPtr<CAIMConnection> alice;
    ComPtr<CAIMConnection> bob;
    std::unique_ptr<CSessionPrompts> prompts = std::make_unique<CSessionPrompts>();
};

// Commas and line breaks split the names, and a part that is empty or only spaces gives no name.
TEST(ChatInviteNames, SplitsOnLinesAndCommasWithoutEmptyNames)
{
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"Bob Demo,Carol Smith\r\nDave", {L"Bob Demo", L"Carol Smith", L"Dave"}},
        {L",,\r\n  Bob Demo ,\r\n\r\n, Carol  \r\n", {L"Bob Demo ", L"Carol"}},
        {L"  \r\n,", {}},
        {L"", {}},
        {L"one", {L"one"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.names, SplitInviteNames(c.text)) << c.text;
}

TEST_F(ChatRoomLiveTest, AnInvitedBuddyAcceptsBothSeeEachOtherTalkAndSeeTheOtherLeave)
{
    // The user's own name in the list is passed over.
    CChatWnd* a = AliceInvites(L"Tea Room", L"Alice Demo\r\nBob Demo");
    ASSERT_TRUE(a);
    EXPECT_EQ(L"Tea Room", a->Conversation().RoomName());
    // The title is language string 429 formatted with the room name.
    EXPECT_EQ(FormatLangString(429, {L"Tea Room"}), [&] {
        wchar_t title[200] = {};
        GetWindowTextW(a->Hwnd(), title, 200);
        return std::wstring(title);
    }());

    CNewSessionPromptWnd* prompt = nullptr;
    // The lambda keeps the prompt it finds, so the checks below can use it.
    ASSERT_TRUE(PumpUntil([&] { return (prompt = OpenPrompt()) != nullptr; }));
    EXPECT_EQ(1u, CSubclsWnd::WindowsOfKinds({kKindNewSessionPrompt}).size()) << "one invitation, one prompt";
    EXPECT_NE(std::wstring::npos, prompt->Message().find(L"Tea Room")) << prompt->Message();
    EXPECT_NE(std::wstring::npos, prompt->Message().find(L"Alice Demo")) << prompt->Message();
    EXPECT_NE(std::wstring::npos, prompt->Message().find(LoadLangString(430))) << prompt->Message();
    // The block button stays disabled on this invitation prompt.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(prompt->Hwnd(), CNewSessionPromptWnd::kBlockButton)));
    Click(prompt->Hwnd(), CNewSessionPromptWnd::kAcceptButton);

    CChatWnd* b = nullptr;
    // Bob's window may open before the server has sent both members, so the test waits for the
    // count.
    ASSERT_TRUE(PumpUntil([&] { return (b = RoomWindowOf(bob.Get())) && MemberNames(*b).size() == 2; }))
        << (b ? Joined(MemberNames(*b)) : L"no window");
    EXPECT_TRUE(PumpUntil([] { return OpenPrompt() == nullptr; })) << "the answered prompt closes";
    const std::vector<std::wstring> both = {L"Alice Demo", L"Bob Demo"};
    EXPECT_EQ(both, MemberNames(*b));
    // Alice's list fills asynchronously, after Bob accepts.
    ASSERT_TRUE(PumpUntil([&] { return MemberNames(*a) == both; })) << Joined(MemberNames(*a));
    // Alice's room shows language string 431 formatted with Bob's name once he is among the
    // members.
    EXPECT_TRUE(PumpUntil([&] { return AnyHas(Blocks(*a), FormatLangString(431, {L"Bob Demo"})); }))
        << Joined(Blocks(*a));

    Type(*b, L"hello room");
    PressSend(*b);
    // On Alice's side, Bob's first message uses the incoming-new template. The body ends in its
    // own block, hence the closing div.
    ASSERT_TRUE(PumpUntil([&] { return AnyHas(Blocks(*a), L"Incoming Bob Demo: "); })) << Joined(Blocks(*a));
    EXPECT_TRUE(AnyHas(Blocks(*a), L"hello room</div>")) << Joined(Blocks(*a));
    EXPECT_TRUE(PumpUntil([&] { return AnyHas(Blocks(*b), L"Outgoing"); })) << Joined(Blocks(*b));

    // Bob closes his window: he leaves the room, and Alice's window says so.
    SendMessageW(b->Hwnd(), WM_CLOSE, 0, 0);
    // The text for his leaving is language string 432 with his name.
    ASSERT_TRUE(PumpUntil([&] { return AnyHas(Blocks(*a), FormatLangString(432, {L"Bob Demo"})); }))
        << Joined(Blocks(*a));
    EXPECT_EQ(std::vector<std::wstring>{L"Alice Demo"}, MemberNames(*a));

    // Both sides kept the message in the room's folder.
    size_t logged = 0;
    // Walks every log file under the root. Each one must lie in the room's folder, and the two
    // that hold the message are one per account.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(LogRoot())) {
        if (entry.path().filename() != L"Sessions.xml")
            continue;
        EXPECT_NE(std::wstring::npos, entry.path().wstring().find(L"\\Chat\\Tea Room\\")) << entry.path();
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (text.find("hello room") != std::string::npos)
            ++logged;
    }
    EXPECT_EQ(2u, logged);
}

TEST_F(ChatRoomLiveTest, AThirdAccountInvitedIntoARunningRoomHearsEveryoneAndEachLogsTheRoom)
{
    ComPtr<CAIMConnection> carol = SignOn(L"Carol Smith", L"welcome3");
    ASSERT_TRUE(carol);
    ASSERT_TRUE(PumpUntil([&] { return carol->State() == AIMCC::AccState::Online; }, 20000));
    // Waits for the prompt, accepts it and waits for it to close. It returns false if either wait
    // times out.
    auto accept = [] {
        CNewSessionPromptWnd* prompt = nullptr;
        if (!PumpUntil([&] { return (prompt = OpenPrompt()) != nullptr; }))
            return false;
        Click(prompt->Hwnd(), CNewSessionPromptWnd::kAcceptButton);
        return PumpUntil([] { return OpenPrompt() == nullptr; });
    };

    // Alice and Bob are in the room first.
    CChatWnd* a = AliceInvites(L"Tea Party", L"Bob Demo");
    ASSERT_TRUE(a);
    ASSERT_TRUE(accept());
    CChatWnd* b = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (b = RoomWindowOf(bob.Get())) && MemberNames(*b).size() == 2; }));

    // Then Alice invites Carol into the same room, and she accepts.
    CChatInviteWnd* invite = OpenChatInvitation(alice.Get(), L"Tea Party", L"Carol Smith");
    ASSERT_TRUE(invite);
    // Unlike AliceInvites, nothing here checks that the window closed, because only the accepted
    // invitation matters.
    Click(invite->Hwnd(), CChatInviteWnd::kSendButton);
    ASSERT_TRUE(accept());
    CChatWnd* c = nullptr;
    const std::vector<std::wstring> all = {L"Alice Demo", L"Bob Demo", L"Carol Smith"};
    ASSERT_TRUE(PumpUntil([&] { return (c = RoomWindowOf(carol.Get())) && MemberNames(*c) == all; }))
        << (c ? Joined(MemberNames(*c)) : L"no window");
    ASSERT_TRUE(PumpUntil([&] { return MemberNames(*a) == all && MemberNames(*b) == all; }))
        << Joined(MemberNames(*a)) << Joined(MemberNames(*b));
    // The second invitation reuses the room window Alice already has.
    EXPECT_EQ(a, RoomWindowOf(alice.Get())) << "Alice's one window for the room";

    // What each one says reaches the other two.
    Type(*a, L"from alice");
    PressSend(*a);
    Type(*c, L"from carol");
    PressSend(*c);
    for (CChatWnd* window : {a, b, c}) {
        EXPECT_TRUE(PumpUntil([&] {
            return AnyHas(Blocks(*window), L"from alice</div>") && AnyHas(Blocks(*window), L"from carol</div>");
        })) << Joined(Blocks(*window));
    }

    // Each account keeps both in its own log of the room.
    std::vector<std::wstring> logs;
    // Rebuilt on each pass, because the log files may still be incomplete. Three logs means one
    // per account, each holding both messages.
    ASSERT_TRUE(PumpUntil([&] {
        logs.clear();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(LogRoot())) {
            if (entry.path().filename() != L"Sessions.xml"
                || entry.path().wstring().find(L"\\Chat\\Tea Party\\") == std::wstring::npos)
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            if (text.find("from alice") != std::string::npos && text.find("from carol") != std::string::npos)
                logs.push_back(entry.path().wstring());
        }
        return logs.size() == 3;
    })) << Joined(logs);
}

TEST_F(ChatRoomLiveTest, ADeclinedInvitationIsReportedInTheRoom)
{
    CChatWnd* a = AliceInvites(L"Quiet Room", L"Bob Demo");
    ASSERT_TRUE(a);
    CNewSessionPromptWnd* prompt = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (prompt = OpenPrompt()) != nullptr; }));
    Click(prompt->Hwnd(), CNewSessionPromptWnd::kDeclineButton);
    // Alice's room reports the decline as language string 438 with Bob's name.
    ASSERT_TRUE(PumpUntil([&] { return AnyHas(Blocks(*a), FormatLangString(438, {L"Bob Demo"})); }))
        << Joined(Blocks(*a));
    EXPECT_EQ(nullptr, RoomWindowOf(bob.Get())) << "nothing opens for a declined room";
}

TEST_F(ChatRoomLiveTest, TheInvitationWindowAsksForWhatIsMissingAndStaysOpen)
{
    CChatInviteWnd* invite = OpenChatInvitation(alice.Get());
    ASSERT_TRUE(invite);
    HWND hwnd = invite->Hwnd();
    // A fresh room name is proposed, all of it selected.
    wchar_t room[200] = {};
    GetDlgItemTextW(hwnd, CChatInviteWnd::kRoomBox, room, 200);
    // Formatting 426 with an empty argument yields the prefix every proposed name starts with. The
    // proposal must start with it and be longer.
    const std::wstring prefix = FormatLangString(426, {L""});
    EXPECT_EQ(0u, std::wstring(room).rfind(prefix, 0)) << room;
    EXPECT_GT(wcslen(room), prefix.size());
    // Starting from 1 and 0 proves EM_GETSEL really wrote both values.
    DWORD start = 1, end = 0;
    SendDlgItemMessageW(hwnd, CChatInviteWnd::kRoomBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(wcslen(room), end);
    // The window answers WM_USER with its identifier.
    EXPECT_EQ(CChatInviteWnd::kIdentifier, SendMessageW(hwnd, WM_USER, 0, 0));

    // With names that are only separators, Send shows language string 428. With an empty room
    // name, the next Send shows 427. Either way no room opens and the window stays.
    SetDlgItemTextW(hwnd, CChatInviteWnd::kNamesBox, L" ,\r\n");
    Click(hwnd, CChatInviteWnd::kSendButton);
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(LoadLangString(428), g_boxes[0]);
    SetDlgItemTextW(hwnd, CChatInviteWnd::kRoomBox, L"");
    SetDlgItemTextW(hwnd, CChatInviteWnd::kNamesBox, L"Bob Demo");
    Click(hwnd, CChatInviteWnd::kSendButton);
    ASSERT_EQ(2u, g_boxes.size());
    EXPECT_EQ(LoadLangString(427), g_boxes[1]);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(CChatWnd::All().empty());

    // Tab leaves the names box; Ctrl+Tab and Enter stay in it.
    HWND names = GetDlgItem(hwnd, CChatInviteWnd::kNamesBox);
    // WM_GETDLGCODE gets the key message in lParam. The names box asks for all keys for Enter but
    // not for Tab.
    MSG tab = {names, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_FALSE(SendMessageW(names, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) & DLGC_WANTALLKEYS);
    MSG enter = {names, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(SendMessageW(names, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ChatRoomLiveTest, AChatLinkEntersTheRoomAndListsWhoIsAlreadyThere)
{
    // Bob is in the room first: his window opens when he has entered it.
    ComPtr<AIMCC::IAccImSession> bobRoom;
    // The ScopedBstr lives until the end of this statement, which covers the call. The link below
    // names the same room and exchange.
    ASSERT_HRESULT_SUCCEEDED(bob->Session()->CreateChatRoom(ScopedBstr(L"Den").get(), 4, 0, &bobRoom));
    CChatWnd* b = nullptr;
    // Bob alone in the room means he has entered it.
    ASSERT_TRUE(PumpUntil([&] { return (b = RoomWindowOf(bob.Get())) && MemberNames(*b).size() == 1; }));

    // The link is run only after Alice's buddy list is ready.
    ASSERT_TRUE(PumpUntil([&] { return alice->IsBuddyListReady(); }, 20000));
    const CFeatureSet features{Feature::AimLinks, Feature::ChatRooms};
    const CLinkActions actions(features);
    std::vector<PendingAction> link = ParseAimUrl(L"aim:gochat?roomname=Den&exchange=4");
    ASSERT_EQ(1u, link.size());
    actions.Run(link[0]);
    // No message box means the link was accepted.
    EXPECT_TRUE(g_boxes.empty()) << Joined(g_boxes);
    // Run opens Alice's window at once; the member lists fill later.
    CChatWnd* a = RoomWindowOf(alice.Get());
    ASSERT_TRUE(a);
    const std::vector<std::wstring> both = {L"Alice Demo", L"Bob Demo"};
    ASSERT_TRUE(PumpUntil([&] { return MemberNames(*a) == both; })) << Joined(MemberNames(*a));
    ASSERT_TRUE(PumpUntil([&] { return MemberNames(*b) == both; })) << Joined(MemberNames(*b));
    EXPECT_TRUE(AnyHas(Blocks(*a), FormatLangString(431, {L"Bob Demo"}))) << Joined(Blocks(*a));
    const std::vector<CChatWnd*> windows = CChatWnd::All();
    // Exactly one window exists for Alice.
    EXPECT_EQ(1, std::count_if(windows.begin(), windows.end(),
                               [&](CChatWnd* w) { return w->Connection() == alice.Get(); }))
        << "one window for the room";
}

TEST_F(ChatRoomLiveTest, AnImTheAccountAsksAboutWaitsForThePromptsAccept)
{
    // Both accounts ask about IMs from buddies; only Bob receives one.
    ASSERT_TRUE(CPreferenceStore(Settings()).WriteValue(L"aimcc.im.standard.permissions.buddies", L"1"));
    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    ASSERT_TRUE(a);
    Type(*a, L"may I?");
    PressSend(*a);

    CNewSessionPromptWnd* prompt = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (prompt = OpenPrompt()) != nullptr; }));
    // The prompt's text is language string 405 with both names, and its title is 403.
    EXPECT_EQ(FormatLangString(405, {L"Alice Demo", L"Bob Demo"}), prompt->Message());
    wchar_t title[100] = {};
    GetWindowTextW(prompt->Hwnd(), title, 100);
    EXPECT_EQ(LoadLangString(403), title);
    // After pending messages are handled, only Alice's window exists.
    PumpPending();
    EXPECT_EQ(1u, CChatWnd::All().size()) << "nothing opens before Bob answers";

    Click(prompt->Hwnd(), CNewSessionPromptWnd::kAcceptButton);
    CChatWnd* b = nullptr;
    // Looks again on every pass for Bob's window, which opens only after he accepts.
    ASSERT_TRUE(PumpUntil([&] {
        for (CChatWnd* window : CChatWnd::All()) {
            if (window->Connection() == bob.Get())
                b = window;
        }
        return b && AnyHas(Blocks(*b), L"may I?");
    })) << (b ? Joined(Blocks(*b)) : L"no window");
}

TEST_F(ChatRoomLiveTest, AHostileRoomNameKeepsTheLogInsideTheChatFolder)
{
    const std::wstring room = L"..\\..\\..\\Outside";
    CChatWnd* a = AliceInvites(room, L"Bob Demo");
    ASSERT_TRUE(a);
    // The room must reach the ready state before a message can be sent.
    ASSERT_TRUE(PumpUntil([&] {
        return NumberProperty(a->Session(), AIMCC::AccImSessionProp::State) == AIMCC::AccSecondaryState::Ready;
    }));
    Type(*a, L"anyone?");
    PressSend(*a);
    ASSERT_TRUE(PumpUntil([&] { return AnyHas(Blocks(*a), L"Outgoing"); })) << Joined(Blocks(*a));
    // The one folder the log may lie in: the account folder named without its space, under Logs
    // inside the log root.
    const std::filesystem::path chat = std::filesystem::path(LogRoot()) / L"Logs" / L"AliceDemo" / L"Chat";
    size_t logs = 0;
    // Walks the whole test folder, not only the log root, so a folder the room name placed outside
    // it would be found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        // The room's folder is the one place its name shows, right under "Chat".
        if (entry.path().filename().wstring().find(L"Outside") != std::wstring::npos) {
            EXPECT_EQ(chat, entry.path().parent_path()) << entry.path();
        }
        if (entry.path().filename() != L"Sessions.xml")
            continue;
        ++logs;
        // rfind from position 0 returning 0 means the path starts with the Chat folder.
        EXPECT_EQ(0u, entry.path().wstring().rfind(chat.wstring() + L"\\", 0)) << entry.path();
    }
    EXPECT_EQ(1u, logs);
}

} // namespace
