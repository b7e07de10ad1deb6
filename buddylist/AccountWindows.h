// The windows about one account that the buddy list opens but does not own:
// the composition root hands them in. A missing one leaves its command
// greyed.
#pragma once

#include "aimcc/include/AccCore.h"

#include <functional>

struct AccountWindows {
    // The profile editor of the account.
    std::function<void(AIMCC::IAccSession* session)> profile;
    // The window that makes a browser's page the account's status message.
    std::function<void(AIMCC::IAccSession* session)> webPageStatus;
    // The settings window, on its first page.
    std::function<void()> settings;
};
