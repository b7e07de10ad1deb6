// What the log-writing child program and the test that kills it agree on:
// whose conversation it logs, on which day, and what each message says.
#pragma once

#include <windows.h>

#include <string>

namespace writer_child {

constexpr wchar_t kProgram[] = L"log_writer_child.exe";
constexpr wchar_t kAccount[] = L"Crash Account";
constexpr wchar_t kBuddy[] = L"Crash Buddy";
// The exit code the test kills the child with, unlike any of its own.
constexpr UINT kKilled = 0xDEAD;

// The messages all belong to one day, so both sides find the same folder.
inline SYSTEMTIME MessageTime()
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 3;
    time.wDay = 9;
    time.wHour = 14;
    time.wMinute = 30;
    FILETIME file;
    SystemTimeToFileTime(&time, &file);
    FileTimeToSystemTime(&file, &time);
    return time;
}

// The text of message `n`: its number first, then enough words that the
// records cross the file's page boundaries at different places.
inline std::wstring MessageText(int n)
{
    std::wstring text = L"m" + std::to_wstring(n);
    for (int word = 0; word < 40 + n % 7 * 25; ++word)
        text += L" logged";
    return text;
}

} // namespace writer_child
