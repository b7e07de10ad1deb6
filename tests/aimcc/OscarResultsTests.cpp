// The server's error codes as the client's results: each row is a code a
// server sends and the catalogue entry whose message the client shows.
#include "aimcc/src/OscarResults.h"

#include "aimcc/include/AccCore.h"

#include <gtest/gtest.h>

#include <oleauto.h>
#include <wrl/client.h>

#include <set>
#include <string>

using namespace AIMCC;
using Microsoft::WRL::ComPtr;

namespace {

// Each row pairs a code as it arrives from the server with the HRESULT that the mapping function
// under test must return for it.
struct CodeCase {
    uint16_t code;
    HRESULT result;
};

// Several codes collapse to one result: 0x0001, 0x0004 and 0x0005 all give ACC_E_INVALID_LOGIN. A
// code that is not listed, such as 0x7777, must fall through to ACC_E_SERVICE_UNAVAILABLE rather
// than to a generic failure.
TEST(OscarResults, LoginErrors)
{
    const CodeCase cases[] = {
        {0x0001, ACC_E_INVALID_LOGIN},        // unknown name
        {0x0004, ACC_E_INVALID_LOGIN},
        {0x0005, ACC_E_INVALID_LOGIN},        // wrong password
        {0x0002, ACC_E_SERVICE_UNAVAILABLE},
        {0x0010, ACC_E_SERVICE_UNAVAILABLE},
        {0x0007, ACC_E_ACCOUNT_INVALID},
        {0x0008, ACC_E_ACCOUNT_DELETED},
        {0x0009, ACC_E_ACCOUNT_EXPIRED},
        {0x0011, ACC_E_ACCOUNT_SUSPENDED},
        {0x0022, ACC_E_ACCOUNT_SUSPENDED},
        {0x0016, ACC_E_TOO_MANY_FROM_ADDRESS},
        {0x0017, ACC_E_TOO_MANY_FROM_ADDRESS},
        {0x0018, ACC_E_SIGN_ON_TOO_OFTEN},
        {0x001D, ACC_E_SIGN_ON_TOO_OFTEN},
        {0x0019, ACC_E_WARNING_LEVEL},
        {0x001B, ACC_E_UPGRADE_REQUIRED},
        {0x001C, ACC_E_UPGRADE_RECOMMENDED},
        {0x0006, ACC_E_CLIENT_REFUSED},
        {0x0003, ACC_E_SERVICE_UNAVAILABLE},  // "other errors"
        {0x7777, ACC_E_SERVICE_UNAVAILABLE},  // a code nobody documented
    };
    // The failing code is printed in hex, so it can be matched to its row in the table above.
    for (const CodeCase& c : cases)
        EXPECT_EQ(LoginErrorResult(c.code), c.result) << std::hex << c.code;
}

// The message table gives the same numbers other meanings than the login table. For example,
// 0x0002 is ACC_E_RATE_LIMITED here but ACC_E_SERVICE_UNAVAILABLE at login. An unmatched code
// (0x0014) gives plain E_FAIL, not a service error.
TEST(OscarResults, MessageErrors)
{
    const CodeCase cases[] = {
        {0x0004, ACC_E_RECIPIENT_UNAVAILABLE},  // not logged on
        {0x0013, ACC_E_RECIPIENT_UNAVAILABLE},
        {0x0002, ACC_E_RATE_LIMITED},
        {0x0003, ACC_E_RATE_LIMITED},
        {0x0010, ACC_E_NOT_PERMITTED},          // the sender blocks the recipient
        {0x000A, ACC_E_REFUSED_BY_RECIPIENT},
        {0x0011, ACC_E_WARNING_LEVEL},
        {0x0012, ACC_E_WARNING_LEVEL},
        {0x000E, ACC_E_MESSAGE_TOO_LARGE},
        {0x0005, ACC_E_SERVICE_UNAVAILABLE},
        {0x0006, ACC_E_SERVICE_UNAVAILABLE},    // service not defined
        {0x0008, ACC_E_SERVICE_UNAVAILABLE},    // not supported by host
        {0x001C, ACC_E_SERVICE_UNAVAILABLE},    // general failure
        {0x0017, ACC_E_RATE_LIMITED},           // queue full
        {0x000D, ACC_E_REFUSED_BY_RECIPIENT},   // request denied
        {0x000F, ACC_E_REFUSED_BY_RECIPIENT},   // insufficient rights
        {0x0020, ACC_E_REFUSED_BY_RECIPIENT},   // recipient's parental controls
        {0x0001, ACC_E_PROTOCOL_ERROR},         // the server did not understand the SNAC
        {0x0007, ACC_E_PROTOCOL_ERROR},         // obsolete SNAC
        {0x0014, E_FAIL},                       // no match: nothing the client tells apart
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ(MessageErrorResult(c.code), c.result) << std::hex << c.code;
}

// Buddy-list statuses map onto generic Win32 and COM results, such as 0x0002 to ERROR_NOT_FOUND
// and 0x000A to E_INVALIDARG.
TEST(OscarResults, BuddyListStatusesAndSignoffReasons)
{
    const CodeCase statuses[] = {
        {0x0000, S_OK},
        {0x0002, HRESULT_FROM_WIN32(ERROR_NOT_FOUND)},
        {0x0003, HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)},
        {0x000C, ACC_E_NOT_PERMITTED},
        {0x000E, E_ACCESSDENIED},
        {0x000A, E_INVALIDARG},
    };
    for (const CodeCase& c : statuses)
        EXPECT_EQ(FeedbagStatusResult(c.code), c.result) << std::hex << c.code;

    // Only reasons 0x0001 and 0x0002 get results of their own. Both the shutdown reason 0x0000 and
    // the unlisted 0x0042 must read as ACC_E_CONNECTION_LOST.
    const CodeCase reasons[] = {
        {0x0001, ACC_E_SIGNED_ON_ELSEWHERE},
        {0x0002, ACC_E_ACCOUNT_DELETED},
        {0x0000, ACC_E_CONNECTION_LOST},      // server shutting down
        {0x0042, ACC_E_CONNECTION_LOST},
    };
    for (const CodeCase& c : reasons)
        EXPECT_EQ(SignoffResult(c.code), c.result) << std::hex << c.code;
}

// Every listed result needs text that differs from the general E_FAIL text and from every other
// listed result's text.
TEST(OscarResults, EveryNamedResultHasItsOwnSentence)
{
    const HRESULT named[] = {
        ACC_E_NOT_CONNECTED,       ACC_E_RATE_LIMITED,          ACC_E_INVALID_LOGIN,
        ACC_E_SERVICE_UNAVAILABLE, ACC_E_RECIPIENT_UNAVAILABLE, ACC_E_MESSAGE_TOO_LARGE,
        ACC_E_SIGNED_ON_ELSEWHERE, ACC_E_WARNING_LEVEL,         ACC_E_CONNECTION_LOST,
        ACC_E_CONNECT_FAILED,      ACC_E_PROTOCOL_ERROR,        ACC_E_REFUSED_BY_RECIPIENT,
        ACC_E_RECIPIENT_OFFLINE,   ACC_E_NOT_PERMITTED,         ACC_E_UPGRADE_REQUIRED,
    };
    // The E_FAIL text serves as the baseline that a named result must not fall back to.
    const std::wstring general = ResultText(E_FAIL);
    std::set<std::wstring> seen;
    for (HRESULT result : named) {
        const std::wstring text = ResultText(result);
        EXPECT_NE(text, general) << std::hex << result;
        // insert reports false in .second when the text is already in the set. A shared sentence
        // therefore fails on the second result that uses it.
        EXPECT_TRUE(seen.insert(text).second) << "shared: " << std::hex << result;
    }
}

TEST(OscarResults, AFailedCallLeavesItsSentenceAsErrorInfo)
{
    // This stores the sentence for ACC_E_RATE_LIMITED as the calling thread's COM error info.
    SetResultErrorInfo(ACC_E_RATE_LIMITED);
    ComPtr<IErrorInfo> info;
    // Reserved argument 0. S_OK means an error object was present and is handed over; retrieving
    // it clears the thread's slot.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetDescription(&description));
    // The BSTR is compared as a wide string against the catalogue text before the caller frees it.
    EXPECT_STREQ(description, ResultText(ACC_E_RATE_LIMITED));
    SysFreeString(description);
    // GetErrorInfo took it; a success leaves nothing behind.
    SetResultErrorInfo(S_OK);
    info.Reset();
    // GetErrorInfo answers S_FALSE when the thread holds no error object.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}

} // namespace
