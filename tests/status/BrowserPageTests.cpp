// What the web page status window reads of a browser: which windows are
// browsers, the title a window is listed with, and the DDE answer about the
// page, which comes from another program and is read only within its size.
#include "status/BrowserPage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

TEST(BrowserPageTest, WindowInfoRepliesAreReadWithinTheirSize)
{
    struct Case {
        const char* what;
        std::string bytes;  // the data the server handed over, exactly
        bool parsed;
        const wchar_t* address;
        const wchar_t* title;
    } cases[] = {
        {"the usual answer", "\"http://example.com/\",\"Example Domain\",\"\"", true, L"http://example.com/",
         L"Example Domain"},
        {"text before the first quote", "  \"a\",\"b\"", true, L"a", L"b"},
        {"empty address and title", "\"\",\"\"", true, L"", L""},
        {"a comma inside the title", "\"http://x/\",\"one, two\",\"\"", true, L"http://x/", L"one, two"},
        {"no quote at all", "http://example.com/", false, nullptr, nullptr},
        {"no separator", "\"http://example.com/\"", false, nullptr, nullptr},
        {"title without its closing quote", "\"http://x/\",\"Example", false, nullptr, nullptr},
        {"a NUL ends the answer early", std::string("\"http://x/\",\"Ex\0ample\"", 23), false, nullptr, nullptr},
        {"nothing", "", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Each reply is passed with its exact length, so an embedded NUL or a missing quote inside
        // that length decides the outcome.
        const std::optional<BrowserPage> page = ParseWindowInfoReply(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(c.parsed, page.has_value()) << c.what;
        if (page) {
            EXPECT_EQ(c.address, page->address) << c.what;
            EXPECT_EQ(c.title, page->title) << c.what;
        }
    }
    // The size the server gave ends the answer, whatever follows it in memory.
    const char whole[] = "\"http://x/\",\"Title\"";
    // The string has 19 bytes. Passing 18 drops the title's closing quote, and 12 ends right after
    // the comma; neither parses.
    EXPECT_FALSE(ParseWindowInfoReply(whole, strlen(whole) - 1).has_value());
    EXPECT_FALSE(ParseWindowInfoReply(whole, 12).has_value());
    // A null pointer yields nothing, whatever size comes with it.
    EXPECT_FALSE(ParseWindowInfoReply(nullptr, 10).has_value());
}

TEST(BrowserPageTest, AnAnswerAtTheEndOfReadableMemoryIsNotReadPast)
{
    // The answer ends exactly where readable memory ends, without a NUL: one
    // byte read past it faults.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // Two pages are committed, and the second is made inaccessible, so any read beyond the first
    // page faults.
    char* block = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, block);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
    const std::string cases[] = {
        "\"http://x/\",\"unterminated",
        "\"http://x/\"",
        "\"http://x/\",\"Title\"",
        "no quotes at all",
    };
    for (const std::string& reply : cases) {
        // Each reply is placed so its last byte is the last readable byte.
        char* start = block + page - reply.size();
        memcpy(start, reply.data(), reply.size());
        const std::optional<BrowserPage> parsed = ParseWindowInfoReply(start, reply.size());
        // Only the complete third reply parses. The other three must fail without touching the
        // guard page.
        EXPECT_EQ(reply == cases[2], parsed.has_value()) << reply;
    }
    // Releasing with size 0 frees the whole reservation, including the protected page.
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST(BrowserPageTest, BrowsersAreKnownByTheirWindowClass)
{
    struct Case {
        const wchar_t* windowClass;
        BrowserKind kind;
    } cases[] = {
        {L"IEFrame", BrowserKind::InternetExplorer},
        {L"MozillaUIWindowClass", BrowserKind::Firefox},
        {L"OpWindow", BrowserKind::Opera},
        {L"IEFrameHost", BrowserKind::None},
        {L"iframe", BrowserKind::None},
        {L"Notepad", BrowserKind::None},
        {L"", BrowserKind::None},
    };
    // Only exact class names count: "IEFrameHost" and "iframe" match neither by prefix nor without
    // regard to case.
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, BrowserKindOfClass(c.windowClass)) << c.windowClass;
    EXPECT_STREQ(L"firefox", BrowserDdeService(BrowserKind::Firefox));
    EXPECT_STREQ(L"Opera", BrowserDdeService(BrowserKind::Opera));
    // Internet Explorer has no DDE service name here, so null comes back.
    EXPECT_EQ(nullptr, BrowserDdeService(BrowserKind::InternetExplorer));
}

TEST(BrowserPageTest, TitlesAreListedWithoutTheBrowserName)
{
    struct Case {
        const wchar_t* windowTitle;
        const wchar_t* listed;
    } cases[] = {
        {L"Example Domain - Mozilla Firefox", L"Example Domain"},
        {L"News - Today - Opera", L"News - Today"},
        {L"Plain title", L"Plain title"},
        {L"Hyphen-ated-title", L"Hyphen-ated-title"},
        {L" - Browser", L""},
        {L"", L""},
    };
    // Only the last " - " part is dropped, so "News - Today" keeps its inner separator; bare
    // hyphens are left alone.
    for (const Case& c : cases)
        EXPECT_EQ(c.listed, ListedBrowserTitle(c.windowTitle)) << c.windowTitle;
}

TEST(BrowserPageTest, OperaTitlesAreNarrowedToThePage)
{
    struct Case {
        const wchar_t* title;
        const wchar_t* narrowed;
    } cases[] = {
        {L"Opera - [Example Domain]", L"Example Domain"},
        {L"Opera - [a [b] c]", L"a [b] c"},
        {L"Opera - [unclosed", L"Opera - [unclosed"},
        {L"] Opera - [", L"] Opera - ["},
        {L"Example Domain", L"Example Domain"},
    };
    // Text between the first "[" and the last "]" is kept. Without both, in that order, the title
    // comes back unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(c.narrowed, NarrowOperaTitle(c.title)) << c.title;
}

} // namespace
