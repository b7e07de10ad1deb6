// Two accounts talking through the local OSCAR server, each with its own
// connection object and conversation windows, the views and editors being
// the fake browser control: what each side's view is handed, the typing
// notice, the automatic reply while away.
#include <winsock2.h>

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "aim/PreferenceStore.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Folders.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/StringConv.h"
#include "conversation/ChatWnd.h"
#include "conversation/ConversationOpening.h"
#include "conversation/GroupMsgWnd.h"
#include "dialogs/NewSessionPromptWnd.h"
#include "logs/LogConnection.h"
#include "notify/NotificationsManager.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"
#include "tests/common/LiveServer.h"
#include "tests/conversation/ConversationPages.h"
#include "tests/html/HtmlTestSupport.h"

#include "tools/oscar-server/OscarServer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "buddy Carol Smith\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "group Buddies\n"
    "buddy Alice Demo\n"
    "\n"
    "account Carol Smith\n"
    "password welcome3\n";

const char kBasePage[] =
    "<html><head><script>function AddMsg(html, isNext) {} function ShowTimeStamp(show) {}"
    " function SetMsgStyle(href) {} function UpdateView() {}</script></head>"
    "<body><div id=\"Chat\"></div></body></html>";

struct TemplateFile {
    const wchar_t* name;
    const char* text;
};
const TemplateFile kTemplates[] = {
    {L"IncomingNew.htm", "IncomingNew $name$: $message$"},
    {L"IncomingNext.htm", "IncomingNext $message$"},
    {L"OutgoingNew.htm", "OutgoingNew $name$: $message$"},
    {L"OutgoingNext.htm", "OutgoingNext $message$"},
    {L"Notification.htm", "Notification $message$"},
    {L"header.htm", "Header $namein$ $nameout$"},
};

// The blocks of messages (not the header or notifications).
std::vector<std::wstring> Shown(CChatWnd& window)
{
    std::vector<std::wstring> html;
    for (const std::wstring& block : Blocks(window)) {
        if (block.rfind(L"Incoming", 0) == 0 || block.rfind(L"Outgoing", 0) == 0)
            html.push_back(block);
    }
    return html;
}

// The first word of each shown block: which template it took.
std::vector<std::wstring> Templates(CChatWnd& window)
{
    std::vector<std::wstring> names;
    for (const std::wstring& html : Shown(window))
        names.push_back(html.substr(0, html.find(L' ')));
    return names;
}

std::string Describe(CChatWnd& window)
{
    std::string text;
    for (const std::wstring& html : Blocks(window))
        text += std::string(html.begin(), html.end()) + " | ";
    return text;
}

// The files named `name` anywhere under `root`.
std::vector<std::filesystem::path> FilesNamed(const std::wstring& root, const std::wstring& name)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file() && entry.path().filename() == name)
            found.push_back(entry.path());
    }
    return found;
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every "Sessions.xml" under `root`, one after the other.
std::string SessionLogs(const std::wstring& root)
{
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (entry.path().filename() == L"Sessions.xml") {
            std::ifstream file(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    return text;
}

class ConversationLiveTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        server.Start(folder, kAccounts);
        ASSERT_FALSE(HasFatalFailure());
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetMediaModule(media.get());
        const std::wstring theme = folder.Path() + L"Themes\\Msgs\\Default\\";
        ASSERT_TRUE(CreateFolderPath(theme));
        ASSERT_TRUE(WriteFileBytes(theme + L"Base.htm", kBasePage));
        for (const TemplateFile& file : kTemplates)
            ASSERT_TRUE(WriteFileBytes(theme + file.name, file.text));

        const CPreferenceStore store(Settings());
        ASSERT_TRUE(store.WriteValue(L"aimcc.folders.logs", LogRoot()));
        ASSERT_TRUE(Settings().WriteInt(L"Settings.LOGS", L"LogIMs", 1));

        alice = SignOn(L"Alice Demo", L"welcome1");
        ASSERT_TRUE(alice);
        ASSERT_TRUE(PumpUntil([&] { return alice->State() == AIMCC::AccState::Online; }, 20000));
        bob = SignOn(L"Bob Demo", L"welcome2");
        ASSERT_TRUE(bob);
        // The layer is on line a moment before the server has heard the
        // client is ready; until then the server takes nothing for it.
        ASSERT_TRUE(PumpUntil([&] {
            return alice->State() == AIMCC::AccState::Online && bob->State() == AIMCC::AccState::Online
                && server->IsOnline("Alice Demo") && server->IsOnline("Bob Demo");
        }, 20000)) << alice->State() << " " << bob->State() << " " << server->IsOnline("Alice Demo") << " "
                    << server->IsOnline("Bob Demo");
        RegisterConversationWindows(true);
        // The writer keeps the root it found first; each test has its own.
        RereadLogRoot();
    }

    void TearDown() override
    {
        RegisterConversationWindows(false);
        SignOffAllSessions();
        PumpUntil([&] { return !alice || alice->State() == AIMCC::AccState::Offline; }, 5000);
        alice.Reset();
        bob.Reset();
        server.Stop();
        SetMediaModule(nullptr);
        HtmlTest::TearDown();
    }

    ComPtr<CAIMConnection> SignOn(const wchar_t* name, const wchar_t* password)
    {
        ComPtr<CAIMConnection> connection = CAIMConnection::Create();
        if (!connection || !connection->CreateSession())
            return nullptr;
        Connections().push_back(connection);
        return connection->SignOnAccount(name, password) ? connection : nullptr;
    }

    // Types `text` into the window's editor, as far as the window can tell.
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

    std::wstring LogRoot() const { return folder.Path() + L"Logs"; }

    static void PressSend(CChatWnd& window)
    {
        SendMessageW(window.Hwnd(), CIEInputWnd::kSendBarCommand, CChatWnd::kEditorId, CIEInputWnd::kSendButton);
    }

    static CChatWnd* WindowOf(CAIMConnection* connection)
    {
        for (CChatWnd* window : CChatWnd::All()) {
            if (window->Connection() == connection)
                return window;
        }
        return nullptr;
    }

    TempFolder folder;
    CLiveServer server;
    ScopedModule media;
    ComPtr<CAIMConnection> alice;
    ComPtr<CAIMConnection> bob;
};

TEST_F(ConversationLiveTest, TwoAccountsTalkInOneWindowEach)
{
    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, OpenConversation(alice.Get(), L"bobdemo")) << "one window per buddy";

    // Nothing to send: nothing happens.
    PressSend(*a);
    PumpPending();
    EXPECT_TRUE(Shown(*a).empty());

    const wchar_t* lines[] = {L"one", L"two <b>three</b>", L"<script>alert(1)</script>four"};
    for (size_t i = 0; i < ARRAYSIZE(lines); ++i) {
        Type(*a, lines[i]);
        PressSend(*a);
        ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == i + 1; })) << lines[i] << Describe(*a);
    }
    // The layer confirms each message twice; each is shown once.
    PumpPending();
    EXPECT_EQ((std::vector<std::wstring>{L"OutgoingNew", L"OutgoingNext", L"OutgoingNext"}), Templates(*a));

    CChatWnd* b = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (b = WindowOf(bob.Get())) && Shown(*b).size() == 3; }));
    EXPECT_EQ((std::vector<std::wstring>{L"IncomingNew", L"IncomingNext", L"IncomingNext"}), Templates(*b));
    EXPECT_EQ(2u, CChatWnd::All().size()) << "Bob's three messages arrive in one window";
    const std::vector<std::wstring> received = Shown(*b);
    EXPECT_NE(std::wstring::npos, received[0].find(L"one"));
    EXPECT_NE(std::wstring::npos, received[1].find(L"<b>three</b>")) << Describe(*b);
    EXPECT_EQ(std::wstring::npos, received[2].find(L"script")) << received[2];
    EXPECT_NE(std::wstring::npos, received[2].find(L"four"));

    // Bob starts typing: Alice's status line says so; then he answers.
    Type(*b, L"fine");
    const std::wstring typing = FormatLangString(563, {L"Bob Demo"});
    EXPECT_TRUE(PumpUntil([&] { return a->Editor().StatusText() == typing; })) << a->Editor().StatusText();
    PressSend(*b);
    ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == 4; })) << Describe(*a) << "\n" << Describe(*b);
    EXPECT_EQ(L"IncomingNew", Templates(*a).back());
    EXPECT_NE(std::wstring::npos, Shown(*a).back().find(L"fine"));

    // Both sides wrote what they showed to the log, each message once.
    const std::string logs = SessionLogs(LogRoot());
    EXPECT_NE(std::string::npos, logs.find("fine")) << logs;
    const size_t first = logs.find(">one<");
    ASSERT_NE(std::string::npos, first) << logs;
    EXPECT_NE(std::string::npos, logs.find(">one<", first + 1)) << "sent by Alice, received by Bob";
    EXPECT_EQ(std::string::npos, logs.find("<script")) << logs;

    // Alice's side of the conversation closes; when Bob writes again the
    // same window takes the new session.
    a->Session()->Close();
    ASSERT_TRUE(PumpUntil([&] { return a->Session() == nullptr; }));
    Type(*b, L"still there?");
    PressSend(*b);
    ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == 5; })) << Describe(*a);
    EXPECT_EQ(2u, CChatWnd::All().size());
    EXPECT_TRUE(a->Session());
}

TEST_F(ConversationLiveTest, MessagesArrivingWhileTheWindowOpensKeepTheirOrder)
{
    // They reach Bob together: the first opens his window, and its page
    // loads while the others are already there.
    const char* lines[] = {"first", "second", "third", "fourth"};
    ASSERT_TRUE(PumpUntil([&] { return server->IsOnline("Bob Demo"); }));
    for (const char* line : lines)
        ASSERT_EQ("ok\n", server->Control(std::string("im \"Alice Demo\" \"Bob Demo\" ") + line));
    CChatWnd* b = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (b = WindowOf(bob.Get())) && Shown(*b).size() == ARRAYSIZE(lines); }))
        << (b ? Describe(*b) : std::string());
    const std::vector<std::wstring> received = Shown(*b);
    for (size_t i = 0; i < ARRAYSIZE(lines); ++i)
        EXPECT_NE(std::wstring::npos, received[i].find(Utf8ToWide(lines[i]))) << Describe(*b);
}

TEST_F(ConversationLiveTest, AMessageToAnOfflineBuddyGoesAsAnOfflineMessage)
{
    CChatWnd* a = OpenConversation(alice.Get(), L"Carol Smith");
    ASSERT_TRUE(a);
    // Carol is on Alice's list, and the list says she is off line.
    ASSERT_TRUE(PumpUntil([&] {
        ScopedVariant value;
        return SUCCEEDED(a->Session()->get_Property(AIMCC::AccImSessionProp::RemotePresence, value.Receive()))
               && value.value().vt == VT_I4 && value.value().lVal == 0;
    }));
    Type(*a, L"call me");
    PressSend(*a);
    // The server keeps it for Carol: once it says so the window shows the
    // message, as an offline one, and no notice that it was not stored.
    ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == 1; })) << Describe(*a);
    EXPECT_NE(std::wstring::npos, Shown(*a)[0].find(L"call me")) << Describe(*a);
    const std::wstring notStored = FormatLangString(183, {L"Carol Smith"});
    const std::vector<std::wstring> blocks = Blocks(*a);
    EXPECT_TRUE(std::none_of(blocks.begin(), blocks.end(),
                             [&](const std::wstring& b) { return b.find(notStored) != std::wstring::npos; }))
        << Describe(*a);
}

std::wstring TitleOf(HWND hwnd)
{
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, ARRAYSIZE(title));
    return title;
}

TEST_F(ConversationLiveTest, ANewImWindowTakesTheScreenNameTyped)
{
    // A name typed before, and an entry the window cannot read.
    const wchar_t kCarol[] = L"4300610072006F006C00200053006D00690074006800";
    ASSERT_TRUE(Settings().WriteString(L"IM History", L"0", kCarol));
    ASSERT_TRUE(Settings().WriteString(L"IM History", L"1", L"XYZ1"));

    CChatWnd* a = OpenConversation(alice.Get(), L"");
    ASSERT_TRUE(a);
    EXPECT_EQ(LoadLangString(171), TitleOf(a->Hwnd()));
    HWND nameBox = GetDlgItem(a->Hwnd(), CChatWnd::kNameBox);
    ASSERT_TRUE(nameBox);
    ASSERT_EQ(1, SendMessageW(nameBox, CB_GETCOUNT, 0, 0));
    wchar_t remembered[64] = {};
    SendMessageW(nameBox, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(remembered));
    EXPECT_STREQ(L"Carol Smith", remembered);
    // Both signed-on accounts to choose from, the window's own chosen.
    HWND accounts = GetDlgItem(a->Hwnd(), CChatWnd::kAccountBox);
    EXPECT_EQ(2, SendMessageW(accounts, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(L"Alice Demo", TitleOf(accounts));

    // Bob's arrival may still be on its way to Alice: until it is there, a
    // message to him would go as one for later.
    ASSERT_TRUE(PumpUntil([&] {
        Microsoft::WRL::ComPtr<AIMCC::IAccUser> user;
        ScopedVariant presence;
        return SUCCEEDED(alice->Session()->GetUser(ScopedBstr(L"Bob Demo").get(), user.GetAddressOf())) && user
               && SUCCEEDED(user->get_Property(AIMCC::AccUserProp::Presence, presence.Receive()))
               && presence.value().vt == VT_I4 && presence.value().lVal > 0;
    }));
    SetWindowTextW(nameBox, L"Bob Demo");
    Type(*a, L"hello");
    PressSend(*a);
    ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == 1; })) << Describe(*a);
    EXPECT_EQ(nullptr, GetDlgItem(a->Hwnd(), CChatWnd::kNameBox));
    EXPECT_EQ(FormatLangString(170, {L"Bob Demo", L"Alice Demo"}), TitleOf(a->Hwnd()));
    // The name heads the remembered ones, as the hex of its UTF-16 bytes.
    EXPECT_EQ(L"42006F0062002000440065006D006F00", Settings().GetString(L"IM History", L"0", L""));
    EXPECT_EQ(kCarol, Settings().GetString(L"IM History", L"1", L""));
    EXPECT_EQ(a, CChatWnd::Find(alice.Get(), nullptr, L"BOBDEMO"));

    // A second new IM window, written from the account picked in its box:
    // Bob's, to Alice.
    CChatWnd* c = OpenConversation(alice.Get(), L"");
    ASSERT_TRUE(c);
    HWND box = GetDlgItem(c->Hwnd(), CChatWnd::kAccountBox);
    const LRESULT bobIndex = SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(L"Bob Demo"));
    ASSERT_NE(CB_ERR, bobIndex);
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(bobIndex), 0);
    SetWindowTextW(GetDlgItem(c->Hwnd(), CChatWnd::kNameBox), L"Alice Demo");
    Type(*c, L"from bob");
    PressSend(*c);
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<std::wstring> shown = Shown(*c);
        return std::any_of(shown.begin(), shown.end(), [](const std::wstring& block) {
            return block.rfind(L"Outgoing", 0) == 0 && block.find(L"from bob") != std::wstring::npos;
        });
    })) << Describe(*c);
    EXPECT_EQ(bob.Get(), c->Connection());
    // It arrives at Alice's window with Bob, from Bob.
    ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == 2; })) << Describe(*a);
    EXPECT_NE(std::wstring::npos, Shown(*a).back().find(L"from bob"));
}

TEST_F(ConversationLiveTest, AnAutomaticReplyIsMarked)
{
    ScopedVariant away(L"out to lunch");
    ASSERT_EQ(S_OK, bob->Session()->put_Property(AIMCC::AccSessionProp::AwayMessage, away.value()));

    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    ASSERT_TRUE(a);
    Type(*a, L"lunch?");
    // Shift+Enter puts a line break into the editor; Enter sends.
    FakeDocument* editorPage = PageOf(a->Editor());
    ASSERT_TRUE(editorPage);
    editorPage->rangeLog.clear();
    EditorKey shiftEnter = {VK_RETURN, FALSE, TRUE};
    EXPECT_EQ(1, SendMessageW(a->Hwnd(), CIEInputWnd::kUnhandledKey, CChatWnd::kEditorId,
                              reinterpret_cast<LPARAM>(&shiftEnter)));
    EXPECT_EQ(1, std::count(editorPage->rangeLog.begin(), editorPage->rangeLog.end(),
                            std::wstring(L"pasteHTML:<BR><SPAN></SPAN>")));
    PumpPending();
    EXPECT_TRUE(Shown(*a).empty());
    EditorKey enter = {VK_RETURN, FALSE, FALSE};
    EXPECT_EQ(1, SendMessageW(a->Hwnd(), CIEInputWnd::kUnhandledKey, CChatWnd::kEditorId,
                              reinterpret_cast<LPARAM>(&enter)));
    std::wstring reply;
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::wstring& html : Shown(*a)) {
            if (html.rfind(L"IncomingNew", 0) == 0)
                reply = html;
        }
        return !reply.empty();
    })) << Describe(*a);
    EXPECT_NE(std::wstring::npos, reply.find(L"out to lunch")) << reply;
    EXPECT_NE(std::wstring::npos, reply.find(LoadLangString(223))) << reply;
}

TEST_F(ConversationLiveTest, MessagesWaitingWhenTheConnectionDropsSaySoInTheWindow)
{
    // A message class that lets one IM through a second, for Alice's next
    // connection: what she sends quickly after the first waits in the layer.
    ASSERT_EQ("ok\n", server->Control("rate 3 10 1000 900 800 500 1000"));
    alice->SignOffAccount();
    ASSERT_TRUE(PumpUntil([&] { return alice->State() == AIMCC::AccState::Offline; }));
    ASSERT_TRUE(alice->SignOnAccount(L"Alice Demo", L"welcome1"));
    ASSERT_TRUE(PumpUntil([&] { return alice->State() == AIMCC::AccState::Online; }, 20000));
    // The primary account starting over let Bob's session go with it.
    bob = SignOn(L"Bob Demo", L"welcome2");
    ASSERT_TRUE(bob);
    ASSERT_TRUE(PumpUntil([&] { return bob->State() == AIMCC::AccState::Online; }, 20000));

    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    ASSERT_TRUE(a);
    // Bob is on line again in Alice's new list before she writes.
    ASSERT_TRUE(PumpUntil([&] {
        ScopedVariant value;
        return SUCCEEDED(a->Session()->get_Property(AIMCC::AccImSessionProp::RemotePresence, value.Receive()))
               && value.value().vt == VT_I4 && value.value().lVal > 0;
    }));
    // The server takes what Alice sends from now on and confirms none of it.
    ASSERT_EQ("ok\n", server->Control("stall \"Alice Demo\""));
    const wchar_t* lines[] = {L"first", L"second", L"third", L"fourth"};
    for (size_t i = 0; i < ARRAYSIZE(lines); ++i) {
        Type(*a, lines[i]);
        PressSend(*a);
        // Each is shown as it leaves the window, waiting or not.
        ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == i + 1; })) << lines[i] << Describe(*a);
    }
    auto notices = [&](const std::wstring& text) {
        const std::vector<std::wstring> blocks = Blocks(*a);
        return std::count_if(blocks.begin(), blocks.end(), [&](const std::wstring& block) {
            return block.rfind(L"Notification", 0) == 0 && block.find(text) != std::wstring::npos;
        });
    };
    // The ones that wait for the server's pace are told of once, not once
    // each.
    const std::wstring waiting = LoadLangString(IDS_SEND_WAITING);
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(1, notices(waiting)) << Describe(*a);
    // The first is on the server, unconfirmed, when the network fails under
    // all of them: each says in the conversation what became of it instead
    // of vanishing.
    ASSERT_TRUE(PumpUntil([&] { return server->CountsOf("Alice Demo").Snacs(oscar::icbm::kChannelMsgToHost) >= 1; }));
    ASSERT_TRUE(server->Drop("Alice Demo"));
    const std::wstring lost = FormatLangString(IDS_SEND_CONNECTION_LOST, {L"Bob Demo"});
    const std::wstring unconfirmed = FormatLangString(IDS_SEND_UNCONFIRMED, {L"Bob Demo"});
    ASSERT_FALSE(lost.empty());
    ASSERT_FALSE(unconfirmed.empty());
    // One notice for each: the first left unconfirmed; the others never left
    // or, when the loss reached the layer only after they went, the same.
    EXPECT_TRUE(PumpUntil([&] {
        return notices(unconfirmed) >= 1 && notices(unconfirmed) + notices(lost) == static_cast<std::ptrdiff_t>(ARRAYSIZE(lines));
    })) << Describe(*a);
    EXPECT_EQ(1, notices(waiting)) << Describe(*a);

    // The notices went to the log as the program's own lines.
    const std::string logs = SessionLogs(LogRoot());
    const std::string waitingUtf8 = WideToUtf8(waiting);
    const size_t notice = logs.find(waitingUtf8);
    ASSERT_NE(std::string::npos, notice) << logs;
    const size_t record = logs.rfind("<Message", notice);
    ASSERT_NE(std::string::npos, record) << logs;
    EXPECT_NE(std::string::npos, logs.substr(record, notice - record).find("SYSTEM")) << logs.substr(record);
}

} // namespace

namespace {

// A lock handed to the conversations for as long as it lives.
class CHeldLock : public ILockState {
public:
    CHeldLock() { SetConversationLock(this); }
    ~CHeldLock() { SetConversationLock(nullptr); }
    bool IsLocked() const override { return locked; }
    bool locked = true;
};

TEST_F(ConversationLiveTest, ConversationsOpenHiddenWhileTheApplicationIsLocked)
{
    CHeldLock lock;
    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    ASSERT_TRUE(a);
    EXPECT_FALSE(IsWindowVisible(a->Hwnd())) << "opened by the user's own side";
    Type(*a, L"hello");
    PressSend(*a);
    CChatWnd* b = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (b = WindowOf(bob.Get())) && Shown(*b).size() == 1; }));
    EXPECT_FALSE(IsWindowVisible(b->Hwnd())) << "opened by an incoming message";

    // Once unlocked, opening a conversation shows it again.
    lock.locked = false;
    EXPECT_EQ(a, OpenConversation(alice.Get(), L"Bob Demo"));
    EXPECT_TRUE(IsWindowVisible(a->Hwnd()));
}

} // namespace

namespace {

// The toast manager hears of the messages the conversations show.
class CHeardNotices {
public:
    explicit CHeardNotices(IMessageNotices* notices) { SetConversationNotices(notices); }
    ~CHeardNotices() { SetConversationNotices(nullptr); }
};

TEST_F(ConversationLiveTest, AMessageToTheConversationInFrontRaisesNoToastOneBehindDoes)
{
    Settings().WriteString(L"Settings.NOTIFY", L"Misc", L"2");
    CNotificationsManager toasts(Settings());
    ASSERT_TRUE(toasts.LoadSettings());
    CHeardNotices heard(&toasts);
    // The toasts' threads send this thread nothing: a timer wakes the waits.
    const UINT_PTR poll = SetTimer(nullptr, 0, 25, nullptr);
    auto toastWindows = [] { return CSubclsWnd::WindowsOfKinds({kKindToast}).size(); };

    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    CChatWnd* b = OpenConversation(bob.Get(), L"Alice Demo");
    ASSERT_TRUE(a && b);
    SetForegroundWindow(a->Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == a->Hwnd(); }));
    Type(*b, L"you are reading this");
    PressSend(*b);
    ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == 1; })) << Describe(*a);

    // Alice turns to another window; Bob's next message gets a toast.
    SetForegroundWindow(b->Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == b->Hwnd(); }));
    Type(*b, L"and now a toast");
    PressSend(*b);
    ASSERT_TRUE(PumpUntil([&] { return Shown(*a).size() == 2; })) << Describe(*a);
    EXPECT_TRUE(PumpUntil([&] { return toasts.OpenToasts() == 1 && toastWindows() == 1; }));
    // Toasts last ten seconds, so one for the first message would still be
    // there beside the second's.
    PumpPending();
    EXPECT_EQ(1, toasts.OpenToasts());
    EXPECT_EQ(1u, toastWindows());
    KillTimer(nullptr, poll);
    toasts.Shutdown();
    // A busy machine may take longer than shut-down waits; they still go.
    EXPECT_TRUE(PumpUntil([&] { return toastWindows() == 0; }));
}

int TabImageOf(CChatWnd* window)
{
    const CGroupTabList& tabs = CGroupMsgWnd::Instance().Tabs();
    const int index = tabs.IndexOf(window);
    if (index < 0)
        return -100;
    TCITEMW item = {};
    item.mask = TCIF_IMAGE;
    return TabCtrl_GetItem(CGroupMsgWnd::Instance().TabControl(), index, &item) ? item.iImage : -100;
}

// Both accounts keep their conversations as tabs of the process's one
// tabbed window; an incoming conversation stays behind the front tab.
TEST_F(ConversationLiveTest, TabsShowTheOtherSidesTypingAndMessages)
{
    Settings().WriteString(L"Settings.MSG", L"GroupMsgWnd", L"1");
    Settings().WriteString(L"Settings.MSG", L"MsgWndFocus", L"1");
    CChatWnd* withCarol = OpenConversation(alice.Get(), L"Carol Smith");
    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    ASSERT_TRUE(a && withCarol);
    ASSERT_TRUE(a->IsTab() && withCarol->IsTab());
    Type(*a, L"hello");
    PressSend(*a);
    CChatWnd* b = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (b = WindowOf(bob.Get())) && Shown(*b).size() == 1; }));
    ASSERT_TRUE(b->IsTab());
    CGroupMsgWnd& container = CGroupMsgWnd::Instance();
    EXPECT_EQ(3, container.Tabs().Count());
    EXPECT_EQ(a, container.ActivePage());
    // Bob's conversation came in behind: its tab blinks until it is chosen.
    EXPECT_EQ(kTabImageFlashOn, TabImageOf(b));
    container.SelectConversation(b);
    EXPECT_NE(kTabImageFlashOn, TabImageOf(b));
    EXPECT_NE(kTabImageFlashOff, TabImageOf(b));

    // Alice types: Bob's tab for her shows it, and stops when she clears.
    const int before = TabImageOf(b);
    Type(*a, L"more");
    EXPECT_TRUE(PumpUntil([&] { return TabImageOf(b) == kTabImageTyping; })) << TabImageOf(b);
    Type(*a, L"");
    EXPECT_TRUE(PumpUntil([&] { return TabImageOf(b) == before; })) << TabImageOf(b);

    // Bob closes his tab: Alice's conversations go on, and her next message
    // opens his side again.
    PostMessageW(b->Hwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return WindowOf(bob.Get()) == nullptr; }));
    EXPECT_EQ(2, container.Tabs().Count());
    EXPECT_TRUE(a->IsTab() && withCarol->IsTab());
    Type(*a, L"still there?");
    PressSend(*a);
    ASSERT_TRUE(PumpUntil([&] { return (b = WindowOf(bob.Get())) && Shown(*b).size() == 1; }));
    EXPECT_TRUE(b->IsTab());
    EXPECT_EQ(3, container.Tabs().Count());
}

} // namespace

namespace {

// A picture of 40 x 30 pixels as far as a preview reads it, and bytes after
// its header so that it is more than one read.
std::string PictureBytes()
{
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 40, 0, 0, 0, 30, 8, 2, 0, 0, 0};
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>(i * 7);
    return bytes;
}

// Whether the page's element `id` was replaced by something holding `text`.
bool Replaced(CChatWnd& window, const std::wstring& id, const std::wstring& text)
{
    FakeDocument* page = PageOf(window.View());
    if (!page)
        return false;
    for (const PageAction& action : page->actions) {
        if (action.what == L"outerHTML" && action.target == L"#" + id && !action.arguments.empty()
            && action.arguments[0].find(text) != std::wstring::npos)
            return true;
    }
    return false;
}

} // namespace

TEST_F(ConversationLiveTest, ADirectImCarriesAPictureAndAFileIntoTheViewAndTheLog)
{
    SetConversationFeatures(CFeatureSet{Feature::DirectIm});
    // Received files wait in the temporary folder: this test's own.
    const std::wstring temp = folder.Path() + L"Temp\\";
    ASSERT_TRUE(CreateFolderPath(temp));
    // Put back however the test ends: later tests make their folders there.
    struct TempFolderSwitch {
        explicit TempFolderSwitch(const std::wstring& folder)
        {
            GetEnvironmentVariableW(L"TMP", old, MAX_PATH);
            SetEnvironmentVariableW(L"TMP", folder.c_str());
        }
        ~TempFolderSwitch()
        {
            SetEnvironmentVariableW(L"TMP", old[0] ? old : nullptr);
            SetConversationFeatures(CFeatureSet{});
        }
        wchar_t old[MAX_PATH] = {};
    } tempSwitch(temp);
    CSessionPrompts prompts;
    ASSERT_TRUE(Settings().WriteInt(L"Settings.LOGS", L"LogRecvDIMFiles", 1));
    ASSERT_TRUE(Settings().WriteInt(L"Settings.LOGS", L"LogSentDIMFiles", 1));
    const std::wstring outbox = folder.Path() + L"Outbox\\";
    ASSERT_TRUE(CreateFolderPath(outbox));
    const std::string picture = PictureBytes();
    ASSERT_TRUE(WriteFileBytes(outbox + L"face.png", picture));
    ASSERT_TRUE(WriteFileBytes(outbox + L"notes.txt", "meeting at noon"));

    // Alice presses the direct-IM button; Bob is asked about a direct IM
    // and accepts.
    CChatWnd* a = OpenConversation(alice.Get(), L"Bob Demo");
    ASSERT_TRUE(a);
    HWND bar = a->Editor().FormatBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(SendMessageW(bar, TB_ISBUTTONENABLED, CIEInputWnd::kDirectImButton, 0));
    SendMessageW(a->Hwnd(), WM_COMMAND, MAKEWPARAM(CIEInputWnd::kDirectImButton, 0), reinterpret_cast<LPARAM>(bar));
    CNewSessionPromptWnd* prompt = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (HWND hwnd : CSubclsWnd::WindowsOfKinds({kKindNewSessionPrompt}))
            prompt = static_cast<CNewSessionPromptWnd*>(CSubclsWnd::FromHandle(hwnd));
        return prompt != nullptr;
    }, 20000)) << Describe(*a);
    EXPECT_EQ(FormatLangString(406, {L"Alice Demo", L"Bob Demo", L"", L""}), prompt->Message())
        << "Bob is asked about a direct IM";
    SendMessageW(prompt->Hwnd(), WM_COMMAND, MAKEWPARAM(CNewSessionPromptWnd::kAcceptButton, BN_CLICKED), 0);
    CChatWnd* b = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        b = WindowOf(bob.Get());
        return b && b->ConversationKind() == CChatWnd::kDirectIm && a->ConversationKind() == CChatWnd::kDirectIm;
    }, 30000)) << a->ConversationKind();
    EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONCHECKED, CIEInputWnd::kDirectImButton, 0));

    // Alice embeds both files, as the drop-down's item does, and sends.
    ASSERT_TRUE(a->Conversation().EmbedFiles({outbox + L"face.png", outbox + L"notes.txt"}));
    std::wstring embedded;
    for (const std::wstring& entry : PageOf(a->Editor())->rangeLog) {
        if (entry.rfind(L"pasteHTML:", 0) == 0)
            embedded += entry.substr(10);
    }
    ASSERT_NE(std::wstring::npos, embedded.find(L"name=\"dimembed\"")) << embedded;
    Type(*a, L"look " + embedded);
    PressSend(*a);

    // Bob's view shows both boxes, and the picture's preview once it came.
    ASSERT_TRUE(PumpUntil([&] { return Shown(*b).size() == 1; }, 20000)) << Describe(*b);
    const std::wstring block = Shown(*b)[0];
    EXPECT_NE(std::wstring::npos, block.find(L"face.png<span id=\"")) << block;
    EXPECT_NE(std::wstring::npos, block.find(L"notes.txt<span id=\"")) << block;
    const size_t idStart = block.find(L"face.png<span id=\"") + 18;
    const std::wstring pictureId = block.substr(idStart, block.find(L'"', idStart) - idStart);
    ASSERT_TRUE(PumpUntil([&] { return Replaced(*b, pictureId, L"<img"); }, 20000)) << WideToUtf8(pictureId);
    EXPECT_TRUE(Replaced(*b, pictureId, L"face.png"));
    EXPECT_NE(std::wstring::npos, Shown(*a).at(0).find(L"face.png<span id=\"")) << "Alice sees what she sent";

    // Both files are in the log's "Files" folder of each side's day, and
    // Bob's log links them.
    ASSERT_TRUE(PumpUntil([&] {
        return FilesNamed(LogRoot(), L"face.png").size() == 2 && FilesNamed(LogRoot(), L"notes.txt").size() == 2;
    }, 20000));
    for (const auto& path : FilesNamed(LogRoot(), L"face.png")) {
        EXPECT_EQ(L"Files", path.parent_path().filename().wstring());
        EXPECT_TRUE(FileText(path) == picture) << path;
    }
    for (const auto& path : FilesNamed(LogRoot(), L"notes.txt"))
        EXPECT_EQ("meeting at noon", FileText(path));
    const std::string logs = SessionLogs(LogRoot());
    EXPECT_NE(std::string::npos, logs.find("<a href=\"file:./Files/face.png\">face.png</a>")) << logs;
    EXPECT_NE(std::string::npos, logs.find("<a href=\"file:./Files/notes.txt\">notes.txt</a>")) << logs;

    // A buddy who names a file to climb out of the folder gets a file of
    // that name inside it, and nowhere else.
    ComPtr<AIMCC::IAccIm> hostile;
    ScopedBstr text(L"<html><body><img alt=\"..\\..\\..\\..\\evil.txt\" src=\"aoldim:/x/1\" datasize=\"4\"/>"
                    L"</body></html>");
    ScopedBstr mime(L"text/html");
    ASSERT_HRESULT_SUCCEEDED(a->Session()->CreateIm(text.get(), mime.get(), &hostile));
    ComPtr<AIMCC::IAccStream> stream;
    ScopedBstr source((outbox + L"notes.txt").c_str());
    ASSERT_HRESULT_SUCCEEDED(alice->Session()->CreateFileStream(source.get(), &stream));
    ScopedBstr one(L"1");
    ASSERT_HRESULT_SUCCEEDED(hostile->AttachStream(one.get(), stream.Get()));
    ASSERT_HRESULT_SUCCEEDED(a->Session()->SendIm(hostile.Get()));
    ASSERT_TRUE(PumpUntil([&] { return FilesNamed(LogRoot(), L"evil.txt").size() == 1; }, 20000));
    const std::filesystem::path logged = FilesNamed(LogRoot(), L"evil.txt").front();
    EXPECT_EQ(L"Files", logged.parent_path().filename().wstring());
    EXPECT_EQ("meeting at noon", FileText(logged));
    // The other copy waits in the message's own folder of the temporary folder.
    const std::vector<std::filesystem::path> everywhere = FilesNamed(folder.Path(), L"evil.txt");
    ASSERT_EQ(2u, everywhere.size());
    const std::filesystem::path waiting = everywhere[0] == logged ? everywhere[1] : everywhere[0];
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), waiting.parent_path().parent_path()) << waiting;
}
