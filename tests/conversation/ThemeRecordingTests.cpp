// Records, for every shipped message theme (and each of its styles) and for
// the expression theme, what the conversation view does to its page during
// one scripted conversation: the page it loads and, in order, every script
// call and element change, with their arguments. Under Wine the page never
// runs (there is no HTML engine), so scripts/themecheck.py replays these
// recordings on the real pages in headless Chromium and checks the result.
//
// The recordings go to <build>/themecheck/recordings/<name>.json; this test
// only makes sure they were taken.
#include "conversation/ChatBody.h"
#include "conversation/ChatTheme.h"
#include "conversation/DirectImTransfer.h"
#include "conversation/IEChatWnd.h"
#include "tests/common/FakeAccStream.h"
#include "tests/conversation/FakeExpressionUser.h"
#include "tests/html/HtmlTestSupport.h"

#include "base/AppState.h"
#include "base/Folders.h"
#include "base/StringConv.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"

#include <cstdio>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kViewId = 77;

// A buddy whose display name tries to bring its own markup into the page.
const wchar_t kHostileName[] =
    L"Bob<script>window.__injected='name'</script><img src=x onerror=\"window.__injected='nameimg'\">";
const wchar_t kHostileNotice[] = L"Bob<script>window.__injected='notice'</script> is away";
// A message whose markup must be cleaned before it reaches the page.
const wchar_t kHostileMessage[] =
    L"<b>bold</b> and <i>italic</i><script>window.__injected='script'</script>"
    L"<img src=\"x\" onerror=\"window.__injected='img'\"><a href=\"javascript:window.__injected='link'\">link</a>"
    L"<iframe src=\"about:blank\"></iframe><div onclick=\"window.__injected='div'\">div</div>";

// One recording: the theme's folder below "Themes\", the style picked in
// the settings ("" for none) and whether expression mode is on.
struct Recording {
    std::wstring name;
    std::wstring theme;
    std::wstring style;
    bool expression = false;
};

std::vector<std::wstring> SubfoldersOf(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::vector<std::wstring> FilesOf(const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool CopyTree(const std::wstring& from, const std::wstring& to)
{
    if (!CreateFolderPath(to))
        return false;
    for (const std::wstring& file : FilesOf(from + L"*")) {
        if (!CopyFileW((from + file).c_str(), (to + file).c_str(), FALSE))
            return false;
    }
    for (const std::wstring& folder : SubfoldersOf(from)) {
        if (!CopyTree(from + folder + L"\\", to + folder + L"\\"))
            return false;
    }
    return true;
}

// Every shipped message theme once per style sheet, and the expression theme.
std::vector<Recording> ShippedRecordings(const std::wstring& themes)
{
    std::vector<Recording> recordings;
    for (const std::wstring& theme : SubfoldersOf(themes + L"Msgs\\")) {
        for (const std::wstring& sheet : FilesOf(themes + L"Msgs\\" + theme + L"\\Styles\\*.css")) {
            const std::wstring style = sheet.substr(0, sheet.size() - 4);
            recordings.push_back({L"Msgs-" + theme + L"-" + style, L"Msgs\\" + theme + L"\\", style, false});
        }
    }
    recordings.push_back({L"Expression", L"Expression\\", L"", true});
    return recordings;
}

std::string JsonText(const std::wstring& text)
{
    std::string out = "\"";
    for (char c : WideToUtf8(text)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8] = {};
            snprintf(escaped, sizeof(escaped), "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonTexts(const std::vector<std::wstring>& texts)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? ", " : "") + JsonText(texts[i]);
    return out + "]";
}

std::string ActionJson(const PageAction& action)
{
    std::string arguments = "[";
    for (size_t i = 0; i < action.arguments.size(); ++i) {
        const bool boolean = i < action.booleans.size() && action.booleans[i];
        arguments += i ? ", " : "";
        arguments += boolean ? (action.arguments[i] == L"true" ? "true" : "false") : JsonText(action.arguments[i]);
    }
    arguments += "]";
    return "{\"what\": " + JsonText(action.what) + ", \"target\": " + JsonText(action.target) +
           ", \"arguments\": " + arguments + "}";
}

class ThemeRecordingTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        ASSERT_TRUE(parent.Attach(window.Hwnd(), kKindChat));
        GetLocalTime(&now);
    }

    void TearDown() override
    {
        Settings().SetPath(nullptr);
        window.Destroy();
        HtmlTest::TearDown();
    }

    // A message as the conversation hands it to the view: its text made
    // safe the way every message from the network is.
    ChatMessage Message(MessageKind kind, const std::wstring& text) const
    {
        ChatMessage message;
        message.kind = kind;
        message.text = text;
        MessageBodyInput input;
        input.html = text;
        input.id = L"m" + std::to_wstring(++messageNumber_);
        const MessageBody body = BuildMessageBody(input);
        message.body = body.body;
        message.plainBody = body.plainBody;
        message.id = input.id;
        message.time = now;
        message.sender = kind == MessageKind::Outgoing ? local : remote;
        return message;
    }

    // A direct-IM message carrying one file, as the conversation shows it:
    // the file's picture becomes its box, which `items` fills as the bytes
    // come.
    ChatMessage MessageWithItem(CDirectImTransfer& items, const std::wstring& text) const
    {
        ChatMessage message = Message(MessageKind::Incoming, text);
        const CDirectImTransfer::Shown shown =
            items.Resolve(CDirectImTransfer::Direction::Received, text, message.id, 1, L"%s");
        MessageBodyInput input;
        input.html = shown.html;
        input.id = message.id;
        const MessageBody body = BuildMessageBody(input);
        message.body = PutBoxes(body.body, shown.boxes);
        message.plainBody = PutBoxes(body.plainBody, shown.boxes);
        return message;
    }

    ChatMessage Notice(const std::wstring& text) const
    {
        ChatMessage note;
        note.kind = MessageKind::Notification;
        note.text = text;
        note.body = L"<div>" + EscapeHtml(text) + L"</div>";
        note.plainBody = note.body;
        note.time = now;
        note.sender = remote;
        return note;
    }

    ChatParty local{L"alicedemo", L"Alice Demo", L""};
    ChatParty remote{L"bobdemo", kHostileName, L""};
    SYSTEMTIME now = {};
    TestWindow window{520, 420};
    CSubclsWnd parent;

private:
    mutable int messageNumber_ = 0;
};

} // namespace

TEST_F(ThemeRecordingTest, EveryShippedThemeThroughOneConversation)
{
    const std::wstring shipped = ExeFolder() + L"..\\bin\\Themes\\";
    const std::wstring out = ExeFolder() + L"..\\themecheck\\recordings\\";
    ASSERT_TRUE(CreateFolderPath(out));
    for (const std::wstring& old : FilesOf(out + L"*.json"))
        DeleteFileW((out + old).c_str());

    const std::vector<Recording> recordings = ShippedRecordings(shipped);
    ASSERT_GE(recordings.size(), 2u);
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(WideToUtf8(recording.name));
        TempFolder folder;
        ASSERT_TRUE(CopyTree(shipped, folder.Path() + L"Themes\\"));
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        if (!recording.style.empty())
            Settings().WriteString(L"Settings.MSG", L"Style", recording.style.c_str());
        if (recording.expression)
            Settings().WriteString(L"Settings.XPRSN", L"Enable", L"1");

        const std::wstring theme = folder.Path() + L"Themes\\" + recording.theme;
        ComPtr<expression_fake::User> buddy;
        *buddy.ReleaseAndGetAddressOf() = new expression_fake::User();
        buddy->AddItem(AIMCC::AccUserProp::BuddyIcon, theme + L"Images\\RemoteUser.png");

        CIEChatWnd view(L"alicedemo");
        ASSERT_EQ(theme, view.ThemeFolder());
        ASSERT_TRUE(view.ShowChatView(window.Hwnd(), kViewId, true));
        FakeDocument* page = Fake() ? Fake()->Document() : nullptr;
        ASSERT_TRUE(page);
        auto checkpoint = [&](const wchar_t* name) { page->actions.push_back({L"checkpoint", name, {}, {}}); };

        // What the conversation does once the page is ready, then the talk.
        view.WriteHeader(local, remote, buddy.Get());
        CMessageSequence sequence;
        const ChatMessage talk[] = {
            Message(MessageKind::Incoming, L"Hello Alice"),
            Message(MessageKind::Incoming, kHostileMessage),
            Message(MessageKind::Incoming, L"1 &lt; 2 &amp;&amp; 3 &gt; 2"),
            Message(MessageKind::Outgoing, L"Hi <b>Bob</b>"),
            Message(MessageKind::Outgoing, L"How are you?"),
        };
        for (const ChatMessage& message : talk)
            ASSERT_TRUE(view.ShowMessage(sequence, message, now));
        // A picture over a direct IM: the box, then the preview once its
        // bytes are there (the theme's own picture stands in for it, so the
        // replay finds the same bytes beside the page).
        CDirectImTransfer items(theme + L"Received\\");
        const std::wstring pictureSource = L"Images\\RemoteUser.png";
        const std::string pictureBytes = ReadFileBytes(theme + pictureSource);
        ASSERT_FALSE(pictureBytes.empty());
        const ChatMessage picture = MessageWithItem(
            items, L"<html><body>a picture <img alt=\"face.png\" src=\"aoldim:/x/1\" width=\"0\" height=\"0\" "
                   L"datasize=\"" + std::to_wstring(pictureBytes.size()) + L"\"/></body></html>");
        ASSERT_TRUE(view.ShowMessage(sequence, picture, now));
        items.OnItemData(view, picture.id, L"1", CFakeAccStream::Make(pictureBytes).Get());
        const std::vector<std::wstring> received = items.PathsOf(CDirectImTransfer::Direction::Received, picture.id);
        ASSERT_EQ(1u, received.size());
        items.OnItemsDone(view, CDirectImTransfer::Direction::Received, L"");
        checkpoint(L"stamps-shown");
        view.ShowTimeStamps(false);
        checkpoint(L"stamps-hidden");
        ASSERT_TRUE(view.ShowMessage(sequence, Notice(kHostileNotice), now));
        ASSERT_TRUE(view.ShowMessage(sequence, Message(MessageKind::Incoming, L"Back again"), now));
        view.ShowTimeStamps(true);
        checkpoint(L"end");

        std::string json = "{\n\"name\": " + JsonText(recording.name) + ",\n\"theme\": " +
                           JsonText(recording.theme) + ",\n\"expression\": " +
                           (recording.expression ? "true" : "false") + ",\n\"themeFolderUrl\": " +
                           JsonText(FileUrlOfPath(theme)) + ",\n\"navigations\": " +
                           JsonTexts(Fake()->navigateRequests) + ",\n\"pageUrl\": " + JsonText(view.PageUrl()) +
                           ",\n\"literalTexts\": " + JsonTexts({kHostileName, kHostileNotice}) +
                           ",\n\"files\": [{\"url\": " + JsonText(FileUrlOfPath(received[0])) +
                           ", \"source\": " + JsonText(L"Images/RemoteUser.png") + "}]" +
                           ",\n\"actions\": [\n";
        for (size_t i = 0; i < page->actions.size(); ++i)
            json += (i ? ",\n" : "") + ActionJson(page->actions[i]);
        json += "\n]\n}\n";
        ASSERT_TRUE(WriteFileBytes(out + recording.name + L".json", json));

        size_t addMsgCalls = 0;
        for (const PageAction& action : page->actions)
            addMsgCalls += action.what == L"call" && action.target == L"AddMsg" ? 1 : 0;
        EXPECT_GE(addMsgCalls, 8u);
        const PageAction* preview = nullptr;
        for (const PageAction& action : page->actions) {
            if (action.what == L"outerHTML" && action.target == L"#" + picture.id + L"/1")
                preview = &action;
        }
        ASSERT_TRUE(preview) << "the picture's preview replaced its progress";
        EXPECT_NE(preview->arguments.at(0).find(L"Received/"), std::wstring::npos);
    }
}
