// The program the log crash test kills. It writes the messages of one
// conversation and the buddy's events through the log writer, one of each
// at a time, and releases the test's semaphore twice for each pair: when it
// starts on it, and when both are written. It never waits for the test, so
// a kill after a "started" report lands while it works on a message, and
// one after a "written" report between two messages; either way the files
// must hold every message reported written.
//
//   log_writer_child <settings file> <log root> <semaphore name> <messages>
#include "tests/logs/writerchild/LogWriterChild.h"

#include "base/AppState.h"
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/ProgramFile.h"
#include "base/ScopedHandle.h"
#include "logs/LogWriter.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    ScopedLocalMemory arguments(argv);
    if (!argv || argc != 5)
        return 2;
    const std::wstring root = argv[2];
    const int messages = _wtoi(argv[4]);
    ScopedHandle signal(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, argv[3]));
    ScopedModule lang(LoadLibraryExW((ProgramFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ScopedModule media(LoadLibraryExW((ProgramFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!signal || !lang || !media || messages <= 0)
        return 3;
    SetLangModule(lang.get());
    SetMediaModule(media.get());
    Settings().SetPath(argv[1]);

    CLogWriter writer([&] { return root; });
    writer.EnsureCommonFiles();
    LoggedMessage message;
    message.accountName = writer_child::kAccount;
    message.accountDisplayName = writer_child::kAccount;
    message.senderName = writer_child::kBuddy;
    message.remoteName = writer_child::kBuddy;
    message.flags = MessageLogFlags::Received;
    message.local = writer_child::MessageTime();
    LogSession session;
    for (int n = 1; n <= messages; ++n) {
        if (!ReleaseSemaphore(signal.get(), 1, nullptr))
            return 6;
        message.html = writer_child::MessageText(n);
        if (!writer.LogMessage(message, session))
            return 4;
        const BuddyEvent event = n % 2 ? BuddyEvent::SignOn : BuddyEvent::SignOff;
        if (!writer.LogBuddyEvent(event, writer_child::kAccount, writer_child::kBuddy, message.local))
            return 5;
        if (!ReleaseSemaphore(signal.get(), 1, nullptr))
            return 6;
    }
    return 0;
}
