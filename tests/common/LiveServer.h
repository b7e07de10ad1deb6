// What every live test of the client stands on: the local OSCAR server
// running in this process with the test's accounts, and the AIM layer's
// preferences in the settings file pointing at it. The connections go
// through the real acccore.dll, copied beside the test program.
//
// A fixture holds one CLiveServer, starts it from its SetUp with its
// accounts (the demo-accounts format of tools/oscar-server) and stops it in
// its TearDown: every session is signed off and let go before the server
// stops.
#pragma once

#include "tests/common/TestSupport.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <memory>

class CAIMConnection;

class CLiveServer {
public:
    CLiveServer() = default;
    ~CLiveServer() { Stop(); }
    CLiveServer(const CLiveServer&) = delete;
    CLiveServer& operator=(const CLiveServer&) = delete;

    // Starts the server with `accounts` and makes "Velmora.ini" in `folder`
    // the settings, with the server's address and port. A failure is a
    // fatal test failure (check HasFatalFailure after it).
    void Start(const TempFolder& folder, const char* accounts);
    // Signs every session off, lets them go, stops the server and lets the
    // settings file go. Nothing when it is not running.
    void Stop();

    // A new connection appended to the accounts and signed on; null when
    // it did not reach the state "online" in time.
    CAIMConnection* SignOn(const wchar_t* screenName, const wchar_t* password);

    oscar::server::OscarServer* operator->() { return server_.get(); }
    oscar::server::OscarServer& Server() { return *server_; }

private:
    std::unique_ptr<oscar::server::OscarServer> server_;
};
