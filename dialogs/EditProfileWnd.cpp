/*
 * A top-level window edits the account's profile in a CIEInputWnd HTML editor, with a label and
 * Apply and Cancel buttons. OpenProfileEditor builds it once, restores its saved placement on the
 * first show and focuses the editor. Build creates the window, editor and controls and loads the
 * profile as XHTML. Save converts the editor's HTML through the session into an IM object, checks
 * its XHTML length against the limit, stores it as the profile and closes. Close saves the
 * placement and destroys the window; WM_NCDESTROY drops the session.
 */
#include "dialogs/EditProfileWnd.h"

#include "aim/AccValues.h"
#include "aim/LayerRefusal.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Foreground.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/UiFont.h"
#include "base/WindowPlacement.h"
#include "conversation/IEInputWnd.h"
#include "dialogs/ProfileText.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

constexpr wchar_t kPlacementKey[] = L"EditProfile";
constexpr wchar_t kEditorPage[] = L"res://VLMMedia.dll/Input.htm";
constexpr wchar_t kHtmlMime[] = L"text/html";
constexpr wchar_t kXhtmlMime[] = L"application/xhtml+xml";
// Every format button but those that act on a conversation.
constexpr DWORD kEditorButtons = 0x65FF0;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

// Gives an empty string for null content or a failed conversion, so the editor then starts empty.
std::wstring XhtmlOf(IAccIm* content)
{
    ScopedBstr text;
    if (!content || FAILED(content->GetConvertedText(ScopedBstr(kXhtmlMime).get(), text.Receive())))
        return std::wstring();
    return text.Text();
}

// The account's profile limit, when the layer reports it as a number.
std::optional<long> ProfileLimit(IAccSession* session)
{
    ScopedVariant value;
    if (FAILED(ReadVariant(session, AccSessionProp::ProfileLimit, value)))
        return std::nullopt;
    switch (value.value().vt) {
    case VT_I4:
        return value.value().lVal;
    case VT_I2:
        return value.value().iVal;
    case VT_INT:
        return value.value().intVal;
    default:
        return std::nullopt;
    }
}

} // namespace

CEditProfileWnd::CEditProfileWnd() = default;

CEditProfileWnd::~CEditProfileWnd()
{
    if (Hwnd())
        DestroyWindow(Hwnd());
}

bool CEditProfileWnd::OpenProfileEditor(IAccSession* session)
{
    if (!session)
        return false;
    // session_ is taken only when the window is built; a call while the window exists just shows
    // it with its first session.
    if (!Hwnd()) {
        session_ = session;
        if (!Build()) {
            // Tears down whatever was made, so the next call starts from nothing.
            ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
            if (Hwnd())
                DestroyWindow(Hwnd());
            editor_.reset();
            session_.Reset();
            return false;
        }
    }
    // A hidden window gets its saved placement, or SW_SHOWNORMAL when none is stored; a visible
    // one is restored from minimised or maximised.
    if (!IsWindowVisible(Hwnd())) {
        if (!RestoreWindowPlacement(Settings(), Hwnd(), kPlacementKey))
            ShowWindow(Hwnd(), SW_SHOWNORMAL);
    } else {
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
    }
    BringToForeground(Hwnd());
    if (editor_ && editor_->Hwnd())
        SetFocus(editor_->Hwnd());
    return true;
}

bool CEditProfileWnd::Build()
{
    if (!RegisterMainClass())
        return false;
    const std::wstring name = ReadText(session_.Get(), AccSessionProp::Identity);
    const std::wstring caption = LoadLangString(IDS_EDIT_PROFILE_TITLE);
    // An empty identity leaves just the caption; otherwise the name follows after " - ".
    const std::wstring title = name.empty() ? caption : caption + L" - " + name;
    // The outer size is worked out from the client size, so the client area is exactly
    // kClientWidth by kClientHeight.
    const SIZE outer = OuterSizeForClient({kClientWidth, kClientHeight}, kStyle, kExStyle);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(kExStyle, kMainClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer.cx, outer.cy, nullptr, nullptr, instance, nullptr);
    if (!hwnd || !Attach(hwnd, kKindProfileEditor))
        return false;
    editor_ = std::make_unique<CIEInputWnd>(name);
    if (!editor_->CreateEditor(hwnd, kEditorPage, session_.Get(), kEditorId, 0, kEditorButtons))
        return false;
    editor_->SetBarVisible(CIEInputWnd::kStatusLine, false);
    editor_->SetBarVisible(CIEInputWnd::kSendBar, false);
    struct Control {
        int id;
        const wchar_t* windowClass;
        DWORD style;
        UINT text;
    } controls[] = {
        {kLabelId, WC_STATICW, SS_LEFT | SS_ENDELLIPSIS, IDS_EDIT_PROFILE_LABEL},
        {kOkId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, IDS_APPLY},
        {kCancelId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, IDS_CANCEL},
    };
    for (const Control& control : controls) {
        // Made at 10×10; the Layout call below gives them their real places.
        HWND child = CreateWindowExW(0, control.windowClass, LoadLangString(control.text).c_str(),
                                     WS_CHILD | WS_VISIBLE | control.style, 0, 0, 10, 10, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        if (!child)
            return false;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    }
    RECT client;
    GetClientRect(hwnd, &client);
    // The controls exist only after the window, so they are placed here from its current client
    // size.
    Layout(client.right, client.bottom);
    LoadProfile();
    return true;
}

void CEditProfileWnd::LoadProfile()
{
    ComPtr<IAccIm> profile = ReadObject<IAccIm>(session_.Get(), AccSessionProp::Profile);
    const std::wstring xhtml = XhtmlOf(profile.Get());
    editor_->SetMessageHtml(xhtml);
    // A background colour read from the profile's XHTML is applied to the editor page.
    if (std::optional<std::wstring> color = ProfileBackgroundColor(xhtml))
        editor_->SetPageColor(*color);
}

// Example for a 400×300 client: editor 380×225 at (10, 10), label at y 240, Apply at (265, 265)
// and Cancel at (330, 265), each 60×25.
void CEditProfileWnd::Layout(int width, int height)
{
    if (editor_ && editor_->Hwnd())
        MoveWindow(editor_->Hwnd(), 10, 10, width - 20, height - 75, TRUE);
    MoveWindow(GetDlgItem(Hwnd(), kLabelId), 10, height - 60, width - 20, 20, TRUE);
    MoveWindow(GetDlgItem(Hwnd(), kOkId), width - 135, height - 35, 60, 25, TRUE);
    MoveWindow(GetDlgItem(Hwnd(), kCancelId), width - 70, height - 35, 60, 25, TRUE);
}

bool CEditProfileWnd::Save()
{
    if (!Hwnd() || !editor_ || !session_)
        return false;
    std::wstring html;
    if (!editor_->GetMessageHtml(&html))
        return false;
    ComPtr<IAccIm> content;
    if (FAILED(session_->CreateIm(ScopedBstr(html).get(), ScopedBstr(kHtmlMime).get(), &content)) || !content)
        return false;
    const std::wstring xhtml = XhtmlOf(content.Get());
    // The check uses the length, in wide characters, of the XHTML the profile is converted to.
    if (!ProfileFitsLimit(ProfileLimit(session_.Get()), xhtml.size())) {
        ShowErrorBox(Hwnd(), IDS_TEXT_TOO_LONG, MB_ICONINFORMATION | MB_SETFOREGROUND);
        return false;
    }
    ScopedVariant value;
    value.get()->vt = VT_DISPATCH;
    value.get()->pdispVal = content.Get();
    // Gives the variant its own reference next to the one content holds.
    content->AddRef();
    const HRESULT stored = session_->put_Property(AccSessionProp::Profile, value.value());
    // On refusal the window stays open, so the text can be shortened and applied again.
    if (FAILED(stored)) {
        ShowLayerRefusal(Hwnd(), stored);
        return false;
    }
    Close();
    return true;
}

void CEditProfileWnd::Close()
{
    if (!Hwnd())
        return;
    // Placement is saved before destruction, while the window still exists.
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

LRESULT CEditProfileWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_GETMINMAXINFO:
        // The minimum client size equals the starting size.
        SetMinimumClientSize(*reinterpret_cast<MINMAXINFO*>(lParam), {kClientWidth, kClientHeight}, kStyle, kExStyle);
        return 0;
    case WM_SETFOCUS:
        if (editor_ && editor_->Hwnd())
            SetFocus(editor_->Hwnd());
        return 0;
    // Enter inserts a line break in the profile instead of reaching any other handling; returning
    // 1 marks the key as handled.
    case CIEInputWnd::kUnhandledKey: {
        const auto* key = reinterpret_cast<const EditorKey*>(lParam);
        if (key && key->key == VK_RETURN && editor_) {
            editor_->InsertLineBreak();
            return 1;
        }
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kOkId:
            Save();
            return 0;
        case kCancelId:
        // Cancel and IDCANCEL both close without saving.
        case IDCANCEL:
            Close();
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        // Routing WM_CLOSE through Close keeps the window placement saved.
        Close();
        return 0;
    case WM_NCDESTROY: {
        // The session is released after default handling, so the next OpenProfileEditor builds
        // again with its own session.
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        session_.Reset();
        return result;
    }
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
