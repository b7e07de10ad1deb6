// One account of the client as the Wine tests drive it: a session made by
// ordinal 111 of acccore.dll, its event sink and its preferences hook,
// signing on to the local server on loopback.
#pragma once

#include "aimcc/include/AccHelpers.h"
#include "tests/aimcc/AccTestSupport.h"

#include <string>

namespace acctest {

// One account of the client: a session from the DLL, its sink and its hook.
struct DllAccount {
    ComPtr<AIMCC::IAccSession> session;
    ComPtr<CEventRecorder> sink = CEventRecorder::Make();
    ComPtr<CMapHook> hook = CMapHook::Make();

    HRESULT Create(const wchar_t* name, uint16_t port)
    {
        HRESULT hr = AIMCC::AccCreateSession(session.GetAddressOf());
        if (FAILED(hr))
            return hr;
        hook->values[L"aimcc.connect.host.address"] = L"127.0.0.1";
        hook->values[L"aimcc.connect.host.port"] = std::to_wstring(port);
        if (FAILED(hr = session->put_PrefsHook(hook.Get())) || FAILED(hr = sink->Connect(session.Get())))
            return hr;
        ComPtr<AIMCC::IAccClientInfo> info;
        if (FAILED(hr = session->get_ClientInfo(&info)))
            return hr;
        info->put_Property(AIMCC::AccClientInfoProp::Description,
                           AIMCC::CVariant::Text(L"Velmora (Key:Qm7TfR2xWp9LbZc4)").Get());
        return session->put_Identity(CBstr(name));
    }
    // Signs on and waits for the end of it: 500, or 0 with the result.
    long SignOn(const wchar_t* password, HRESULT* result = nullptr)
    {
        sink->Clear();
        if (FAILED(session->SignOn(CBstr(password))))
            return -1;
        auto end = sink->WaitFor(AIMCC::AccEvent::StateChange, [](const RecordedEvent& e) {
            return e.Long(1) == AIMCC::AccState::Online || e.Long(1) == AIMCC::AccState::Offline;
        }, 20000);
        if (!end)
            return -2;
        if (result)
            *result = end->Long(2);
        if (end->Long(1) == AIMCC::AccState::Online && !sink->WaitFor(AIMCC::AccEvent::BuddyListReady))
            return -3;
        return end->Long(1);
    }
    ComPtr<AIMCC::IAccGroup> Group(const wchar_t* name)
    {
        ComPtr<AIMCC::IAccGroup> group;
        GetGroup(name, group);
        return group;
    }
    void GetGroup(const wchar_t* name, ComPtr<AIMCC::IAccGroup>& group) { session->GetGroup(CBstr(name), &group); }
    ComPtr<AIMCC::IAccUser> User(const wchar_t* name)
    {
        ComPtr<AIMCC::IAccUser> user;
        session->GetUser(CBstr(name), &user);
        return user;
    }
    void Close()
    {
        if (session)
            session->SignOff();
        sink->Disconnect();
        session.Reset();
    }
};

} // namespace acctest
