// The accounts of the running client: one connection each, the primary
// first. Only the primary drives the main window's panes, the notice bar and
// the notification icon; the sign-on pane, the main menu and the tray act on
// the accounts through the functions here.
#pragma once

#include "aimcc/include/AccCore.h"

#include <wrl/client.h>

#include <string>
#include <vector>

class CAIMConnection;

// The accounts of the running client, the primary first.
std::vector<Microsoft::WRL::ComPtr<CAIMConnection>>& Connections();
// The connection that owns `session`; null when none does.
CAIMConnection* ConnectionOf(AIMCC::IAccSession* session);

// Whether the primary account is on line.
bool IsPrimaryOnline();
void SignOffAllSessions();
// Lets go of every session (shutdown).
void ReleaseAllSessions();

// The primary session as the sign-on pane drives it: its identity ("" when
// it has no AIM session yet), preparing it for a screen name, signing it on
// and off, and letting go of every other session.
std::wstring PrimaryIdentity();
void PreparePrimarySession(const std::wstring& screenName);
void SignOnPrimary(const std::wstring& screenName, const std::wstring& password);
void SignOffPrimary();
void ReleaseOtherSessions();
