// CEditorInsertions: what the message editor puts into the message besides
// typing — smileys (from the toolbar's menu, by Ctrl+1...8, or in place of
// a shortcut as it is typed), links (from the link dialog, and the address
// at the caret made a link before the message goes), pictures and spaces.
// Every editor of the process offers the same smiley set.
#pragma once

#include "conversation/SmileySet.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CIEBrowser;

class CEditorInsertions {
public:
    // Where links and pictures come from; each answers false when the user
    // cancelled.
    using LinkDialog = std::function<bool(HWND owner, std::wstring* href, std::wstring* text)>;
    using PictureDialog = std::function<bool(HWND owner, std::wstring* path)>;

    // `screenName`'s editor settings apply; `inserted` runs after a smiley
    // went in, as after the user moved the caret.
    CEditorInsertions(CIEBrowser& page, std::wstring screenName, std::function<void()> inserted);

    static void SetSmileySet(std::shared_ptr<const SmileySet> set);
    static std::shared_ptr<const SmileySet> SmileySetOfProcess();

    void SetLinkDialog(LinkDialog dialog) { linkDialog_ = std::move(dialog); }
    void SetPictureDialog(PictureDialog dialog) { pictureDialog_ = std::move(dialog); }

    void InsertSmiley(size_t index);
    // The character about to be typed completes a smiley's shortcut: the
    // smiley replaces it. False when it does not.
    bool TryInlineSmiley(wchar_t typed);
    // The set's smileys in a menu below `button` (screen coordinates).
    void ChooseSmiley(HWND owner, const RECT& button);
    void InsertLink(HWND owner);
    void InsertPicture(HWND owner);
    void InsertSpaces();
    // The address or AIM link just before the caret becomes a link.
    void LinkWordAtCaret();

    // While the smiley menu is open, its items are drawn here.
    bool MenuOpen() const { return menuSmileys_ != nullptr; }
    void OnMenuSelect(UINT id);
    void MeasureSmileyItem(MEASUREITEMSTRUCT* item) const;
    void DrawSmileyItem(const DRAWITEMSTRUCT* item) const;

private:
    bool Setting(const wchar_t* key, bool def) const;
    std::wstring TextBeforeCaret(size_t characters);

    CIEBrowser& page_;
    std::wstring screenName_;
    std::function<void()> inserted_;
    LinkDialog linkDialog_;
    PictureDialog pictureDialog_;
    // While the smiley menu is open: its set, and the highlighted smiley
    // whose name the label cells show.
    std::shared_ptr<const SmileySet> menuSmileys_;
    std::optional<size_t> highlightedSmiley_;
};
