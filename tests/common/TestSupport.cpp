/*
 * Shared test helpers. TempFolder makes a uniquely named scratch folder in its constructor and
 * deletes it with everything in it in its destructor. The file helpers read and write whole files
 * through ScopedHandle, and the existence checks tell files from folders. PumpPending dispatches
 * what is already queued and returns. PumpUntil keeps dispatching and waiting on the queue until a
 * condition holds or its time runs out, so live tests can wait on the UI thread for asynchronous
 * events.
 */
#include "tests/common/TestSupport.h"

#include "base/ProgramFile.h"
#include "base/ScopedHandle.h"

#include <shellapi.h>

std::wstring ExeFolder()
{
    return ProgramFolder();
}

// The name joins the process id with a counter shared by every TempFolder in the process, so
// parallel test processes and several folders in one run do not clash. If CreateDirectoryW fails,
// for example because the name exists, the next counter value is tried. path_ keeps its trailing
// backslash so callers can append file names directly.
TempFolder::TempFolder()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(ARRAYSIZE(temp), temp);
    static LONG counter = 0;
    for (;;) {
        wchar_t name[64];
        swprintf(name, ARRAYSIZE(name), L"vlmtest-%lu-%ld\\", GetCurrentProcessId(), InterlockedIncrement(&counter));
        path_ = std::wstring(temp) + name;
        if (CreateDirectoryW(path_.c_str(), nullptr))
            return;
    }
}

TempFolder::~TempFolder()
{
    // SHFileOperation wants a double-zero-terminated list and no trailing slash.
    std::wstring from = path_.substr(0, path_.size() - 1);
    // This zero and the one c_str adds make up the double terminator.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // No confirmation, error dialog or progress window can block a test run.
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

bool WriteFileBytes(const std::wstring& path, std::string_view bytes)
{
    // CREATE_ALWAYS truncates an existing file. Share mode 0 keeps other openers out while the
    // bytes are written.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path)
{
    // Sharing write access lets a test read a file another component still holds open. A missing
    // file yields an empty string, just like an empty file.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file)
        return bytes;
    char chunk[4096];
    DWORD got = 0;
    // Ends at end of file (got is 0) or on a failed read, and keeps what was read so far.
    while (ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// done is tested after each dispatched message, so the pump stops as soon as the condition flips
// instead of draining the queue first.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (done())
                return true;
        }
        if (done())
            return true;
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= timeoutMs)
            return false;
        // Sleeps until input arrives or the rest of the budget passes: with a timeout of 20000 and
        // 1500 elapsed, it waits at most 18500 ms.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeoutMs - elapsed), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}
