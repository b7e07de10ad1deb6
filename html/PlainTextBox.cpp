/*
 * Runs a multiline text box on a rich edit control when Msftedit.dll or Riched20.dll loads, and on
 * a plain edit control otherwise, with rich_ recording which so that later methods send the
 * messages that kind of control understands. Create must come first, since every method works
 * through Hwnd() and several return early while it is null. Text goes in through AppendEntry,
 * SetText and InsertText, each turning line breaks into "\r\n" first, while AppendPicture streams
 * rich text in instead. The window procedure gives both kinds of control the same context menu,
 * offers key presses to keyHandler_ first and keeps Ctrl+A selecting everything; the parent
 * forwards link clicks through OnParentNotify.
 */
#include "html/PlainTextBox.h"

#include "base/FontSet.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "ui/WindowKinds.h"

#include <richedit.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <windowsx.h>

namespace {

// More than any conversation holds; the controls' default stops at 32K or
// 64K characters.
constexpr LPARAM kTextLimit = 16 * 1024 * 1024;

// The class of the newest rich edit control the system has, loaded once
// for the process; null when there is none.
const wchar_t* RichEditClass()
{
    // Static, so the loaded library stays in the process for as long as boxes of its class may be
    // created.
    static ScopedModule library;
    // The lambda runs on the first call only; later calls return the stored name, a stored null
    // included.
    static const wchar_t* className = [] {
        // MSFTEDIT_CLASS belongs to Msftedit.dll and RICHEDIT_CLASSW to Riched20.dll, so each name
        // is returned only after its own library has loaded.
        library.reset(LoadLibraryW(L"Msftedit.dll"));
        if (library)
            return MSFTEDIT_CLASS;
        library.reset(LoadLibraryW(L"Riched20.dll"));
        // A null class name makes Create fall back to the plain "Edit" class.
        return library ? RICHEDIT_CLASSW : static_cast<const wchar_t*>(nullptr);
    }();
    return className;
}

// The controls show a line break only as "\r\n" (a rich edit control takes
// that as one paragraph break).
std::wstring WithControlLineBreaks(const std::wstring& text)
{
    std::wstring out;
    // The 16 extra characters leave room for a few added "\r" characters; more only cost a
    // reallocation.
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // A lone "\r" and a "\r\n" pair both become one "\r\n", and skipping the "\n" keeps the
        // pair from turning into two breaks; "a\r\nb\rc\nd" becomes "a\r\nb\r\nc\r\nd".
        if (c == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (c == L'\n') {
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

CPlainTextBox::~CPlainTextBox()
{
    // The handle is checked with IsWindow because the parent may already have destroyed the
    // control along with its other children.
    if (HWND hwnd = Hwnd(); hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool CPlainTextBox::Create(HWND parent, int controlId, bool readOnly)
{
    if (!parent)
        return false;
    // The control starts at the parent's client size and keeps it until the owner moves it.
    RECT area = {};
    GetClientRect(parent, &area);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (readOnly)
        style |= ES_READONLY;
    const wchar_t* richClass = RichEditClass();
    // The control id travels in the menu parameter, which is how a child window receives its id.
    HWND hwnd = CreateWindowExW(0, richClass ? richClass : L"Edit", L"", style, 0, 0, area.right, area.bottom, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr),
                                nullptr);
    if (!hwnd)
        return false;
    // When subclassing fails, the new control is destroyed so that no window is left behind
    // without a box to manage it.
    if (!Attach(hwnd, kKindNone)) {
        DestroyWindow(hwnd);
        return false;
    }
    // rich_ and readOnly_ are set only after Attach succeeds, so a failed Create leaves both
    // false.
    rich_ = richClass != nullptr;
    readOnly_ = readOnly;
    const LOGFONTW description = UiFontDescription();
    // font_ owns the font, because WM_SETFONT does not, and so it has to live as long as the
    // control does.
    font_.reset(CreateFontIndirectW(&description));
    if (font_)
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (rich_) {
        // EM_EXLIMITTEXT takes the limit in lParam and EM_SETLIMITTEXT takes it in wParam, which
        // is why the two calls differ.
        SendMessageW(hwnd, EM_EXLIMITTEXT, 0, kTextLimit);
        // A rich edit control reports changes and links only when asked to.
        SendMessageW(hwnd, EM_SETEVENTMASK, 0, ENM_CHANGE | (readOnly ? ENM_LINK : 0));
        if (readOnly) {
            // Only read-only boxes detect addresses, matching the ENM_LINK bit asked for above,
            // and get the window background colour set on them.
            SendMessageW(hwnd, EM_AUTOURLDETECT, TRUE, 0);
            SendMessageW(hwnd, EM_SETBKGNDCOLOR, FALSE, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
        }
    } else {
        SendMessageW(hwnd, EM_SETLIMITTEXT, static_cast<WPARAM>(kTextLimit), 0);
    }
    return true;
}

void CPlainTextBox::Insert(const std::wstring& text, bool bold, COLORREF color)
{
    if (rich_) {
        CHARFORMAT2W format = {};
        format.cbSize = sizeof(format);
        format.dwMask = CFM_BOLD | CFM_COLOR;
        // CLR_INVALID selects CFE_AUTOCOLOR, the window text colour, and crTextColor is then
        // ignored; the format applies to the empty selection at the caret, so it is the text
        // inserted next that takes it.
        format.dwEffects = (bold ? CFE_BOLD : 0) | (color == CLR_INVALID ? CFE_AUTOCOLOR : 0);
        format.crTextColor = color == CLR_INVALID ? 0 : color;
        SendMessageW(Hwnd(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    }
    // FALSE keeps appended text out of the undo buffer, so Undo never removes an entry.
    SendMessageW(Hwnd(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(WithControlLineBreaks(text).c_str()));
}

void CPlainTextBox::AppendEntry(const std::vector<Run>& runs)
{
    if (!Hwnd())
        return;
    const LRESULT end = GetWindowTextLengthW(Hwnd());
    // The caret moves to the end first so that EM_REPLACESEL appends instead of replacing whatever
    // the user has selected.
    SendMessageW(Hwnd(), EM_SETSEL, end, end);
    // A separating break is added only when there is already text, so the first entry starts on
    // the first line.
    if (Length() > 0)
        Insert(L"\r\n", false, CLR_INVALID);
    for (const Run& run : runs)
        Insert(run.text, run.bold, run.color);
    SendMessageW(Hwnd(), EM_SCROLLCARET, 0, 0);
}

namespace {

struct RtfSource {
    // Not owned; the string has to outlive the EM_STREAMIN call that reads it.
    const std::string* text;
    size_t offset;
};

// The control calls this again and again, each time asking for up to `size` bytes; it copies the
// next slice and advances offset, and a read of zero bytes ends the stream. For 10000 bytes taken
// in 4096-byte requests it reads 4096, 4096, 1808, then 0.
DWORD CALLBACK ReadRtf(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read)
{
    RtfSource* source = reinterpret_cast<RtfSource*>(cookie);
    const size_t count = std::min<size_t>(static_cast<size_t>(size), source->text->size() - source->offset);
    memcpy(buffer, source->text->data() + source->offset, count);
    source->offset += count;
    *read = static_cast<LONG>(count);
    // Zero tells the control to go on reading.
    return 0;
}

} // namespace

bool CPlainTextBox::AppendPicture(const std::string& dib, int width, int height)
{
    // Only a rich edit control can take a picture as rich text, and empty data or a non-positive
    // size is refused before the box is touched.
    if (!Hwnd() || !rich_ || dib.empty() || width <= 0 || height <= 0)
        return false;
    // The picture goes in as rich text: a device-independent bitmap in hex,
    // its size given in twips (15 to a pixel at 96 dots per inch).
    static const char kHex[] = "0123456789abcdef";
    // \picw and \pich give the size in pixels and the goal values give it in twips: a 40 x 30
    // picture gives \picw40\pich30\picwgoal600\pichgoal450.
    std::string rtf = "{\\rtf1\\ansi{\\pict\\dibitmap0\\picw" + std::to_string(width) + "\\pich"
        + std::to_string(height) + "\\picwgoal" + std::to_string(width * 15) + "\\pichgoal"
        + std::to_string(height * 15) + " ";
    rtf.reserve(rtf.size() + dib.size() * 2 + 8);
    // Each byte becomes two hex digits, high nibble first, so 0xA7 becomes "a7".
    for (unsigned char c : dib) {
        rtf += kHex[c >> 4];
        rtf += kHex[c & 15];
    }
    rtf += "}}";
    const LRESULT end = GetWindowTextLengthW(Hwnd());
    SendMessageW(Hwnd(), EM_SETSEL, end, end);
    if (Length() > 0)
        Insert(L"\r\n", false, CLR_INVALID);
    RtfSource source{&rtf, 0};
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadRtf;
    // SFF_SELECTION inserts the stream at the caret instead of replacing the whole content.
    SendMessageW(Hwnd(), EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
    SendMessageW(Hwnd(), EM_SCROLLCARET, 0, 0);
    // dwError holds the error reported while the stream was read, so zero means the picture went
    // in.
    return stream.dwError == 0;
}

void CPlainTextBox::SetText(const std::wstring& text)
{
    if (!Hwnd())
        return;
    // This replaces all content at once, and the caret is then put at the end so typing continues
    // after the text.
    SetWindowTextW(Hwnd(), WithControlLineBreaks(text).c_str());
    const LRESULT end = GetWindowTextLengthW(Hwnd());
    SendMessageW(Hwnd(), EM_SETSEL, end, end);
}

void CPlainTextBox::InsertText(const std::wstring& text)
{
    if (Hwnd())
        SendMessageW(Hwnd(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(WithControlLineBreaks(text).c_str()));
}

std::wstring CPlainTextBox::Text() const
{
    if (!Hwnd())
        return std::wstring();
    // The extra character is room for the terminator that both reading calls write.
    std::wstring text(static_cast<size_t>(Length()) + 1, L'\0');
    if (rich_) {
        // A rich edit control keeps a paragraph break as "\r" alone.
        GETTEXTEX request = {};
        // cb counts bytes, terminator included, and Length() counts breaks as "\r\n" just as
        // GT_USECRLF returns them, so the buffer fits.
        request.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        request.flags = GT_USECRLF;
        request.codepage = 1200; // UTF-16
        // The string is cut to the count returned, which leaves out the terminator.
        text.resize(static_cast<size_t>(
            SendMessageW(Hwnd(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(text.data()))));
        return text;
    }
    text.resize(static_cast<size_t>(GetWindowTextW(Hwnd(), text.data(), static_cast<int>(text.size()))));
    return text;
}

int CPlainTextBox::Length() const
{
    if (!Hwnd())
        return 0;
    if (rich_) {
        // GTL_USECRLF counts each paragraph break as two characters so the length matches Text();
        // 1200 is the UTF-16 code page.
        GETTEXTLENGTHEX request = {GTL_USECRLF | GTL_NUMCHARS | GTL_PRECISE, 1200};
        return static_cast<int>(SendMessageW(Hwnd(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request), 0));
    }
    return GetWindowTextLengthW(Hwnd());
}

bool CPlainTextBox::OnParentNotify(const NMHDR* header)
{
    // False for anything other than this box's EN_LINK, so the parent handles it itself.
    if (!header || !Hwnd() || header->hwndFrom != Hwnd() || header->code != EN_LINK)
        return false;
    const auto* link = reinterpret_cast<const ENLINK*>(header);
    // Other mouse messages over a link, or a missing handler, still count as handled, so the
    // parent takes no action of its own.
    if (link->msg != WM_LBUTTONUP || !linkHandler_)
        return true;
    const CHARRANGE range = link->chrg;
    // Empty or reversed ranges and ranges of more than 4096 characters are dropped without calling
    // the handler.
    if (range.cpMax <= range.cpMin || range.cpMax - range.cpMin > 4096)
        return true;
    // One extra character for the terminator that EM_GETTEXTRANGE writes; the string is then cut
    // to the count it returns.
    std::wstring url(static_cast<size_t>(range.cpMax - range.cpMin) + 1, L'\0');
    TEXTRANGEW request = {range, url.data()};
    url.resize(static_cast<size_t>(SendMessageW(Hwnd(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&request))));
    linkHandler_(url);
    return true;
}

void CPlainTextBox::SelectAll()
{
    if (!rich_) {
        // Selecting from 0 to -1 takes all the text of a plain edit control.
        SendMessageW(Hwnd(), EM_SETSEL, 0, -1);
        return;
    }
    // Everything but the paragraph mark a rich edit control keeps at the
    // end, which would come along as a line break when copied.
    GETTEXTLENGTHEX request = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    // Counted without GTL_USECRLF, so the number is in the control's own character positions,
    // which is what EM_SETSEL takes.
    const LRESULT length = SendMessageW(Hwnd(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request), 0);
    SendMessageW(Hwnd(), EM_SETSEL, 0, length);
}

ScopedMenu CPlainTextBox::MakeContextMenu() const
{
    ScopedMenu menu(CreatePopupMenu());
    // The menu comes back null when CreatePopupMenu failed, which WindowProc checks, and empty
    // when there is no window.
    if (!menu.get() || !Hwnd())
        return menu;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Cut and Copy are enabled only while a selection exists.
    const bool selected = end > start;
    auto add = [&](UINT id, UINT label, bool enabled) {
        AppendMenuW(menu.get(), MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, LoadLangString(label).c_str());
    };
    if (!readOnly_) {
        // Undo, Redo, Cut and Paste appear only in editable boxes, and Redo only on a rich edit
        // control, which is the one that handles EM_REDO.
        add(WM_UNDO, IDS_UNDO, SendMessageW(Hwnd(), EM_CANUNDO, 0, 0) != 0);
        if (rich_)
            add(EM_REDO, IDS_REDO, SendMessageW(Hwnd(), EM_CANREDO, 0, 0) != 0);
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        add(WM_CUT, IDS_CUT, selected);
    }
    add(WM_COPY, IDS_COPY, selected);
    if (!readOnly_)
        add(WM_PASTE, IDS_PASTE, IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    // Select all is enabled only while the box has text.
    add(kSelectAllCommand, IDS_SELECT_ALL, Length() > 0);
    return menu;
}

void CPlainTextBox::RunMenuCommand(UINT id)
{
    if (!Hwnd())
        return;
    // The five message ids are sent to the control as they are, with no parameters;
    // kSelectAllCommand goes through SelectAll, and a 0 from a dismissed menu falls to default.
    switch (id) {
    case WM_UNDO:
    case EM_REDO:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
        SendMessageW(Hwnd(), id, 0, 0);
        break;
    case kSelectAllCommand:
        SelectAll();
        break;
    default:
        break;
    }
}

LRESULT CPlainTextBox::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CONTEXTMENU: {
        // A rich edit control has no menu of its own; the plain edit control's
        // would differ from it, so both get this one.
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (at.x == -1 && at.y == -1) {
            // From the keyboard: at the caret.
            GetCaretPos(&at);
            // GetCaretPos gives client coordinates, so they are converted before being handed to
            // TrackPopupMenu.
            ClientToScreen(hwnd, &at);
        }
        ScopedMenu menu = MakeContextMenu();
        if (!menu.get())
            return 0;
        // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, so the command runs
        // right here; the result is 0 when the menu is dismissed.
        const UINT chosen = static_cast<UINT>(TrackPopupMenu(
            menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
        RunMenuCommand(chosen);
        return 0;
    }
    case WM_KEYDOWN:
        // Each key-down clears the flag first, so a flag left over from an earlier key cannot
        // swallow an unrelated character.
        swallowChar_ = false;
        if (keyHandler_ &&
            keyHandler_(static_cast<UINT>(wParam), GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0)) {
            // The WM_CHAR that this key-down produces is then dropped by the WM_CHAR case below.
            swallowChar_ = true;
            return 0;
        }
        break;
    case WM_CHAR:
        if (swallowChar_) {
            // The flag is cleared so that only the one character following the used key-down is
            // dropped.
            swallowChar_ = false;
            return 0;
        }
        // Ctrl+A selects everything, as in every other text box of the system.
        if (wParam == 1) {
            // A character code of 1 is what Ctrl+A produces.
            SelectAll();
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // Enter and Tab belong to the box's owner, not to a dialog around it.
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
