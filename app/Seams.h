// Two hand-offs the buddy list pane still calls while its menus move into a
// class of their own; they go with that move.
#pragma once

#include "aim/Accounts.h"

#include <string>

void OpenSettingsWindow(int page, bool singlePage);
void ProcessAimUrlLocally(const std::wstring& url);
