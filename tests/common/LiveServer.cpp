#include "tests/common/LiveServer.h"

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "aim/PreferenceStore.h"
#include "base/AppState.h"

#include <string>
#include <vector>

void LiveServerTest::StartServer(const char* accounts)
{
    ReleaseAllSessions();
    Settings().SetPath(folder.File(L"Velmora.ini").c_str());
    std::vector<oscar::server::Account> parsed;
    std::string error;
    ASSERT_TRUE(oscar::server::ParseAccounts(accounts, parsed, &error)) << error;
    server = std::make_unique<oscar::server::OscarServer>(parsed, oscar::server::OscarServer::Options());
    ASSERT_TRUE(server->Start(&error)) << error;
    const CPreferenceStore store(Settings());
    ASSERT_TRUE(store.WriteValue(L"aimcc.connect.host.address", L"127.0.0.1"));
    ASSERT_TRUE(store.WriteValue(L"aimcc.connect.host.port", std::to_wstring(server->LoginPort())));
}

CAIMConnection* LiveServerTest::SignOnConnection(const wchar_t* screenName, const wchar_t* password)
{
    auto connection = CAIMConnection::Create();
    if (!connection)
        return nullptr;
    Connections().push_back(connection);
    if (!connection->SignOnAccount(screenName, password)
        || !PumpUntil([&] { return connection->State() == AIMCC::AccState::Online; }, 20000))
        return nullptr;
    return connection.Get();
}

void LiveServerTest::TearDown()
{
    SignOffAllSessions();
    PumpUntil([] { return !IsPrimaryOnline(); }, 5000);
    ReleaseAllSessions();
    if (server)
        server->Stop();
    Settings().SetPath(nullptr);
}
