/*
 * Reads one account's sound keys into a plain struct, then answers from that struct for each
 * received or sent message without reading the file again. ReceivedMessageSound and
 * SentMessageSound apply the disable and once-only switches, and Choice turns a source and file
 * into the result.
 */
#include "aim/MessageSounds.h"

#include "aim/AccountSettings.h"
#include "base/Ini.h"

namespace {

constexpr wchar_t kSoundsGroup[] = L"Settings.SOUNDS";

SoundSource ReadSource(const CIni& ini, const std::wstring& account, const wchar_t* key)
{
    const int value = ReadAccountInt(ini, kSoundsGroup, account, key, 0);
    // Only 1 and 2 are known sources; any other stored number, such as 3 or -1, reads as None.
    return value == 1 || value == 2 ? static_cast<SoundSource>(value) : SoundSource::None;
}

SoundChoice Choice(SoundSource source, const std::wstring& file)
{
    // A File source with no file named plays nothing rather than an empty path.
    if (source == SoundSource::File && file.empty())
        return {};
    return SoundChoice{source, source == SoundSource::File ? file : std::wstring()};
}

} // namespace

MessageSoundSettings MessageSoundSettings::Read(const CIni& ini, const std::wstring& account)
{
    MessageSoundSettings settings;
    settings.disabled = ReadAccountInt(ini, kSoundsGroup, account, L"Disable", 0) == 1;
    settings.onceOnly = ReadAccountInt(ini, kSoundsGroup, account, L"MSGOnceOnly", 0) == 1;
    settings.firstReceived = ReadSource(ini, account, L"MSGFirstRecv");
    settings.received = ReadSource(ini, account, L"MSGRecv");
    settings.sent = ReadSource(ini, account, L"MSGSend");
    settings.firstReceivedFile = ReadAccountString(ini, kSoundsGroup, account, L"MSGFirstRecvFile", L"");
    settings.receivedFile = ReadAccountString(ini, kSoundsGroup, account, L"MSGRecvFile", L"");
    settings.sentFile = ReadAccountString(ini, kSoundsGroup, account, L"MSGSendFile", L"");
    return settings;
}

SoundChoice ReceivedMessageSound(const MessageSoundSettings& settings, bool first)
{
    // The general received source gates the first-message sound too: with MSGRecv at None, a set
    // MSGFirstRecv still plays nothing.
    if (settings.disabled || settings.received == SoundSource::None)
        return {};
    if (first)
        return Choice(settings.firstReceived, settings.firstReceivedFile);
    if (settings.onceOnly)
        return {};
    return Choice(settings.received, settings.receivedFile);
}

SoundChoice SentMessageSound(const MessageSoundSettings& settings, bool first)
{
    if (settings.disabled || settings.sent == SoundSource::None || (settings.onceOnly && !first))
        return {};
    return Choice(settings.sent, settings.sentFile);
}
