/*
 * Picks the refusal text and icon from the result: E_INVALIDARG reads as an information notice,
 * any other result as an error.
 */
#include "aim/LayerRefusal.h"

#include "base/LangIds.h"
#include "base/LangStrings.h"

std::wstring LayerRefusalText(HRESULT result)
{
    if (result == E_INVALIDARG)
        return LoadLangString(IDS_TEXT_TOO_LONG);
    // The HRESULT goes to the system message lookup as a DWORD.
    return SystemErrorText(static_cast<DWORD>(result));
}

void ShowLayerRefusal(HWND owner, HRESULT result)
{
    const UINT icon = result == E_INVALIDARG ? MB_ICONINFORMATION : MB_ICONERROR;
    ShowErrorBox(owner, LayerRefusalText(result), icon | MB_SETFOREGROUND);
}
