// The logs after the program writing them is killed. A child process writes
// a conversation's messages and the buddy's events through the real log
// writer and reports when it starts on each pair and when it has written
// it; the test waits for the report it wants, kills the child with
// TerminateProcess (the child does not wait for it: it is already at work),
// and then reads every file left behind with an XML parser.
#include "tests/logs/writerchild/LogWriterChild.h"

#include "base/Ini.h"
#include "base/ScopedHandle.h"
#include "base/StringConv.h"
#include "logs/LogWriter.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <string>

namespace {

// More than the child can write before any of the kills below.
constexpr int kMessagesOfTheChild = 100000;
// A report that takes this long is not coming: the child is stuck or gone.
constexpr DWORD kReportTimeoutMs = 60000;

// Parses the file into `document`, which stays empty when there is no such
// file; false when the file is there but is not a whole XML document.
bool ParseIfThere(const std::wstring& path, tinyxml2::XMLDocument& document)
{
    if (!FileExists(path))
        return true;
    const std::string bytes = ReadFileBytes(path);
    return !bytes.empty() && document.Parse(bytes.c_str(), bytes.size()) == tinyxml2::XML_SUCCESS;
}

// The first record under the document's root; null for an empty document.
const tinyxml2::XMLElement* FirstRecord(const tinyxml2::XMLDocument& document)
{
    return document.RootElement() ? document.RootElement()->FirstChildElement() : nullptr;
}

// The child, killed when the test leaves early so it cannot go on writing.
class ChildProcess {
public:
    bool Start(const std::wstring& settings, const std::wstring& root, const std::wstring& semaphore)
    {
        std::wstring command = L"\"" + ExeFolder() + writer_child::kProgram + L"\" \"" + settings + L"\" \"" + root
            + L"\" \"" + semaphore + L"\" " + std::to_wstring(kMessagesOfTheChild);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &info))
            return false;
        CloseHandle(info.hThread);
        process_.reset(info.hProcess);
        return true;
    }

    // Kills the child and waits until it is gone; its exit code.
    DWORD Kill()
    {
        TerminateProcess(process_.get(), writer_child::kKilled);
        WaitForSingleObject(process_.get(), kReportTimeoutMs);
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return code;
    }

    ~ChildProcess()
    {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
            Kill();
    }

    HANDLE Handle() const { return process_.get(); }

private:
    ScopedHandle process_;
};

TEST(LogCrashTest, AKilledWriterLeavesWholeFilesWithEveryReportedMessage)
{
    // Reports come two a message, "started" and then "written": an odd
    // count kills the child while it works on a message, an even one
    // between two messages. The first files are new; later ones hold more
    // and more.
    for (const int reports : {1, 2, 3, 4, 5, 18, 19, 80, 81}) {
        SCOPED_TRACE(reports);
        const int written = reports / 2;
        TempFolder folder;
        const std::wstring settings = folder.File(L"Velmora.ini");
        ASSERT_TRUE(CIni(settings.c_str()).WriteInt(L"Settings.LOGS", L"LogIMs", 1));
        const std::wstring root = folder.File(L"root");
        const std::wstring name =
            L"VelmoraLogCrash." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(reports);
        ScopedHandle reported(CreateSemaphoreW(nullptr, 0, LONG_MAX, name.c_str()));
        ASSERT_TRUE(reported);

        ChildProcess child;
        ASSERT_TRUE(child.Start(settings, root, name)) << GetLastError();
        const HANDLE waits[] = {reported.get(), child.Handle()};
        for (int n = 1; n <= reports; ++n)
            ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, waits, FALSE, kReportTimeoutMs)) << "report " << n;
        ASSERT_EQ(writer_child::kKilled, child.Kill()) << "the child had stopped writing before the kill";

        CLogWriter writer([&] { return root; });
        const SYSTEMTIME day = writer_child::MessageTime();
        const std::wstring dayFolder =
            writer.DayFolder(LogConversationKind::Im, writer_child::kAccount, writer_child::kBuddy, L"", day);
        const std::wstring buddyFolder = writer.BuddyFolder(writer_child::kAccount, writer_child::kBuddy);

        // Every message reported written, in order and whole; the one being
        // written at the kill either whole or not at all. A file the child
        // had not begun is absent; one that is there is never empty or cut
        // short.
        tinyxml2::XMLDocument sessions;
        ASSERT_TRUE(ParseIfThere(dayFolder + L"Sessions.xml", sessions)) << sessions.ErrorStr();
        int messages = 0;
        for (const auto* message = FirstRecord(sessions); message; message = message->NextSiblingElement()) {
            ++messages;
            const auto* body = message->FirstChildElement("Body");
            ASSERT_TRUE(body && body->GetText()) << messages;
            EXPECT_EQ(WideToUtf8(writer_child::MessageText(messages)), body->GetText());
            EXPECT_STREQ("1", message->Attribute("Session"));
        }
        EXPECT_GE(messages, written);
        EXPECT_FALSE(FileExists(dayFolder + L"Sessions.xml.damaged"));

        tinyxml2::XMLDocument events;
        ASSERT_TRUE(ParseIfThere(buddyFolder + L"Events.xml", events)) << events.ErrorStr();
        int logged = 0;
        for (const auto* event = FirstRecord(events); event; event = event->NextSiblingElement())
            EXPECT_STREQ(++logged % 2 ? "1" : "2", event->Attribute("Type")) << logged;
        EXPECT_GE(logged, written);
        EXPECT_LE(logged, messages);

        // The headers and the style sheets that present them; the style
        // sheets were written before the first report.
        tinyxml2::XMLDocument dayHeader;
        ASSERT_TRUE(ParseIfThere(dayFolder + L"Log.xml", dayHeader));
        EXPECT_TRUE(messages == 0 || dayHeader.RootElement());
        if (dayHeader.RootElement()) {
            EXPECT_STREQ("2", dayHeader.RootElement()->Attribute("NextSessionID"));
        }
        tinyxml2::XMLDocument buddyHeader;
        EXPECT_TRUE(ParseIfThere(buddyFolder + L"Log.xml", buddyHeader));
        EXPECT_TRUE(logged == 0 || buddyHeader.RootElement());
        for (const wchar_t* sheet : {L"LogStyle.xsl", L"EventLogStyle.xsl"}) {
            tinyxml2::XMLDocument style;
            EXPECT_TRUE(ParseIfThere(root + L"\\Common\\" + sheet, style) && style.RootElement())
                << WideToUtf8(sheet);
        }
    }
}

} // namespace
