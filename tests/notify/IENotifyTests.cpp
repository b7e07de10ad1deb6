// The toast's page: what it is filled with, when the toast shows it, what
// each click does, and the natively drawn toast when the page cannot load.
// The browser control is the fake of the HTML host tests.
#include "base/AppMessageIds.h"
#include "base/InternalLinkPost.h"
#include "base/LangStrings.h"
#include "notify/IENotifyWnd.h"
#include "notify/NotificationWnd.h"
#include "notify/NotifyPage.h"
#include "notify/ToastList.h"
#include "tests/common/TestSupport.h"
#include "tests/html/HtmlTestSupport.h"

#include <gtest/gtest.h>
#include <mshtmdid.h>

#include <string>
#include <vector>

namespace {

// Stands in for the tray window: keeps the links it is handed (freeing
// them, as the real one does) and counts the requests for the settings.
std::vector<std::wstring> g_links;
// Reset in SetUp, so each test counts from zero.
int g_settingsRequests = 0;

LRESULT CALLBACK TrayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAppMessage && lParam == kAppInternalLink) {
        std::wstring link;
        // A link that TakeInternalLink cannot claim is not recorded, so the tests see only links
        // that were delivered.
        if (TakeInternalLink(wParam, link))
            g_links.push_back(link);
        return 0;
    }
    if (message == kAppMessage && lParam == kAppOpenSettings) {
        ++g_settingsRequests;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Ten minutes (600000 ms), so no toast closes by its own timer while a test waits on it.
constexpr UINT kLongDurationMs = 600000;
// Markup and an ampersand in a buddy name, to show the page escapes it.
constexpr wchar_t kHostileName[] = L"<img src=x onerror=alert(1)>&co";

// Distinct colours, so each one can be found in the page, for example RGB(0x11, 0x22, 0x33) as
// "#112233".
ToastColours Colours()
{
    ToastColours c;
    c.set = true;
    c.background = RGB(0x11, 0x22, 0x33);
    c.border = RGB(0x44, 0x55, 0x66);
    c.text = RGB(0xAA, 0xBB, 0xCC);
    return c;
}

class IENotifyTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        g_links.clear();
        g_settingsRequests = 0;
        tray = CreateWindowExW(0, L"STATIC", L"tray", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
        ASSERT_TRUE(tray);
        SetWindowLongPtrW(tray, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TrayProc));
    }
    void TearDown() override
    {
        DestroyWindow(tray);
        HtmlTest::TearDown();
    }

    // The content the natively drawn toast uses when the page cannot be shown.
    static ToastContent NativeContent(const ToastRequest& request)
    {
        ToastContent content;
        content.title = request.title;
        content.text = request.text;
        content.infoLink = request.infoLink;
        content.iconLink = request.iconLink;
        return content;
    }

    // Shows a toast for `request` and waits until it is on the screen.
    void ShowToast(CNotificationWnd& toast, const ToastRequest& request, const NotifyPage& page)
    {
        ASSERT_TRUE(toast.Show(NativeContent(request), &page, {0, 0}, kLongDurationMs));
        // The toast becomes visible only after the page reports it is ready, so messages are
        // pumped for up to five seconds.
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(toast.Hwnd()) != FALSE; }, 5000));
    }

    static FakeElement* Element(const wchar_t* id)
    {
        // Returns null when no fake browser or document exists yet, so callers can assert instead
        // of crashing.
        return Fake() && Fake()->Document() ? Fake()->Document()->ElementById(id) : nullptr;
    }

    // Clicks `element` in the page; whether the page was told to ignore the
    // click itself.
    static bool Click(FakeElement* element)
    {
        ComPtr<FakeEventObj> event;
        event.Attach(new FakeEventObj);
        event->srcElement = static_cast<IHTMLElement*>(element);
        Fake()->Document()->RaiseEvent(DISPID_HTMLDOCUMENTEVENTS2_ONCLICK, event.Get());
        // The page cancels the browser's own handling of a click by setting returnValue to
        // "false".
        return event->returnValue == L"false";
    }

    HWND tray = nullptr;
    CToastList list;
};

// The toast loads the buddy page once and fills it. Names are escaped inside language string 537,
// the icon and link texts come from the language module, and the theme's colours go on the body
// and the text.
TEST_F(IENotifyTest, FillsThePageAndShowsOnceItIsReady)
{
    const ToastRequest request = BuddyToastRequest(BuddyEvent::SignOn, L"me", L"bob", kHostileName);
    const NotifyPage page = NotifyPageFor(request, Colours());
    CNotificationWnd toast(tray, list);
    ASSERT_TRUE(toast.Show(NativeContent(request), &page, {0, 0}, kLongDurationMs));
    // Loaded and filled, but shown only when the page says it is ready.
    EXPECT_TRUE(toast.ShowsPage());
    EXPECT_FALSE(IsWindowVisible(toast.Hwnd()));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(toast.Hwnd()) != FALSE; }, 5000));

    ASSERT_NE(nullptr, Fake());
    ASSERT_EQ(1u, Fake()->navigateRequests.size());
    EXPECT_EQ(kNotifyBuddyPage, Fake()->navigateRequests[0]);
    ASSERT_NE(nullptr, Element(L"Info"));
    // The buddy's name stays text inside the sentence.
    EXPECT_EQ(FormatLangString(537, {L"<b>&lt;img src=x onerror=alert(1)&gt;&amp;co</b><br />"}),
              Element(L"Info")->innerHtml);
    EXPECT_EQ(std::wstring::npos, Element(L"Info")->innerHtml.find(L"<img"));
    EXPECT_EQ(kNoIconPicture, Element(L"MainIcon")->Attribute(L"src"));
    EXPECT_EQ(LoadLangString(545), Element(L"Close")->innerHtml);
    EXPECT_EQ(LoadLangString(53), Element(L"Settings")->innerHtml);
    // The theme's colours.
    EXPECT_EQ(L"#112233", Fake()->Document()->Body()->bgColor);
    EXPECT_NE(std::wstring::npos, Fake()->Document()->Body()->style->Get(L"border").find(L"#445566"));
    for (const wchar_t* id : {L"Info", L"Close", L"Settings"})
        EXPECT_EQ(L"#AABBCC", Element(id)->style->Get(L"color")) << id;
}

// The page is a local file with only MainIcon and Close. Filling it skips the missing Info element
// and still sets the others.
TEST_F(IENotifyTest, AMissingElementIsSkippedAndTheRestFilled)
{
    TempFolder folder;
    const std::wstring file = folder.File(L"Partial.htm");
    ASSERT_TRUE(WriteFileBytes(file, "<html><body><img id=\"MainIcon\"><a id=\"Close\" "
                                     "href=\"#\"></a></body></html>"));
    ToastRequest request = MessageToastRequest(L"me", L"bob", L"", L"<p>hi</p>", 0);
    NotifyPage page = NotifyPageFor(request, Colours());
    page.url = file;
    CNotificationWnd toast(tray, list);
    ShowToast(toast, request, page);
    EXPECT_TRUE(toast.ShowsPage());
    ASSERT_EQ(nullptr, Element(L"Info"));
    EXPECT_EQ(kNewMsgPicture, Element(L"MainIcon")->Attribute(L"src"));
    EXPECT_EQ(LoadLangString(545), Element(L"Close")->innerHtml);
}

// For each element, a click is cancelled in the page. Close, Info and the icon close the toast,
// with Info and the icon posting their links; Settings asks for the settings and leaves the toast
// open.
TEST_F(IENotifyTest, ClicksActByTheElementClicked)
{
    const struct {
        const wchar_t* id;
        bool child; // a click on an element inside it, which has no id
        std::vector<std::wstring> links;
        int settings;
        bool closes;
    } cases[] = {
        {L"Close", false, {}, 0, true},
        {L"Settings", false, {}, 1, false},
        {L"Info", false, {L"vlm://IM/me/bob"}, 0, true},
        {L"Info", true, {L"vlm://IM/me/bob"}, 0, true},
        {L"MainIcon", false, {L"vlm://BI/me/bob"}, 0, true},
        {L"MainIconLink", false, {L"vlm://BI/me/bob"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id, c.id + wcslen(c.id)) + (c.child ? " (child)" : ""));
        g_links.clear();
        g_settingsRequests = 0;
        const ToastRequest request = BuddyToastRequest(BuddyEvent::SignOn, L"me", L"bob", L"Bob");
        CNotificationWnd toast(tray, list);
        ShowToast(toast, request, NotifyPageFor(request, {}));
        FakeElement* target = Element(c.id);
        ASSERT_NE(nullptr, target);
        if (c.child)
            target = Fake()->Document()->AddElement(L"B", L"", target);
        EXPECT_TRUE(Click(target)) << "the click itself is cancelled";
        HWND hwnd = toast.Hwnd();
        if (c.closes) {
            EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 5000));
        } else {
            EXPECT_TRUE(PumpUntil([&] { return g_settingsRequests > 0; }, 5000));
            EXPECT_TRUE(IsWindow(hwnd));
        }
        // Lets any posted links arrive before they are compared.
        PumpPending();
        EXPECT_EQ(c.links, g_links);
        EXPECT_EQ(c.settings, g_settingsRequests);
        // Destroys a toast that stayed open, so the next case starts alone.
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
}

// A click on the body is not cancelled, posts no link and leaves the toast open.
TEST_F(IENotifyTest, AClickElsewhereIsLeftToThePage)
{
    const ToastRequest request = BuddyToastRequest(BuddyEvent::SignOn, L"me", L"bob", L"Bob");
    CNotificationWnd toast(tray, list);
    ShowToast(toast, request, NotifyPageFor(request, {}));
    EXPECT_FALSE(Click(Fake()->Document()->Body()));
    PumpPending();
    EXPECT_TRUE(IsWindowVisible(toast.Hwnd()));
    EXPECT_TRUE(g_links.empty());
    DestroyWindow(toast.Hwnd());
}

TEST_F(IENotifyTest, APageThatCannotLoadGivesTheNativeToast)
{
    // Every navigation of the fake browser fails, so the page cannot load.
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
    const ToastRequest request = BuddyToastRequest(BuddyEvent::SignOn, L"me", L"bob", L"Bob");
    const NotifyPage page = NotifyPageFor(request, {});
    CNotificationWnd toast(tray, list);
    ASSERT_TRUE(toast.Show(NativeContent(request), &page, {0, 0}, kLongDurationMs));
    ASSERT_NE(nullptr, Fake()) << "the page was tried first";
    EXPECT_FALSE(toast.ShowsPage());
    // Shown at once, drawn natively: its own client area answers a click.
    EXPECT_TRUE(IsWindowVisible(toast.Hwnd()));
    // No child window remains, so the toast draws itself natively.
    EXPECT_EQ(nullptr, FindWindowExW(toast.Hwnd(), nullptr, nullptr, nullptr));
    DestroyWindow(toast.Hwnd());
}

// New mail uses the misc page, the mail picture and no icon link. An IM uses the misc page and the
// message picture, with its body kept as markup after the bold name. A buddy event uses the buddy
// page with the given icon and a link to the buddy's info.
TEST(NotifyPageTest, EachKindGetsItsPageAndPicture)
{
    ToastRequest mail;
    mail.kind = kToastNewMail;
    mail.infoLink = L"vlm://ML/me";
    const NotifyPage mailPage = NotifyPageFor(mail, {});
    EXPECT_EQ(kNotifyMiscPage, mailPage.url);
    EXPECT_EQ(kNewMailPicture, mailPage.iconSrc);
    EXPECT_TRUE(mailPage.iconLink.empty());

    const NotifyPage im = NotifyPageFor(MessageToastRequest(L"me", L"bob", L"", L"<p>a &lt; b</p>", 0), {});
    EXPECT_EQ(kNotifyMiscPage, im.url);
    EXPECT_EQ(kNewMsgPicture, im.iconSrc);
    EXPECT_EQ(FormatLangString(557, {L"<b>bob</b>", L"<br>a &lt; b"}), im.infoHtml);

    ToastRequest buddy = BuddyToastRequest(BuddyEvent::SignOff, L"me", L"bob", L"");
    buddy.iconPath = L"C:\\cache\\icon.gif";
    const NotifyPage buddyPage = NotifyPageFor(buddy, {});
    EXPECT_EQ(kNotifyBuddyPage, buddyPage.url);
    EXPECT_EQ(L"C:\\cache\\icon.gif", buddyPage.iconSrc);
    EXPECT_EQ(L"vlm://BI/me/bob", buddyPage.iconLink);
}

TEST(NotifyPageTest, OnlyALocalFileServesAsTheBuddyPicture)
{
    const struct {
        const wchar_t* path;
        bool kept;
    } cases[] = {
        {L"C:\\users\\me\\icons\\bob.gif", true},
        {L"", false},
        {L"http://example.com/x.gif", false},
        {L"javascript:alert(1)", false},
        {L"\\\\server\\share\\x.gif", false},
        {L"\\\\?\\C:\\x.gif", false},
        {L"C:\\a\\..\\..\\x.gif", false},
        {L"C:\\a\" onerror=\"x.gif", false},
        {L"res://VLMMedia.dll/NotifyBuddy.htm", false},
        {L"C:", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kept ? std::wstring(c.path) : std::wstring(kNoIconPicture), BuddyIconSource(c.path)) << c.path;
}

} // namespace
