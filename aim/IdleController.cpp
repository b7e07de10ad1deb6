#include "aim/IdleController.h"

#include "aim/Accounts.h"
#include "aim/AccValues.h"
#include "aim/AIMConnection.h"
#include "base/AppState.h"

#include <algorithm>

namespace {

// What the settings window lets the user choose.
constexpr int kMaxIdleMinutes = 90;
// The threshold the layer goes back to: ten minutes without input.
constexpr long kNormalIdleThreshold = 600;

AIMCC::IAccSession* SignedOnPrimarySession()
{
    auto& connections = Connections();
    if (connections.empty() || !connections.front())
        return nullptr;
    CAIMConnection* primary = connections.front().Get();
    return primary->State() == AIMCC::AccState::Online ? primary->Session() : nullptr;
}

// A threshold of 0 is the layer's "idle now"; nothing else sets it.
bool IsIdleNow(AIMCC::IAccSession* session)
{
    long threshold = kNormalIdleThreshold;
    return ReadLong(session, AIMCC::AccSessionProp::IdleThreshold, threshold) && threshold == 0;
}

} // namespace

int IdleMinutesSetting()
{
    return std::clamp(Settings().GetInt(L"Status", L"IdleTime", 0), 0, kMaxIdleMinutes);
}

void CIdleController::SetAppearIdle(bool on)
{
    AIMCC::IAccSession* session = SignedOnPrimarySession();
    if (!session || IsIdleNow(session) == on)
        return;
    // The idle time goes first: setting the threshold is what makes the
    // layer tell the server, and it reports the idle time it holds then.
    const long seconds = on ? IdleMinutesSetting() * 60L : 0;
    if (FAILED(PutLong(session, AIMCC::AccSessionProp::IdleTime, seconds)))
        return;
    PutLong(session, AIMCC::AccSessionProp::IdleThreshold, on ? 0 : kNormalIdleThreshold);
}

bool CIdleController::AppearingIdle() const
{
    AIMCC::IAccSession* session = SignedOnPrimarySession();
    return session && IsIdleNow(session);
}

CIdleController& IdleController()
{
    static CIdleController controller;
    return controller;
}
