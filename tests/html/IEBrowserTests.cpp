/*
 * Tests CIEBrowser against the fake control that the fixture registers. Each test creates the
 * browser in a fixture-owned child window, then drives it through its public operations or raises
 * events on the fake control and its documents. It then compares what the fake recorded with what
 * RecordingBrowser logged. Fake behaviour is configured through SetConfigure before CreateBrowser.
 * Tests of the waiting Navigate queue work with Post before the call; that work runs inside the
 * wait, so a test can complete a frame, post a quit, destroy the host or start another navigation
 * mid-wait.
 */
#include "html/Container.h"
#include "tests/html/HtmlTestSupport.h"

#include <exdispid.h>
#include <mshtmcid.h>
#include <mshtmdid.h>
#include <olectl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Two distinct pages: kPage is the usual first page, and kOtherPage is used where a test needs a
// second navigation or a second top-level document.
constexpr wchar_t kPage[] = L"res://VLMMedia.dll/Input.htm";
constexpr wchar_t kOtherPage[] = L"res://VLMMedia.dll/About.htm";

class IEBrowserTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        // The host member is constructed before SetUp runs; every CreateBrowser below needs its
        // window.
        ASSERT_TRUE(host.Hwnd());
    }

    void TearDown() override
    {
        // The browser is destroyed before the base TearDown, so the control is released while the
        // registration and OLE are still in place; this also runs for tests that never created a
        // browser.
        browser.DestroyBrowser();
        HtmlTest::TearDown();
    }

    // A browser in `host` that has shown a page, so that it has a document.
    void CreateWithPage(RecordingBrowser& target)
    {
        // Waiting for the page means the document exists on return, which the last assertion
        // checks before any document operation is tried.
        ASSERT_TRUE(target.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
        ASSERT_EQ(S_OK, target.Navigate(kPage, true));
        ASSERT_NE(nullptr, Fake()->Document());
    }

    TestWindow host;
    RecordingBrowser browser;
};

// --- Creation and the site -----------------------------------------------------

TEST_F(IEBrowserTest, CreatesAndActivatesTheControlInTheHostWindow)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), DOCHOSTUIFLAG_SCROLL_NO));
    FakeBrowser* fake = Fake();
    ASSERT_NE(nullptr, fake);

    EXPECT_NE(nullptr, fake->site.Get());
    EXPECT_TRUE(fake->initNew);
    // The control must be activated in place first and then shown, in that order.
    EXPECT_EQ((std::vector<LONG>{OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW}), fake->verbs);
    ASSERT_TRUE(fake->hadHostInfo);
    // Masked so that other flags the browser adds do not fail the check; ExtraHostFlags reports
    // back only the flag passed to CreateBrowser.
    const DWORD wanted =
        DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DIV_BLOCKDEFAULT | DOCHOSTUIFLAG_THEME | DOCHOSTUIFLAG_SCROLL_NO;
    EXPECT_EQ(wanted, fake->hostFlags & wanted);
    EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIFLAG_SCROLL_NO), browser.ExtraHostFlags());

    EXPECT_EQ(S_OK, fake->siteWindowResult);
    EXPECT_EQ(host.Hwnd(), fake->siteWindow);
    // Both the position and the clip rectangle given to the control must be the whole client area
    // of the host.
    RECT client = {};
    GetClientRect(host.Hwnd(), &client);
    EXPECT_TRUE(EqualRect(&client, &fake->contextPosition));
    EXPECT_TRUE(EqualRect(&client, &fake->contextClip));
    EXPECT_TRUE(fake->contextHadFrame);
    EXPECT_EQ(sizeof(OLEINPLACEFRAMEINFO), fake->frameInfo.cb);
    EXPECT_FALSE(fake->frameInfo.fMDIApp);
    EXPECT_EQ(host.Hwnd(), fake->frameInfo.hwndFrame);
    EXPECT_EQ(nullptr, fake->frameInfo.haccel);
    EXPECT_EQ(0u, fake->frameInfo.cAccelEntries);
    EXPECT_EQ(host.Hwnd(), GetParent(fake->embeddingWindow));

    EXPECT_EQ(1u, fake->Events().SinkCount());
    EXPECT_NE(nullptr, browser.WebBrowser());
    EXPECT_FALSE(browser.IsLegacyBrowser());
    EXPECT_EQ(host.Hwnd(), browser.HostWindow());
}

TEST_F(IEBrowserTest, UsesAnOldControlThroughIWebBrowser)
{
    // Without IWebBrowser2 the browser works through the older interface: WebBrowser stays null,
    // yet a waiting Navigate still sets the control's address.
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.offerWebBrowser2 = false; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    EXPECT_TRUE(browser.IsLegacyBrowser());
    EXPECT_EQ(nullptr, browser.WebBrowser());
    EXPECT_EQ(S_OK, browser.Navigate(kPage, true));
    EXPECT_EQ(kPage, Fake()->locationUrl);
}

TEST_F(IEBrowserTest, DestroyingLetsGoOfTheControlAndItsDocument)
{
    CreateWithPage(browser);
    FakeBrowser* fake = Fake();
    FakeDocument* document = fake->Document();
    ASSERT_EQ(1u, document->Events().SinkCount());
    // The site is kept past destruction to check how it answers calls the control makes
    // afterwards.
    ComPtr<IDocHostUIHandler> site;
    ASSERT_TRUE(SUCCEEDED(fake->site.As(&site)));

    browser.DestroyBrowser();

    // Destruction closes without saving and clears the site. It leaves UI and in-place activation
    // and removes the sinks from both the control and its document.
    EXPECT_TRUE(fake->closed);
    EXPECT_EQ(static_cast<DWORD>(OLECLOSE_NOSAVE), fake->closeOption);
    EXPECT_EQ(nullptr, fake->site.Get());
    EXPECT_TRUE(fake->uiDeactivated);
    EXPECT_TRUE(fake->inPlaceDeactivated);
    EXPECT_EQ(0u, fake->Events().SinkCount());
    EXPECT_EQ(0u, document->Events().SinkCount());
    // Only the test's own list still holds the control (and whatever COM
    // itself keeps of an object it created).
    EXPECT_EQ(ReferencesKeptByCom() + 1, fake->RefCount());
    EXPECT_EQ(nullptr, browser.WebBrowser());
    EXPECT_EQ(nullptr, browser.Container());

    // The control may still call its old site: it answers without an owner.
    POINT point = {1, 1};
    // S_OK tells the control the menu was handled, so it shows none; UpdateUI, with no owner,
    // answers E_NOTIMPL.
    EXPECT_EQ(S_OK, site->ShowContextMenu(CONTEXT_MENU_IMAGE, &point, nullptr, nullptr));
    EXPECT_EQ(E_NOTIMPL, site->UpdateUI());
}

TEST_F(IEBrowserTest, WithoutABrowserTheDocumentOperationsDoNothing)
{
    // The out strings start as "unchanged" to show that a failed call leaves them alone; the last
    // check shows none of these calls created a control.
    std::wstring text = L"unchanged";
    std::wstring href = L"unchanged";
    EXPECT_FALSE(browser.GetSelectedText(&text));
    EXPECT_FALSE(browser.IsSelectionInLink());
    EXPECT_FALSE(browser.GetSelectionLink(&href, &text));
    EXPECT_EQ(L"unchanged", text);
    EXPECT_EQ(L"unchanged", href);
    EXPECT_TRUE(FAILED(browser.ExecCommand(IDM_COPY, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr)));
    EXPECT_TRUE(FAILED(browser.ForwardKey(WM_KEYDOWN, VK_BACK, 0)));
    EXPECT_TRUE(FAILED(browser.Navigate(kPage, true)));
    browser.SetDesignMode(true);
    browser.WriteDocument(L"<p>x</p>", true);
    browser.AppendHtml(L"<p>x</p>");
    browser.PasteHtml(L"<p>x</p>");
    browser.MoveCaretToEnd();
    browser.SetBorder(1, RGB(1, 2, 3));
    EXPECT_EQ(nullptr, browser.Document().Get());
    EXPECT_TRUE(FakeBrowserRegistration::Created().empty());
}

// The name only labels the failure message of each case.
struct InterfaceCase {
    const char* name;
    IID iid;
};

TEST_F(IEBrowserTest, TheSiteAnswersEveryHostInterfaceAsOneObject)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    ComPtr<IUnknown> identity;
    ASSERT_TRUE(SUCCEEDED(Fake()->site.As(&identity)));
    const InterfaceCase cases[] = {
        {"IDocHostUIHandler", IID_IDocHostUIHandler},
        {"IServiceProvider", IID_IServiceProvider},
        {"IOleClientSite", IID_IOleClientSite},
        {"IOleWindow", IID_IOleWindow},
        {"IOleInPlaceSite", IID_IOleInPlaceSite},
        {"IOleInPlaceUIWindow", IID_IOleInPlaceUIWindow},
        {"IOleInPlaceFrame", IID_IOleInPlaceFrame},
        {"IOleControlSite", IID_IOleControlSite},
        {"IHTMLPainter", IID_IHTMLPainter},
        {"IElementBehavior", IID_IElementBehavior},
        {"IElementBehaviorFactory", IID_IElementBehaviorFactory},
        {"IHTMLEditDesigner", IID_IHTMLEditDesigner},
        {"IHTMLChangeSink", IID_IHTMLChangeSink},
        {"IDispatch", IID_IDispatch},
    };
    for (const InterfaceCase& item : cases) {
        ComPtr<IUnknown> answer;
        // Every host interface must be answered, and asking the answer for IUnknown must give back
        // the site's one identity, as the COM identity rule requires.
        ASSERT_EQ(S_OK, identity->QueryInterface(item.iid, reinterpret_cast<void**>(answer.GetAddressOf())))
            << item.name;
        ComPtr<IUnknown> again;
        ASSERT_TRUE(SUCCEEDED(answer.As(&again)));
        EXPECT_EQ(identity.Get(), again.Get()) << item.name;
    }
    ComPtr<IUnknown> none;
    // The site is not the browser, so IWebBrowser2 is refused.
    EXPECT_EQ(E_NOINTERFACE, identity->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(none.GetAddressOf())));
}

TEST_F(IEBrowserTest, TheSiteGivesTheNeutralAnswers)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    ComPtr<IOleClientSite> client = Fake()->site;
    ComPtr<IDocHostUIHandler> ui;
    ComPtr<IOleInPlaceSite> inPlace;
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleControlSite> control;
    ASSERT_TRUE(SUCCEEDED(client.As(&ui)) && SUCCEEDED(client.As(&inPlace)) && SUCCEEDED(client.As(&frame)) &&
                SUCCEEDED(client.As(&control)));

    EXPECT_EQ(E_NOTIMPL, ui->GetHostInfo(nullptr));
    // Starts non-null so the check below shows GetContainer writes null even while failing.
    IOleContainer* container = reinterpret_cast<IOleContainer*>(1);
    EXPECT_EQ(E_NOINTERFACE, client->GetContainer(&container));
    EXPECT_EQ(nullptr, container);
    EXPECT_EQ(S_OK, client->ShowObject());
    EXPECT_EQ(S_OK, client->OnShowWindow(TRUE));
    EXPECT_EQ(S_OK, inPlace->CanInPlaceActivate());
    EXPECT_EQ(S_OK, inPlace->OnInPlaceActivate());
    EXPECT_EQ(S_OK, inPlace->OnUIActivate());
    EXPECT_EQ(S_OK, inPlace->OnInPlaceDeactivate());
    RECT somewhere = {0, 0, 10, 10};
    EXPECT_EQ(S_OK, inPlace->OnPosRectChange(&somewhere));
    EXPECT_EQ(S_OK, frame->SetStatusText(L"Done"));
    HWND window = nullptr;
    EXPECT_EQ(S_OK, frame->GetWindow(&window));
    EXPECT_EQ(host.Hwnd(), window);

    ComPtr<IDispatch> extended;
    // The extended control is the site's own IDispatch, and it does not supply the
    // download-control ambient property.
    ASSERT_EQ(S_OK, control->GetExtendedControl(&extended));
    ComPtr<IDispatch> ambient;
    ASSERT_TRUE(SUCCEEDED(client.As(&ambient)));
    EXPECT_EQ(ambient.Get(), extended.Get());
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, extended->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, LOCALE_USER_DEFAULT,
                                                      DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));

    // Once the host window is gone the site has no window to give and answers S_FALSE.
    host.Destroy();
    EXPECT_EQ(S_FALSE, inPlace->GetWindow(&window));
}

// S_OK from ShowContextMenu means the host handled the menu and the control shows none; E_NOTIMPL
// leaves the control to show its own. A plain browser takes every kind except picture and
// text-selection menus.
TEST_F(IEBrowserTest, APlainBrowserLeavesPictureAndSelectionMenusToTheControl)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    ComPtr<IDocHostUIHandler> ui;
    ASSERT_TRUE(SUCCEEDED(Fake()->site.As(&ui)));
    struct MenuCase {
        DWORD id;
        HRESULT answer;
    };
    const MenuCase cases[] = {
        {CONTEXT_MENU_DEFAULT, S_OK},    {CONTEXT_MENU_IMAGE, E_NOTIMPL},      {CONTEXT_MENU_CONTROL, S_OK},
        {CONTEXT_MENU_TABLE, S_OK},      {CONTEXT_MENU_TEXTSELECT, E_NOTIMPL}, {CONTEXT_MENU_ANCHOR, S_OK},
        {CONTEXT_MENU_UNKNOWN, S_OK},
    };
    POINT point = {10, 10};
    for (const MenuCase& item : cases)
        EXPECT_EQ(item.answer, ui->ShowContextMenu(item.id, &point, nullptr, nullptr)) << item.id;
}

// A browser that answers each forwarded site call with its own code, to see
// that the site reaches the right operation.
class AnsweringBrowser : public CIEBrowser {
public:
    // Each forwarded operation answers its own code from 0x10 to 0x1A, so a call routed to the
    // wrong operation shows up as the wrong number.
    HRESULT UpdateUI() override { return 0x10; }
    HRESULT GetDropTarget(IDropTarget*, IDropTarget**) override { return 0x11; }
    HRESULT QueryService(REFGUID, REFIID, void**) override { return 0x12; }
    HRESULT PainterOnResize(SIZE) override { return 0x13; }
    HRESULT BehaviorDetach() override { return 0x14; }
    HRESULT OnMarkupChange() override { return 0x15; }
    HRESULT DesignerPreHandleEvent(DISPID, IHTMLEventObj*) override { return 0x16; }
    HRESULT DesignerPostHandleEvent(DISPID, IHTMLEventObj*) override { return 0x17; }
    HRESULT DesignerTranslateAccelerator(DISPID, IHTMLEventObj*) override { return 0x18; }
    HRESULT DesignerPostEditorEventNotify(DISPID, IHTMLEventObj*) override { return 0x19; }
    HRESULT FindBehavior(BSTR, BSTR, IElementBehaviorSite*, IElementBehavior**) override { return 0x1A; }
};

TEST_F(IEBrowserTest, TheSiteForwardsToTheOwnersOperations)
{
    AnsweringBrowser answering;
    ASSERT_TRUE(answering.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    ComPtr<IOleClientSite> site = Fake()->site;
    ComPtr<IDocHostUIHandler> ui;
    ComPtr<IServiceProvider> services;
    ComPtr<IHTMLPainter> painter;
    ComPtr<IElementBehavior> behavior;
    ComPtr<IElementBehaviorFactory> factory;
    ComPtr<IHTMLChangeSink> changes;
    ComPtr<IHTMLEditDesigner> designer;
    ASSERT_TRUE(SUCCEEDED(site.As(&ui)) && SUCCEEDED(site.As(&services)) && SUCCEEDED(site.As(&painter)) &&
                SUCCEEDED(site.As(&behavior)) && SUCCEEDED(site.As(&factory)) && SUCCEEDED(site.As(&changes)) &&
                SUCCEEDED(site.As(&designer)));

    // Each site method must return exactly the code of its browser operation; for example,
    // IHTMLChangeSink::Notify must give 0x15 from OnMarkupChange.
    EXPECT_EQ(0x10, ui->UpdateUI());
    IDropTarget* target = nullptr;
    EXPECT_EQ(0x11, ui->GetDropTarget(nullptr, &target));
    void* service = nullptr;
    EXPECT_EQ(0x12, services->QueryService(IID_IUnknown, IID_IUnknown, &service));
    EXPECT_EQ(0x13, painter->OnResize(SIZE{1, 1}));
    EXPECT_EQ(0x14, behavior->Detach());
    EXPECT_EQ(0x15, changes->Notify());
    EXPECT_EQ(0x16, designer->PreHandleEvent(DISPID_KEYDOWN, nullptr));
    EXPECT_EQ(0x17, designer->PostHandleEvent(DISPID_KEYDOWN, nullptr));
    EXPECT_EQ(0x18, designer->TranslateAccelerator(DISPID_KEYDOWN, nullptr));
    EXPECT_EQ(0x19, designer->PostEditorEventNotify(DISPID_KEYDOWN, nullptr));
    IElementBehavior* found = nullptr;
    EXPECT_EQ(0x1A, factory->FindBehavior(nullptr, nullptr, nullptr, &found));
}

TEST_F(IEBrowserTest, TheDefaultAnswersLetTheEditorAndPainterCarryOn)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    ComPtr<IHTMLEditDesigner> designer;
    ComPtr<IHTMLPainter> painter;
    ComPtr<IServiceProvider> services;
    ASSERT_TRUE(SUCCEEDED(Fake()->site.As(&designer)) && SUCCEEDED(Fake()->site.As(&painter)) &&
                SUCCEEDED(Fake()->site.As(&services)));
    // S_FALSE from each edit designer call lets the editor carry on with its own handling.
    EXPECT_EQ(S_FALSE, designer->PreHandleEvent(DISPID_KEYDOWN, nullptr));
    EXPECT_EQ(S_FALSE, designer->PostHandleEvent(DISPID_KEYDOWN, nullptr));
    EXPECT_EQ(S_FALSE, designer->TranslateAccelerator(DISPID_KEYDOWN, nullptr));
    EXPECT_EQ(S_FALSE, designer->PostEditorEventNotify(DISPID_KEYDOWN, nullptr));
    EXPECT_EQ(E_NOTIMPL, painter->OnResize(SIZE{1, 1}));
    // Starts non-null so the check below shows a refused service still nulls the out pointer.
    void* service = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOTIMPL, services->QueryService(IID_IUnknown, IID_IUnknown, &service));
    EXPECT_EQ(nullptr, service);
}

// --- Navigation and the waiting loop ----------------------------------------

TEST_F(IEBrowserTest, NavigatingRaisesTheOperationsInOrder)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    ASSERT_EQ(S_OK, browser.Navigate(kPage, false));
    // Not waiting, so Navigate returns at once and the pump runs until the last entry begins with
    // "complete:"; rfind from position 0 is a prefix test.
    ASSERT_TRUE(PumpUntil([&] { return !browser.log.empty() && browser.log.back().rfind(L"complete:", 0) == 0; }));
    const std::wstring page = kPage;
    // No entry carries ":waiting" because Navigate had already returned when the events arrived.
    EXPECT_EQ((std::vector<std::wstring>{L"before:" + page, L"navigated:" + page, L"complete:" + page + L":top"}),
              browser.log);
}

TEST_F(IEBrowserTest, AWaitingNavigateReturnsWhenItsPageHasCompleted)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    EXPECT_EQ(S_OK, browser.Navigate(kPage, true));
    // The ":waiting" suffix proves the top-level completion arrived before Navigate returned.
    EXPECT_TRUE(browser.Contains(std::wstring(L"complete:") + kPage + L":top:waiting"));
}

TEST_F(IEBrowserTest, AFrameCompletingDoesNotEndTheWait)
{
    // With navigations left uncompleted, the test itself decides when the page completes.
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.completeNavigations = false; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    FakeBrowser* fake = Fake();
    ComPtr<FakeDocument> frame;
    *frame.ReleaseAndGetAddressOf() = new FakeDocument(L"about:blank");
    // A completion for a different document is reported as a frame, not as the top level.
    fake->Post([&] { fake->RaiseDocumentComplete(static_cast<IHTMLDocument2*>(frame.Get()), L"frame.htm"); });
    // Runs only while the wait goes on: a wait ended by the frame would
    // never get here.
    fake->Post([&] { fake->CompleteNavigation(kPage); });

    EXPECT_EQ(S_OK, browser.Navigate(kPage, true));
    const std::wstring page = kPage;
    // The frame completes inside the wait, which goes on until the top-level page has navigated
    // and completed.
    EXPECT_EQ((std::vector<std::wstring>{L"before:" + page, L"complete:frame.htm:frame:waiting", L"navigated:" + page,
                                         L"complete:" + page + L":top:waiting"}),
              browser.log);
}

TEST_F(IEBrowserTest, ANavigationErrorEndsTheWaitAtOnce)
{
    // What a browser control without an HTML engine does with every page.
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    // A long limit, so a return in under five seconds can only come from the error ending the
    // wait.
    browser.SetNavigateWaitLimit(60000);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(INET_E_DOWNLOAD_FAILURE, browser.Navigate(kPage, true));
    EXPECT_LT(GetTickCount64() - start, 5000u) << "no waiting for the limit";
}

TEST_F(IEBrowserTest, AStrayNullMessageDoesNotEndTheWait)
{
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.completeNavigations = false; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    FakeBrowser* fake = Fake();
    const HWND window = host.Hwnd();
    // One WM_NULL goes to the host window and one to the thread's queue (a null window); the wait
    // must take neither as its end.
    fake->Post([window] {
        PostMessageW(window, WM_NULL, 0, 0);
        PostMessageW(nullptr, WM_NULL, 0, 0);
    });
    fake->Post([&] { fake->CompleteNavigation(kPage); });
    EXPECT_EQ(S_OK, browser.Navigate(kPage, true));
    EXPECT_TRUE(browser.Contains(std::wstring(L"complete:") + kPage + L":top:waiting"));
}

TEST_F(IEBrowserTest, QuitDuringTheWaitEndsItAndStillQuits)
{
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.completeNavigations = false; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    Fake()->Post([] { PostQuitMessage(7); });

    // The wait aborts, and the WM_QUIT must still be in the queue afterwards with its exit code 7,
    // so a message loop outside the wait still ends.
    EXPECT_EQ(E_ABORT, browser.Navigate(kPage, true));
    MSG quit = {};
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(7u, quit.wParam);
}

TEST_F(IEBrowserTest, TheWaitGivesUpAfterItsLimit)
{
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.completeNavigations = false; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    // A 200 ms limit; the page never completes on its own, so the wait returns the Win32 timeout
    // code.
    browser.SetNavigateWaitLimit(200);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_TIMEOUT), browser.Navigate(kPage, true));

    // The page arriving late is an ordinary completion.
    Fake()->CompleteNavigation(kPage);
    // Exact match without ":waiting": the flag was cleared when the timed-out Navigate returned.
    EXPECT_TRUE(browser.Contains(std::wstring(L"complete:") + kPage + L":top"));
}

TEST_F(IEBrowserTest, TheWaitEndsWhenTheHostWindowIsDestroyed)
{
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.completeNavigations = false; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    // Destroying the host from inside the wait aborts it; the fixture's later Destroy call then
    // does nothing.
    Fake()->Post([&] { host.Destroy(); });
    EXPECT_EQ(E_ABORT, browser.Navigate(kPage, true));
}

TEST_F(IEBrowserTest, ANewerWaitingNavigateTakesOverTheWait)
{
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.completeNavigations = false; });
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    FakeBrowser* fake = Fake();
    HRESULT inner = E_FAIL;
    // This inner Navigate starts during the outer one's wait. The kOtherPage completion runs
    // inside the inner wait and ends it with S_OK, while the outer wait, taken over, returns
    // E_ABORT.
    fake->Post([&] { inner = browser.Navigate(kOtherPage, true); });
    fake->Post([&] { fake->CompleteNavigation(kOtherPage); });

    EXPECT_EQ(E_ABORT, browser.Navigate(kPage, true));
    EXPECT_EQ(S_OK, inner);
}

// --- Events -----------------------------------------------------------------------

TEST_F(IEBrowserTest, TheDocumentSinkFollowsEachNewTopLevelDocument)
{
    CreateWithPage(browser);
    FakeBrowser* fake = Fake();
    // The first page's document, kept so events can be raised on it after it has been replaced.
    ComPtr<FakeDocument> first = fake->Document();
    ComPtr<FakeEventObj> event;
    *event.ReleaseAndGetAddressOf() = new FakeEventObj();

    first->RaiseEvent(DISPID_CLICK, event.Get());
    EXPECT_EQ(1, std::count(browser.log.begin(), browser.log.end(), L"click"));

    // A frame's navigation leaves the sink where it is.
    ComPtr<FakeDocument> frame;
    *frame.ReleaseAndGetAddressOf() = new FakeDocument(L"about:blank");
    // NavigateComplete2 for a different document counts as a frame, so the sink stays on the first
    // document.
    fake->RaiseNavigateComplete2(static_cast<IHTMLDocument2*>(frame.Get()), L"frame.htm");
    EXPECT_EQ(1u, first->Events().SinkCount());

    ASSERT_EQ(S_OK, browser.Navigate(kOtherPage, true));
    ComPtr<FakeDocument> second = fake->Document();
    ASSERT_NE(first.Get(), second.Get());
    // Navigating the top level moves the sink: the first document has none and the new one has
    // exactly one.
    EXPECT_EQ(0u, first->Events().SinkCount());
    EXPECT_EQ(1u, second->Events().SinkCount());

    second->RaiseEvent(DISPID_CLICK, event.Get());
    first->RaiseEvent(DISPID_CLICK, event.Get());
    // Only the click on the second document is logged and the one on the first goes nowhere, so
    // the total is two.
    EXPECT_EQ(2, std::count(browser.log.begin(), browser.log.end(), L"click"));
}

TEST_F(IEBrowserTest, DocumentEventsReachTheirOperations)
{
    CreateWithPage(browser);
    FakeDocument* document = Fake()->Document();
    ComPtr<FakeEventObj> event;
    *event.ReleaseAndGetAddressOf() = new FakeEventObj();
    struct EventCase {
        DISPID id;
        const wchar_t* operation;
    };
    // Each event id maps to one operation; the log is cleared before each case, so exactly one
    // entry is expected.
    const EventCase cases[] = {
        {DISPID_CLICK, L"click"},         {DISPID_DBLCLICK, L"dblclick"},   {DISPID_KEYDOWN, L"keydown"},
        {DISPID_KEYPRESS, L"keypress"},   {DISPID_MOUSEDOWN, L"mousedown"}, {DISPID_MOUSEUP, L"mouseup"},
        {1037, L"selectionchange"},
    };
    for (const EventCase& item : cases) {
        browser.log.clear();
        document->RaiseEvent(item.id, event.Get());
        EXPECT_EQ(std::vector<std::wstring>{item.operation}, browser.log) << item.id;
    }
    browser.log.clear();
    // Mouse-move has no operation and logs nothing.
    document->RaiseEvent(DISPID_MOUSEMOVE, event.Get());
    EXPECT_TRUE(browser.log.empty());
}

TEST_F(IEBrowserTest, BrowserEventsReachTheirOperations)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    FakeBrowser* fake = Fake();
    fake->RaiseStatusTextChange(L"http://example.com/");
    fake->RaiseTitleChange(L"A title");
    DISPPARAMS none = {};
    // Download-begin and command-state-change have no operation, so only three entries appear, in
    // the order raised.
    fake->Events().Raise(DISPID_DOWNLOADCOMPLETE, &none);
    fake->Events().Raise(DISPID_DOWNLOADBEGIN, &none);
    fake->Events().Raise(DISPID_COMMANDSTATECHANGE, &none);
    EXPECT_EQ((std::vector<std::wstring>{L"status:http://example.com/", L"title:A title", L"download"}), browser.log);
}

TEST_F(IEBrowserTest, ACancelledNavigationIsNotLoaded)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    // "About" occurs in kOtherPage, so BeforeNavigate2 cancels its navigation.
    browser.cancelContaining = L"About";
    ASSERT_EQ(S_OK, browser.Navigate(kOtherPage, false));
    // Lets any events the fake queued run before the log is read: only the before entry is there,
    // and no document was created.
    PumpPending();
    EXPECT_EQ(std::vector<std::wstring>{std::wstring(L"before:") + kOtherPage}, browser.log);
    EXPECT_EQ(nullptr, Fake()->Document());
}

// Events whose arguments do not have the count and types the event
// declares are dropped, not read.
TEST_F(IEBrowserTest, EventsWithWrongArgumentsAreIgnored)
{
    CreateWithPage(browser);
    FakeBrowser* fake = Fake();
    browser.log.clear();

    // These VARIANTs are copied by value into the case vectors; only text owns a BSTR, and it is
    // freed once at the end.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"http://example.com/");
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 5;
    VARIANT dispatch;
    VariantInit(&dispatch);
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = fake->AsDispatch();
    VARIANT_BOOL cancelFlag = VARIANT_FALSE;
    VARIANT cancelByValue;
    VariantInit(&cancelByValue);
    cancelByValue.vt = VT_BOOL;
    cancelByValue.boolVal = VARIANT_FALSE;
    VARIANT cancel;
    VariantInit(&cancel);
    cancel.vt = VT_BYREF | VT_BOOL;
    cancel.pboolVal = &cancelFlag;
    VARIANT empty;
    VariantInit(&empty);

    struct BadEvent {
        const char* what;
        DISPID id;
        // Stored last-first, the order DISPPARAMS uses, so element 0 is the event's final
        // argument, such as Cancel for BeforeNavigate2.
        std::vector<VARIANT> lastFirst;
        UINT named;
    };
    const std::vector<BadEvent> cases = {
        {"BeforeNavigate2 with two arguments", DISPID_BEFORENAVIGATE2, {text, dispatch}, 0},
        {"BeforeNavigate2 with Cancel by value", DISPID_BEFORENAVIGATE2,
         {cancelByValue, empty, empty, empty, empty, text, dispatch}, 0},
        {"BeforeNavigate2 with a number for the address", DISPID_BEFORENAVIGATE2,
         {cancel, empty, empty, empty, empty, number, dispatch}, 0},
        {"BeforeNavigate2 with the arguments reversed", DISPID_BEFORENAVIGATE2,
         {dispatch, text, empty, empty, empty, empty, cancel}, 0},
        {"DocumentComplete without arguments", DISPID_DOCUMENTCOMPLETE, {}, 0},
        {"DocumentComplete with the arguments swapped", DISPID_DOCUMENTCOMPLETE, {dispatch, text}, 0},
        {"NavigateComplete2 with three arguments", DISPID_NAVIGATECOMPLETE2, {text, text, dispatch}, 0},
        {"StatusTextChange with a number", DISPID_STATUSTEXTCHANGE, {number}, 0},
        {"TitleChange without arguments", DISPID_TITLECHANGE, {}, 0},
        {"StatusTextChange with a named argument", DISPID_STATUSTEXTCHANGE, {text}, 1},
    };
    // Each case is copied so that data() yields the non-const pointer that rgvarg needs.
    for (BadEvent item : cases) {
        // The id for the named argument in the one case that has one.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {};
        params.cArgs = static_cast<UINT>(item.lastFirst.size());
        params.rgvarg = item.lastFirst.empty() ? nullptr : item.lastFirst.data();
        params.cNamedArgs = item.named;
        params.rgdispidNamedArgs = item.named ? &named : nullptr;
        // Raise returns one result per sink: a single S_OK means the one sink answered without
        // error while dropping the event.
        EXPECT_EQ(std::vector<HRESULT>{S_OK}, fake->Events().Raise(item.id, &params)) << item.what;
        EXPECT_TRUE(browser.log.empty()) << item.what;
        // A rejected BeforeNavigate2 must never write through the byref Cancel.
        EXPECT_EQ(VARIANT_FALSE, cancelFlag) << item.what;
    }
    // A null DISPPARAMS pointer is dropped the same way.
    EXPECT_EQ(std::vector<HRESULT>{S_OK}, fake->Events().Raise(DISPID_STATUSTEXTCHANGE, nullptr));

    FakeDocument* document = fake->Document();
    // A click whose argument is a string rather than an event object must be dropped, and so must
    // one with a count of one but no array.
    std::vector<VARIANT> notAnEvent = {text};
    DISPPARAMS params = {};
    params.cArgs = 1;
    params.rgvarg = notAnEvent.data();
    document->Events().Raise(DISPID_CLICK, &params);
    params.rgvarg = nullptr;
    document->Events().Raise(DISPID_CLICK, &params);
    EXPECT_TRUE(browser.log.empty());

    // The same event well formed is delivered.
    std::vector<VARIANT> good = {text};
    params.rgvarg = good.data();
    fake->Events().Raise(DISPID_STATUSTEXTCHANGE, &params);
    EXPECT_EQ(std::vector<std::wstring>{L"status:http://example.com/"}, browser.log);
    VariantClear(&text);
}

// --- The document operations ---------------------------------------------------

TEST_F(IEBrowserTest, DesignModeWriteAndAppendGoToTheDocument)
{
    CreateWithPage(browser);
    FakeDocument* document = Fake()->Document();

    // Design mode is written as "On" and "Off".
    browser.SetDesignMode(true);
    EXPECT_EQ(L"On", document->designMode);
    browser.SetDesignMode(false);
    EXPECT_EQ(L"Off", document->designMode);

    // The second argument closes the document after writing: written pieces accumulate, and only
    // the closing call counts a close.
    browser.WriteDocument(L"<p>first</p>", false);
    EXPECT_EQ(0, document->closes);
    browser.WriteDocument(L"<p>second</p>", true);
    EXPECT_EQ((std::vector<std::wstring>{L"<p>first</p>", L"<p>second</p>"}), document->written);
    EXPECT_EQ(1, document->closes);

    // Both insert at the end of the body, the first as markup and the second as text, so "a < b"
    // is kept as written.
    browser.AppendHtml(L"<b>bold</b>");
    browser.AppendText(L"a < b");
    EXPECT_EQ((std::vector<std::wstring>{L"beforeEnd|html|<b>bold</b>", L"beforeEnd|text|a < b"}),
              document->Body()->insertions);
}

TEST_F(IEBrowserTest, PastingReplacesTheSelectionAndClearsASelectedPictureFirst)
{
    CreateWithPage(browser);
    FakeDocument* document = Fake()->Document();

    // A text selection is pasted into directly; a selected control is cleared first and then
    // pasted into.
    document->selectionType = L"Text";
    browser.PasteHtml(L"<i>one</i>");
    EXPECT_EQ(std::vector<std::wstring>{L"pasteHTML:<i>one</i>"}, document->rangeLog);

    document->rangeLog.clear();
    document->selectionType = L"Control";
    browser.PasteHtml(L"<i>two</i>");
    EXPECT_EQ((std::vector<std::wstring>{L"clear", L"pasteHTML:<i>two</i>"}), document->rangeLog);
}

TEST_F(IEBrowserTest, SelectedTextOnlyForATextSelection)
{
    CreateWithPage(browser);
    FakeDocument* document = Fake()->Document();
    document->selectionText = L"picked words";
    struct SelectionCase {
        const wchar_t* type;
        bool answers;
    };
    // Only a "Text" selection gives its text; for the other types the call fails and the string
    // stays empty.
    for (const SelectionCase& item : {SelectionCase{L"Text", true}, SelectionCase{L"None", false},
                                      SelectionCase{L"Control", false}}) {
        document->selectionType = item.type;
        std::wstring text;
        EXPECT_EQ(item.answers, browser.GetSelectedText(&text)) << item.type;
        EXPECT_EQ(item.answers ? L"picked words" : L"", text) << item.type;
    }
}

TEST_F(IEBrowserTest, TheLinkAroundTheSelection)
{
    CreateWithPage(browser);
    FakeDocument* document = Fake()->Document();
    document->selectionType = L"Text";

    FakeElement* link = document->AddElement(L"a", L"");
    link->attributes[L"href"] = L"http://example.com/";
    link->innerHtml = L"the <b>site</b>";
    // An anchor around the selection gives its href and its text without markup: "the <b>site</b>"
    // becomes "the site".
    document->selectionParent = link;
    std::wstring href;
    std::wstring text;
    EXPECT_TRUE(browser.IsSelectionInLink());
    ASSERT_TRUE(browser.GetSelectionLink(&href, &text));
    EXPECT_EQ(L"http://example.com/", href);
    EXPECT_EQ(L"the site", text);

    // Replaces the whole outer HTML of the element around the selection.
    browser.SetSelectionParentHtml(L"<A HREF=\"http://example.org/\">new</A>");
    EXPECT_EQ(L"<A HREF=\"http://example.org/\">new</A>", link->outerHtmlSet);

    FakeElement* span = document->AddElement(L"span", L"");
    span->innerHtml = L"plain";
    document->selectionParent = span;
    EXPECT_FALSE(browser.IsSelectionInLink());
    // A parent that is not a link still answers, with an empty href and its text.
    ASSERT_TRUE(browser.GetSelectionLink(&href, &text));
    EXPECT_EQ(L"", href);
    EXPECT_EQ(L"plain", text);

    document->selectionParent = nullptr;
    // With no element around the selection, the call fails.
    EXPECT_FALSE(browser.GetSelectionLink(&href, &text));
}

TEST_F(IEBrowserTest, TheCaretGoesToTheEndOfTheBody)
{
    CreateWithPage(browser);
    browser.MoveCaretToEnd();
    // A body text range collapsed to its end and then selected puts the caret after the last
    // content.
    EXPECT_EQ((std::vector<std::wstring>{L"createTextRange:BODY", L"collapse:end", L"select"}),
              Fake()->Document()->rangeLog);
}

TEST_F(IEBrowserTest, CommandsGoToTheDocumentInTheEditingGroup)
{
    CreateWithPage(browser);
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_BSTR;
    in.bstrVal = SysAllocString(L"Arial");
    // The command goes to the document in the CGID_MSHTML group, with its id, option and input
    // unchanged.
    EXPECT_EQ(S_OK, browser.ExecCommand(IDM_FONTNAME, OLECMDEXECOPT_DONTPROMPTUSER, &in, nullptr));
    VariantClear(&in);
    const std::vector<ExecCall>& execs = Fake()->Document()->execs;
    ASSERT_EQ(1u, execs.size());
    EXPECT_TRUE(IsEqualGUID(CGID_MSHTML, execs[0].group));
    EXPECT_EQ(static_cast<DWORD>(IDM_FONTNAME), execs[0].id);
    EXPECT_EQ(static_cast<DWORD>(OLECMDEXECOPT_DONTPROMPTUSER), execs[0].option);
    EXPECT_EQ(L"Arial", execs[0].input);
}

TEST_F(IEBrowserTest, ScriptFunctionsAreCalledByNameWithTheirArgumentsInOrder)
{
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"<b>hi</b>");
    VARIANT flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    // Without a browser there is no document, so the call fails.
    EXPECT_FALSE(SUCCEEDED(browser.CallScript(L"AddMsg", {text, flag}, nullptr)));

    CreateWithPage(browser);
    FakeDocument* document = Fake()->Document();
    document->scriptResult = L"done";
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, browser.CallScript(L"AddMsg", {text, flag}, &result));
    EXPECT_EQ(L"done", VariantText(result));
    VariantClear(&result);
    EXPECT_EQ(S_OK, browser.CallScript(L"UpdateView", {}, nullptr));
    ASSERT_EQ(2u, document->scriptCalls.size());
    EXPECT_EQ(L"AddMsg", document->scriptCalls[0].name);
    // Arguments reach the script in the order given, first to last; the boolean arrives as "true".
    EXPECT_EQ((std::vector<std::wstring>{L"<b>hi</b>", L"true"}), document->scriptCalls[0].arguments);
    EXPECT_TRUE(document->scriptCalls[1].arguments.empty());

    // A page still loading, and a script that throws.
    document->scriptReady = false;
    EXPECT_FALSE(SUCCEEDED(browser.CallScript(L"AddMsg", {text, flag}, nullptr)));
    document->scriptReady = true;
    document->scriptFails = true;
    EXPECT_FALSE(SUCCEEDED(browser.CallScript(L"AddMsg", {text, flag}, nullptr)));
    // flag holds no resources, so only text needs clearing.
    VariantClear(&text);
}

TEST_F(IEBrowserTest, ColoursAndBorderAreWrittenAsHexOnTheBody)
{
    CreateWithPage(browser);
    FakeElement* body = Fake()->Document()->Body();

    browser.SetTextColor(RGB(0x12, 0x34, 0xAB));
    // Colours are written as #RRGGBB from the COLORREF's red, green and blue: RGB(0x12, 0x34,
    // 0xAB) becomes "#1234AB".
    EXPECT_EQ(L"#1234AB", body->style->Get(L"color"));

    browser.SetBackgroundColor(RGB(0xFF, 0x00, 0x0F));
    // The background goes both to the body's bgColor and to its style.
    EXPECT_EQ(L"#FF000F", body->bgColor);
    EXPECT_EQ(L"#FF000F", body->style->Get(L"backgroundColor"));

    browser.SetBorder(2, RGB(1, 2, 3));
    // Width in pixels, then solid, then the colour: 2 and RGB(1, 2, 3) give "2px solid #010203".
    EXPECT_EQ(L"2px solid #010203", body->style->Get(L"border"));

    // A colour of 0 is replaced by the system window colour, formatted the same way.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    wchar_t expected[32] = {};
    swprintf(expected, ARRAYSIZE(expected), L"1px solid #%02X%02X%02X", GetRValue(window), GetGValue(window),
             GetBValue(window));
    browser.SetBorder(1, 0);
    EXPECT_EQ(expected, body->style->Get(L"border"));
}

TEST_F(IEBrowserTest, AForwardedKeyReachesTheControlAsAMessageOfTheHostWindow)
{
    ASSERT_TRUE(browser.CreateBrowser(GetModuleHandleW(nullptr), host.Hwnd(), 0));
    Fake()->acceleratorAnswer = S_OK;
    // The fake's accelerator answer is returned as it is. The lParam must arrive unchanged in a
    // MSG addressed to the host window.
    EXPECT_EQ(S_OK, browser.ForwardKey(WM_KEYDOWN, VK_DELETE, 0x01530001));
    const std::vector<MSG>& keys = Fake()->accelerators;
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(host.Hwnd(), keys[0].hwnd);
    EXPECT_EQ(static_cast<UINT>(WM_KEYDOWN), keys[0].message);
    EXPECT_EQ(static_cast<WPARAM>(VK_DELETE), keys[0].wParam);
    EXPECT_EQ(0x01530001, keys[0].lParam);
}

} // namespace
