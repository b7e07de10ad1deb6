// How long programs take from process start to a visible main window, started
// from a Windows process under the same Wine (bench/startup-bench.sh sets the
// scene). Each program is timed in two ways:
//
//   normal      the instance before ended by itself (its message loop was
//               told to quit) a while ago, as after a user closed it;
//   after kill  the instance before was killed a moment earlier, after it had
//               run for two seconds, as after a crash or a kill from outside.
//
// and the first program, the yardstick, is also timed after a killed instance
// of each other program: that tells a wait in the other program's own start
// from a wait it leaves behind for whatever starts next.
//
// Each series has one start that is not counted (it warms the file cache),
// then <runs> timed ones; the normal starts of the programs take turns. A start is timed from just before CreateProcess to
// the moment a visible top-level window of the program's class belongs to
// the new process; the launcher looks every millisecond (this Wine raises no
// EVENT_OBJECT_SHOW for a WinEvent hook to hear). The others' medians are also
// given as a multiple of the yardstick's.
//
//   startup_bench.exe <result file> <runs> <label> <program> <window class> [<label> <program> <class>]...
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kLifeBeforeKillMs = 2000;
// Wine's desktop process is still busy for a moment after a program ended
// (its windows and buttons go): a normal start waits until that has passed,
// so that it times the program and not what the last one left to do.
constexpr DWORD kSettleMs = 1500;

struct Program {
    std::wstring label;
    std::wstring path;
    std::wstring windowClass;
};

struct Started {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
    double milliseconds = 0;
};

FILE* g_results = nullptr;

void Say(const wchar_t* format, ...)
{
    wchar_t line[1024];
    va_list args;
    va_start(args, format);
    vswprintf(line, ARRAYSIZE(line), format, args);
    va_end(args);
    std::fputws(line, stdout);
    std::fflush(stdout);
    if (g_results) {
        std::fputws(line, g_results);
        std::fflush(g_results);
    }
}

LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Milliseconds(LONGLONG ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

// One look at the top-level windows of the class (one request to the
// server), so that looking costs the programs being timed little.
HWND PollForWindow(DWORD processId, const wchar_t* windowClass)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExW(nullptr, hwnd, windowClass, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == processId && IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

void CloseHandles(PROCESS_INFORMATION& process)
{
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    process = {};
}

void Kill(PROCESS_INFORMATION& process)
{
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kExitWaitMs);
    CloseHandles(process);
}

// Starts the program from its own folder and waits for its window.
bool Start(const Program& program, Started& started)
{
    const std::wstring folder = program.path.substr(0, program.path.find_last_of(L'\\') + 1);
    std::wstring commandLine = L"\"" + program.path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    started = {};
    const LONGLONG begin = Now();
    if (!CreateProcessW(program.path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &started.process)) {
        Say(L"  %ls: could not start %ls (error %lu)\n", program.label.c_str(), program.path.c_str(),
            GetLastError());
        return false;
    }
    for (;;) {
        if (HWND hwnd = PollForWindow(started.process.dwProcessId, program.windowClass.c_str())) {
            started.milliseconds = Milliseconds(Now() - begin);
            started.window = hwnd;
            return true;
        }
        if (WaitForSingleObject(started.process.hProcess, 1) == WAIT_OBJECT_0) {
            Say(L"  %ls: the program ended before its window showed\n", program.label.c_str());
            CloseHandles(started.process);
            return false;
        }
        if (Milliseconds(Now() - begin) > kWindowWaitMs) {
            Say(L"  %ls: no window of class %ls within %lu s\n", program.label.c_str(), program.windowClass.c_str(),
                kWindowWaitMs / 1000);
            Kill(started.process);
            return false;
        }
    }
}

// Ends the program the way it ends by itself: its message loop gets WM_QUIT
// and the program shuts down.
bool Quit(Started& started)
{
    const DWORD thread = GetWindowThreadProcessId(started.window, nullptr);
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
    const bool ended = WaitForSingleObject(started.process.hProcess, kExitWaitMs) == WAIT_OBJECT_0;
    if (!ended) {
        Say(L"  the program did not end within %lu s of its quit message; killed\n", kExitWaitMs / 1000);
        Kill(started.process);
    }
    CloseHandles(started.process);
    return ended;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::wstring name;
    std::vector<double> times;
    bool complete = false;
};

void Report(const Series& series)
{
    if (series.times.empty()) {
        Say(L"%-30ls no start was timed\n", series.name.c_str());
        return;
    }
    std::wstring list;
    for (double t : series.times) {
        wchar_t one[32];
        swprintf(one, ARRAYSIZE(one), L" %.0f", t);
        list += one;
    }
    Say(L"%-30ls median %6.0f ms, min %6.0f, max %6.0f  (ms:%ls)%ls\n", series.name.c_str(), Median(series.times),
        *std::min_element(series.times.begin(), series.times.end()),
        *std::max_element(series.times.begin(), series.times.end()), list.c_str(),
        series.complete ? L"" : L"  INCOMPLETE");
}

// One round that is not counted, then `runs` timed ones; each round starts
// every program once, in turn, after the instance before ended by itself.
// Taking turns puts a change in the machine's load (a build beside the
// benchmark) on every program alike.
std::vector<Series> TimeNormalStarts(const std::vector<Program>& programs, int runs)
{
    std::vector<Series> series(programs.size());
    for (size_t p = 0; p < programs.size(); ++p)
        series[p].name = programs[p].label + L", normal";
    for (int i = 0; i <= runs; ++i) {
        for (size_t p = 0; p < programs.size(); ++p) {
            Sleep(kSettleMs);
            Started started;
            if (!Start(programs[p], started))
                return series;
            if (i > 0)
                series[p].times.push_back(started.milliseconds);
            if (!Quit(started))
                return series;
        }
    }
    for (Series& one : series)
        one.complete = true;
    return series;
}

// The median of the round-by-round ratios of two series timed in turns: it
// compares starts made under the same load.
double MedianRatio(const Series& series, const Series& yardstick)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < series.times.size() && i < yardstick.times.size(); ++i)
        ratios.push_back(series.times[i] / yardstick.times[i]);
    return ratios.empty() ? 0 : Median(ratios);
}

// Each start follows the killing of an instance of `killed` that had run
// for a while; the first start is not counted.
Series TimeStartsAfterKill(const Program& killed, const Program& program, int runs)
{
    Series series;
    series.name = program.label + L", after killed " + killed.label;
    for (int i = 0; i <= runs; ++i) {
        Sleep(kSettleMs);
        Started victim;
        if (!Start(killed, victim))
            return series;
        Sleep(kLifeBeforeKillMs);
        Kill(victim.process);
        Started started;
        if (!Start(program, started))
            return series;
        if (i > 0)
            series.times.push_back(started.milliseconds);
        if (!Quit(started))
            return series;
    }
    series.complete = true;
    return series;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 6 || (argc - 3) % 3 != 0) {
        std::fwprintf(stderr, L"usage: startup_bench <result file> <runs> <label> <program> <window class> "
                              L"[<label> <program> <window class>]...\n");
        return 2;
    }
    g_results = _wfopen(argv[1], L"w");
    const int runs = std::max(1, _wtoi(argv[2]));
    std::vector<Program> programs;
    for (int i = 3; i + 2 < argc; i += 3)
        programs.push_back(Program{argv[i], argv[i + 1], argv[i + 2]});

    Say(L"process start to visible main window, %d timed starts each\n", runs);
    const std::vector<Series> normal = TimeNormalStarts(programs, runs);
    std::vector<Series> afterKill;
    bool complete = true;
    for (const Series& series : normal) {
        Report(series);
        complete = complete && series.complete;
    }
    for (const Program& program : programs) {
        afterKill.push_back(TimeStartsAfterKill(program, program, runs));
        Report(afterKill.back());
        complete = complete && afterKill.back().complete;
    }
    for (size_t i = 1; i < programs.size(); ++i) {
        const Series cross = TimeStartsAfterKill(programs[i], programs[0], runs);
        Report(cross);
        complete = complete && cross.complete;
    }
    if (complete) {
        for (size_t i = 1; i < programs.size(); ++i)
            Say(L"%ls against %ls (medians): normal %.2fx (round by round %.2fx), after kill %.2fx\n",
                programs[i].label.c_str(), programs[0].label.c_str(), Median(normal[i].times) / Median(normal[0].times),
                MedianRatio(normal[i], normal[0]), Median(afterKill[i].times) / Median(afterKill[0].times));
    }
    if (g_results)
        std::fclose(g_results);
    return complete ? 0 : 1;
}
