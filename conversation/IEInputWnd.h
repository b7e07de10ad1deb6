// CIEInputWnd: the message editor. A browser control shows an editable page
// ("Input.htm") framed by a format toolbar above it and, in the full
// variant, a status line and a send toolbar below it. Formatting goes
// through the control's editing commands; the finished message is the HTML
// the control serialises. The conversation window uses the full variant,
// the other text editors of the client the simple one, where every
// formatting command applies to the whole text.
//
// The editor talks to its parent only by messages (wParam = its control
// id): kSelectionChanged, kUnhandledKey (lParam = EditorKey*), kWheel
// (lParam = EditorWheel*), kCleared and kSendBar (wParam = the button).
// Toolbar buttons that act on the conversation (direct IM, buddy info,
// warn) reach the parent as WM_COMMAND with the button id and the format
// toolbar as lParam.
//
// Where the browser control cannot load the page, the editor is a plain
// text box instead: the same messages reach the parent, the message goes
// out as escaped text with line breaks, and the formatting buttons are off.
//
// The editor is the window, the message and the control's callbacks; its
// parts are its own classes: the bars (CEditorToolbars), the formatting
// commands (CEditorFormatting), what it inserts (CEditorInsertions) and the
// hold on the control's inner window that sees keys first (CIEServer).
#pragma once

#include "conversation/EditorFormatting.h"
#include "conversation/EditorInsertions.h"
#include "conversation/EditorToolbars.h"
#include "conversation/FontRecord.h"
#include "conversation/IEServer.h"
#include "conversation/MessageHtml.h"
#include "conversation/SmileySet.h"
#include "html/BrowserPane.h"
#include "html/PlainTextBox.h"
#include "ui/SubclsWnd.h"

#include <functional>
#include <memory>
#include <string>

class CIEInputWnd;

// What inline spell checking needs from the editor: to know when the page
// is ready and when it goes, to watch typing, and to add to the context
// menu. The editor works without one.
class IEditorSpellCheck {
public:
    virtual ~IEditorSpellCheck() = default;
    virtual void Attach(CIEInputWnd* editor) = 0;
    virtual void Detach() = 0;
    virtual void OnKeyTyped(wchar_t character) = 0;
    // Adds suggestion items (ids below kFirstEditCommand, or from
    // kFirstSpellCommand on) before the editing items; true when it added any.
    virtual bool AddMenuItems(HMENU menu, POINT at) = 0;
    // Adds the dictionary choice after them; true when it added it.
    virtual bool AddDictionaryItems(HMENU menu) = 0;
    virtual void OnMenuCommand(UINT id) = 0;
};

struct EditorKey {
    UINT key;
    BOOL ctrl;
    BOOL shift;
};

struct EditorWheel {
    int x;
    int y;
    int delta;
    UINT keys;
};

class CIEInputWnd : public CBrowserPane {
public:
    static constexpr UINT kSelectionChanged = 0x82BD;
    static constexpr UINT kUnhandledKey = 0x82BE;
    static constexpr UINT kWheel = 0x82BF;
    static constexpr UINT kCleared = 0x82C1;
    static constexpr UINT kSendBarCommand = 0x83E8;

    static constexpr int kFormatBar = 100;
    static constexpr int kStatusLine = 101;
    static constexpr int kSendBar = 102;
    // The send toolbar's buttons.
    static constexpr UINT kSendButton = 211;
    static constexpr UINT kStopButton = 415;

    // Format toolbar buttons.
    enum FormatButton : int {
        kFontDialogButton = 1,
        kTextColorButton,
        kTextBackgroundButton,
        kPageColorButton,
        kSizeButton,
        kBoldButton,
        kItalicButton,
        kUnderlineButton,
        kLinkButton,
        kDirectImButton,
        kSmileyButton,
        kBuddyInfoButton,
        kWarnButton,
        kPictureButton,
        kSpacesButton,
    };
    static constexpr int kFormatButtonCount = 15;

    static constexpr DWORD kSimpleMode = 0x1;
    // The plain-text stand-in, a child of the editor.
    static constexpr int kPlainTextId = 103;
    // Context menu ids: suggestions end below kFirstEditCommand; the spell
    // checker's other items (adding a word, dictionaries) start at
    // kFirstSpellCommand, clear of the editing commands.
    static constexpr UINT kFirstEditCommand = 10;
    static constexpr UINT kFirstSpellCommand = 0x7000;

    // `screenName` is the signed-on user whose editor settings apply.
    explicit CIEInputWnd(const std::wstring& screenName);
    // The account whose settings the editor reads from now on.
    void SetScreenName(const std::wstring& screenName) { screenName_ = screenName; }
    ~CIEInputWnd() override;

    bool CreateEditor(HWND parent, const wchar_t* pageUrl, void* partner, int controlId, DWORD options,
                      DWORD buttonMask);

    // The outgoing HTML, after the word at the caret became a link if it is
    // an address. False without a document or its HTML element.
    bool GetMessageHtml(std::wstring* html);
    // Characters of the text plus one per picture.
    int GetTextLength();
    void ClearMessage();
    // Whether the editor is the plain text box (the page could not load).
    bool PlainText() const { return plain_.Hwnd() != nullptr; }
    // Replaces the message by `text`, unformatted, with the caret at its end.
    void SetMessageText(const std::wstring& text);
    // Replaces the message by a stored one (a whole page or a body's
    // content); the plain text box takes its text.
    void SetMessageHtml(const std::wstring& html);
    // A line break where the caret is, for editors where Enter does not send.
    void InsertLineBreak();
    // The page colour as HTML writes it ("#RRGGBB" or a colour name); the
    // plain text box keeps its own.
    void SetPageColor(const std::wstring& color);
    bool ReadFormat(FontRecord* record);
    void ApplyFormat(const FontRecord& record, bool asDefault);
    void SetStatusText(const std::wstring& text);
    const std::wstring& StatusText() const { return toolbars_.StatusText(); }
    void SetBarVisible(int controlId, bool visible);
    void SetSendButtonVisible(UINT button, bool visible);
    void InsertSmiley(size_t index);
    void InsertLink();
    void InsertPicture();
    // A link to the file at `path`, to go with the message over a direct
    // connection; false when the editor has no page to take it.
    bool EmbedFile(const std::wstring& path);
    bool GetCurrentFontWrapper(std::wstring* wrapper);
    bool GetCurrentSpanWrapper(std::wstring* wrapper);
    // The formatting at the caret as the editing commands report it.
    CurrentFormat ReadCurrentFormat();
    // Runs a format-toolbar button as if it was clicked.
    void RunFormatButton(int button);

    // The smiley set every editor of the process offers.
    static void SetSmileySet(std::shared_ptr<const SmileySet> set);
    static std::shared_ptr<const SmileySet> CurrentSmileySet();
    // Loads the set from the AIM layer for the signed-on user `self`, unless
    // one is loaded already; true when there is one now.
    static bool EnsureSmileySet(AIMCC::IAccUser* self, AIMCC::IAccSession* session);
    // Makes the spell-check hooks of each new editor's page.
    static void SetSpellCheckFactory(std::function<std::unique_ptr<IEditorSpellCheck>()> factory);

    // Where the dialogs of links, pictures and colours come from; each
    // answers false when the user cancelled.
    using LinkDialog = CEditorInsertions::LinkDialog;
    using PictureDialog = CEditorInsertions::PictureDialog;
    using ColorPicker = CEditorFormatting::ColorPicker;
    void SetLinkDialog(LinkDialog dialog) { insertions_.SetLinkDialog(std::move(dialog)); }
    void SetPictureDialog(PictureDialog dialog) { insertions_.SetPictureDialog(std::move(dialog)); }
    void SetColorPicker(ColorPicker picker) { formatting_.SetColorPicker(std::move(picker)); }

    HWND FormatBar() const { return toolbars_.FormatBar(); }
    HWND StatusLine() const { return toolbars_.StatusLine(); }
    HWND SendBar() const { return toolbars_.SendBar(); }
    HWND ServerWindow() const { return server_.Hwnd(); }
    bool IsSimpleMode() const { return simpleMode_; }
    void* Partner() const { return partner_; }
    const std::wstring& PageUrl() const { return pageUrl_; }

    // From the control's window: true when the editor used the message.
    bool OnServerKeyDown(WPARAM key, LPARAM data);
    bool OnServerKeyUp(WPARAM key, LPARAM data);
    bool OnServerWheel(int x, int y, int delta, UINT keys);

    HRESULT Navigate(const wchar_t* url, bool wait) override;
    HRESULT GetDropTarget(IDropTarget* controlTarget, IDropTarget** outTarget) override;
    HRESULT OnBeforeNavigate2(IDispatch* disp, const wchar_t* url, VARIANT* flags, const wchar_t* targetFrame,
                              VARIANT* postData, VARIANT* headers, VARIANT_BOOL* cancel) override;
    HRESULT ShowContextMenu(DWORD menuId, POINT* point, IUnknown* commandTarget, IDispatch* object) override;
    HRESULT OnDocumentComplete(IDispatch* disp, const wchar_t* url, bool isTopLevel) override;
    HRESULT OnDocKeyPress(IHTMLEventObj* event) override;
    HRESULT OnDocClick(IHTMLEventObj* event) override;
    HRESULT OnSelectionChange(IHTMLEventObj* event) override;
    HRESULT UpdateUI() override;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Gives up the browser for the plain text box; false (and the editor
    // destroyed) when not even that can be made.
    bool UsePlainText();
    bool OnPlainKey(UINT key, bool ctrl, bool shift);
    bool FocusNextControl(bool backwards);
    // kUnhandledKey to the parent; true when the parent used the key.
    bool AskParentAboutKey(UINT key, bool ctrl, bool shift);
    bool EditorSetting(const wchar_t* key, bool def) const;
    void NotifyParent(UINT message, LPARAM lParam);
    void RunCommand(DWORD command);
    // A button of the format toolbar that the conversation acts on;
    // `dropDown` for the arrow beside it.
    void PassToConversation(int button, bool dropDown);
    void OnFormatBarDropDown(int button);
    void OnToolbarCommand(HWND toolbar, int id);
    LRESULT OnNotify(NMHDR* header);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    bool OnDrawItem(const DRAWITEMSTRUCT* item);
    void OnSize(int width, int height) override;
    void Layout();
    void Paint(HDC dc) override;
    void OnDestroy() override;

    std::wstring screenName_;
    std::wstring pageUrl_;
    bool simpleMode_ = false;
    void* partner_ = nullptr;
    CEditorToolbars toolbars_;
    CEditorFormatting formatting_;
    CEditorInsertions insertions_;
    CIEServer server_;
    std::unique_ptr<IEditorSpellCheck> spellCheck_;
    CPlainTextBox plain_;
    // Files embedded while the editor is the plain text box, in order.
    std::vector<std::wstring> plainEmbeds_;
};
