// What the buddy list's rows model learns from the AIM layer: a buddy's,
// a group's and an account's facts read from the layer's objects, and the
// status message and link a buddy row shows. The pane reads; the model
// (BuddyListRows.h) only ever sees the plain values.
#pragma once

#include "aimcc/include/AccCore.h"
#include "buddylist/BLSettings.h"
#include "buddylist/BuddyListRows.h"

#include <string>
#include <vector>

// `settings` decide what is read: the alias as the key ("ShowAlias") and
// the message line ("ShowPMsg").
BuddyFacts ReadBuddyFacts(AIMCC::IAccUser* buddy, const BLSettings& settings);
// A group with every buddy the layer lists in it, in the layer's order.
GroupFacts ReadGroupFacts(AIMCC::IAccGroup* group, const BLSettings& settings);
// An account's groups in the layer's order; groups without a name are left
// out, since no row could name them.
AccountFacts ReadAccountFacts(AIMCC::IAccSession* session, bool expanded, const BLSettings& settings);

// Where the layer lists the buddy now, in each group that holds it and in
// each of `alsoGroups` (groups whose rows held it until now): the group,
// and the buddy's index there or -1. A group the layer cannot find by name
// any more is left out.
std::vector<BuddyPlacement> ReadPlacements(AIMCC::IAccSession* session, AIMCC::IAccUser* buddy,
                                           const std::wstring& screenName,
                                           const std::vector<std::wstring>& alsoGroups);

// The buddy's status message; `pending` tells that the layer must still
// fetch it.
std::wstring StatusMessageOf(AIMCC::IAccUser* buddy, bool* pending = nullptr);
std::wstring StatusLinkOf(AIMCC::IAccUser* buddy);
