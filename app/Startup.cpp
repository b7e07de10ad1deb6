/*
 * Start-up helpers that read the machine and the settings, each exposed through a thin public
 * wrapper that works on the shared AppState. LocateSettings fills programFolder, settingsPath and
 * the ini store, and the later steps depend on it: the instance check reads the AllowClones flag
 * from the store, the resource libraries are loaded from programFolder, and the font step writes
 * to the store. Each helper reports failure with false, and the caller is left to end start-up
 * through FailStartup.
 */
#include "app/Startup.h"

#include "app/SysTrayIcon.h"
#include "base/AppMessageIds.h"
#include "base/AppState.h"
#include "base/Folders.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/ProgramFile.h"
#include "base/WindowPlacement.h"

#include <shlobj.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kGeneral[] = L"General";

// Sets the thread's last error to the start-up failure code before the box is shown, and always
// returns false so that a caller can return its result directly.
bool Fail()
{
    SetLastError(kErrorAppInitFailure);
    ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
    return false;
}

// A directory with the given name counts as missing, as does any path whose attributes cannot be
// read.
bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int ReadBrowserMajorVersion()
{
    wchar_t version[64] = {};
    // The buffer starts zeroed and the byte count leaves out its last character, so that slot
    // always stays a terminator.
    DWORD size = sizeof(version) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", L"Version", RRF_RT_REG_SZ,
                     nullptr, version, &size) != ERROR_SUCCESS)
        return 0;
    int major = 0, minor = 0, build = 0, revision = 0;
    // Only the first field is needed: "9.11.1" gives 9, a lone "8" gives 8, and text with no
    // leading number gives 0.
    return swscanf(version, L"%d.%d.%d.%d", &major, &minor, &build, &revision) >= 1 ? major : 0;
}

// The program's folder, with a trailing backslash. A path the buffer cuts
// is as useless as none.
bool ReadProgramFolder(std::wstring& folder, std::wstring& program)
{
    // The program path must name an existing file and contain a backslash; "C:\Apps\x.exe" gives
    // the folder "C:\Apps\".
    program = ProgramPath();
    if (program.empty() || !FileExists(program))
        return false;
    const size_t slash = program.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return false;
    folder = program.substr(0, slash + 1);
    return true;
}

// If this fails, settingsPath and the store still point at the file beside the program, because
// both are reassigned only after the folder exists.
bool UseAppDataSettings(AppState& app)
{
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)))
        return false;
    const std::wstring path = std::wstring(appData) + L"\\Velmora\\Velmora.ini";
    // When the file is missing, only its folders are created here, not the file itself.
    if (!FileExists(path) && !CreateFolderPath(path))
        return false;
    app.settingsPath = path;
    app.ini.SetPath(path.c_str());
    return true;
}

void RepairPortableLogFolder(const CIni& ini, const std::wstring& settingsPath)
{
    const std::vector<BYTE> bytes = ini.GetBinary(L"aimcc.folders", L"logs");
    // Fewer bytes than one character means nothing is stored; an odd trailing byte is dropped by
    // the division below.
    if (bytes.size() < sizeof(wchar_t))
        return;
    const std::wstring stored(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    const std::wstring repaired = RepairLogFolderDrive(stored, settingsPath);
    // The value is written back only when the drive changed, so an unchanged store is not
    // rewritten.
    if (repaired != stored)
        ini.WriteBinary(L"aimcc.folders", L"logs", repaired.data(),
                        static_cast<DWORD>(repaired.size() * sizeof(wchar_t)));
}

// Names the mutex after the logon session, so that each user on a machine
// (and each session of one user) runs one client.
std::wstring InstanceMutexName()
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return {};
    ScopedHandle token(rawToken);
    TOKEN_STATISTICS statistics = {};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenStatistics, &statistics, sizeof(statistics), &size))
        return L"Velmora";
    wchar_t name[64];
    // The 64-bit logon id becomes 16 hex digits, high half first; HighPart 0 and LowPart 0x3e7
    // give the suffix "00000000000003e7", which fits the 64-character buffer.
    swprintf(name, ARRAYSIZE(name), L"Velmora-%08x%08x", static_cast<unsigned>(statistics.AuthenticationId.HighPart),
             static_cast<unsigned>(statistics.AuthenticationId.LowPart));
    return name;
}

// False when another client runs in this logon session; that one is woken.
bool ClaimSingleInstance(AppState& app)
{
    if (app.ini.GetBool(kGeneral, L"AllowClones", false))
        return true;
    const std::wstring name = InstanceMutexName();
    if (name.empty())
        return true;
    app.instanceMutex.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
    // The error must be read immediately after CreateMutexW. Access denied means the mutex exists
    // under other security, so it is treated as already running; any other error, including a
    // failed creation, lets start-up continue.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
        return true;
    // The handle to the other process's mutex is released so this process exits without keeping it
    // open.
    app.instanceMutex.reset();
    // If that window is not found, this start still stops; it just wakes nothing.
    if (HWND running = FindWindowW(kSysTrayClassName, nullptr))
        PostMessageW(running, kAppMessage, 0, kAppShowMainWindow);
    return false;
}

bool LoadResourceLibraries(AppState& app)
{
    // Loaded as data files for their resources only. The language module is registered before the
    // media library loads, so a media failure still has texts for the error box.
    app.langLibrary.reset(
        LoadLibraryExW((app.programFolder + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!app.langLibrary)
        return false;
    SetLangModule(app.langLibrary.get());
    app.mediaLibrary.reset(
        LoadLibraryExW((app.programFolder + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!app.mediaLibrary)
        return false;
    SetMediaModule(app.mediaLibrary.get());
    return true;
}

// Saved placements belong to the font size they were made with: when the
// system's font changed, they are all dropped.
void CheckPlacementFontHeight(AppState& app)
{
    // A stored 0, such as on first run, also fails the comparison when the font height is
    // non-zero, so the section is cleared and the current height is recorded; saved 13 against a
    // new 15 drops every placement.
    const UINT saved = app.ini.GetUInt(kWndPosSection, L"AFH", 0);
    if (saved == static_cast<UINT>(app.uiFont.height))
        return;
    // The height key lives in the same section, so it is written only after the deletion.
    app.ini.DeleteSection(kWndPosSection);
    app.ini.WriteUInt(kWndPosSection, L"AFH", static_cast<UINT>(app.uiFont.height));
}

} // namespace

bool FailStartup()
{
    return Fail();
}

bool LocateSettings(AppState& app, std::wstring& program)
{
    if (!ReadProgramFolder(app.programFolder, program))
        return false;
    // The file beside the program must exist even when it only says that
    // the settings live in the application-data folder.
    app.settingsPath = app.programFolder + L"Velmora.ini";
    if (!FileExists(app.settingsPath))
        return false;
    app.ini.SetPath(app.settingsPath.c_str());
    // A file beside the program that sets UseAppData hands everything to the application-data
    // file; only the other case is portable and gets its log folder repaired.
    if (app.ini.GetBool(kGeneral, L"UseAppData", false))
        return UseAppDataSettings(app);
    app.portable = true;
    RepairPortableLogFolder(app.ini, app.settingsPath);
    return true;
}

bool ClaimOnlyInstance(AppState& app)
{
    return ClaimSingleInstance(app);
}

bool LoadTexts(AppState& app)
{
    return LoadResourceLibraries(app);
}

bool CreateFonts(AppState& app)
{
    // The UI font must exist before the placement check, which compares against its measured
    // height.
    if (!app.uiFont.Create(UiFontDescription(), true))
        return false;
    CheckPlacementFontHeight(app);
    // The symbol font is built without variants. If it fails, placements may already have been
    // dropped.
    return app.symbolFont.Create(SymbolFontDescription(), false);
}

int BrowserMajorVersion()
{
    return ReadBrowserMajorVersion();
}

std::wstring RepairLogFolderDrive(const std::wstring& logFolder, const std::wstring& settingsPath)
{
    auto isDrivePath = [](const std::wstring& path) {
        // UNC or relative paths fail this test and are returned as they are.
        return path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    };
    if (!isDrivePath(logFolder) || !isDrivePath(settingsPath))
        return logFolder;
    // Drive letters are compared case-insensitively, so "c:" and "C:" count as the same drive.
    if (towupper(logFolder[0]) == towupper(settingsPath[0]))
        return logFolder;
    // "D:\Chat\Logs\" with settings at "E:\Tools\a.ini" becomes "E:\Chat\Logs\".
    return settingsPath.substr(0, 2) + logFolder.substr(2);
}

