/*
 * Creates or removes a Start menu folder holding two shortcuts, one to the running program and one
 * to the uninstaller beside it, then records the choice as a registry value. SetStartMenuIcons
 * holds COM for the shell-link object for the whole call, finds the folder, and works each file
 * step without checking its result.
 */
#include "app/StartMenuIcons.h"

#include "base/ProgramFile.h"

#include "base/ScopedHandle.h"

#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace {

// Empty when the shell cannot give the Programs folder; CSIDL_FLAG_CREATE makes that folder first
// if it is missing.
std::wstring StartMenuFolder()
{
    wchar_t programs[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, programs)))
        return {};
    return std::wstring(programs) + L"\\Velmora";
}

// Returns the first failing HRESULT; the results of SetPath and SetDescription are not checked, so
// a bad target shows up only at Save, if at all.
HRESULT CreateShortcut(const std::wstring& linkPath, const std::wstring& target)
{
    ComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    if (FAILED(hr))
        return hr;
    link->SetPath(target.c_str());
    link->SetDescription(L"");
    ComPtr<IPersistFile> file;
    hr = link.As(&file);
    if (FAILED(hr))
        return hr;
    return file->Save(linkPath.c_str(), TRUE);
}

// Writes 1 or 0; when the key cannot be opened for writing (missing, or no rights to HKLM) nothing
// is recorded and nothing is reported.
void RecordIconsVisible(bool visible)
{
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\IM\\Velmora\\InstallInfo", 0, KEY_SET_VALUE, &raw) !=
        ERROR_SUCCESS)
        return;
    ScopedRegKey key(raw);
    const DWORD value = visible ? 1 : 0;
    RegSetValueExW(key.get(), L"IconsVisible", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The shell-link object needs COM on this thread; this runs before start-up
// has initialised anything.
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope()
    {
        if (ok_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

} // namespace

// The registry value is written even when the folder was not found or a shortcut could not be
// made.
void SetStartMenuIcons(bool visible)
{
    ComScope com;
    const std::wstring folder = StartMenuFolder();
    if (!folder.empty()) {
        const std::wstring program = ProgramPath();
        // The +1 keeps the trailing backslash: C:\App\x.exe gives C:\App\. With no backslash,
        // npos+1 wraps to 0 and the prefix is empty.
        const std::wstring programFolder = program.substr(0, program.find_last_of(L'\\') + 1);
        if (visible) {
            // Fails harmlessly when the folder exists already.
            CreateDirectoryW(folder.c_str(), nullptr);
            CreateShortcut(folder + L"\\Velmora.lnk", program);
            CreateShortcut(folder + L"\\Uninstall.lnk", programFolder + L"UninstallVelmora.exe");
        } else {
            DeleteFileW((folder + L"\\Velmora.lnk").c_str());
            DeleteFileW((folder + L"\\Uninstall.lnk").c_str());
            // Removes only an empty folder, so any other file left there keeps it.
            RemoveDirectoryW(folder.c_str());
        }
    }
    RecordIconsVisible(visible);
}
