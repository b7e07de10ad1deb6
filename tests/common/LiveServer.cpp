/*
 * Runs the in-process OSCAR server for a live test and points the AIM layer's preferences at it.
 * It also signs single connections on against that server and takes everything down again in
 * order.
 */
#include "tests/common/LiveServer.h"

#include "aim/AIMConnection.h"
#include "aim/Accounts.h"
#include "aim/PreferenceStore.h"
#include "base/AppState.h"

#include <string>
#include <vector>

void CLiveServer::Start(const TempFolder& folder, const char* accounts)
{
    // Any sessions still held are let go before the settings path changes.
    ReleaseAllSessions();
    Settings().SetPath(folder.File(L"Velmora.ini").c_str());
    std::vector<oscar::server::Account> parsed;
    std::string error;
    ASSERT_TRUE(oscar::server::ParseAccounts(accounts, parsed, &error)) << error;
    server_ = std::make_unique<oscar::server::OscarServer>(parsed, oscar::server::OscarServer::Options());
    ASSERT_TRUE(server_->Start(&error)) << error;
    const CPreferenceStore store(Settings());
    ASSERT_TRUE(store.WriteValue(L"aimcc.connect.host.address", L"127.0.0.1"));
    // The port written is the login port reported by the server that has just started.
    ASSERT_TRUE(store.WriteValue(L"aimcc.connect.host.port", std::to_wstring(server_->LoginPort())));
}

CAIMConnection* CLiveServer::SignOn(const wchar_t* screenName, const wchar_t* password)
{
    auto connection = CAIMConnection::Create();
    if (!connection)
        return nullptr;
    // The connection is kept in Connections before sign-on, so it stays held even when sign-on
    // fails and null is returned.
    Connections().push_back(connection);
    if (!connection->SignOnAccount(screenName, password)
        || !PumpUntil([&] { return connection->State() == AIMCC::AccState::Online; }, 20000))
        return nullptr;
    return connection.Get();
}

void CLiveServer::Stop()
{
    if (!server_)
        return;
    SignOffAllSessions();
    // Sign-off happens while the server is still up, with a wait of up to 5000 for the primary to
    // go offline, before the sessions are released and the server stops.
    PumpUntil([] { return !IsPrimaryOnline(); }, 5000);
    ReleaseAllSessions();
    server_->Stop();
    server_.reset();
    Settings().SetPath(nullptr);
}
