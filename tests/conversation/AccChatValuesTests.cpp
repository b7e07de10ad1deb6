// The values the view's templates take, read from AIM layer objects.
#include "conversation/AccChatValues.h"

#include "tests/conversation/FakeExpressionUser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace AIMCC;
using Microsoft::WRL::ComPtr;

// ChatPartyOfUser gives an empty party for null. A name alone fills both screenName and name, and
// an alias then replaces only the display name.
TEST(AccChatValuesTest, ABuddysNamesAndIcon)
{
    // ReleaseAndGetAddressOf stores the raw pointer without an AddRef, and the ComPtr releases it
    // once when it goes.
    ComPtr<expression_fake::User> user;
    *user.ReleaseAndGetAddressOf() = new expression_fake::User();
    EXPECT_EQ(L"", ChatPartyOfUser(nullptr).screenName);

    user->Set(AccUserProp::Name, L"Bob Demo");
    ChatParty party = ChatPartyOfUser(user.Get());
    EXPECT_EQ(L"Bob Demo", party.screenName);
    EXPECT_EQ(L"Bob Demo", party.name);
    EXPECT_EQ(L"", party.iconPath);

    user->Set(AccUserProp::Alias, L"Bobby");
    user->AddItem(AccUserProp::BuddyIcon, L"C:\\cache\\bob.png", L"0201D20472");
    party = ChatPartyOfUser(user.Get());
    EXPECT_EQ(L"Bobby", party.name);
    // The layer's placeholder is no icon.
    EXPECT_EQ(L"", party.iconPath);
    // Once the item is added again with only the path, iconPath is that path.
    user->AddItem(AccUserProp::BuddyIcon, L"C:\\cache\\bob.png");
    EXPECT_EQ(L"C:\\cache\\bob.png", ChatPartyOfUser(user.Get()).iconPath);
}

// A conversation whose members (property 5) are the given users.
class MemberSession : public CFakeAccObject<IAccImSession> {
public:
    // Packs the users into a SAFEARRAY of VT_DISPATCH variants, the form the members property
    // takes. SafeArrayPutElement copies each variant, so the caller's vector does not have to
    // outlive the session.
    explicit MemberSession(const std::vector<IAccUser*>& members)
    {
        ScopedVariant value;
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(members.size()));
        value.get()->vt = VT_ARRAY | VT_VARIANT;
        value.get()->parray = array;
        for (LONG i = 0; i < static_cast<LONG>(members.size()); ++i) {
            VARIANT member;
            member.vt = VT_DISPATCH;
            member.pdispVal = members[static_cast<size_t>(i)];
            SafeArrayPutElement(array, &i, &member);
        }
        Set(AccImSessionProp::Members, value.value());
    }
    // Only the members property is read in these tests. The other methods answer S_OK or E_NOTIMPL
    // without doing anything.
    HRESULT STDMETHODCALLTYPE SetTypingState(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateIm(BSTR, BSTR, IAccIm**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendIm(IAccIm*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpgradeToDirect(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invite(BSTR, BSTR, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Accept() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reject(long) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CancelSendingItems() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CancelReceivingItems() override { return S_OK; }
};

// RemoteNameIndex finds the sender among the session's members. With the last argument false, Bob
// at position 1 of {Alice, Bob} yields 0. With true, positions count from the first member, so Bob
// is 1 and Carol 2 in the three-member room.
TEST(AccChatValuesTest, TheSendersPlaceAmongTheMembersNamesItsClass)
{
    std::vector<ComPtr<expression_fake::User>> users;
    for (const wchar_t* name : {L"Alice Demo", L"Bob Demo", L"Carol Smith"}) {
        users.emplace_back();
        *users.back().ReleaseAndGetAddressOf() = new expression_fake::User();
        users.back()->Set(AccUserProp::Name, name);
    }
    ComPtr<MemberSession> im;
    *im.ReleaseAndGetAddressOf() = new MemberSession({users[0].Get(), users[1].Get()});
    ComPtr<MemberSession> room;
    *room.ReleaseAndGetAddressOf() = new MemberSession({users[0].Get(), users[1].Get(), users[2].Get()});
    // In an IM the account itself comes first: the buddy is number 0.
    EXPECT_EQ(0, RemoteNameIndex(im.Get(), users[1].Get(), false));
    EXPECT_EQ(1, RemoteNameIndex(room.Get(), users[1].Get(), true));
    EXPECT_EQ(2, RemoteNameIndex(room.Get(), users[2].Get(), true));
    // Another object for the same screen name is the same member.
    ComPtr<expression_fake::User> carol;
    *carol.ReleaseAndGetAddressOf() = new expression_fake::User();
    // "carolsmith" finds the member named "Carol Smith", so the match ignores case and spaces.
    carol->Set(AccUserProp::Name, L"carolsmith");
    EXPECT_EQ(2, RemoteNameIndex(room.Get(), carol.Get(), true));
    // Someone not among them, and no member list at all.
    EXPECT_EQ(0, RemoteNameIndex(im.Get(), users[2].Get(), false));
    EXPECT_EQ(0, RemoteNameIndex(nullptr, users[1].Get(), false));
}

// ReadMessageFacts copies the id, maps the layer's flag bits onto the kMessage constants and turns
// the DATE back into a SYSTEMTIME. It fails on a null message.
TEST(AccChatValuesTest, AMessagesIdentifierFlagsAndTime)
{
    ComPtr<expression_fake::Message> im;
    *im.ReleaseAndGetAddressOf() = new expression_fake::Message();
    im->Set(AccImProp::Id, L"42");
    im->Set(AccImProp::Flags, static_cast<long>(AccImFlags::Offline | AccImFlags::AutoResponse));
    // The fields run year, month, day of week, day, hour, minute, second, milliseconds. That is
    // why day 11 and 9:15 are checked below.
    SYSTEMTIME sent = {2026, 12, 5, 11, 9, 15, 30, 0};
    DATE time = 0;
    // SystemTimeToVariantTime fails on an invalid date, and the test then stops here.
    ASSERT_TRUE(SystemTimeToVariantTime(&sent, &time));
    im->SetDate(AccImProp::Time, time);

    ChatMessage message;
    ASSERT_TRUE(ReadMessageFacts(im.Get(), &message));
    EXPECT_EQ(L"42", message.id);
    EXPECT_EQ(kMessageOffline | kMessageAutoResponse, message.flags);
    EXPECT_EQ(9, message.time.wHour);
    EXPECT_EQ(15, message.time.wMinute);
    EXPECT_EQ(11, message.time.wDay);
    EXPECT_FALSE(ReadMessageFacts(nullptr, &message));
}
