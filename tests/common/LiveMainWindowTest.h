// A fixture for live tests that sign on the way a user does: the language
// strings loaded, the local OSCAR server running with the suite's accounts,
// and the main window with its sign-on pane. Whatever signed on is signed
// off and let go before the server stops.
#pragma once

#include "aim/Accounts.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "buddylist/MainWnd.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

class LiveMainWindowTest : public ::testing::Test {
protected:
    // The accounts the server starts with (the demo-accounts format).
    explicit LiveMainWindowTest(const char* accounts) : accounts_(accounts) {}

    void SetUp() override
    {
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
        server.Start(folder, accounts_);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(main.Create(nullptr));
        SetMainWindow(&main);
    }
    void TearDown() override
    {
        SignOffAllSessions();
        ::PumpUntil([] { return !IsPrimaryOnline(); }, 5000);
        ReleaseAllSessions();
        SetMainWindow(nullptr);
        if (main.Hwnd())
            DestroyWindow(main.Hwnd());
        server.Stop();
        SetLangModule(nullptr);
    }

    // Types the name and password into the sign-on pane and signs on.
    void SignOnAs(const wchar_t* name, const wchar_t* password)
    {
        SetWindowTextW(main.SignOnPane()->NameBox(), name);
        SetWindowTextW(main.SignOnPane()->PasswordBox(), password);
        main.SignOnPane()->SignOn();
    }

    ScopedModule lang;
    CMainWnd main;
    TempFolder folder;
    CLiveServer server;

private:
    const char* accounts_;
};
