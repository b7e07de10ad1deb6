/*
 * A function-local static holds the single AppState, built on first use; the data folder is the
 * settings path up to its last slash.
 */
#include "base/AppState.h"

AppState& App()
{
    static AppState state;
    return state;
}

std::wstring DataFolder()
{
    return DataFolderOf(Settings().Path());
}

std::wstring DataFolderOf(const std::wstring& settingsPath)
{
    // Either slash counts: "C:\x\a.ini" gives "C:\x\", and a bare name gives "".
    const size_t slash = settingsPath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : settingsPath.substr(0, slash + 1);
}
