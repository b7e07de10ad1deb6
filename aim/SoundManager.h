// CSoundManager: the one place the program plays sounds. It plays the
// user's files and the sounds the network delivers (written to
// "Sounds\Temp\" beside the settings file first, and deleted there once
// played), decides the buddies' sign-on and sign-off sounds from the
// global and per-buddy settings, and holds the mute switch that silences
// all of them, message sounds included.
#pragma once

#include "aim/ConnectionObserver.h"
#include "aim/MessageSounds.h"
#include "aim/SoundPlayer.h"
#include "aimcc/include/AccCore.h"
#include "base/LockState.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CIni;

enum BuddySoundEvent : int {
    kBuddySignedOn = 1,
    kBuddySignedOff = 2,
};

// A buddy's own sign-on or sign-off choice as the settings store keeps it
// (a binary value of "Settings.SOUNDS.PB.SON" / ".SOFF" + "." + account).
struct BuddySoundRecord {
    DWORD size = sizeof(BuddySoundRecord);
    DWORD mode = 0;          // SoundSource
    wchar_t path[260] = {};  // for SoundSource::File; always terminated once read
};
static_assert(sizeof(BuddySoundRecord) == 528, "the stored record is 528 bytes");

// The record in `bytes`; false when they are not one (another size).
bool ParseBuddySoundRecord(const std::vector<BYTE>& bytes, BuddySoundRecord& record);

// What a presence change from `before` to `now` means for the sounds: 0
// nothing, or a BuddySoundEvent. The buddies the account finds on line
// when it signs on ring nothing: one whose presence was not known yet (-1),
// or one on line at least as long as the account itself (`buddyOnline`
// and `ownOnline` in seconds; `ownOnline` -1 while the account's own
// sign-on time is not known).
int BuddySoundEventOf(long before, long now, long buddyOnline = 0, long ownOnline = -1);

// The file name a network sound is written under: only letters, digits,
// "-" and "_" survive, so the name cannot leave the folder it is put in.
std::wstring SafeSoundFileName(const std::wstring& name);

class CSoundManager : public CSubclsWnd, public IConnectionObserver {
public:
    CSoundManager(const CIni& ini, ISoundPlayer& player);
    ~CSoundManager() override;

    // Makes "Sounds\Temp\" in the settings file's folder and the hidden
    // window the players report to; on failure shows the error box and
    // answers false.
    bool Create();
    // Closes every device still playing, destroys the window and removes
    // the temporary folder when it is empty.
    void Destroy();

    // The away rule: sounds stay off while it answers true.
    void SetAwayRule(std::function<bool()> mutedWhileAway) { mutedWhileAway_ = std::move(mutedWhileAway); }
    // While the application lock holds, nothing sounds (the mute switch
    // stays as the user set it).
    void SetLock(const ILockState* lock) { lock_ = lock; }
    bool Muted() const;
    bool Locked() const;
    // The mute button: switches "Disable" and keeps it.
    void SetMuted(bool muted);
    // "Disable" from the settings again (the settings window applied).
    void RereadMute();

    void PlayFile(const std::wstring& path);
    // One of the five file keys of the account's "Settings.SOUNDS".
    void PlayConfigured(const std::wstring& account, const wchar_t* key);
    // A sound item the network delivered (a buddy's or a message's) to
    // `connection`'s account. When its bytes are not there yet they are
    // asked for, and the connection hands the item back once they came.
    void PlaySoundObject(CAIMConnection* connection, AIMCC::IAccBartItem* sound);
    // The bytes of a network sound, named `name`: written to the temporary
    // folder unless there already, then played. A wave header must be
    // whole; empty data plays nothing.
    void PlaySoundData(const std::wstring& name, const std::vector<BYTE>& bytes);

    // A conversation window's message sound, unless sounds are muted.
    void PlayMessageSound(CAIMConnection* connection, const SoundChoice& choice, AIMCC::IAccIm* message);

    void OnBuddySignOnOff(CAIMConnection* connection, const std::wstring& account, AIMCC::IAccUser* buddy,
                          const std::wstring& buddyName, int event);
    // The effective choice for the buddy: its own record when it has one,
    // otherwise the account's "BLSignIn" / "BLSignOut". False when it is
    // silent.
    bool GetBuddySound(const std::wstring& account, const std::wstring& buddyName, int event,
                       BuddySoundRecord& record) const;

    // A device reported that it has played.
    void OnPlayed(MCIDEVICEID device);

    const std::wstring& TempFolder() const { return tempFolder_; }

    void OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                        long property) override;
    void OnPreferenceChanged(CAIMConnection*, const std::wstring&) override {}

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Makes "Sounds\Temp\" when the first network sound arrives.
    bool MakeTempFolder();
    bool InsideTempFolder(const std::wstring& path) const;

    const CIni& ini_;
    ISoundPlayer& player_;
    std::wstring tempFolder_;
    bool disabled_ = false;
    std::function<bool()> mutedWhileAway_;
    const ILockState* lock_ = nullptr;
    bool madeSoundsFolder_ = false;
    std::map<MCIDEVICEID, std::wstring> playing_;
    // The last sign-on or sign-off heard of each buddy (by compact name).
    struct HeardEvent {
        int event = 0;
        DWORD tick = 0;
        CAIMConnection* connection = nullptr;  // only compared, never used
    };
    std::map<std::wstring, HeardEvent> lastBuddyEvents_;
};
