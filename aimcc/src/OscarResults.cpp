/*
 * Translates the numeric codes the server sends (login refusals, error SNACs, buddy-list edit
 * statuses and signoff reasons) into results from AccCore.h's catalogue, and turns any result into
 * an English sentence. The four mapping functions are independent switches, and each has a
 * default, so an unknown code still maps to some result instead of passing through raw. ResultText
 * looks a result up in one fixed table. SetResultErrorInfo hands that sentence to COM as the
 * calling thread's error info.
 */
#include "aimcc/src/OscarResults.h"

#include "aimcc/include/AccCore.h"

#include "aimcc/oscar/Bucp.h"
#include "aimcc/oscar/Feedbag.h"
#include "aimcc/oscar/Flap.h"
#include "aimcc/oscar/Snac.h"

#include <oleauto.h>
#include <wrl/client.h>

namespace AIMCC {

// Several codes fold into one result: the three bad-credential codes all become
// ACC_E_INVALID_LOGIN, and the two outage codes become ACC_E_SERVICE_UNAVAILABLE.
HRESULT LoginErrorResult(uint16_t code)
{
    namespace e = oscar::bucp::loginerror;
    switch (code) {
    case e::kInvalidNameOrPassword:
    case e::kIncorrectNameOrPassword:
    case e::kWrongPassword:
        return ACC_E_INVALID_LOGIN;
    case e::kServiceUnavailable:
    case e::kServiceOffline:
        return ACC_E_SERVICE_UNAVAILABLE;
    case e::kSuspendedAccount:
    case 0x0022:                        // suspended because of age
        return ACC_E_ACCOUNT_SUSPENDED;
    case e::kDeletedAccount:
        return ACC_E_ACCOUNT_DELETED;
    case e::kExpiredAccount:
        return ACC_E_ACCOUNT_EXPIRED;
    case e::kInvalidAccount:
        return ACC_E_ACCOUNT_INVALID;
    case e::kTooManyFromIp:
    case 0x0017:
        return ACC_E_TOO_MANY_FROM_ADDRESS;
    case e::kReservationRateLimit:
    case e::kRateLimitExceeded:
        return ACC_E_SIGN_ON_TOO_OFTEN;
    case e::kTooHeavilyWarned:
        return ACC_E_WARNING_LEVEL;
    case e::kUpgradeRequired:
        return ACC_E_UPGRADE_REQUIRED;
    case 0x001C:                        // upgrade recommended
        return ACC_E_UPGRADE_RECOMMENDED;
    case e::kBadInput:
        return ACC_E_CLIENT_REFUSED;
    // An unlisted code reads as an outage rather than as bad credentials, so an unrecognised
    // refusal never tells the user the password was wrong.
    default:
        return ACC_E_SERVICE_UNAVAILABLE;
    }
}

// Serves every request answered by an error SNAC, not only instant messages. Unlisted codes fall
// to E_FAIL, which ResultText describes with its general failure sentence.
HRESULT MessageErrorResult(uint16_t code)
{
    namespace e = oscar::snacerror;
    switch (code) {
    case e::kNotLoggedOn:
    case e::kUserUnavailable:
        return ACC_E_RECIPIENT_UNAVAILABLE;
    // The rate codes for both directions and the full-queue code come out as one result, so a
    // caller cannot tell which limit was hit.
    case e::kRateToHost:
    case e::kRateToClient:
    case e::kQueueFull:
        return ACC_E_RATE_LIMITED;
    case e::kInLocalPermitDeny:
        // The sender's own list keeps the recipient out (a recipient who
        // keeps the sender out answers "not logged on" instead, so that the
        // block does not show): this account's privacy settings refused it.
        return ACC_E_NOT_PERMITTED;
    // Parental controls on either side are reported as the recipient refusing, the same as an
    // explicit refusal.
    case e::kRefusedByClient:
    case e::kRequestDenied:
    case e::kInsufficientRights:
    case e::kRestrictedByParentalControls:
    case e::kRemoteRestrictedByParentalControls:
        return ACC_E_REFUSED_BY_RECIPIENT;
    // The sender's and the receiver's warning-level codes both become the same result.
    case e::kSenderTooEvil:
    case e::kReceiverTooEvil:
        return ACC_E_WARNING_LEVEL;
    case e::kBustedPayload:
        return ACC_E_MESSAGE_TOO_LARGE;
    case e::kServiceUnavailable:
    case e::kServiceNotDefined:
    case e::kNotSupportedByHost:
    case e::kTimeout:
    case e::kGeneralFailure:
        return ACC_E_SERVICE_UNAVAILABLE;
    case e::kInvalidSnac:
    case e::kObsoleteSnac:
        // The server did not understand the request: between this layer and
        // that server, not something the user did.
        return ACC_E_PROTOCOL_ERROR;
    default:
        return E_FAIL;
    }
}

// Only kSuccess yields S_OK. The not-found and already-exists statuses become the Win32 codes
// wrapped as HRESULTs. Any status not named here becomes E_INVALIDARG.
HRESULT FeedbagStatusResult(uint16_t code)
{
    namespace s = oscar::feedbag::status;
    switch (code) {
    case s::kSuccess:
        return S_OK;
    case s::kNotFound:
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    case s::kAlreadyExists:
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    case s::kLimitExceeded:
        return ACC_E_NOT_PERMITTED;
    case s::kNeedsAuthorization:
        return E_ACCESSDENIED;
    default:
        return E_INVALIDARG;
    }
}

// Only two reasons are singled out; every other reason reads as a lost connection.
HRESULT SignoffResult(uint16_t reason)
{
    switch (reason) {
    case oscar::signoff::kReasonSignedOnElsewhere:
        return ACC_E_SIGNED_ON_ELSEWHERE;
    case oscar::signoff::kReasonAccountDeleted:
        return ACC_E_ACCOUNT_DELETED;
    default:
        return ACC_E_CONNECTION_LOST;
    }
}

namespace {

struct ResultEntry {
    HRESULT result;
    const wchar_t* text;
};

// ResultText searches this table from the top and stops at the first match, so a result listed
// twice would only ever show its first text. The texts are static literals, so the pointers handed
// out stay valid for the life of the program.
const ResultEntry kResultTexts[] = {
    {ACC_E_NOT_CONNECTED, L"Not signed on."},
    {ACC_E_RATE_LIMITED, L"Sent too fast: the server's rate limit was reached. Wait a moment and try again."},
    {ACC_E_INVALID_LOGIN, L"The server does not know this screen name or password."},
    {ACC_E_ACCOUNT_SUSPENDED, L"The account is suspended."},
    {ACC_E_ACCOUNT_DELETED, L"The account was deleted."},
    {ACC_E_ACCOUNT_EXPIRED, L"The account has expired."},
    {ACC_E_ACCOUNT_INVALID, L"The account cannot be used."},
    {ACC_E_SERVICE_UNAVAILABLE, L"The service is not available at the moment."},
    {ACC_E_BAD_PASSWORD, L"No usable password was given."},
    {ACC_E_RECIPIENT_UNAVAILABLE, L"The recipient is not available."},
    {ACC_E_MESSAGE_TOO_LARGE, L"The message is too large for the server."},
    {ACC_E_SIGNED_ON_ELSEWHERE, L"This screen name signed on from another place."},
    {ACC_E_SIGN_ON_TOO_OFTEN, L"Signed on too often; wait a few minutes before the next attempt."},
    {ACC_E_TOO_MANY_FROM_ADDRESS, L"Too many screen names are signed on from this address."},
    {ACC_E_WARNING_LEVEL, L"The warning level is too high."},
    {ACC_E_CONNECTION_LOST, L"The connection to the server was lost."},
    {ACC_E_HOST_NOT_FOUND, L"The server's name could not be found."},
    {ACC_E_CONNECT_FAILED, L"The server could not be reached."},
    {ACC_E_CONNECT_TIMEOUT, L"The server did not answer in time."},
    {ACC_E_PROXY_FAILED, L"The proxy refused or failed the connection."},
    {ACC_E_PROTOCOL_ERROR, L"The server and this program did not understand each other."},
    {ACC_E_SERVER_CLOSED, L"The server closed the connection during sign-on."},
    {ACC_E_ROOM_UNAVAILABLE, L"The chat room cannot be entered."},
    {ACC_E_ROOM_FULL, L"The chat room is full."},
    {ACC_E_REFUSED_BY_RECIPIENT, L"The recipient does not accept messages from this screen name."},
    {ACC_E_PEER_CONNECT_FAILED, L"A direct connection to the other party could not be made."},
    {ACC_E_RECIPIENT_OFFLINE, L"The recipient is offline."},
    {ACC_E_DECLINED, L"Declined."},
    {ACC_E_PEER_UNSUPPORTED, L"The other party's program cannot do this."},
    {ACC_E_CANCELLED, L"Cancelled."},
    {ACC_E_NOT_PERMITTED, L"Not permitted by this account's settings."},
    {ACC_E_UPGRADE_REQUIRED, L"The server requires a newer version of this program."},
    {ACC_E_UPGRADE_RECOMMENDED, L"The server recommends a newer version of this program."},
    {ACC_E_CLIENT_REFUSED, L"The server does not accept this program."},
    {ACC_E_CLIENT_KEY_REFUSED, L"The server does not accept this program's key."},
};

} // namespace

const wchar_t* ResultText(HRESULT result)
{
    // A linear search. A result that no entry lists falls back on its severity: a success gets
    // "Done.", a failure gets the general sentence.
    for (const ResultEntry& entry : kResultTexts)
        if (entry.result == result)
            return entry.text;
    return SUCCEEDED(result) ? L"Done." : L"The operation failed.";
}

void SetResultErrorInfo(HRESULT result)
{
    // A success clears whatever error info an earlier failure left on the thread, so a caller does
    // not read a stale reason.
    if (SUCCEEDED(result)) {
        SetErrorInfo(0, nullptr);
        return;
    }
    Microsoft::WRL::ComPtr<ICreateErrorInfo> create;
    // If COM cannot create the object, the function gives up quietly and the thread's error info
    // stays as it was.
    if (FAILED(CreateErrorInfo(&create)))
        return;
    // The casts only satisfy the non-const LPOLESTR parameters; ResultText's pointers refer to
    // static literals, which outlive the call.
    create->SetDescription(const_cast<LPOLESTR>(ResultText(result)));
    create->SetSource(const_cast<LPOLESTR>(L"acccore"));
    Microsoft::WRL::ComPtr<IErrorInfo> info;
    // The info is published through its IErrorInfo interface, obtained from the creator object; if
    // that query fails, nothing is set.
    if (SUCCEEDED(create.As(&info)))
        SetErrorInfo(0, info.Get());
}

} // namespace AIMCC
