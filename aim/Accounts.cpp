/*
 * Keeps the client's connections in one function-local list whose first entry is the primary, and
 * routes the sign-on pane's requests to it. PrimaryOrNew creates the primary for the calls that
 * need one, while the others act only when it already exists. The list's ComPtr entries hold the
 * connections, so removing an entry gives up the list's reference.
 */
#include "aim/Accounts.h"

#include "aim/AIMConnection.h"

using Microsoft::WRL::ComPtr;

std::vector<ComPtr<CAIMConnection>>& Connections()
{
    static std::vector<ComPtr<CAIMConnection>> connections;
    return connections;
}

CAIMConnection* ConnectionOf(AIMCC::IAccSession* session)
{
    if (!session)
        return nullptr;
    for (const auto& connection : Connections()) {
        // Sessions are matched by the identity of the session pointer.
        if (connection && connection->Session() == session)
            return connection.Get();
    }
    return nullptr;
}

namespace {

CAIMConnection* Primary()
{
    auto& connections = Connections();
    return connections.empty() ? nullptr : connections.front().Get();
}

CAIMConnection* PrimaryOrNew()
{
    auto& connections = Connections();
    if (connections.empty()) {
        ComPtr<CAIMConnection> connection = CAIMConnection::Create();
        if (!connection)
            return nullptr;
        connections.push_back(connection);
    }
    return connections.front().Get();
}

} // namespace

bool IsPrimaryOnline()
{
    CAIMConnection* primary = Primary();
    return primary && primary->State() == AIMCC::AccState::Online;
}

void SignOffAllSessions()
{
    // A copy: signing off may change the list.
    const auto connections = Connections();
    for (const auto& connection : connections)
        connection->SignOffAccount();
}

void ReleaseAllSessions()
{
    // A moved-from vector is left in an unspecified state, so the list is cleared explicitly; the
    // sessions are released only after the list is empty, so ConnectionOf finds none of them in
    // the meantime.
    auto connections = std::move(Connections());
    Connections().clear();
    for (const auto& connection : connections)
        connection->ReleaseSession();
}

std::wstring PrimaryIdentity()
{
    CAIMConnection* primary = Primary();
    return primary ? primary->Identity() : std::wstring();
}

void PreparePrimarySession(const std::wstring& screenName)
{
    CAIMConnection* primary = PrimaryOrNew();
    // The identity can only change while signed off; the sign-on sets it
    // again anyway.
    if (primary && primary->State() == AIMCC::AccState::Offline)
        primary->SetIdentity(screenName);
}

void SignOnPrimary(const std::wstring& screenName, const std::wstring& password)
{
    if (CAIMConnection* primary = PrimaryOrNew())
        primary->SignOnAccount(screenName, password);
}

void SignOffPrimary()
{
    if (CAIMConnection* primary = Primary())
        primary->SignOffAccount();
}

void ReleaseOtherSessions()
{
    auto& connections = Connections();
    if (connections.size() <= 1)
        return;
    // The others are copied out before the resize, so the removed connections stay alive, held by
    // others, until they have been signed off and released.
    std::vector<ComPtr<CAIMConnection>> others(connections.begin() + 1, connections.end());
    connections.resize(1);
    for (const auto& connection : others) {
        connection->SignOffAccount();
        connection->ReleaseSession();
    }
}
