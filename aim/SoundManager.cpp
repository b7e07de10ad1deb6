/*
 * Plays the program's sounds through an ISoundPlayer, with a hidden message-only window that
 * receives each device's completion notice. Sounds come either from user files named in the
 * settings or from network sound items. The bytes of a network item are written into a temporary
 * folder beside the settings file, played, and deleted once their device reports done or Destroy
 * runs. Presence changes reach OnBuddyChanged, which turns them into sign-on or sign-off events
 * and drops echoes from other accounts, and OnBuddySignOnOff then picks the per-buddy or
 * per-account choice. Create must succeed first, because it sets the temp folder and the window;
 * playing_ maps each open device to its file for OnPlayed.
 */
#include "aim/SoundManager.h"

#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "ui/WindowKinds.h"

#include <shlwapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <cwctype>

namespace {

constexpr wchar_t kWindowClass[] = L"__oVLMoMAINoWNDo__";
constexpr wchar_t kSoundsGroup[] = L"Settings.SOUNDS";
constexpr size_t kLongestSoundName = 64;
// How long after one account hears a buddy come or go another account's
// news of the same counts as the same event.
constexpr DWORD kSameEventMs = 5000;

bool EndsWithBackslash(const std::wstring& path)
{
    return !path.empty() && path.back() == L'\\';
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    // Zero means the call failed, and a length of MAX_PATH or more is the size the result would
    // need. In both cases the answer is empty, and callers treat that as "no path".
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(full, length);
}

bool CreateFolderLevel(const std::wstring& folder)
{
    // A folder that is already there counts as made, so repeated calls succeed.
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

HINSTANCE Instance()
{
    // Falls back to the executable's module when the application state has no instance.
    return App().instance ? App().instance : GetModuleHandleW(nullptr);
}

bool RegisterWindowClass()
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // The class is registered once per process; a later Create reuses it.
    if (GetClassInfoExW(Instance(), kWindowClass, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = Instance();
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
}

std::wstring BuddySection(int event, const std::wstring& account)
{
    return AccountSection(event == kBuddySignedOn ? L"Settings.SOUNDS.PB.SON" : L"Settings.SOUNDS.PB.SOFF", account);
}

const wchar_t* ModeKey(int event)
{
    return event == kBuddySignedOn ? L"BLSignIn" : L"BLSignOut";
}

const wchar_t* FileKey(int event)
{
    return event == kBuddySignedOn ? L"BLSignInFile" : L"BLSignOutFile";
}

// How long the account has been on line, in seconds; -1 while its own
// details have not come.
long OwnOnlineSeconds(CAIMConnection* connection)
{
    AIMCC::IAccSession* session = connection->Session();
    const std::wstring identity = connection->Identity();
    Microsoft::WRL::ComPtr<AIMCC::IAccUser> self;
    // Answers -1 in each of these cases: no session, no identity, no user record for the account,
    // or an account at or below offline.
    if (!session || identity.empty() || FAILED(session->GetUser(ScopedBstr(identity).get(), &self)) || !self
        || LongOr(self.Get(), AIMCC::AccUserProp::Presence, -1) <= AIMCC::AccPresence::Offline)
        return -1;
    return LongOr(self.Get(), AIMCC::AccUserProp::OnlineTime, -1);
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    // Names count as one when their CompactScreenName forms match, ignoring case.
    return _wcsicmp(CompactScreenName(a).c_str(), CompactScreenName(b).c_str()) == 0;
}

} // namespace

bool ParseBuddySoundRecord(const std::vector<BYTE>& bytes, BuddySoundRecord& record)
{
    // Both the stored length and the record's own size field must be 528 bytes. On any failure
    // `record` is left untouched.
    if (bytes.size() != sizeof(BuddySoundRecord))
        return false;
    BuddySoundRecord read;
    memcpy(&read, bytes.data(), sizeof(read));
    if (read.size != sizeof(BuddySoundRecord))
        return false;
    // The stored path need not be terminated.
    read.path[std::size(read.path) - 1] = L'\0';
    record = read;
    return true;
}

int BuddySoundEventOf(long before, long now, long buddyOnline, long ownOnline)
{
    // A buddy seen for the first time makes no sound.
    if (before == AIMCC::AccPresence::Unknown)
        return 0;
    const bool wasOn = before > AIMCC::AccPresence::Offline;
    const bool isOn = now > AIMCC::AccPresence::Offline;
    // The server tells a new session of everyone already there, each as if
    // they had just come.
    if (!wasOn && isOn)
        return ownOnline >= 0 && buddyOnline >= ownOnline ? 0 : kBuddySignedOn;
    // Unknown again means the list itself went (the account signed off),
    // not the buddy.
    if (wasOn && now == AIMCC::AccPresence::Offline)
        return kBuddySignedOff;
    // On-to-on and off-to-off changes, and a change to a presence below offline, ring nothing.
    return 0;
}

std::wstring SafeSoundFileName(const std::wstring& name)
{
    std::wstring safe;
    // The name is cut to 64 characters before mapping, so "../a b" becomes "___a_b".
    for (wchar_t c : name.substr(0, kLongestSoundName))
        safe += (iswalnum(c) && c < 0x80) || c == L'-' || c == L'_' ? c : L'_';
    return safe.empty() ? L"sound" : safe;
}

CSoundManager::CSoundManager(const CIni& ini, ISoundPlayer& player) : ini_(ini), player_(player) {}

CSoundManager::~CSoundManager()
{
    Destroy();
}

bool CSoundManager::Create()
{
    // The folder is only named here; the first network sound makes it, so a
    // start that receives none leaves nothing behind.
    std::wstring folder = ini_.Path();
    // Keeps everything up to and including the last backslash. A path with no backslash leaves an
    // empty string here, so folder becomes just "Sounds\Temp\".
    folder.erase(folder.find_last_of(L'\\') + 1);
    folder += L"Sounds\\Temp\\";
    // "Sounds\Temp\" alone is 12 characters, so the length check rejects a settings path with no
    // folder of its own.
    tempFolder_ = folder.size() > 12 && folder.size() < MAX_PATH ? FullPath(folder) : std::wstring();
    disabled_ = ini_.GetInt(kSoundsGroup, L"Disable", 0) == 1;
    HWND hwnd = nullptr;
    // InsideTempFolder compares by prefix, so the folder must end in a backslash for that
    // comparison to stop at a folder boundary.
    if (!tempFolder_.empty() && EndsWithBackslash(tempFolder_) && RegisterWindowClass())
        hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), nullptr);
    if (!hwnd || !Attach(hwnd, kKindSoundManager)) {
        // Saved before DestroyWindow can change it, and replaced when zero so the error box has a
        // code to show.
        const DWORD error = GetLastError();
        if (hwnd)
            DestroyWindow(hwnd);
        SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
        ShowErrorBox(nullptr, 0, MB_ICONERROR);
        // An empty folder makes PlaySoundData refuse and leaves Destroy nothing to remove.
        tempFolder_.clear();
        return false;
    }
    return true;
}

void CSoundManager::Destroy()
{
    // A user's own files are tracked here too, but only files inside the temp folder are deleted.
    for (const auto& [device, path] : playing_) {
        player_.Close(device);
        if (InsideTempFolder(path))
            DeleteFileW(path.c_str());
    }
    playing_.clear();
    if (HWND hwnd = Hwnd())
        DestroyWindow(hwnd);
    if (!tempFolder_.empty()) {
        // RemoveDirectoryW leaves a folder that still holds files.
        RemoveDirectoryW(tempFolder_.c_str());
        // "Sounds\" goes too when this program made it and nothing else is in it.
        if (madeSoundsFolder_)
            RemoveDirectoryW(tempFolder_.substr(0, tempFolder_.size() - 5).c_str());
    }
    // Reset so that the destructor's Destroy, after an explicit one, touches no folder.
    madeSoundsFolder_ = false;
    tempFolder_.clear();
}

bool CSoundManager::MakeTempFolder()
{
    const std::wstring sounds = tempFolder_.substr(0, tempFolder_.size() - 5);
    // The flag is set only when this call made "Sounds\". An existing folder leaves the flag as it
    // was, so Destroy removes only a folder this program made.
    if (CreateDirectoryW(sounds.c_str(), nullptr))
        madeSoundsFolder_ = true;
    else if (GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    return CreateFolderLevel(tempFolder_);
}

bool CSoundManager::Muted() const
{
    // The away rule is asked only when one was set.
    return disabled_ || (mutedWhileAway_ && mutedWhileAway_());
}

bool CSoundManager::Locked() const
{
    return lock_ && lock_->IsLocked();
}

void CSoundManager::SetMuted(bool muted)
{
    disabled_ = muted;
    ini_.WriteInt(kSoundsGroup, L"Disable", muted ? 1 : 0);
}

void CSoundManager::RereadMute()
{
    disabled_ = ini_.GetInt(kSoundsGroup, L"Disable", 0) == 1;
}

void CSoundManager::PlayFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    const wchar_t* extension = PathFindExtensionW(path.c_str());
    // A file without an extension is not played.
    if (!*extension)
        return;
    // Only ".wav", in any case, is flagged as wave. The device reports completion to this window.
    const MCIDEVICEID device = player_.Play(path, _wcsicmp(extension, L".wav") == 0, Hwnd());
    if (device)
        playing_[device] = path;
}

void CSoundManager::PlayConfigured(const std::wstring& account, const wchar_t* key)
{
    std::wstring path = ReadAccountString(ini_, kSoundsGroup, account, key, L"");
    if (path.size() > MAX_PATH)
        path.resize(MAX_PATH);
    if (!path.empty())
        PlayFile(path);
}

void CSoundManager::PlaySoundObject(CAIMConnection* connection, AIMCC::IAccBartItem* sound)
{
    if (!sound)
        return;
    ScopedVariant data;
    const HRESULT result = ReadVariant(sound, AIMCC::AccBartProp::Data, data);
    // The bytes are not fetched yet: the request is recorded against this window so the connection
    // can hand the item back, and nothing plays now.
    if (result == AIMCC::ACC_E_PENDING) {
        long request = 0;
        if (connection && Hwnd() && SUCCEEDED(sound->RequestProperty(AIMCC::AccBartProp::Data, &request)))
            connection->Requests().Record(request, Hwnd());
        return;
    }
    const VARIANT& value = data.value();
    // Only an array of bytes is taken as sound data.
    if (FAILED(result) || value.vt != (VT_ARRAY | VT_UI1) || !value.parray)
        return;
    std::vector<BYTE> bytes;
    void* raw = nullptr;
    if (FAILED(SafeArrayAccessData(value.parray, &raw)))
        return;
    // Only the first dimension's element count is used.
    const ULONG count = value.parray->rgsabound[0].cElements;
    bytes.assign(static_cast<const BYTE*>(raw), static_cast<const BYTE*>(raw) + count);
    SafeArrayUnaccessData(value.parray);
    PlaySoundData(ReadText(sound, AIMCC::AccBartProp::Id), bytes);
}

void CSoundManager::PlaySoundData(const std::wstring& name, const std::vector<BYTE>& bytes)
{
    if (tempFolder_.empty() || bytes.empty())
        return;
    // Example: 10 bytes starting "RIFF" are dropped. 12 or more bytes with "WAVE" at byte 8 become
    // ".wav". Anything else, including a RIFF of another form, becomes ".mp3".
    const bool riff = bytes.size() >= 4 && memcmp(bytes.data(), "RIFF", 4) == 0;
    // A wave file's header names its form at byte 8; one cut short is not
    // a sound at all.
    if (riff && bytes.size() < 12)
        return;
    const bool wave = riff && memcmp(bytes.data() + 8, "WAVE", 4) == 0;
    const std::wstring path = FullPath(tempFolder_ + SafeSoundFileName(name) + (wave ? L".wav" : L".mp3"));
    // The path is checked before any folder is made, so a rejected name creates nothing.
    if (!InsideTempFolder(path) || !MakeTempFolder())
        return;
    // CREATE_NEW refuses an existing file; a file already under that name is played as it stands.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
                           && written == bytes.size();
        CloseHandle(file);
        if (!whole) {
            // A partly written file is removed rather than played.
            DeleteFileW(path.c_str());
            return;
        }
    } else if (GetLastError() != ERROR_FILE_EXISTS) {
        return;
    }
    PlayFile(path);
}

void CSoundManager::PlayMessageSound(CAIMConnection* connection, const SoundChoice& choice,
                                     AIMCC::IAccIm* message)
{
    if (Muted() || Locked())
        return;
    if (choice.source == SoundSource::File) {
        PlayFile(choice.file);
    } else if (choice.source == SoundSource::MessageSound && message) {
        const Microsoft::WRL::ComPtr<AIMCC::IAccBartItem> sound =
            ReadObject<AIMCC::IAccBartItem>(message, AIMCC::AccImProp::Sound);
        PlaySoundObject(connection, sound.Get());
    }
}

bool CSoundManager::GetBuddySound(const std::wstring& account, const std::wstring& buddyName, int event,
                                  BuddySoundRecord& record) const
{
    const std::wstring section = BuddySection(event, account);
    // A buddy's own record decides even when its mode is None, which silences that buddy whatever
    // the account's setting.
    if (ParseBuddySoundRecord(ini_.GetBinary(section.c_str(), CompactScreenName(buddyName).c_str()), record))
        return record.mode != static_cast<DWORD>(SoundSource::None);
    record = BuddySoundRecord();
    const int mode = ReadAccountInt(ini_, kSoundsGroup, account, ModeKey(event), 0);
    // Any stored mode other than 1 or 2 counts as silent.
    record.mode = mode == 1 || mode == 2 ? static_cast<DWORD>(mode) : 0;
    if (record.mode == static_cast<DWORD>(SoundSource::File)) {
        const std::wstring path = ReadAccountString(ini_, kSoundsGroup, account, FileKey(event), L"");
        // Copying at most 259 characters leaves the last, zero-initialised character as the
        // terminator.
        wcsncpy(record.path, path.c_str(), std::size(record.path) - 1);
    }
    return record.mode != 0;
}

void CSoundManager::OnBuddySignOnOff(CAIMConnection* connection, const std::wstring& account,
                                     AIMCC::IAccUser* buddy, const std::wstring& buddyName, int event)
{
    BuddySoundRecord record;
    // Each account also has its own "Disable" switch.
    if (Muted() || Locked() || ReadAccountInt(ini_, kSoundsGroup, account, L"Disable", 0) == 1
        || !GetBuddySound(account, buddyName, event, record))
        return;
    if (record.mode == static_cast<DWORD>(SoundSource::MessageSound)) {
        const long property =
            event == kBuddySignedOn ? AIMCC::AccUserProp::ArriveSound : AIMCC::AccUserProp::DepartSound;
        const Microsoft::WRL::ComPtr<AIMCC::IAccBartItem> sound = ReadObject<AIMCC::IAccBartItem>(buddy, property);
        PlaySoundObject(connection, sound.Get());
    } else if (record.path[0]) {
        PlayFile(record.path);
    } else {
        // File mode with an empty path falls back to the account's file for this event.
        PlayConfigured(account, FileKey(event));
    }
}

void CSoundManager::OnPlayed(MCIDEVICEID device)
{
    const auto found = playing_.find(device);
    if (found == playing_.end())
        return;
    // The path is copied before erase, which invalidates the map entry.
    const std::wstring path = found->second;
    playing_.erase(found);
    player_.Close(device);
    // The same network sound may still be playing on another device.
    const bool stillPlaying = std::any_of(playing_.begin(), playing_.end(),
                                          [&](const auto& other) { return other.second == path; });
    if (!stillPlaying && InsideTempFolder(path))
        DeleteFileW(path.c_str());
}

bool CSoundManager::InsideTempFolder(const std::wstring& path) const
{
    const std::wstring full = FullPath(path);
    // Example with temp "C:\A\Sounds\Temp\": "C:\A\Sounds\Temp\x.wav" is inside.
    // "...\Temp\sub\x.wav" is not, since a backslash follows the prefix. The folder itself is not,
    // since it is no longer than the prefix. FullPath resolves ".." first.
    return !tempFolder_.empty() && full.size() > tempFolder_.size()
           && _wcsnicmp(full.c_str(), tempFolder_.c_str(), tempFolder_.size()) == 0
           && full.find(L'\\', tempFolder_.size()) == std::wstring::npos;
}

void CSoundManager::OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                                   long property)
{
    // Only presence changes make sign-on or sign-off sounds.
    if (!connection || !now || property != AIMCC::AccUserProp::Presence)
        return;
    // A missing earlier presence reads as unknown (-1), and a missing buddy on-line time as 0.
    const int event = BuddySoundEventOf(LongOr(before, AIMCC::AccUserProp::Presence, -1),
                                        LongOr(now, AIMCC::AccUserProp::Presence, -1),
                                        LongOr(now, AIMCC::AccUserProp::OnlineTime, 0), OwnOnlineSeconds(connection));
    const std::wstring account = connection->Identity();
    const std::wstring buddy = ReadText(now, AIMCC::AccUserProp::Name);
    // The account's own name on a list rings nothing.
    if (!event || SameName(account, buddy))
        return;
    // Every account that lists the buddy hears it come or go, one after
    // the other: it rings once.
    std::wstring key = CompactScreenName(buddy);
    CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    const DWORD tick = GetTickCount();
    const auto last = lastBuddyEvents_.find(key);
    // Unsigned tick subtraction stays right across a wrap. Example: account A hears at 1000 ms and
    // B at 3000 ms; 2000 < 5000, so B stays silent. The same connection repeating still rings.
    const bool heard = last != lastBuddyEvents_.end() && last->second.event == event
                       && last->second.connection != connection && tick - last->second.tick < kSameEventMs;
    // The entry is updated even when silent, so a third account at 7000 ms is measured from 3000
    // ms and is silent too.
    lastBuddyEvents_[key] = {event, tick, connection};
    if (!heard)
        OnBuddySignOnOff(connection, account, now, buddy, event);
}

LRESULT CSoundManager::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MM_MCINOTIFY) {
        // For MM_MCINOTIFY, lParam carries the device id that finished.
        OnPlayed(static_cast<MCIDEVICEID>(lParam));
        return 0;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
