/*
 * Implements the message editor of a conversation window: a pane that hosts a browser control in
 * design mode below its toolbars or, when the control cannot load the page, a plain-text box in
 * the same place. CreateEditor builds the pane, the toolbars and the browser in that order and
 * waits for the editor page to load; OnDocumentComplete then makes the page editable and attaches
 * a spell checker made by the process-wide factory. Keys arrive through server_
 * (OnServerKeyDown/Up), the document's key-press event and, in plain mode, OnPlainKey; any key the
 * editor does not use goes to the parent as kUnhandledKey. Formatting and insertions are handed to
 * formatting_ and insertions_, and every notification to the parent carries the pane's control id
 * as wParam. Each message method checks PlainText() first and works on the box and plainEmbeds_
 * instead of the page.
 */
#include "conversation/IEInputWnd.h"

#include "conversation/DirectImItems.h"

#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "conversation/MessageTemplate.h"
#include "conversation/PaneFrame.h"
#include "html/BrowserHooks.h"
#include "html/Container.h"
#include "html/HtmlSanitizer.h"
#include "html/LinkOpener.h"
#include "html/LinkPolicy.h"
#include "ui/DragDropTarget.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>
#include <docobj.h>
#include <mshtmcid.h>

#include <algorithm>
#include <iterator>

using Microsoft::WRL::ComPtr;

namespace {

// Group under which EditorSetting reads the editor's per-account switches, such as ShowFmtTBar,
// EnterInsertsReturn and InlineSpellCheck.
constexpr wchar_t kSettingsGroup[] = L"Settings.MSG";

// Context menu labels and ids.
constexpr UINT kUndoItem = 10;
// Undo and Redo use menu ids of their own and are mapped back to IDM_UNDO/IDM_REDO after the menu
// closes; Cut, Copy, Paste and Select All use their IDM ids directly.
constexpr UINT kRedoItem = 11;

// One factory for the whole process, held in a function-local static; while it is empty,
// OnDocumentComplete makes no spell checker.
std::function<std::unique_ptr<IEditorSpellCheck>()>& SpellCheckFactory()
{
    static std::function<std::unique_ptr<IEditorSpellCheck>()> factory;
    return factory;
}

} // namespace

// --- Creating -------------------------------------------------------------------------

CIEInputWnd::CIEInputWnd(const std::wstring& screenName)
    : screenName_(screenName)
    , formatting_(*this)
    , insertions_(*this, screenName, [this] { OnSelectionChange(nullptr); })
    , server_(this)
{
}

// A window still alive when the editor object goes is destroyed here; the IsWindow check skips a
// handle whose window is already gone.
CIEInputWnd::~CIEInputWnd()
{
    if (Hwnd() && IsWindow(Hwnd()))
        DestroyWindow(Hwnd());
}

// The smiley set is held by CEditorInsertions for the whole process, so every editor shares it.
void CIEInputWnd::SetSmileySet(std::shared_ptr<const SmileySet> set)
{
    CEditorInsertions::SetSmileySet(std::move(set));
}

std::shared_ptr<const SmileySet> CIEInputWnd::CurrentSmileySet()
{
    return CEditorInsertions::SmileySetOfProcess();
}

// Loads a set only when the process has none yet, so later calls keep the first set; true when a
// set exists afterwards, false when LoadSmileySet gave none.
bool CIEInputWnd::EnsureSmileySet(AIMCC::IAccUser* self, AIMCC::IAccSession* session)
{
    if (!CEditorInsertions::SmileySetOfProcess())
        CEditorInsertions::SetSmileySet(LoadSmileySet(self, session));
    return CEditorInsertions::SmileySetOfProcess() != nullptr;
}

// Only pages that complete after this call get a checker from the new factory; checkers already
// attached stay until their page reloads or the pane is destroyed.
void CIEInputWnd::SetSpellCheckFactory(std::function<std::unique_ptr<IEditorSpellCheck>()> factory)
{
    SpellCheckFactory() = std::move(factory);
}

// Reads a switch for the account named at construction, with def as the fallback.
bool CIEInputWnd::EditorSetting(const wchar_t* key, bool def) const
{
    return ReadAccountBool(Settings(), kSettingsGroup, screenName_, key, def);
}

// Order: shared toolbar images, then the pane window, its toolbars, the browser and the page.
// After the window exists, every failure destroys it, either directly or through UsePlainText, so
// a false return leaves no pane behind. The partner is stored only on success.
bool CIEInputWnd::CreateEditor(HWND parent, const wchar_t* pageUrl, void* partner, int controlId, DWORD options,
                               DWORD buttonMask)
{
    if (!parent || !pageUrl)
        return false;
    // Without the shared toolbar images nothing is made; the user sees an error box instead.
    if (!toolbars_.ShareImages()) {
        ShowErrorBox(parent, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    // Set before the toolbars and formatting_ are made, since both follow simple mode.
    simpleMode_ = (options & kSimpleMode) != 0;
    formatting_.SetSimple(simpleMode_);

    if (!RegisterPaneClass())
        return false;
    RECT area = {};
    GetClientRect(parent, &area);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The pane fills the parent's client area; the control id goes in as the HMENU, so
    // GetDlgCtrlID gives it back for every notification to the parent.
    HWND hwnd = CreateWindowExW(0, kPaneClassName, L"",
                                WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP, 0, 0,
                                area.right, area.bottom, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance, nullptr);
    if (!hwnd) {
        ShowErrorBox(parent, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    Attach(hwnd, kKindMessageEditorPane);
    CEditorToolbars::Shown shown;
    // Each bar's visibility comes from the account settings and is shown by default.
    shown.formatBar = EditorSetting(L"ShowFmtTBar", true);
    shown.statusLine = EditorSetting(L"ShowStatusBar", true);
    shown.sendBar = EditorSetting(L"ShowSendBtn", true);
    if (!toolbars_.Create(hwnd, instance, buttonMask, simpleMode_, shown)) {
        DestroyWindow(hwnd);
        return false;
    }
    // Set before the browser exists, so OnBeforeNavigate2 already recognises the editor's own
    // page.
    pageUrl_ = pageUrl;
    if (CreateBrowser(instance, hwnd, 0)) {
        // Script errors and offers to go on line would be dialogs over a
        // page of our own.
        if (IWebBrowser2* browser = WebBrowser()) {
            browser->put_Silent(VARIANT_TRUE);
            browser->put_Offline(VARIANT_TRUE);
        }
        // Layout runs before the load so the browser already has its place beneath the toolbars.
        Layout();
        const HRESULT loaded = Navigate(pageUrl, true);
        // The load may have ended with the editor (its parent closed meanwhile).
        if (!Hwnd() || !IsWindow(Hwnd()))
            return false;
        // Only a failed download switches to the plain-text box; any other result keeps the
        // browser and its page.
        if (loaded == INET_E_DOWNLOAD_FAILURE && !UsePlainText())
            return false;
    } else if (!UsePlainText()) {
        return false;
    }
    // The server and the saved default font apply only to the page; the plain box has neither.
    if (!PlainText()) {
        server_.AttachTo(Hwnd());
        if (std::optional<FontRecord> record = ReadFontRecord(Settings(), screenName_))
            ApplyFormat(*record, true);
    }
    partner_ = partner;
    ShowWindow(Hwnd(), SW_SHOWNORMAL);
    UpdateWindow(Hwnd());
    return true;
}

// The browser is destroyed first and the box takes the area the toolbars leave. Formatting buttons
// are disabled because the box holds unformatted text. If the box cannot be made, the whole pane
// is destroyed, so callers must return false without touching the window again.
bool CIEInputWnd::UsePlainText()
{
    DestroyBrowser();
    if (!plain_.Create(Hwnd(), kPlainTextId, false)) {
        DestroyWindow(Hwnd());
        return false;
    }
    // Keys typed in the box pass through OnPlainKey first; true from it means the key is consumed.
    plain_.SetKeyHandler([this](UINT key, bool ctrl, bool shift) { return OnPlainKey(key, ctrl, shift); });
    toolbars_.DisableFormatting();
    Layout();
    return true;
}

bool CIEInputWnd::OnPlainKey(UINT key, bool ctrl, bool shift)
{
    // Tab without Ctrl moves the focus, backwards with Shift, and is never typed into the message.
    if (key == VK_TAB && !ctrl)
        return FocusNextControl(shift);
    // A line break is inserted when "Ctrl or Shift held" differs from EnterInsertsReturn. With the
    // setting off, Shift+Enter inserts and plain Enter goes to the parent; with it on, plain Enter
    // inserts and Ctrl+Enter goes to the parent.
    if (key == VK_RETURN && (ctrl || shift) != EditorSetting(L"EnterInsertsReturn", false)) {
        plain_.InsertText(L"\r\n");
        return true;
    }
    // The box keeps ordinary typing and its own editing keys (Ctrl+C, Ctrl+V,
    // Ctrl+Z...) unless the conversation uses the key.
    if (key != VK_RETURN && key != VK_ESCAPE && !ctrl)
        return false;
    // Enter, Escape and any Ctrl combination the conversation might use are offered to the parent;
    // its answer decides whether the box still sees the key.
    return AskParentAboutKey(key, ctrl, shift);
}

bool CIEInputWnd::FocusNextControl(bool backwards)
{
    HWND target = nullptr;
    // In full mode a visible send bar always takes the focus, in either direction; otherwise the
    // focus moves to the next or previous tab stop of the top-level window. The result is always
    // true, so Tab is consumed even when no target is found.
    if (!simpleMode_ && SendBar() && IsWindowVisible(SendBar()))
        target = SendBar();
    else if (HWND top = GetAncestor(Hwnd(), GA_ROOT))
        target = GetNextDlgTabItem(top, Hwnd(), backwards ? TRUE : FALSE);
    if (target)
        SetFocus(target);
    return true;
}

bool CIEInputWnd::AskParentAboutKey(UINT key, bool ctrl, bool shift)
{
    // The struct lives on the stack; this works because SendMessageW returns only after the parent
    // has handled it. A nonzero reply means the parent used the key.
    EditorKey info = {key, ctrl ? TRUE : FALSE, shift ? TRUE : FALSE};
    HWND parent = Hwnd() ? GetParent(Hwnd()) : nullptr;
    return parent && SendMessageW(parent, kUnhandledKey, static_cast<WPARAM>(GetDlgCtrlID(Hwnd())),
                                  reinterpret_cast<LPARAM>(&info)) != 0;
}

// --- The message ------------------------------------------------------------------------

void CIEInputWnd::NotifyParent(UINT message, LPARAM lParam)
{
    // No-op without a window or parent; wParam is always the pane's control id.
    if (HWND parent = Hwnd() ? GetParent(Hwnd()) : nullptr)
        SendMessageW(parent, message, static_cast<WPARAM>(GetDlgCtrlID(Hwnd())), lParam);
}

void CIEInputWnd::RunCommand(DWORD command)
{
    // Editing commands run without asking the user anything.
    ExecCommand(command, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr);
}

bool CIEInputWnd::GetMessageHtml(std::wstring* html)
{
    if (!html)
        return false;
    // The box's text becomes HTML, and the files recorded by EmbedFile are put in as links in
    // place of their marks, all wrapped in a minimal page.
    if (PlainText()) {
        *html = L"<HTML><BODY>" + EmbedPlainTextFiles(PlainTextToHtml(plain_.Text()), plainEmbeds_) + L"</BODY></HTML>";
        return true;
    }
    // Runs before the page is read, so whatever insertions_ changes at the caret is part of the
    // result.
    insertions_.LinkWordAtCaret();
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLDocument3> document3;
    ComPtr<IHTMLElementCollection> collection;
    ScopedBstr tag(L"HTML");
    // The first HTML element is the document root; its outerHTML is the whole page. Any failed COM
    // step returns false and leaves *html untouched.
    if (!document || FAILED(document.As(&document3)) ||
        FAILED(document3->getElementsByTagName(tag.get(), &collection)) || !collection)
        return false;
    // item() takes a name and an index; the same VT_I4 zero serves as both.
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 0;
    ComPtr<IDispatch> item;
    ComPtr<IHTMLElement> root;
    if (FAILED(collection->item(index, index, &item)) || !item || FAILED(item.As(&root)))
        return false;
    ScopedBstr outer;
    if (FAILED(root->get_outerHTML(outer.Receive())))
        return false;
    *html = UnescapeAnchorAmpersands(outer.Text());
    return true;
}

// Counts the body's text plus one for each IMG element, so a picture or smiley counts as one
// character: "hi" and two smileys give 4. In plain mode only the box's length counts.
int CIEInputWnd::GetTextLength()
{
    if (PlainText())
        return plain_.Length();
    int length = 0;
    if (ComPtr<IHTMLElement> body = Body()) {
        ScopedBstr text;
        if (SUCCEEDED(body->get_innerText(text.Receive())))
            length = static_cast<int>(text.Text().size());
    }
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLDocument3> document3;
    ComPtr<IHTMLElementCollection> images;
    ScopedBstr tag(L"IMG");
    if (document && SUCCEEDED(document.As(&document3)) &&
        SUCCEEDED(document3->getElementsByTagName(tag.get(), &images)) && images) {
        long count = 0;
        images->get_length(&count);
        // If get_length fails, count stays 0 and pictures add nothing.
        length += static_cast<int>(count);
    }
    return length;
}

void CIEInputWnd::ClearMessage()
{
    // The plain box also forgets its embedded files; the page is emptied with Select All and
    // Delete. In both modes the parent then gets kCleared.
    if (PlainText()) {
        plain_.SetText(std::wstring());
        plainEmbeds_.clear();
    } else {
        RunCommand(IDM_SELECTALL);
        RunCommand(IDM_DELETE);
    }
    NotifyParent(kCleared, 0);
}

// On the page the text is set through innerText, so markup in it shows literally. ClearMessage
// runs first, so the parent also gets kCleared.
void CIEInputWnd::SetMessageText(const std::wstring& text)
{
    if (PlainText()) {
        plain_.SetText(text);
        return;
    }
    ClearMessage();
    if (ComPtr<IHTMLElement> body = Body()) {
        ScopedBstr value(text);
        body->put_innerText(value.get());
    }
}

namespace {

// What lies between a page's <body ...> and </body>, or the whole text when
// it has no body element.
std::wstring BodyContent(const std::wstring& html)
{
    // The search runs on a lower-cased copy of the same length, so its positions index the
    // original text. "<HTML><BODY bgcolor=x>hi</body></HTML>" gives "hi".
    std::wstring lower = html;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    const size_t open = lower.find(L"<body");
    if (open == std::wstring::npos)
        return html;
    const size_t start = lower.find(L'>', open);
    if (start == std::wstring::npos)
        return html;
    // The last "</body" counts; when there is none, or it lies before the opening tag's '>',
    // everything after that '>' is kept.
    const size_t end = lower.rfind(L"</body");
    return html.substr(start + 1, (end == std::wstring::npos || end < start ? html.size() : end) - start - 1);
}

} // namespace

void CIEInputWnd::SetMessageHtml(const std::wstring& html)
{
    if (PlainText()) {
        // Each "\n" that has no "\r" before it gets one: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        std::wstring text = HtmlToPlainText(html);
        // The box keeps its lines apart with "\r\n".
        std::wstring lines;
        for (wchar_t c : text) {
            if (c == L'\n' && (lines.empty() || lines.back() != L'\r'))
                lines += L'\r';
            lines += c;
        }
        plain_.SetText(lines);
        return;
    }
    // Only the body's content replaces the page's body, so the editor's own body element and its
    // attributes stay. The caret then goes to the end.
    ClearMessage();
    if (ComPtr<IHTMLElement> body = Body()) {
        ScopedBstr value(BodyContent(html));
        body->put_innerHTML(value.get());
    }
    MoveCaretToEnd();
}

void CIEInputWnd::InsertLineBreak()
{
    // The box takes CRLF; the page gets a <BR> with an empty SPAN after it.
    if (PlainText())
        plain_.InsertText(L"\r\n");
    else
        PasteHtml(L"<BR><SPAN></SPAN>");
}

void CIEInputWnd::SetPageColor(const std::wstring& color)
{
    // Does nothing without a body; the colour string goes to bgColor as given.
    ComPtr<IHTMLElement> body = Body();
    ComPtr<IHTMLBodyElement> bodyElement;
    if (!body || FAILED(body.As(&bodyElement)))
        return;
    ScopedVariant value(color.c_str());
    bodyElement->put_bgColor(*value.get());
}

// --- Formatting and insertions -----------------------------------------------------------

bool CIEInputWnd::ReadFormat(FontRecord* record)
{
    return formatting_.ReadFormat(record);
}

void CIEInputWnd::ApplyFormat(const FontRecord& record, bool asDefault)
{
    formatting_.ApplyFormat(record, asDefault);
}

CurrentFormat CIEInputWnd::ReadCurrentFormat()
{
    return formatting_.ReadCurrentFormat();
}

bool CIEInputWnd::GetCurrentFontWrapper(std::wstring* wrapper)
{
    // False without an output pointer or a page document; the wrapper follows the format at the
    // caret.
    if (!wrapper || !Document())
        return false;
    *wrapper = FontWrapper(ReadCurrentFormat());
    return true;
}

bool CIEInputWnd::GetCurrentSpanWrapper(std::wstring* wrapper)
{
    if (!wrapper || !Document())
        return false;
    *wrapper = SpanWrapper(ReadCurrentFormat());
    return true;
}

void CIEInputWnd::InsertSmiley(size_t index)
{
    insertions_.InsertSmiley(index);
}

void CIEInputWnd::InsertLink()
{
    insertions_.InsertLink(Hwnd());
}

void CIEInputWnd::InsertPicture()
{
    insertions_.InsertPicture(Hwnd());
}

// --- Toolbars -------------------------------------------------------------------------

void CIEInputWnd::RunFormatButton(int button)
{
    // Colour and size pickers open at their button's place on screen, and all three colour buttons
    // share ChooseColor, told apart by the button id. UpdateUI always runs afterwards, so Bold,
    // Italic and Underline show the new state.
    switch (button) {
    case kFontDialogButton:
        formatting_.ChooseFont();
        break;
    case kTextColorButton:
    case kTextBackgroundButton:
    case kPageColorButton:
        formatting_.ChooseColor(Hwnd(), button, toolbars_.ButtonOnScreen(button));
        break;
    case kSizeButton:
        formatting_.ChooseSize(Hwnd(), toolbars_.ButtonOnScreen(kSizeButton));
        break;
    case kBoldButton:
        RunCommand(IDM_BOLD);
        break;
    case kItalicButton:
        RunCommand(IDM_ITALIC);
        break;
    case kUnderlineButton:
        RunCommand(IDM_UNDERLINE);
        break;
    case kLinkButton:
        InsertLink();
        break;
    case kSmileyButton:
        insertions_.ChooseSmiley(Hwnd(), toolbars_.ButtonOnScreen(kSmileyButton));
        break;
    case kDirectImButton:
    // These buttons reach the parent as WM_COMMAND, as if sent from the format bar.
    case kBuddyInfoButton:
    case kWarnButton:
        // The conversation acts on these.
        PassToConversation(button, false);
        break;
    case kPictureButton:
        InsertPicture();
        break;
    case kSpacesButton:
        insertions_.InsertSpaces();
        break;
    }
    UpdateUI();
}

// Empty paths are refused. In plain mode the path is recorded and a mark inserted; GetMessageHtml
// turns it into a link. On the page the link is pasted inside the current font wrapper so it
// matches the text around it; false when there is no document.
bool CIEInputWnd::EmbedFile(const std::wstring& path)
{
    if (path.empty())
        return false;
    if (PlainText()) {
        // The box shows the file by name; the link goes in when the message
        // is made.
        plainEmbeds_.push_back(path);
        plain_.InsertText(PlainTextEmbedMark(path));
        return true;
    }
    std::wstring wrapper;
    if (!GetCurrentFontWrapper(&wrapper))
        return false;
    PasteHtml(EditorEmbedLink(path, wrapper));
    UpdateUI();
    return true;
}

void CIEInputWnd::PassToConversation(int button, bool dropDown)
{
    // The low word is the button id and the high word is 1 for a drop-down arrow; lParam is the
    // format bar, so the parent treats it as a format-bar command.
    if (HWND parent = GetParent(Hwnd())) {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(button, dropDown ? 1 : 0),
                     reinterpret_cast<LPARAM>(FormatBar()));
    }
}

void CIEInputWnd::OnFormatBarDropDown(int button)
{
    // Only direct IM's arrow opens the conversation's menu; any other arrow acts as a click on its
    // button.
    if (button == kDirectImButton) {
        // The direct-IM menu belongs to the conversation.
        PassToConversation(button, true);
        return;
    }
    RunFormatButton(button);
}

void CIEInputWnd::OnToolbarCommand(HWND toolbar, int id)
{
    // Send-bar clicks go to the parent as kSendBarCommand with the button id; format-bar clicks
    // are run here; commands from other controls are ignored.
    if (toolbar && toolbar == SendBar()) {
        NotifyParent(kSendBarCommand, id);
        return;
    }
    if (toolbar && toolbar == FormatBar())
        RunFormatButton(id);
}

void CIEInputWnd::SetStatusText(const std::wstring& text)
{
    toolbars_.SetStatusText(text);
}

void CIEInputWnd::SetBarVisible(int controlId, bool visible)
{
    // Layout and repaint happen only when SetVisible reports a change; the repaint redraws the
    // frame lines around the bars.
    if (!toolbars_.SetVisible(controlId, visible))
        return;
    Layout();
    if (Hwnd())
        InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CIEInputWnd::SetSendButtonVisible(UINT button, bool visible)
{
    if (toolbars_.SetSendButtonVisible(button, visible))
        Layout();
}

// --- Keys and the wheel ---------------------------------------------------------------

bool CIEInputWnd::OnServerKeyDown(WPARAM key, LPARAM data)
{
    // GetKeyState gives the modifiers as they were when this key message was queued.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Backspace and Delete are forwarded on both key-down and key-up and always consumed.
    if (key == VK_BACK || key == VK_DELETE) {
        ForwardKey(WM_KEYDOWN, key, data);
        return true;
    }
    if (key == VK_TAB && !ctrl)
        return FocusNextControl(shift);
    if (ctrl) {
        // Ctrl+1 to Ctrl+8 insert smileys 0 to 7, and with Shift 8 to 15: Ctrl+Shift+3 gives 2 + 8
        // = 10. The digit keys' virtual codes equal their characters.
        if (key >= '1' && key <= '8') {
            InsertSmiley(static_cast<size_t>(key - '1') + (shift ? 8 : 0));
            return true;
        }
        // Editing shortcuts run directly and refresh the style buttons; any other Ctrl key falls
        // through to the parent.
        static const struct {
            WPARAM key;
            DWORD command;
        } kShortcuts[] = {{'A', IDM_SELECTALL}, {'B', IDM_BOLD}, {'C', IDM_COPY},   {'I', IDM_ITALIC},
                          {'U', IDM_UNDERLINE}, {'V', IDM_PASTE}, {'X', IDM_CUT},   {'Y', IDM_REDO},
                          {'Z', IDM_UNDO}};
        for (const auto& shortcut : kShortcuts) {
            if (shortcut.key == key) {
                ExecCommand(shortcut.command, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr);
                UpdateUI();
                return true;
            }
        }
    }
    // Every key not used above goes to the parent, whose answer is returned.
    return AskParentAboutKey(static_cast<UINT>(key), ctrl, shift);
}

bool CIEInputWnd::OnServerKeyUp(WPARAM key, LPARAM data)
{
    if (key == VK_BACK || key == VK_DELETE) {
        ForwardKey(WM_KEYUP, key, data);
        return true;
    }
    // Enter's key-up counts as handled only when EnterInsertsReturn is off; with it on, false lets
    // the key-up through.
    if (key == VK_RETURN)
        return !EditorSetting(L"EnterInsertsReturn", false);
    // Any other key-up may have moved the caret, so the parent and buttons are updated and the key
    // is not consumed.
    OnSelectionChange(nullptr);
    return false;
}

bool CIEInputWnd::OnServerWheel(int x, int y, int delta, UINT keys)
{
    // Same pattern as AskParentAboutKey: the stack struct is used only during the synchronous
    // send, and nonzero means the parent scrolled.
    EditorWheel wheel = {x, y, delta, keys};
    HWND parent = Hwnd() ? GetParent(Hwnd()) : nullptr;
    return parent && SendMessageW(parent, kWheel, static_cast<WPARAM>(GetDlgCtrlID(Hwnd())),
                                  reinterpret_cast<LPARAM>(&wheel)) != 0;
}

// --- The control's callbacks ------------------------------------------------------------

HRESULT CIEInputWnd::Navigate(const wchar_t* url, bool wait)
{
    // A null address is refused; the new address becomes the page that OnBeforeNavigate2 lets
    // load.
    if (!url)
        return E_INVALIDARG;
    pageUrl_ = url;
    return CIEBrowser::Navigate(url, wait);
}

HRESULT CIEInputWnd::GetDropTarget(IDropTarget*, IDropTarget** outTarget)
{
    // Files dropped on the page go to the conversation around it.
    return ParentDropTarget(Hwnd(), kKindChat, outTarget);
}

HRESULT CIEInputWnd::OnBeforeNavigate2(IDispatch*, const wchar_t* url, VARIANT*, const wchar_t*, VARIANT*, VARIANT*,
                                       VARIANT_BOOL* cancel)
{
    // Hooks are ensured on every navigation, before it is decided.
    EnsureBrowserHooks();
    const std::wstring target = url ? url : L"";
    // A null address is compared as empty. Only the editor's own page loads; any other address is
    // cancelled, the load stopped, and the address handed to FollowLink with the pane as owner.
    if (IsSamePage(target, pageUrl_))
        return S_OK;
    // A link clicked or dropped into the editor leaves the editor as it is;
    // where the address goes is the link policy's choice.
    if (cancel)
        *cancel = VARIANT_TRUE;
    if (IWebBrowser* browser = Browser())
        browser->Stop();
    FollowLink(Hwnd(), target);
    return S_OK;
}

HRESULT CIEInputWnd::ShowContextMenu(DWORD, POINT* point, IUnknown*, IDispatch*)
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IOleCommandTarget> target;
    if (!document || FAILED(document.As(&target)))
        return S_OK;
    // state(i) reads the entry at index i of this array: 0 Undo, 1 Redo, 2 Cut, 3 Copy, 4 Paste.
    // The cmdf fields start at 0, so if QueryStatus fails every item is grey.
    OLECMD commands[] = {{IDM_UNDO, 0}, {IDM_REDO, 0}, {IDM_CUT, 0}, {IDM_COPY, 0}, {IDM_PASTE, 0}};
    target->QueryStatus(&CGID_MSHTML, static_cast<ULONG>(std::size(commands)), commands, nullptr);
    auto state = [&](size_t i) { return (commands[i].cmdf & OLECMDF_ENABLED) ? MF_ENABLED : MF_GRAYED; };

    ScopedMenu menu(CreatePopupMenu());
    if (!menu.get())
        return S_OK;
    // Uses the point the control passes, or the cursor when none is given.
    POINT at = {};
    if (point)
        at = *point;
    else
        GetCursorPos(&at);
    // Spelling suggestions appear only with InlineSpellCheck on and a checker attached, above a
    // separator that is added only when the checker added items.
    IEditorSpellCheck* spelling = EditorSetting(L"InlineSpellCheck", false) ? spellCheck_.get() : nullptr;
    if (spelling && spelling->AddMenuItems(menu.get(), at))
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING | state(0), kUndoItem, LoadLangString(IDS_UNDO).c_str());
    AppendMenuW(menu.get(), MF_STRING | state(1), kRedoItem, LoadLangString(IDS_REDO).c_str());
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING | state(2), IDM_CUT, LoadLangString(IDS_CUT).c_str());
    AppendMenuW(menu.get(), MF_STRING | state(3), IDM_COPY, LoadLangString(IDS_COPY).c_str());
    AppendMenuW(menu.get(), MF_STRING | state(4), IDM_PASTE, LoadLangString(IDS_PASTE).c_str());
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING, IDM_SELECTALL, LoadLangString(IDS_SELECT_ALL).c_str());
    if (spelling) {
        // The separator goes only where the checker adds something after it.
        const int count = GetMenuItemCount(menu.get());
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        if (!spelling->AddDictionaryItems(menu.get()))
            DeleteMenu(menu.get(), static_cast<UINT>(count), MF_BYPOSITION);
    }

    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; 0 means the menu was
    // dismissed.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Hwnd(), nullptr));
    switch (chosen) {
    case 0:
        break;
    case kUndoItem:
        ExecCommand(IDM_UNDO, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
        break;
    case kRedoItem:
        ExecCommand(IDM_REDO, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
        break;
    case IDM_CUT:
    case IDM_COPY:
    case IDM_PASTE:
    case IDM_SELECTALL:
        ExecCommand(chosen, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
        break;
    default:
        // Any other id goes to the checker unless it lies from kFirstEditCommand up to, but not
        // including, kFirstSpellCommand.
        if (spelling && (chosen < kFirstEditCommand || chosen >= kFirstSpellCommand))
            spelling->OnMenuCommand(chosen);
        break;
    }
    return S_OK;
}

HRESULT CIEInputWnd::OnDocumentComplete(IDispatch*, const wchar_t*, bool isTopLevel)
{
    // Frames are ignored; only the top-level document is set up.
    if (!isTopLevel)
        return S_OK;
    // Design mode makes the page editable; the four editing options are then switched on with the
    // same true variant.
    SetDesignMode(true);
    ScopedVariant on(true);
    for (DWORD command : {static_cast<DWORD>(IDM_KEEPSELECTION), static_cast<DWORD>(IDM_AUTOURLDETECT_MODE),
                          static_cast<DWORD>(IDM_DISABLE_EDITFOCUS_UI),
                          static_cast<DWORD>(IDM_RESPECTVISIBILITY_INDESIGN)})
        ExecCommand(command, OLECMDEXECOPT_DONTPROMPTUSER, on.get(), nullptr);
    // Each completed load drops the previous checker and makes a fresh one only if
    // InlineSpellCheck is on and a factory is set.
    if (spellCheck_) {
        spellCheck_->Detach();
        spellCheck_.reset();
    }
    if (EditorSetting(L"InlineSpellCheck", false) && SpellCheckFactory()) {
        spellCheck_ = SpellCheckFactory()();
        if (spellCheck_)
            spellCheck_->Attach(this);
    }
    return S_OK;
}

HRESULT CIEInputWnd::OnDocKeyPress(IHTMLEventObj* event)
{
    if (!event)
        return S_OK;
    long key = 0;
    if (FAILED(event->get_keyCode(&key)))
        return S_OK;
    // Zeroing the key code, stopping the bubbling and setting returnValue to false keep the
    // character out of the page.
    auto cancel = [event] {
        event->put_keyCode(0);
        event->put_cancelBubble(VARIANT_TRUE);
        ScopedVariant no(false);
        event->put_returnValue(no.value());
    };
    // Enter sends or, with "EnterInsertsReturn", is inserted on its key-up.
    if (key == VK_RETURN) {
        cancel();
        return S_OK;
    }
    // The key code is taken as the typed character; the checker sees it before any smiley
    // replacement.
    const wchar_t typed = static_cast<wchar_t>(key);
    if (spellCheck_)
        spellCheck_->OnKeyTyped(typed);
    // Inline smileys apply only with InlineSmilies on and ShowSmiliesAsTxt off; when
    // TryInlineSmiley uses the character, the character itself is cancelled.
    if (EditorSetting(L"InlineSmilies", false) && !EditorSetting(L"ShowSmiliesAsTxt", false) &&
        insertions_.TryInlineSmiley(typed))
        cancel();
    return S_OK;
}

HRESULT CIEInputWnd::OnDocClick(IHTMLEventObj* event)
{
    return OnSelectionChange(event);
}

// Also reached from insertions_'s callback and from key-ups with a null event; the parent receives
// the event pointer, possibly null, as lParam.
HRESULT CIEInputWnd::OnSelectionChange(IHTMLEventObj* event)
{
    NotifyParent(kSelectionChanged, reinterpret_cast<LPARAM>(event));
    UpdateUI();
    return S_OK;
}

HRESULT CIEInputWnd::UpdateUI()
{
    // Without a format bar nothing is updated; otherwise Bold, Italic and Underline are checked
    // from formatting_.IsLatched.
    if (!FormatBar())
        return S_OK;
    const struct {
        int button;
        DWORD command;
    } kChecks[] = {{kBoldButton, IDM_BOLD}, {kItalicButton, IDM_ITALIC}, {kUnderlineButton, IDM_UNDERLINE}};
    for (const auto& check : kChecks)
        toolbars_.CheckButton(check.button, formatting_.IsLatched(check.command));
    return S_OK;
}

// --- The host window ------------------------------------------------------------------

LRESULT CIEInputWnd::OnNotify(NMHDR* header)
{
    // Tooltip requests are answered by the toolbars first.
    if (!header || toolbars_.OnToolTip(header))
        return 0;
    // Drop-down arrows of the format bar; TBDDRET_DEFAULT is returned whichever button it was.
    if (header->code == TBN_DROPDOWN && header->hwndFrom == FormatBar()) {
        OnFormatBarDropDown(reinterpret_cast<NMTOOLBARW*>(header)->iItem);
        return TBDDRET_DEFAULT;
    }
    return 0;
}

LRESULT CIEInputWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The plain box's EN_CHANGE reaches the parent as kSelectionChanged with lParam 0; its other
    // notifications are dropped.
    if (reinterpret_cast<HWND>(lParam) == plain_.Hwnd()) {
        // Typing in the plain box counts as the caret moving in the page.
        if (HIWORD(wParam) == EN_CHANGE)
            NotifyParent(kSelectionChanged, 0);
        return 0;
    }
    // Any other control command is taken as a toolbar click, with the sending toolbar in lParam.
    OnToolbarCommand(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
    return 0;
}

bool CIEInputWnd::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    // Owner-drawn menu items belong to the smiley menu; every other owner-drawn item is offered to
    // the status line.
    if (item && item->CtlType == ODT_MENU) {
        insertions_.DrawSmileyItem(item);
        return true;
    }
    return toolbars_.DrawStatusLine(item);
}

LRESULT CIEInputWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Commands with no control handle (menus, accelerators) go to the base class.
        if (lParam)
            return OnCommand(wParam, lParam);
        break;
    case WM_SETFOCUS:
        // In plain mode the focus passes straight to the box.
        if (plain_.Hwnd()) {
            SetFocus(plain_.Hwnd());
            return 0;
        }
        break;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_DRAWITEM:
        if (OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item && item->CtlType == ODT_MENU) {
            insertions_.MeasureSmileyItem(item);
            return TRUE;
        }
        break;
    }
    case WM_MENUSELECT:
        // Menu selections are handled here only while the smiley menu is open.
        if (insertions_.MenuOpen()) {
            insertions_.OnMenuSelect(LOWORD(wParam));
            return 0;
        }
        break;
    }
    return CBrowserPane::WindowProc(hwnd, message, wParam, lParam);
}

void CIEInputWnd::OnSize(int, int)
{
    Layout();
}

void CIEInputWnd::Layout()
{
    if (!Hwnd())
        return;
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    // The toolbars take their strips and return the rectangle left for the content, which the
    // plain box or the browser's container then fills.
    const RECT place = toolbars_.Layout(client);
    if (plain_.Hwnd())
        MoveWindow(plain_.Hwnd(), place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    if (CContainer* container = Container())
        container->SetObjectRects(place);
}

void CIEInputWnd::Paint(HDC dc)
{
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    // The frame lines come from the toolbars for the current client size.
    PaintPaneFrame(dc, client, toolbars_.FrameLines(Hwnd(), client));
}

void CIEInputWnd::OnDestroy()
{
    // The spell checker and server_ are detached before the base class's own teardown runs.
    if (spellCheck_) {
        spellCheck_->Detach();
        spellCheck_.reset();
    }
    server_.Detach();
    CBrowserPane::OnDestroy();
}
