// What every live test of the client stands on: a settings file in a fresh
// folder, the local OSCAR server running in this process with the test's
// accounts, and the AIM layer's preferences pointing at it. The connections
// go through the real acccore.dll, copied beside the test program.
//
// A fixture derives from LiveServerTest, calls StartServer from its SetUp
// with its accounts (the demo-accounts format of tools/oscar-server), and
// leaves the tear-down to this class: every session is signed off and let go
// before the server stops.
#pragma once

#include "tests/common/TestSupport.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <memory>

class CAIMConnection;

class LiveServerTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the server with `accounts` and writes the address and port
    // into the settings, which then live in folder's "Velmora.ini".
    void StartServer(const char* accounts);

    // A new connection appended to the accounts and signed on; null when
    // it did not reach the state "online" in time.
    CAIMConnection* SignOnConnection(const wchar_t* screenName, const wchar_t* password);

    TempFolder folder;
    std::unique_ptr<oscar::server::OscarServer> server;
};
