// What the sound manager plays its files through. The program opens a
// multimedia (MCI) device per file; tests put in a player that only
// records what it was asked, since there is no sound device to hear.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <string>

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Opens `path` as wave audio (`wave`) or through the MPEG device, and
    // plays it from the start; MM_MCINOTIFY reaches `notify` when it has
    // played, with the device in lParam. The device, or 0 when the open or
    // the play failed (nothing is left open then).
    virtual MCIDEVICEID Play(const std::wstring& path, bool wave, HWND notify) = 0;
    virtual void Close(MCIDEVICEID device) = 0;
};

class CMciSoundPlayer : public ISoundPlayer {
public:
    MCIDEVICEID Play(const std::wstring& path, bool wave, HWND notify) override;
    void Close(MCIDEVICEID device) override;
};
