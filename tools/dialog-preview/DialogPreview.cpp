// dialog-preview.exe <VLMLang.dll>: asks for a link, offering an address and
// a text as the editor does for a selected link, then for a password, so
// pictures of both can be taken. Each ends as the user ends it.
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "ui/InputDialogs.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    ScopedModule lang(argc > 1 ? LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr);
    SetLangModule(lang.get());
    std::wstring address = L"example.com/lunch";
    std::wstring text = L"Today's lunch menu";
    AskLink(nullptr, &address, &text);
    std::wstring password;
    AskPassword(nullptr, &password);
    SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
    SetLangModule(nullptr);
    return 0;
}
