/*
 * Inserts content into the message editor page: smileys from a set shared by the whole process,
 * links, pictures, spaces, and a link for the word just typed. The smiley set lives in one static
 * shared pointer, so every editor sees the set last given to SetSmileySet. Each call copies that
 * pointer while it works. ChooseSmiley builds an owner-drawn popup menu. While the menu is open,
 * OnMenuSelect, MeasureSmileyItem and DrawSmileyItem rely on menuSmileys_ and highlightedSmiley_,
 * which hold values only during the menu. Text before the caret is reached through a collapsed
 * range whose start is moved back.
 */
#include "conversation/EditorInsertions.h"

#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/ScopedHandle.h"
#include "conversation/MessageHtml.h"
#include "conversation/MessageTemplate.h"
#include "html/IEBrowser.h"
#include "ui/InputDialogs.h"

#include <commdlg.h>
#include <gdiplus.h>
#include <mshtmcid.h>

using Microsoft::WRL::ComPtr;

namespace {

// Group under which the account's message settings are read, together with this editor's screen
// name.
constexpr wchar_t kSettingsGroup[] = L"Settings.MSG";
// How far back the word at the caret is looked for.
constexpr long kMaxWordBeforeCaret = 256;
// Side of one smiley menu cell in pixels. A label cell is three cells wide, e.g. 72 for 24-pixel
// cells.
constexpr UINT kSmileyCellSize = 24;
constexpr UINT kSmileyLabelWidth = 3 * kSmileyCellSize;
// Two non-breaking spaces, which the page does not collapse as it would plain spaces.
const wchar_t kSpaces[] = L"&nbsp;&nbsp;";

std::shared_ptr<const SmileySet>& SharedSmileys()
{
    // One set for the whole process, empty until SetSmileySet is called. Callers copy the pointer,
    // so a set that is replaced meanwhile stays alive while in use.
    static std::shared_ptr<const SmileySet> set;
    return set;
}

// The text range of `characters` before the caret; null without a
// document or a selection.
ComPtr<IHTMLTxtRange> RangeBeforeCaret(const CIEBrowser& page, long characters)
{
    ComPtr<IHTMLDocument2> document = page.Document();
    ComPtr<IHTMLSelectionObject> selection;
    ComPtr<IDispatch> dispatch;
    ComPtr<IHTMLTxtRange> range;
    if (!document || FAILED(document->get_selection(&selection)) || !selection ||
        FAILED(selection->createRange(&dispatch)) || !dispatch || FAILED(dispatch.As(&range)))
        return nullptr;
    // Collapsing to the start leaves an empty range at the caret, or at the start of a selection.
    // Moving its start back then covers up to `characters` characters, fewer near the start of the
    // text.
    range->collapse(VARIANT_TRUE);
    ScopedBstr unit(L"character");
    long moved = 0;
    range->moveStart(unit.get(), -characters, &moved);
    return range;
}

bool DefaultPictureDialog(HWND owner, std::wstring* path)
{
    wchar_t file[MAX_PATH] = {};
    // Display text and pattern alternate, each ending in a null. The literal's own terminator ends
    // the list.
    static const wchar_t kFilter[] = L"*.gif;*.jpg;*.jpeg;*.png;*.bmp\0*.gif;*.jpg;*.jpeg;*.png;*.bmp\0";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = ARRAYSIZE(file);
    // OFN_NOCHANGEDIR leaves the process's current directory as it was before the dialog.
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return false;
    *path = file;
    return true;
}

} // namespace

// Links come from AskLink and pictures from the file dialog, and `inserted` runs after each smiley
// is pasted.
CEditorInsertions::CEditorInsertions(CIEBrowser& page, std::wstring screenName, std::function<void()> inserted)
    : page_(page)
    , screenName_(std::move(screenName))
    , inserted_(std::move(inserted))
    , linkDialog_(AskLink)
    , pictureDialog_(DefaultPictureDialog)
{
}

void CEditorInsertions::SetSmileySet(std::shared_ptr<const SmileySet> set)
{
    // Replaces the set for every editor of the process. A null set makes smiley insertion and the
    // menu do nothing.
    SharedSmileys() = std::move(set);
}

std::shared_ptr<const SmileySet> CEditorInsertions::SmileySetOfProcess()
{
    return SharedSmileys();
}

bool CEditorInsertions::Setting(const wchar_t* key, bool def) const
{
    return ReadAccountBool(Settings(), kSettingsGroup, screenName_, key, def);
}

// --- Smileys --------------------------------------------------------------------------------

void CEditorInsertions::InsertSmiley(size_t index)
{
    std::shared_ptr<const SmileySet> set = SharedSmileys();
    if (!set || index >= set->smileys.size())
        return;
    const Smiley& smiley = set->smileys[index];
    // With ShowSmiliesAsTxt on, the first shortcut is pasted as escaped text instead of the
    // picture.
    if (Setting(L"ShowSmiliesAsTxt", false))
        page_.PasteHtml(EscapeHtml(smiley.FirstShortcut()));
    else
        page_.PasteHtml(SmileyHtml(smiley.pictureFile, smiley.FirstShortcut()));
    if (inserted_)
        inserted_();
}

bool CEditorInsertions::TryInlineSmiley(wchar_t typed)
{
    std::shared_ptr<const SmileySet> set = SharedSmileys();
    if (!set || set->smileys.empty())
        return false;
    // FindInlineSmiley asks for as many characters before the caret as it needs to match the typed
    // character against the set.
    const auto match = FindInlineSmiley(*set, typed, [this](size_t n) { return TextBeforeCaret(n); });
    if (!match)
        return false;
    // Select what was typed of the shortcut so the smiley replaces it.
    if (match->charactersBefore > 0) {
        if (ComPtr<IHTMLTxtRange> range = RangeBeforeCaret(page_, static_cast<long>(match->charactersBefore)))
            range->select();
    }
    InsertSmiley(match->smiley);
    return true;
}

void CEditorInsertions::ChooseSmiley(HWND owner, const RECT& button)
{
    std::shared_ptr<const SmileySet> set = SharedSmileys();
    if (!set || set->smileys.empty())
        return;
    ScopedMenu menu(CreatePopupMenu());
    if (!menu.get())
        return;
    const size_t count = set->smileys.size();
    const UINT last = SmileyMenuLastId(count);
    // Some ids start a new column with MF_MENUBREAK. Label ids and ids without a smiley are
    // disabled, so they cannot be chosen.
    for (UINT id = 1; id <= last; ++id) {
        UINT flags = MF_OWNERDRAW;
        if (id > 1 && StartsSmileyMenuColumn(id))
            flags |= MF_MENUBREAK;
        if (IsSmileyMenuLabel(id) || !SmileyOfMenuId(id, count))
            flags |= MF_DISABLED;
        // For owner-drawn items this argument is item data, so the id itself is passed instead of
        // a string.
        AppendMenuW(menu.get(), flags, id, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)));
    }
    // Keeping the set that the ids were built from lets the draw and select handlers use it even
    // if the process set is replaced meanwhile.
    menuSmileys_ = set;
    highlightedSmiley_.reset();
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_LEFTALIGN, button.left, button.bottom, 0, owner, nullptr));
    // Resetting after the menu closes makes later select and draw messages find no set and do
    // nothing.
    menuSmileys_.reset();
    highlightedSmiley_.reset();
    if (const std::optional<size_t> index = SmileyOfMenuId(chosen, count))
        InsertSmiley(*index);
}

void CEditorInsertions::OnMenuSelect(UINT id)
{
    if (!menuSmileys_)
        return;
    highlightedSmiley_ = SmileyOfMenuId(id, menuSmileys_->smileys.size());
    // The label cells show the highlighted smiley: draw them again.
    if (HWND menuWindow = FindWindowW(L"#32768", nullptr))
        InvalidateRect(menuWindow, nullptr, FALSE);
}

void CEditorInsertions::MeasureSmileyItem(MEASUREITEMSTRUCT* item) const
{
    // A label shares its column with four smileys, so the column is as
    // wide as a short name needs.
    item->itemWidth = IsSmileyMenuLabel(item->itemID) ? kSmileyLabelWidth : kSmileyCellSize;
    item->itemHeight = kSmileyCellSize;
}

void CEditorInsertions::DrawSmileyItem(const DRAWITEMSTRUCT* item) const
{
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
    ScopedGdiObject brush(CreateSolidBrush(back));
    if (brush)
        FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(brush.get()));
    if (!menuSmileys_)
        return;
    const size_t count = menuSmileys_->smileys.size();
    if (IsSmileyMenuLabel(item->itemID)) {
        // The set's name, or the highlighted smiley's name and shortcut.
        std::wstring label = menuSmileys_->name;
        // The index is checked against the count because highlightedSmiley_ is taken from whatever
        // id is selected.
        if (highlightedSmiley_ && *highlightedSmiley_ < count) {
            const Smiley& smiley = menuSmileys_->smileys[*highlightedSmiley_];
            // A smiley named Smile with shortcut :) shows "Smile :)". An unnamed one shows only
            // ":)".
            label = smiley.name.empty() ? smiley.FirstShortcut() : smiley.name + L" " + smiley.FirstShortcut();
        }
        RECT area = item->rcItem;
        SetBkMode(item->hDC, TRANSPARENT);
        ::SetTextColor(item->hDC, GetSysColor(COLOR_MENUTEXT));
        DrawTextW(item->hDC, label.c_str(), static_cast<int>(label.size()), &area,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        return;
    }
    const std::optional<size_t> index = SmileyOfMenuId(item->itemID, count);
    if (!index)
        return;
    const Smiley& smiley = menuSmileys_->smileys[*index];
    // The picture is loaded from its file on each draw and drawn at its own size, 2 pixels in from
    // the cell's corner.
    Gdiplus::Bitmap picture(smiley.pictureFile.c_str());
    if (picture.GetLastStatus() == Gdiplus::Ok) {
        Gdiplus::Graphics graphics(item->hDC);
        graphics.DrawImage(&picture, static_cast<INT>(item->rcItem.left + 2), static_cast<INT>(item->rcItem.top + 2));
        return;
    }
    // Without the picture, the shortcut says which smiley it is.
    RECT area = item->rcItem;
    OffsetRect(&area, 2, 2);
    SetBkMode(item->hDC, TRANSPARENT);
    const std::wstring text = smiley.FirstShortcut();
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &area,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

// --- Links, pictures and text -----------------------------------------------------------------

void CEditorInsertions::InsertLink(HWND owner)
{
    std::wstring href;
    std::wstring text;
    // Inside a link, the dialog starts with that link's address and text, and the result replaces
    // the link. Otherwise the selected text is the starting text and the link is pasted.
    const bool inLink = page_.IsSelectionInLink();
    if (inLink)
        page_.GetSelectionLink(&href, &text);
    else
        page_.GetSelectedText(&text);
    if (!linkDialog_ || !linkDialog_(owner, &href, &text))
        return;
    // LinkHtml can refuse the pair, and then nothing changes.
    const std::optional<std::wstring> html = LinkHtml(href, text);
    if (!html)
        return;
    if (inLink)
        page_.SetSelectionParentHtml(*html);
    else
        page_.PasteHtml(*html);
}

void CEditorInsertions::InsertPicture(HWND owner)
{
    std::wstring path;
    if (!pictureDialog_ || !pictureDialog_(owner, &path) || path.empty())
        return;
    ScopedVariant file(path.c_str());
    // The page's image command inserts the chosen file, and the caret then moves to the end of the
    // text.
    page_.ExecCommand(IDM_IMAGE, OLECMDEXECOPT_DONTPROMPTUSER, file.get(), nullptr);
    page_.MoveCaretToEnd();
}

void CEditorInsertions::InsertSpaces()
{
    page_.PasteHtml(kSpaces);
}

std::wstring CEditorInsertions::TextBeforeCaret(size_t characters)
{
    // Without a document or a selection the result is an empty string.
    ComPtr<IHTMLTxtRange> range = RangeBeforeCaret(page_, static_cast<long>(characters));
    if (!range)
        return std::wstring();
    ScopedBstr text;
    range->get_text(text.Receive());
    return text.Text();
}

void CEditorInsertions::LinkWordAtCaret()
{
    // Nothing is done inside an existing link, so links are not nested.
    if (!page_.Document() || page_.IsSelectionInLink())
        return;
    const std::wstring before = TextBeforeCaret(kMaxWordBeforeCaret);
    const std::wstring word = WordBeforeCaret(before, before.size());
    if (word.empty())
        return;
    std::wstring href;
    // An address-like word gets its href from AutoLinkHref, and a word IsAimLinkWord accepts is
    // its own href. Any other word stays plain text.
    if (LooksLikeAddress(word))
        href = AutoLinkHref(word);
    else if (IsAimLinkWord(word))
        href = word;
    else
        return;
    const std::optional<std::wstring> html = LinkHtml(href, word);
    if (!html)
        return;
    // A fresh range covering just the word's length before the caret is replaced, so the typed
    // word becomes the link's text.
    if (ComPtr<IHTMLTxtRange> range = RangeBeforeCaret(page_, static_cast<long>(word.size()))) {
        ScopedBstr text(*html);
        range->pasteHTML(text.get());
    }
}
