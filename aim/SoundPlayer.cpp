/*
 * Opens an MCI device for each file and starts it playing from the beginning, with the end
 * reported to a window; the caller closes the device later with Close.
 */
#include "aim/SoundPlayer.h"

MCIDEVICEID CMciSoundPlayer::Play(const std::wstring& path, bool wave, HWND notify)
{
    MCI_OPEN_PARMSW open = {};
    open.lpstrDeviceType = wave ? L"WaveAudio" : L"MPEGVideo";
    open.lpstrElementName = path.c_str();
    if (mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return 0;
    MCI_PLAY_PARMS play = {};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(notify);
    play.dwFrom = 0;
    if (mciSendCommandW(open.wDeviceID, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
        // The device is closed here so that a 0 return never leaves it open.
        Close(open.wDeviceID);
        return 0;
    }
    return open.wDeviceID;
}

void CMciSoundPlayer::Close(MCIDEVICEID device)
{
    mciSendCommandW(device, MCI_CLOSE, MCI_WAIT, 0);
}
