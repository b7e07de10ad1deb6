// The layer's own defaults for its "aimcc." preferences: what applies when
// the client's hook holds no value. AccCore.h lists the ones a user is most
// likely to meet; this table is the complete list.
#pragma once

#include <string>
#include <string_view>

namespace AIMCC {

// The default text of a preference; false when the layer has none.
bool FindPreferenceDefault(std::wstring_view name, std::wstring& value);

// Names of the preferences the session reads.
namespace Pref {
inline constexpr wchar_t HostAddress[] = L"aimcc.connect.host.address";
inline constexpr wchar_t HostPort[] = L"aimcc.connect.host.port";
inline constexpr wchar_t HideOfflineGroup[] = L"aimcc.buddyList.hideOfflineGroup";
inline constexpr wchar_t HideOfflineBuddies[] = L"aimcc.buddyList.hideOfflineBuddies";
inline constexpr wchar_t GroupExpandedPrefix[] = L"aimcc.buddyList.expanded.";
inline constexpr wchar_t Profile[] = L"aimcc.general.profile";
// Reconnecting after a lost connection: whether at all, for how long in
// all (seconds), the first wait (milliseconds, doubling after each failed
// attempt up to a minute) and how many attempts.
inline constexpr wchar_t AutoReconnect[] = L"aimcc.connect.autoReconnect";
inline constexpr wchar_t AutoReconnectTimeout[] = L"aimcc.connect.autoReconnectTimeout";
inline constexpr wchar_t AutoReconnectDelay[] = L"aimcc.connect.autoReconnectDelay";
inline constexpr wchar_t AutoReconnectAttempts[] = L"aimcc.connect.autoReconnectAttempts";
// Milliseconds between keep-alive frames on line; 0 sends none.
inline constexpr wchar_t KeepAliveInterval[] = L"aimcc.connect.keepAliveInterval";
inline constexpr wchar_t AutoRespond[] = L"aimcc.away.autoRespond";
// The own buddy icon: the picture file's bytes. The client hands them over
// as a byte array; they are stored as hex text, which every hook keeps
// whole (a store of texts would cut or reshape an array of bytes).
inline constexpr wchar_t BuddyIconData[] = L"aimcc.personalityDefault.1.data";
// Where fetched expression items are kept; empty: CBartCache's default.
inline constexpr wchar_t BartCacheFolder[] = L"aimcc.folders.bartCache";
// Who may see and message the account: the mode (AccPrivacyMode) and two
// lists, kept in step with the server's permit, deny and PD-info items.
inline constexpr wchar_t PrivacyPrefix[] = L"aimcc.privacy.";
inline constexpr wchar_t PrivacyMode[] = L"aimcc.privacy.mode";
inline constexpr wchar_t PermittedUsers[] = L"aimcc.privacy.permittedUsers";
inline constexpr wchar_t DeniedUsers[] = L"aimcc.privacy.deniedUsers";
// The three as this account and the server last agreed on them (a text of
// the layer's own form), so that a sign-on can tell a change made here while
// signed off from one made on another computer.
inline constexpr wchar_t PrivacySynced[] = L"aimcc.privacy.synced";
// Whether messages from buddies / from others are accepted, asked about or
// refused (ImPermission).
inline constexpr wchar_t ImPermissionBuddies[] = L"aimcc.im.standard.permissions.buddies";
inline constexpr wchar_t ImPermissionNonBuddies[] = L"aimcc.im.standard.permissions.nonBuddies";
// Writing it asks the server to write the account's name this way.
inline constexpr wchar_t ScreenNameFormat[] = L"aimcc.general.screenNameFormat";
// Followed by the account's normalised screen name: the accounts signed on
// after this one (a list), and the password an additional account signs on
// with (a protected preference).
inline constexpr wchar_t AdditionalAccountsPrefix[] = L"aimcc.accounts.additional.";
inline constexpr wchar_t StoredPasswordPrefix[] = L"aimcc.accounts.password.";
// Peer connections: see the defaults table.
inline constexpr wchar_t PeerAcceptIncoming[] = L"aimcc.connect.peer.acceptIncoming";
inline constexpr wchar_t PeerProxyAddress[] = L"aimcc.connect.peer.proxy.address";
inline constexpr wchar_t PeerProxyPort[] = L"aimcc.connect.peer.proxy.port";
inline constexpr wchar_t PeerStepTimeout[] = L"aimcc.connect.peer.stepTimeout";
// Where received files go; empty: "Received Files" in the user's documents.
inline constexpr wchar_t DownloadsFolder[] = L"aimcc.folders.downloads";
// Whether file transfers from buddies / from others are accepted, asked about or refused.
inline constexpr wchar_t FileXferPermissionBuddies[] = L"aimcc.fileXfer.permissions.buddies";
inline constexpr wchar_t FileXferPermissionNonBuddies[] = L"aimcc.fileXfer.permissions.nonBuddies";
} // namespace Pref

// Values of the permission preferences.
namespace ImPermission {
inline constexpr long Accept = 0;
inline constexpr long Ask = 1;
inline constexpr long Refuse = 2;
} // namespace ImPermission

inline constexpr wchar_t kDefaultHostAddress[] = L"127.0.0.1";
inline constexpr unsigned short kDefaultHostPort = 5190;

} // namespace AIMCC
