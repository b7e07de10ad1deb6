// The program's entry point: the command line may end the process at once
// (shell-integration commands, messages for a running client); otherwise
// the program starts, runs its message loop and stops.
#include "app/CommandLine.h"
#include "app/Program.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    CProgram program;
    if (HandleCommandLine(GetCommandLineW(), &program.LinkQueue()))
        return 0;
    int exitCode = 0;
    if (program.Start(instance))
        exitCode = program.Run();
    program.Stop();
    return exitCode;
}
