/*
 * Wraps the system's open-file, folder and colour dialogs, each filling the caller's buffer or
 * value only when the user confirms. The folder browser is pointed at its starting folder by a
 * callback that receives the caller's path buffer through lParam.
 */
#include "base/ShellDialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#ifndef BIF_UAHINT
#define BIF_UAHINT 0x100
#endif

namespace {

// Runs once the browser has initialised, selecting the folder named by the string in startFolder;
// TRUE tells the browser that lParam is a path, not an item list.
int CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM, LPARAM startFolder)
{
    if (message == BFFM_INITIALIZED)
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, startFolder);
    return 0;
}

} // namespace

bool ChooseFile(HWND owner, const wchar_t* title, const wchar_t* filter, wchar_t (&path)[MAX_PATH])
{
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrTitle = title;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = ARRAYSIZE(path);
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_DONTADDTORECENT;
    return GetOpenFileNameW(&ofn) != FALSE;
}

bool ChooseFolder(HWND owner, const wchar_t* title, wchar_t (&path)[MAX_PATH], UINT extraFlags)
{
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE | BIF_UAHINT | extraFlags;
    info.lpfn = SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(path);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item)
        return false;
    // The result lands in a separate buffer, so `path` keeps its starting folder when the chosen
    // item has no file-system path.
    wchar_t chosen[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(item, chosen) != FALSE;
    CoTaskMemFree(item);
    if (!ok)
        return false;
    lstrcpynW(path, chosen, ARRAYSIZE(path));
    return true;
}

bool ChooseColour(HWND owner, COLORREF& colour)
{
    COLORREF custom[16];
    for (COLORREF& entry : custom)
        entry = RGB(255, 255, 255);
    CHOOSECOLORW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    choose.rgbResult = colour;
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&choose))
        return false;
    colour = choose.rgbResult;
    return true;
}
