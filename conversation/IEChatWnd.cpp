/*
 * Shows a conversation in an embedded browser as a page built from the theme folder. Base.htm is
 * loaded once, then the header and each message are filled from template files and handed to the
 * page's AddMsg script. When the browser cannot be made or Base.htm fails to download, the pane
 * switches for good to a plain-text box that draws messages as coloured runs. Script calls that
 * fail are queued in pending_ and retried in order from a timer, so a message never overtakes an
 * earlier one. Navigation that leaves the page, about:blank or the theme folder is cancelled and
 * handed to FollowLink, and in expression mode the page's Wallpaper, Cloud and BuddyIcon elements
 * are filled from the buddy's items.
 */
#include "conversation/IEChatWnd.h"

#include "aim/AccountSettings.h"
#include "aim/AccValues.h"
#include "aimcc/include/AccCore.h"
#include "base/AppState.h"
#include "base/Clipboard.h"
#include "base/ComTypes.h"
#include "base/HexColor.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "base/StringConv.h"
#include "conversation/AccChatValues.h"
#include "conversation/ChatTheme.h"
#include "conversation/DirectImItems.h"
#include "conversation/PaneFrame.h"
#include "html/BrowserHooks.h"
#include "html/Container.h"
#include "html/HtmlSanitizer.h"
#include "html/LinkOpener.h"
#include "html/LinkPolicy.h"
#include "ui/DragDropTarget.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <commdlg.h>
#include <docobj.h>
#include <gdiplus.h>
#include <mshtmcid.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <tinyxml2.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

using Microsoft::WRL::ComPtr;

namespace {

// The settings section whose per-account keys (Enable, ShowWallpaper, ShowBuddyIcons) control
// expression mode.
constexpr wchar_t kExpressionSection[] = L"Settings.XPRSN";
// A wallpaper description is a few hundred bytes; stop well above that.
constexpr size_t kMaxWallpaperXml = 64 * 1024;
// Menu ids of our own items, clear of the editing command ids.
constexpr UINT kCopyLinkCommand = 0x7F01;
constexpr UINT kSaveTargetCommand = 0x7F02;

// An empty prefix matches nothing here, rather than everything as a plain prefix test would.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return !prefix.empty() && text.size() >= prefix.size() &&
           _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Looks the id up through IHTMLDocument3. A null document or a failed query yields a null element,
// which callers treat as the element being absent.
ComPtr<IHTMLElement> ElementById(IHTMLDocument2* document, const wchar_t* id)
{
    ComPtr<IHTMLDocument3> document3;
    ComPtr<IHTMLElement> element;
    if (document && SUCCEEDED(document->QueryInterface(IID_PPV_ARGS(&document3)))) {
        ScopedBstr name(id);
        document3->getElementById(name.get(), &element);
    }
    return element;
}

// Every element of a tag, last first.
std::vector<ComPtr<IHTMLElement>> ElementsByTagLastFirst(IHTMLDocument2* document, const wchar_t* tag)
{
    std::vector<ComPtr<IHTMLElement>> found;
    ComPtr<IHTMLDocument3> document3;
    ComPtr<IHTMLElementCollection> collection;
    ScopedBstr name(tag);
    if (!document || FAILED(document->QueryInterface(IID_PPV_ARGS(&document3))) ||
        FAILED(document3->getElementsByTagName(name.get(), &collection)) || !collection)
        return found;
    long count = 0;
    collection->get_length(&count);
    // Walking from the last index down gives the last-first order. Items that are not elements are
    // skipped, so the result may be shorter than the collection's length.
    for (long i = count - 1; i >= 0; --i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        ComPtr<IDispatch> item;
        ComPtr<IHTMLElement> element;
        if (SUCCEEDED(collection->item(index, index, &item)) && item && SUCCEEDED(item.As(&element)))
            found.push_back(element);
    }
    return found;
}

void SetInnerHtml(IHTMLDocument2* document, const wchar_t* id, const std::wstring& html)
{
    // With no element of that id, nothing changes.
    if (ComPtr<IHTMLElement> element = ElementById(document, id)) {
        ScopedBstr text(html);
        element->put_innerHTML(text.get());
    }
}

// Returns an empty string unless the object under the pointer is an A element; the href read here
// is what the context menu copies or saves.
std::wstring AnchorHref(IDispatch* object)
{
    ComPtr<IHTMLElement> element;
    ComPtr<IHTMLAnchorElement> anchor;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(&element))))
        return std::wstring();
    ScopedBstr tag;
    if (FAILED(element->get_tagName(tag.Receive())) || _wcsicmp(tag.Text().c_str(), L"A") != 0 ||
        FAILED(element.As(&anchor)))
        return std::wstring();
    ScopedBstr href;
    anchor->get_href(href.Receive());
    return href.Text();
}

// The movie a buddy's wallpaper description names ("flashwallpaper" >
// "background"), as the layer wrote it.
std::wstring FlashWallpaperOf(const std::string& xml)
{
    // Empty or malformed XML gives an empty name, which the caller treats as no movie.
    tinyxml2::XMLDocument document;
    if (xml.empty() || document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        return std::wstring();
    // Example: <flashwallpaper><background>x.swf</background></flashwallpaper> gives x.swf,
    // converted from UTF-8.
    const tinyxml2::XMLElement* root = document.FirstChildElement("flashwallpaper");
    const tinyxml2::XMLElement* background = root ? root->FirstChildElement("background") : nullptr;
    const char* text = background ? background->GetText() : nullptr;
    return text ? Utf8ToWide(text) : std::wstring();
}

std::wstring FolderOf(const std::wstring& path)
{
    // Keeps the trailing separator: C:\Cache\a.swf gives C:\Cache\, and a path with no separator
    // gives an empty folder.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace

// Decides whether a wallpaper movie may be embedded. After a file: URL is turned into a path, the
// file must sit directly in cacheFolder and be an existing file that is not a directory.
bool IsCachedLocalFile(const std::wstring& path, const std::wstring& cacheFolder)
{
    std::wstring file = path;
    if (StartsWithNoCase(file, L"file:")) {
        wchar_t local[MAX_PATH] = {};
        DWORD size = ARRAYSIZE(local);
        if (FAILED(PathCreateFromUrlW(file.c_str(), local, &size, 0)))
            return false;
        file = local;
    }
    // A drive path only: no UNC share, no device, no way back up.
    const bool drivePath = file.size() > 3 && iswalpha(file[0]) && file[1] == L':' && file[2] == L'\\';
    if (!drivePath || file.find(L"..") != std::wstring::npos || file.find(L'/') != std::wstring::npos ||
        cacheFolder.empty())
        return false;
    std::wstring folder = cacheFolder;
    if (folder.back() != L'\\')
        folder += L'\\';
    if (_wcsicmp(FolderOf(file).c_str(), folder.c_str()) != 0)
        return false;
    // The file system is asked only about paths that passed every text test.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CIEChatWnd::CIEChatWnd(const std::wstring& screenName) : screenName_(screenName)
{
    // Expression mode and the theme folder are read once here and stay fixed for the pane's life.
    const CIni& ini = Settings();
    expressionMode_ = ReadAccountBool(ini, kExpressionSection, screenName, L"Enable", false);
    themeFolder_ = ChooseThemeFolder(ini, DataFolderOf(ini.Path()), screenName, expressionMode_);
}

CIEChatWnd::~CIEChatWnd()
{
    // A pane still on screen is taken down with the object.
    if (HWND hwnd = Hwnd(); hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool CIEChatWnd::CreateHost(HWND parent, int controlId)
{
    if (!RegisterPaneClass())
        return false;
    RECT area = {};
    GetClientRect(parent, &area);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The pane starts hidden and fills the parent's client area; ShowChatView shows it once the
    // page or the plain box is ready.
    HWND hwnd = CreateWindowExW(0, kPaneClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                area.right, area.bottom, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance, nullptr);
    if (!hwnd) {
        ShowErrorBox(parent, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    // Registering this kind is what lets SetMessageStyleOfTheme and ShowTimeStampsEverywhere find
    // the pane among all windows.
    Attach(hwnd, kKindConversationViewPane);
    // Without a browser the pane still works, as plain text.
    if (!CreateBrowser(instance, hwnd, 0))
        return UsePlainText();
    // Script errors and offers to go on line would be dialogs over a view of
    // local pages.
    if (IWebBrowser2* browser = WebBrowser()) {
        browser->put_Silent(VARIANT_TRUE);
        browser->put_Offline(VARIANT_TRUE);
    }
    RECT client = {};
    GetClientRect(hwnd, &client);
    // Sizes the browser to the new pane at once.
    OnSize(client.right, client.bottom);
    return true;
}

bool CIEChatWnd::ShowChatView(HWND parent, int controlId, bool showTimeStamps)
{
    // Only the first call builds the view; later calls just show it again.
    if (!Hwnd() || !IsWindow(Hwnd())) {
        if (!CreateHost(parent, controlId))
            return false;
        if (!PlainText()) {
            const std::wstring page = themeFolder_ + L"Base.htm";
            // Loaded with wait set, so the result tells whether the base page arrived.
            const HRESULT loaded = Navigate(page.c_str(), true);
            // The load may have ended with the view (its parent closed meanwhile).
            if (!Hwnd() || !IsWindow(Hwnd()))
                return false;
            // Only a failed download falls back to plain text; other results keep the browser. If
            // the switch itself fails, the host is already destroyed.
            if (loaded == INET_E_DOWNLOAD_FAILURE && !UsePlainText())
                return false;
        }
        ShowTimeStamps(showTimeStamps);
        // The tip may already be attached by OnDocumentComplete during the load.
        if (!linkTip_.Attached())
            linkTip_.Attach(Hwnd());
    }
    ShowWindow(Hwnd(), SW_SHOWNORMAL);
    UpdateWindow(Hwnd());
    return true;
}

bool CIEChatWnd::UsePlainText()
{
    // The switch is one-way. The browser is destroyed before the box is made, so a failed box
    // leaves neither, and the host window goes too.
    DestroyBrowser();
    if (!plain_.Create(Hwnd(), kPlainTextId, true)) {
        DestroyWindow(Hwnd());
        return false;
    }
    // Links in plain text go through the same FollowLink as links clicked on the page.
    plain_.SetLinkHandler([this](const std::wstring& url) { FollowLink(Hwnd(), url); });
    // Queued HTML was meant for the page's script, so it is dropped along with its retry timer.
    pending_.clear();
    KillTimer(Hwnd(), kPendingTimer);
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    OnSize(client.right, client.bottom);
    return true;
}

// --- Messages -----------------------------------------------------------------------

bool CIEChatWnd::CallAddMsg(const std::wstring& html, bool isNext)
{
    // AddMsg gets the HTML and whether it continues the previous message; a failed script call is
    // what sends a message to the queue.
    ScopedVariant text(html.c_str());
    ScopedVariant next(isNext);
    return SUCCEEDED(CallScript(L"AddMsg", {text.value(), next.value()}, nullptr));
}

bool CIEChatWnd::AddMessage(const std::wstring& html, bool isNext, bool noQueue)
{
    // Plain text cannot fail, so it never queues.
    if (PlainText()) {
        plain_.AppendLines(HtmlToPlainText(std::wstring_view(html)));
        return true;
    }
    // Older messages still waiting go first: a message must not overtake them.
    if (noQueue || pending_.empty()) {
        if (CallAddMsg(html, isNext))
            return true;
        // A noQueue message that fails is lost: false is returned and nothing is queued.
        if (noQueue)
            return false;
    }
    // Returns false even though the message will be retried. For example, with three messages
    // already waiting, a fourth goes straight to the back without trying the page.
    pending_.push_back({html, isNext, 0});
    // SetTimer with an id already running resets that timer, so one timer serves the whole queue.
    if (Hwnd())
        SetTimer(Hwnd(), kPendingTimer, kPendingRetryMs, nullptr);
    return false;
}

void CIEChatWnd::FlushPending()
{
    // Delivers from the front, in order, and stops at the first refusal, leaving the timer
    // running. With a limit of 3, a front message that fails on three ticks reaches 3 attempts, is
    // dropped, and the next is tried in the same tick.
    while (!pending_.empty()) {
        PendingMessage& first = pending_.front();
        if (!CallAddMsg(first.html, first.isNext)) {
            if (++first.attempts < pendingAttemptLimit_)
                return;
            // The page has refused this one long enough; the rest may fare better.
        }
        pending_.pop_front();
    }
    // Reached only once the queue is empty.
    KillTimer(Hwnd(), kPendingTimer);
}

bool CIEChatWnd::ShowMessage(CMessageSequence& sequence, const ChatMessage& message, const SYSTEMTIME& now,
                             std::wstring* frozenRealTime)
{
    // The sequence decides whether the message shows and which template file and isNext flag it
    // uses.
    const TemplateChoice choice = sequence.Choose(message);
    if (!choice.show)
        return false;
    const bool incoming = message.kind == MessageKind::Incoming;
    // A fragment is an incoming message flagged as real-time text still in progress.
    const bool fragment = incoming && (message.flags & kMessageRealTimeFragment);
    if (PlainText()) {
        // Text in progress would be a new line at every key the buddy types;
        // the finished message follows.
        if (fragment)
            return false;
        ShowPlainMessage(message, now);
        sequence.Shown(message.kind);
        return true;
    }
    // When the page has a live block, text from a real-time session replaces that block instead of
    // adding a message.
    if (incoming && message.realTimeSession && HasRealTimeBlock()) {
        ShowRealTimeText(message.body);
        sequence.Shown(message.kind);
        return true;
    }
    const std::wstring templateText = ReadTemplateFile(themeFolder_ + choice.file);
    // A missing or empty template shows nothing and leaves the sequence as it was.
    if (templateText.empty())
        return false;
    AddMessage(FillMessageTemplate(templateText, message, now), choice.isNext, false);
    // LastShown still refers to the message before this one, since Shown comes after. A
    // non-fragment message that follows an incoming one therefore freezes the live block, and the
    // block's HTML goes back to the caller.
    if (sequence.LastShown() == static_cast<int>(MessageKind::Incoming) && !fragment) {
        const std::wstring frozen = FreezeRealTimeBlock();
        if (frozenRealTime)
            *frozenRealTime = frozen;
    }
    sequence.Shown(message.kind);
    return true;
}

void CIEChatWnd::ShowPlainMessage(const ChatMessage& message, const SYSTEMTIME& now)
{
    // The buddy's name in red and one's own in blue, as conversations have
    // always told the two sides apart; notices in grey.
    constexpr COLORREF kOwnName = RGB(0x1E, 0x4E, 0xB4);
    constexpr COLORREF kBuddyName = RGB(0xC0, 0x1C, 0x1C);
    const PlainMessage plain = PlainMessageOf(message, now);
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    // Each entry is a grey bracketed stamp, then the name with its own flag and a colour for the
    // side, then the text, which stays grey for notices.
    std::vector<CPlainTextBox::Run> runs = {{L"[" + plain.stamp + L"] ", false, grey}};
    if (!plain.name.empty())
        runs.push_back({plain.name + L": ", true, message.kind == MessageKind::Outgoing ? kOwnName : kBuddyName});
    runs.push_back({plain.text, false, message.kind == MessageKind::Notification ? grey : CLR_INVALID});
    plain_.AppendEntry(runs);
}

bool CIEChatWnd::HasRealTimeBlock()
{
    // The live block is the element with id rtim. FreezeRealTimeBlock renames it, after which this
    // returns false until the page has a new one.
    ComPtr<IHTMLDocument2> document = Document();
    return ElementById(document.Get(), L"rtim") != nullptr;
}

void CIEChatWnd::ShowRealTimeText(const std::wstring& html)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (ComPtr<IHTMLElement> block = ElementById(document.Get(), L"rtim")) {
        ScopedBstr text(html);
        // outerHTML replaces the block itself. If the new HTML has no element with id rtim, later
        // real-time text is added as ordinary messages.
        block->put_outerHTML(text.get());
    }
}

bool CIEChatWnd::SetElementText(const std::wstring& id, const std::wstring& text)
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLElement> element = ElementById(document.Get(), id.c_str());
    if (!element)
        return false;
    ScopedBstr value(text);
    // Sets text, not HTML, so the value is not parsed as markup.
    return SUCCEEDED(element->put_innerText(value.get()));
}

bool CIEChatWnd::ReplaceElement(const std::wstring& id, const std::wstring& html)
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLElement> element = ElementById(document.Get(), id.c_str());
    if (!element)
        return false;
    ScopedBstr value(html);
    // Unlike SetElementText, this replaces the element itself with parsed HTML.
    return SUCCEEDED(element->put_outerHTML(value.get()));
}

void CIEChatWnd::ShowPreview(const std::wstring& id, const std::wstring& path, int width, int height)
{
    if (!PlainText()) {
        // On the page the preview is PicturePreview's HTML, put in place of the element with the
        // given id.
        ReplaceElement(id, PicturePreview(path, width, height));
        return;
    }
    // At most as wide as the view leaves room for, as on the page.
    RECT client = {};
    GetClientRect(plain_.Hwnd(), &client);
    // Example: a 448-pixel-wide box leaves room for 400 pixels, so an 800 by 600 picture shows at
    // 400 by 300. A very narrow box still allows 16.
    const int room = std::max<int>(static_cast<int>(client.right) - 48, 16);
    const int shownWidth = std::min(width, room);
    const int shownHeight = std::max(1, static_cast<int>(static_cast<long long>(height) * shownWidth / width));
    Gdiplus::Bitmap picture(path.c_str());
    if (picture.GetLastStatus() != Gdiplus::Ok)
        return;
    Gdiplus::Bitmap scaled(shownWidth, shownHeight, PixelFormat24bppRGB);
    {
        Gdiplus::Graphics graphics(&scaled);
        // Cleared to white first, so transparent areas of the picture come out white in the 24-bit
        // copy.
        graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        graphics.DrawImage(&picture, 0, 0, shownWidth, shownHeight);
    }
    Gdiplus::Rect area(0, 0, shownWidth, shownHeight);
    Gdiplus::BitmapData bits = {};
    if (scaled.LockBits(&area, Gdiplus::ImageLockModeRead, PixelFormat24bppRGB, &bits) != Gdiplus::Ok)
        return;
    // A bottom-up DIB: rows of whole 32-bit words, the last row first.
    const size_t stride = (static_cast<size_t>(shownWidth) * 3 + 3) & ~static_cast<size_t>(3);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = shownWidth;
    header.biHeight = shownHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Example: 401 pixels make 1203 bytes per row, rounded up to a stride of 1204; the image size
    // is that stride times the height.
    header.biSizeImage = static_cast<DWORD>(stride * shownHeight);
    // The bitmap header comes first, then the pixel rows, all in one byte string with no file
    // header.
    std::string dib(reinterpret_cast<const char*>(&header), sizeof(header));
    // Rows are read from the last up, which gives the bottom-up order that a positive biHeight
    // asks for. Each row is padded with zeros to the stride.
    for (int row = shownHeight - 1; row >= 0; --row) {
        const char* line = static_cast<const char*>(bits.Scan0) + static_cast<ptrdiff_t>(row) * bits.Stride;
        std::string padded(line, static_cast<size_t>(shownWidth) * 3);
        padded.resize(stride, '\0');
        dib += padded;
    }
    scaled.UnlockBits(&bits);
    plain_.AppendPicture(dib, shownWidth, shownHeight);
}

std::wstring CIEChatWnd::FreezeRealTimeBlock()
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLElement> block = ElementById(document.Get(), L"rtim");
    if (!block)
        return std::wstring();
    wchar_t id[16] = {};
    // The new id is the tick count in hex, so the block no longer answers to rtim, and the next
    // real-time text needs a fresh block on the page.
    swprintf(id, ARRAYSIZE(id), L"%X", static_cast<unsigned>(GetTickCount()));
    ScopedBstr name(L"id");
    ScopedVariant value(id);
    block->setAttribute(name.get(), value.value(), 0);
    ScopedBstr outer;
    if (FAILED(block->get_outerHTML(outer.Receive())))
        return std::wstring();
    std::wstring html = outer.Text();
    // Line breaks are taken out of the frozen HTML before it is returned.
    html.erase(std::remove_if(html.begin(), html.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
               html.end());
    return html;
}

void CIEChatWnd::WriteHeader(const ChatParty& local, const ChatParty& remote, AIMCC::IAccUser* remoteUser)
{
    // The window's title names the buddy; plain text needs no banner.
    if (PlainText())
        return;
    // Expression mode uses no header template. The wallpaper shows unless ShowWallpaper is off,
    // and the buddy icon shows unless ShowBuddyIcons is 0.
    if (expressionMode_) {
        const CIni& ini = Settings();
        if (ReadAccountBool(ini, kExpressionSection, screenName_, L"ShowWallpaper", true))
            RefreshExpression(remoteUser);
        if (ReadAccountInt(ini, kExpressionSection, screenName_, L"ShowBuddyIcons", 3) != 0)
            RefreshBuddyIcon(remoteUser);
        return;
    }
    const std::wstring templateText = ReadTemplateFile(themeFolder_ + L"header.htm");
    if (templateText.empty())
        return;
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // The header goes through the same path and queue as a message.
    AddMessage(FillHeaderTemplate(templateText, local, remote, now), false, false);
}

void CIEChatWnd::SetMessageStyle(const std::wstring& href)
{
    ScopedVariant value(href.c_str());
    // The result is ignored; if the script fails, the page keeps its old style.
    CallScript(L"SetMsgStyle", {value.value()}, nullptr);
}

void CIEChatWnd::ShowTimeStamps(bool show)
{
    ScopedVariant value(show);
    // timeStampsShown_ changes only when the page accepted the call.
    if (SUCCEEDED(CallScript(L"ShowTimeStamp", {value.value()}, nullptr)))
        timeStampsShown_ = show;
}

void CIEChatWnd::SetMessageStyleOfTheme(const std::wstring& themeFolder, const std::wstring& href)
{
    // Every conversation pane in the process whose theme folder matches, ignoring case, gets the
    // new style sheet.
    for (HWND hwnd : CSubclsWnd::WindowsOfKinds({kKindConversationViewPane})) {
        auto* view = dynamic_cast<CIEChatWnd*>(CSubclsWnd::FromHandle(hwnd));
        if (view && _wcsicmp(view->ThemeFolder().c_str(), themeFolder.c_str()) == 0)
            view->SetMessageStyle(href);
    }
}

void CIEChatWnd::ShowTimeStampsEverywhere(bool show)
{
    for (HWND hwnd : CSubclsWnd::WindowsOfKinds({kKindConversationViewPane})) {
        if (auto* view = dynamic_cast<CIEChatWnd*>(CSubclsWnd::FromHandle(hwnd)))
            view->ShowTimeStamps(show);
    }
}

bool CIEChatWnd::GetViewBackgroundColor(std::wstring* color)
{
    if (!color)
        return false;
    ComPtr<IHTMLElement> body = Body();
    ComPtr<IHTMLBodyElement> bodyElement;
    // The body's bgColor attribute wins, then its style's background colour; only non-empty string
    // values count.
    if (body && SUCCEEDED(body.As(&bodyElement))) {
        ScopedVariant value;
        if (SUCCEEDED(bodyElement->get_bgColor(value.Receive())) && value.value().vt == VT_BSTR &&
            SysStringLen(value.value().bstrVal) > 0) {
            *color = value.value().bstrVal;
            return true;
        }
    }
    ComPtr<IHTMLStyle> style;
    if (body && SUCCEEDED(body->get_style(&style)) && style) {
        ScopedVariant value;
        if (SUCCEEDED(style->get_backgroundColor(value.Receive())) && value.value().vt == VT_BSTR &&
            SysStringLen(value.value().bstrVal) > 0) {
            *color = value.value().bstrVal;
            return true;
        }
    }
    *color = ColorToHex(GetSysColor(COLOR_WINDOW));
    return true;
}

// --- Expression mode -----------------------------------------------------------------

void CIEChatWnd::SetWallpaper(const std::wstring& path, bool isFlash, bool showCloud, const std::wstring& cacheFolder)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return;
    std::wstring html;
    // There are three cases. A picture becomes a full-size div with the picture as background. A
    // movie is embedded only when IsCachedLocalFile accepts it. Anything else, an empty path
    // included, leaves html empty and clears the Wallpaper element.
    if (!path.empty() && !isFlash) {
        html = L"<div style=\"width:100%; height:100%; background-image: url(" + EscapeHtml(FileUrlOfPath(path)) +
               L");\"></div>";
    } else if (!path.empty() && IsCachedLocalFile(path, cacheFolder)) {
        std::wstring file = path;
        // A file: URL is turned back into a local path, so FileUrlOfPath builds the movie's URL
        // the same way for both forms.
        if (StartsWithNoCase(file, L"file:")) {
            wchar_t local[MAX_PATH] = {};
            DWORD size = ARRAYSIZE(local);
            if (SUCCEEDED(PathCreateFromUrlW(path.c_str(), local, &size, 0)))
                file = local;
        }
        const std::wstring movie = EscapeHtml(FileUrlOfPath(file));
        html = L"<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" id=\"FlashWallpaper\" "
               L"width=\"100%\" height=\"100%\">"
               L"<param name=\"movie\" value=\"" + movie + L"\" />"
               L"<param name=\"quality\" value=\"high\" />"
               L"<param name=\"wmode\" value=\"transparent\" /></object>";
    }
    SetInnerHtml(document.Get(), L"Wallpaper", html);
    // The Cloud element is shown or hidden on its own, even when the wallpaper is cleared.
    if (ComPtr<IHTMLElement> cloud = ElementById(document.Get(), L"Cloud")) {
        ComPtr<IHTMLStyle> style;
        if (SUCCEEDED(cloud->get_style(&style)) && style) {
            ScopedBstr display(showCloud ? L"inline" : L"none");
            style->put_display(display.get());
        }
    }
}

void CIEChatWnd::SetBuddyIcon(const std::wstring& path)
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return;
    // An empty path clears the BuddyIcon element.
    const std::wstring html =
        path.empty() ? std::wstring() : L"<img alt=\"\" src=\"" + EscapeHtml(FileUrlOfPath(path)) + L"\" />";
    SetInnerHtml(document.Get(), L"BuddyIcon", html);
    // UpdateView is called after every change, a clear included.
    CallScript(L"UpdateView", {}, nullptr);
}

void CIEChatWnd::RefreshExpression(AIMCC::IAccUser* user)
{
    using namespace AIMCC;
    // The first wallpaper item the buddy has wins: a picture, a movie named
    // by a description, or an immersive picture.
    for (long property : {AccUserProp::Wallpaper, AccUserProp::FlashWallpaper, AccUserProp::ImmersiveWallpaper}) {
        // A property with no item is skipped. The first property that has an item ends the loop,
        // even when its path is empty.
        ComPtr<IAccBartItem> item = ExpressionItemOf(user, property);
        if (!item)
            continue;
        const std::wstring file = ReadText(item.Get(), AccBartProp::Path, AccRead::Exact);
        if (property != AccUserProp::FlashWallpaper) {
            // showCloud is true exactly when there is no picture file.
            SetWallpaper(file, false, file.empty());
            return;
        }
        // The movie must be a file the layer fetched, beside the description.
        const std::wstring movie = FlashWallpaperOf(ReadItemStream(item.Get(), kMaxWallpaperXml));
        // FolderOf(file) makes the description's own folder the only place IsCachedLocalFile
        // accepts the movie from. An empty movie name clears the wallpaper and shows the cloud.
        SetWallpaper(movie, true, movie.empty(), FolderOf(file));
        return;
    }
    // With no wallpaper item at all, the wallpaper is cleared and the cloud shown.
    SetWallpaper(std::wstring(), false, true);
}

void CIEChatWnd::RefreshBuddyIcon(AIMCC::IAccUser* user)
{
    using namespace AIMCC;
    int mode = ReadAccountInt(Settings(), kExpressionSection, screenName_, L"ShowBuddyIcons", 3);
    // Values outside 0 to 3 are read as 3. Mode 0 leaves the icon as it is, and mode 1 shows it
    // only when the item's Shown flag is set. Modes 2 and 3 show any icon the buddy has.
    if (mode < 0 || mode > 3)
        mode = 3;
    if (mode == 0)
        return;
    ComPtr<IAccBartItem> icon = ExpressionItemOf(user, AccUserProp::BuddyIcon);
    const bool show = icon && (mode != 1 || FlagOr(icon.Get(), AccBartProp::Shown, false, AccRead::Convert));
    // With no item, or a Shown flag that refuses it, the icon is cleared.
    SetBuddyIcon(show ? ReadText(icon.Get(), AccBartProp::Path, AccRead::Exact) : std::wstring());
}

// --- The control's callbacks -----------------------------------------------------------

HRESULT CIEChatWnd::Navigate(const wchar_t* url, bool wait)
{
    if (!url)
        return E_INVALIDARG;
    // Recorded before navigating, so OnBeforeNavigate2 lets this load through as the page's own
    // address.
    pageUrl_ = url;
    return CIEBrowser::Navigate(url, wait);
}

HRESULT CIEChatWnd::GetDropTarget(IDropTarget*, IDropTarget** outTarget)
{
    // Files dropped on the page go to the conversation around it.
    return ParentDropTarget(Hwnd(), kKindChat, outTarget);
}

bool CIEChatWnd::IsOwnAddress(const std::wstring& url) const
{
    // The page itself and about:blank always pass.
    if (IsSamePage(url, pageUrl_) || IsSamePage(url, L"about:blank"))
        return true;
    // The theme's own files (pictures, previews), but nothing that climbs
    // out of its folder.
    if (url.find(L"..") != std::wstring::npos)
        return false;
    // Both the plain folder path and its file URL are accepted, compared without case.
    return StartsWithNoCase(url, themeFolder_) || StartsWithNoCase(url, FileUrlOfPath(themeFolder_));
}

HRESULT CIEChatWnd::OnBeforeNavigate2(IDispatch*, const wchar_t* url, VARIANT*, const wchar_t*, VARIANT*, VARIANT*,
                                      VARIANT_BOOL* cancel)
{
    EnsureBrowserHooks();
    const std::wstring target = url ? url : L"";
    // Own addresses load in the view. Anything else is cancelled, the load stopped, and the
    // address handed to FollowLink instead.
    if (IsOwnAddress(target))
        return S_OK;
    if (cancel)
        *cancel = VARIANT_TRUE;
    if (IWebBrowser* browser = Browser())
        browser->Stop();
    FollowLink(Hwnd(), target);
    return S_OK;
}

HRESULT CIEChatWnd::ShowContextMenu(DWORD, POINT* point, IUnknown*, IDispatch* object)
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IOleCommandTarget> target;
    if (!document || FAILED(document.As(&target)))
        return S_OK;
    // QueryStatus fills in which of these commands the page allows, and state() turns that into
    // enabled or greyed items.
    OLECMD commands[] = {{IDM_COPY, 0}, {IDM_SELECTALL, 0}, {IDM_PRINT, 0}, {IDM_PRINTPREVIEW, 0}};
    target->QueryStatus(&CGID_MSHTML, static_cast<ULONG>(std::size(commands)), commands, nullptr);
    auto state = [&](size_t i) { return (commands[i].cmdf & OLECMDF_ENABLED) ? MF_ENABLED : MF_GRAYED; };

    ScopedMenu menu(CreatePopupMenu());
    if (!menu.get())
        return S_OK;
    // Copy link appears only over an anchor, and Save target only for a file: link.
    const std::wstring href = AnchorHref(object);
    AppendMenuW(menu.get(), MF_STRING | state(0), IDM_COPY, LoadLangString(IDS_COPY).c_str());
    if (!href.empty()) {
        AppendMenuW(menu.get(), MF_STRING, kCopyLinkCommand, LoadLangString(IDS_COPY_LINK).c_str());
        if (StartsWithNoCase(href, L"file:"))
            AppendMenuW(menu.get(), MF_STRING, kSaveTargetCommand, LoadLangString(IDS_SAVE_TARGET).c_str());
    }
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING | state(1), IDM_SELECTALL, LoadLangString(IDS_SELECT_ALL).c_str());
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING | state(2), IDM_PRINT, LoadLangString(IDS_PRINT).c_str());
    AppendMenuW(menu.get(), MF_STRING | state(3), IDM_PRINTPREVIEW, LoadLangString(IDS_PRINT_PREVIEW).c_str());

    POINT at = {};
    // Without a point from the browser, the menu opens at the pointer.
    if (point)
        at = *point;
    else
        GetCursorPos(&at);
    // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, instead of posting a
    // command, so the choice is handled right here.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Hwnd(), nullptr));
    if (chosen == kCopyLinkCommand)
        CopyTextToClipboard(href);
    else if (chosen == kSaveTargetCommand)
        SaveLinkTarget(href);
    else if (chosen)
        ExecCommand(chosen, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
    // S_OK tells the browser not to show its own menu.
    return S_OK;
}

void CIEChatWnd::SaveLinkTarget(const std::wstring& href)
{
    wchar_t source[MAX_PATH] = {};
    DWORD size = ARRAYSIZE(source);
    // Only a file: URL whose local file exists can be saved.
    if (FAILED(PathCreateFromUrlW(href.c_str(), source, &size, 0)) || !PathFileExistsW(source))
        return;
    wchar_t target[MAX_PATH] = {};
    // The save dialog starts with the source's file name.
    lstrcpynW(target, PathFindFileNameW(source), ARRAYSIZE(target));
    static const wchar_t kFilter[] = L"*.*\0*.*\0";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Hwnd();
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = target;
    dialog.nMaxFile = ARRAYSIZE(target);
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog))
        return;
    // Both lists end in two NULs.
    std::wstring from = std::wstring(source) + L'\0';
    // Each string carries an appended NUL, and c_str adds the second.
    std::wstring to = std::wstring(target) + L'\0';
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = Hwnd();
    operation.wFunc = FO_COPY;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_SIMPLEPROGRESS;
    SHFileOperationW(&operation);
}

HRESULT CIEChatWnd::OnDocumentComplete(IDispatch*, const wchar_t*, bool isTopLevel)
{
    // Frames that finish loading are ignored; only the whole page triggers the set-up below.
    if (!isTopLevel)
        return S_OK;
    KeepSelectionAndDetectLinks();
    SetLinkHrefs();
    if (!linkTip_.Attached())
        linkTip_.Attach(Hwnd());
    if (HWND parent = GetParent(Hwnd()))
        SendMessageW(parent, kDocumentReady, static_cast<WPARAM>(GetDlgCtrlID(Hwnd())), 0);
    return S_OK;
}

void CIEChatWnd::SetLinkHrefs()
{
    ComPtr<IHTMLDocument2> document = Document();
    if (!document)
        return;
    // Relative addresses of the page (pictures, style sheets) resolve in the
    // theme's folder, and the chosen style sheet is the active one.
    ScopedVariant base(FileUrlOfPath(themeFolder_).c_str());
    ScopedBstr href(L"href");
    // Every BASE element gets the theme folder's file URL as its href.
    for (const ComPtr<IHTMLElement>& element : ElementsByTagLastFirst(document.Get(), L"BASE"))
        element->setAttribute(href.get(), base.value(), 0);
    const std::wstring sheet = ChooseStyleSheet(Settings(), screenName_, expressionMode_);
    ScopedVariant style(sheet.c_str());
    // Every LINK element gets the same style sheet address, so a page with several LINK elements
    // ends with all of them pointing at one sheet.
    for (const ComPtr<IHTMLElement>& element : ElementsByTagLastFirst(document.Get(), L"LINK"))
        element->setAttribute(href.get(), style.value(), 0);
}

HRESULT CIEChatWnd::OnDocKeyPress(IHTMLEventObj* event)
{
    RunSelectAndCopyKeys(event);
    return S_OK;
}

HRESULT CIEChatWnd::OnStatusTextChange(const wchar_t* text)
{
    // Status text changes drive the link tip.
    linkTip_.OnStatusText(Hwnd(), text);
    return S_OK;
}

// --- The host window ----------------------------------------------------------------------

LRESULT CIEChatWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        // Two timers share the pane: the queue's retry timer and the link tip's timer.
        if (wParam == kPendingTimer) {
            FlushPending();
            return 0;
        }
        if (wParam == CLinkTip::kTimer) {
            linkTip_.OnTimer(hwnd);
            return 0;
        }
        break;
    case WM_NOTIFY:
        // Notifications go to the plain box first, and the ones it does not handle fall through.
        if (plain_.OnParentNotify(reinterpret_cast<const NMHDR*>(lParam)))
            return 0;
        break;
    case WM_CTLCOLORSTATIC:
        // A read-only box would be grey; the conversation reads as a page.
        if (reinterpret_cast<HWND>(lParam) == plain_.Hwnd()) {
            ::SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            ::SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    }
    return CBrowserPane::WindowProc(hwnd, message, wParam, lParam);
}

void CIEChatWnd::OnSize(int width, int height)
{
    if (plain_.Hwnd())
        MoveWindow(plain_.Hwnd(), 0, 1, width, std::max(0, height - 2), TRUE);
    if (CContainer* container = Container()) {
        // The browser gets the same inset, from y 1 to height - 1, with the bottom kept at 1 or
        // more.
        const RECT place = {0, 1, width, std::max(1, height - 1)};
        container->SetObjectRects(place);
    }
}

void CIEChatWnd::Paint(HDC dc)
{
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    // The frame spans the client area, with its bottom edge on the last row.
    PaintPaneFrame(dc, client, {client.top, client.bottom - 1});
}

void CIEChatWnd::OnDestroy()
{
    // The retry timer is stopped and the queue cleared first, so no FlushPending runs against a
    // pane being taken down.
    KillTimer(Hwnd(), kPendingTimer);
    pending_.clear();
    linkTip_.Destroy(Hwnd());
    CBrowserPane::OnDestroy();
}
