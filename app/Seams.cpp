/*
 * Both hand-offs have empty bodies, so each call does nothing.
 */
#include "app/Seams.h"

void OpenSettingsWindow(int, bool) {}
void ProcessAimUrlLocally(const std::wstring&) {}
