/*
 * Drives the editor page's formatting through its MSHTML editing commands. Run executes a command
 * without prompting the user. IsLatched asks the document's command target whether a toggle is on,
 * and CommandNumber and CommandText read a command's current value. ReadFormat and ApplyFormat
 * select the whole text around their commands and clear the selection afterwards. The Choose
 * methods get a colour or size from a picker or menu and apply it to the selection, or to the
 * whole text when the editor is simple.
 */
#include "conversation/EditorFormatting.h"

#include "base/ComTypes.h"
#include "base/ScopedHandle.h"
#include "conversation/IEInputWnd.h"
#include "html/IEBrowser.h"
#include "ui/ColourPickerMenu.h"

#include <docobj.h>
#include <mshtmcid.h>

using Microsoft::WRL::ComPtr;

namespace {

// A colour of 0 would read as "no colour" to the control: near-black
// stands in for black.
constexpr COLORREF kBlackStandIn = 0x10000;
// Longest font face name kept when reading: longer names are cut to 32 characters.
constexpr size_t kMaxFaceRead = 32;

// A number needs no clearing, so a plain VARIANT carries it.
VARIANT NumberVariant(long number)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

// The colour picker menu below the button: a palette click or "More
// Colors..." gives a colour; a choice that picked none (a click beside the
// palette picture) changes nothing.
bool DefaultColorPicker(HWND owner, int, const RECT& anchor, COLORREF* color)
{
    CColourPickerMenu picker;
    // Track returns zero when the menu closed without a choice, and the menu opens at the anchor's
    // bottom-left, below the button.
    const int chosen = picker.Track(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL | TPM_LEFTBUTTON, anchor.left,
                                    anchor.bottom, owner, &anchor);
    // The colour is read from the picker's current target apart from the returned item, so both
    // checks are needed.
    const COLORREF picked = picker.Picked(CColourPickerMenu::CurrentTarget());
    if (!chosen || picked == kNoColour)
        return false;
    *color = picked;
    return true;
}

} // namespace

// The colour menu is the default picker, and SetColorPicker can replace it.
CEditorFormatting::CEditorFormatting(CIEBrowser& page) : page_(page), colorPicker_(DefaultColorPicker) {}

void CEditorFormatting::Run(DWORD command, VARIANT* value)
{
    page_.ExecCommand(command, OLECMDEXECOPT_DONTPROMPTUSER, value, nullptr);
}

bool CEditorFormatting::IsLatched(DWORD command)
{
    ComPtr<IHTMLDocument2> document = page_.Document();
    ComPtr<IOleCommandTarget> target;
    if (!document || FAILED(document.As(&target)))
        return false;
    // One command is queried in the MSHTML command group, and the call fills in its cmdf flags.
    OLECMD query = {command, 0};
    if (FAILED(target->QueryStatus(&CGID_MSHTML, 1, &query, nullptr)))
        return false;
    return (query.cmdf & OLECMDF_LATCHED) != 0;
}

std::optional<long> CEditorFormatting::CommandNumber(DWORD command)
{
    ScopedVariant out;
    // With no input and an out VARIANT, the command reports its current value instead of changing
    // anything.
    if (FAILED(page_.ExecCommand(command, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, out.get())))
        return std::nullopt;
    ScopedVariant number;
    // An empty or null result gives no value, which leaves the caller's default in place. Other
    // types are converted to a 32-bit integer, so a string "3" also yields 3.
    if (out.value().vt == VT_EMPTY || out.value().vt == VT_NULL ||
        FAILED(VariantChangeType(number.get(), out.get(), 0, VT_I4)))
        return std::nullopt;
    return number.value().lVal;
}

std::optional<std::wstring> CEditorFormatting::CommandText(DWORD command)
{
    ScopedVariant out;
    if (FAILED(page_.ExecCommand(command, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, out.get())) ||
        out.value().vt != VT_BSTR || !out.value().bstrVal)
        return std::nullopt;
    return std::wstring(out.value().bstrVal, SysStringLen(out.value().bstrVal));
}

bool CEditorFormatting::ReadFormat(FontRecord* record)
{
    if (!record || !page_.Document())
        return false;
    // Selecting all makes the queries below describe the whole text rather than the caret, and the
    // selection is cleared again at the end.
    Run(IDM_SELECTALL);
    FontRecord read;
    read.bold = IsLatched(IDM_BOLD);
    read.italic = IsLatched(IDM_ITALIC);
    read.underline = IsLatched(IDM_UNDERLINE);
    if (std::optional<std::wstring> face = CommandText(IDM_FONTNAME))
        read.face = face->substr(0, kMaxFaceRead);
    if (std::optional<long> size = CommandNumber(IDM_FONTSIZE))
        read.size = ClampFontSize(*size);
    if (std::optional<long> color = CommandNumber(IDM_FORECOLOR))
        read.textColor = static_cast<COLORREF>(*color);
    if (std::optional<long> color = CommandNumber(IDM_BACKCOLOR))
        read.textBackground = static_cast<COLORREF>(*color);
    // A page colour that is unset or not "#rrggbb" is the window colour.
    read.pageColor = GetSysColor(COLOR_WINDOW);
    ComPtr<IHTMLBodyElement> body;
    // bgColor comes back as a string, and ParseHexColor decides whether it has the #rrggbb form.
    if (ComPtr<IHTMLElement> element = page_.Body(); element && SUCCEEDED(element.As(&body))) {
        ScopedVariant color;
        if (SUCCEEDED(body->get_bgColor(color.Receive())) && color.value().vt == VT_BSTR && color.value().bstrVal) {
            if (std::optional<COLORREF> parsed = ParseHexColor(color.value().bstrVal))
                read.pageColor = *parsed;
        }
    }
    Run(IDM_CLEARSELECTION);
    *record = read;
    return true;
}

void CEditorFormatting::ApplyFormat(const FontRecord& record, bool asDefault)
{
    // As a default, the record becomes the compose settings for text typed later. Otherwise each
    // command below works on the whole current text.
    if (asDefault) {
        ScopedVariant on(true);
        Run(IDM_HTMLEDITMODE, on.get());
        ScopedVariant settings(ComposeSettings(record).c_str());
        Run(IDM_COMPOSESETTINGS, settings.get());
    } else {
        Run(IDM_SELECTALL);
        if (record.bold)
            Run(IDM_BOLD);
        if (record.italic)
            Run(IDM_ITALIC);
        if (record.underline)
            Run(IDM_UNDERLINE);
        ScopedVariant face(record.face.c_str());
        Run(IDM_FONTNAME, face.get());
        // The size is clamped before it is sent, so an out-of-range record size still gives a
        // valid size.
        VARIANT size = NumberVariant(ClampFontSize(record.size));
        Run(IDM_FONTSIZE, &size);
        VARIANT color = NumberVariant(static_cast<long>(record.textColor));
        Run(IDM_FORECOLOR, &color);
        VARIANT background = NumberVariant(static_cast<long>(record.textBackground));
        Run(IDM_BACKCOLOR, &background);
        Run(IDM_CLEARSELECTION);
    }
    // The page colour is set in both cases, outside the selection commands.
    page_.SetBackgroundColor(record.pageColor);
}

CurrentFormat CEditorFormatting::ReadCurrentFormat()
{
    CurrentFormat format;
    format.bold = IsLatched(IDM_BOLD);
    format.italic = IsLatched(IDM_ITALIC);
    format.underline = IsLatched(IDM_UNDERLINE);
    // Unlike ReadFormat, this makes no selection and ignores an empty face, so the result
    // describes the caret and keeps CurrentFormat's default face.
    if (std::optional<std::wstring> face = CommandText(IDM_FONTNAME); face && !face->empty())
        format.face = face->substr(0, kMaxFaceRead);
    if (std::optional<long> size = CommandNumber(IDM_FONTSIZE))
        format.size = ClampFontSize(*size);
    if (std::optional<long> color = CommandNumber(IDM_FORECOLOR))
        format.color = static_cast<COLORREF>(*color);
    if (std::optional<long> color = CommandNumber(IDM_BACKCOLOR))
        format.background = static_cast<COLORREF>(*color);
    return format;
}

void CEditorFormatting::SelectAllIfSimple()
{
    // In a simple editor, formatting covers the whole message. Elsewhere a choice affects only the
    // selection or the caret.
    if (simple_)
        Run(IDM_SELECTALL);
}

void CEditorFormatting::ChooseFont()
{
    SelectAllIfSimple();
    page_.ExecCommand(IDM_FONT, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
}

void CEditorFormatting::ChooseColor(HWND owner, int button, const RECT& anchor)
{
    COLORREF color = 0;
    // Nothing happens without a picker or when the picker reports a cancel.
    if (!colorPicker_ || !colorPicker_(owner, button, anchor, &color))
        return;
    // The page colour button colours the page itself, so no selection is made.
    if (button == CIEInputWnd::kPageColorButton) {
        page_.SetBackgroundColor(color);
        return;
    }
    SelectAllIfSimple();
    // A picked black (0) is sent as kBlackStandIn. Buttons other than the text colour button set
    // the text background.
    VARIANT value = NumberVariant(static_cast<long>(color == 0 ? kBlackStandIn : color));
    Run(button == CIEInputWnd::kTextColorButton ? IDM_FORECOLOR : IDM_BACKCOLOR, &value);
}

void CEditorFormatting::ChooseSize(HWND owner, const RECT& button)
{
    ScopedMenu menu(CreatePopupMenu());
    if (!menu.get())
        return;
    // Each item's command id is its size, so the returned id is the size itself.
    for (UINT size = 1; size <= 7; ++size)
        AppendMenuW(menu.get(), MF_STRING, size, std::to_wstring(size).c_str());
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN,
                                                         button.left, button.bottom, 0, owner, nullptr));
    // With TPM_RETURNCMD a closed menu returns 0, which this range check rejects.
    if (chosen < 1 || chosen > 7)
        return;
    SelectAllIfSimple();
    VARIANT value = NumberVariant(static_cast<long>(chosen));
    Run(IDM_FONTSIZE, &value);
}
