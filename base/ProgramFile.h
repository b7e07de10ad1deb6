// The running program's file: its full path, its folder and the version its
// version resource states. One place, because the program's folder is where
// everything it ships beside itself lives (the AIM layer, the resource
// libraries, the help file, the settings of a portable installation).
#pragma once

#include <windows.h>

#include <string>

// The full path of the program's file; empty when Windows cannot say. Paths
// longer than MAX_PATH are read whole: a cut path is as useless as none.
std::wstring ProgramPath();
// The program's folder with a trailing backslash; empty when unknown.
std::wstring ProgramFolder();

// The four parts of the program's file version. The text block is found
// through the resource's own language and code page, so a system in any
// language reads it; the binary block is the fallback.
bool ProgramFileVersion(WORD parts[4]);
// "1, 2, 3, 4" or "1.2.3.4" as four numbers of at most 0xFFFF.
bool ParseVersionText(const wchar_t* text, WORD parts[4]);
