/*
 * Tests DescribeMessage and DescribeFrozenRealTimeText, which read the layer's conversation, user
 * and message objects into a LoggedMessage. The fakes take their properties from CFakeAccObject's
 * Set and SetDate, and return E_NOTIMPL from the interface methods these tests leave unused.
 * FakeConversation records what CreateIm was asked for and hands back toCreate; FakeMessage
 * converts only to text/html. Each fake is held by an Owned pointer, which calls Release instead
 * of delete.
 */
#include "logs/LogConnection.h"

#include "tests/common/FakeAccObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Only properties are read from a user here, so group lookups are not supported.
class FakeUser : public CFakeAccObject<AIMCC::IAccUser> {
public:
    HRESULT STDMETHODCALLTYPE get_GroupCount(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGroup(long, AIMCC::IAccGroup**) override { return E_NOTIMPL; }
};

class FakeConversation : public CFakeAccObject<AIMCC::IAccImSession> {
public:
    HRESULT STDMETHODCALLTYPE SetTypingState(long) override { return E_NOTIMPL; }
    // Made by the test when a message is to come of CreateIm.
    HRESULT STDMETHODCALLTYPE CreateIm(BSTR text, BSTR type, AIMCC::IAccIm** message) override;
    std::wstring created; // what CreateIm was given, "type:text"
    // The message CreateIm hands out, with an added reference; the test keeps its own. Null makes
    // CreateIm fail with E_FAIL.
    AIMCC::IAccIm* toCreate = nullptr;
    HRESULT STDMETHODCALLTYPE SendIm(AIMCC::IAccIm*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpgradeToDirect(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invite(BSTR, BSTR, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Accept() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reject(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CancelSendingItems() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CancelReceivingItems() override { return E_NOTIMPL; }
};

// Answers only "text/html", as the layer does for a message that arrived so.
class FakeMessage : public CFakeAccObject<AIMCC::IAccIm> {
public:
    explicit FakeMessage(const wchar_t* html) : html_(html) {}
    // The out text is set to null before the type check, so a refused type leaves no stale
    // pointer. For text/html it returns a new BSTR, which the caller frees.
    HRESULT STDMETHODCALLTYPE GetConvertedText(BSTR type, BSTR* text) override
    {
        *text = nullptr;
        if (wcscmp(type, L"text/html") != 0)
            return E_NOTIMPL;
        *text = SysAllocString(html_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetText(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AttachStream(BSTR, AIMCC::IAccStream*) override { return E_NOTIMPL; }

private:
    // Not owned: these tests pass string literals, which outlive the fake.
    const wchar_t* html_;
};

// The type and text are recorded before the null check, so a test can see what was asked for even
// when no message is made. The returned pointer gets its own reference, since the caller takes
// one.
HRESULT FakeConversation::CreateIm(BSTR text, BSTR type, AIMCC::IAccIm** message)
{
    created = std::wstring(type) + L":" + text;
    *message = toCreate;
    if (!toCreate)
        return E_FAIL;
    toCreate->AddRef();
    return S_OK;
}

// A deleter that calls Release, so each fake is freed through its own reference count rather than
// by delete.
template <typename T>
struct Released {
    void operator()(T* object) const { object->Release(); }
};
template <typename T>
using Owned = std::unique_ptr<T, Released<T>>;

TEST(LogConnectionTest, MessagesAreDescribedFromTheLayersObjects)
{
    Owned<FakeConversation> chat(new FakeConversation);
    // Mode 2 makes this a chat. The second conversation sets no Mode and comes out as an Im.
    chat->Set(AIMCC::AccImSessionProp::Mode, 2L);
    chat->Set(AIMCC::AccImSessionProp::RemoteName, L"remote");
    chat->Set(AIMCC::AccImSessionProp::RoomName, L"Room Name");
    Owned<FakeUser> member(new FakeUser);
    member->Set(AIMCC::AccUserProp::Name, L"Some Member");
    member->Set(AIMCC::AccUserProp::Alias, L"Sam");
    Owned<FakeMessage> message(new FakeMessage(L"<b>hi</b>"));
    message->Set(AIMCC::AccImProp::ItemCount, 2L);
    // 2026-03-09 14:30 as an automation date.
    message->SetDate(AIMCC::AccImProp::Time, 46090.0 + 14.5 / 24.0);

    const LoggedMessage logged = DescribeMessage(L"My Name", chat.get(), message.get(), member.get(),
                                                 MessageLogFlags::Received, {L"C:\\a.png"});
    EXPECT_EQ(logged.accountName, L"My Name");
    EXPECT_EQ(logged.senderName, L"Some Member");
    EXPECT_EQ(logged.senderAlias, L"Sam");
    EXPECT_EQ(logged.kind, LogConversationKind::Chat);
    EXPECT_EQ(logged.remoteName, L"remote");
    EXPECT_EQ(logged.roomName, L"Room Name");
    EXPECT_EQ(logged.html, L"<b>hi</b>");
    // ItemCount is taken as the attachment count on its own, apart from the single path passed in
    // files.
    EXPECT_EQ(logged.attachmentCount, 2);
    EXPECT_EQ(logged.files, std::vector<std::wstring>{L"C:\\a.png"});
    EXPECT_EQ(logged.flags, static_cast<UINT>(MessageLogFlags::Received));
    EXPECT_EQ(logged.local.wYear, 2026);
    EXPECT_EQ(logged.local.wMonth, 3);
    EXPECT_EQ(logged.local.wDay, 9);
    EXPECT_EQ(logged.local.wHour, 14);
    EXPECT_EQ(logged.local.wMinute, 30);

    // An IM without a sender object: the remote name stands for the sender.
    Owned<FakeConversation> im(new FakeConversation);
    im->Set(AIMCC::AccImSessionProp::RemoteName, L"buddy");
    // Without a sender object the sender name stays empty, and only the remote name identifies the
    // buddy.
    const LoggedMessage sent = DescribeMessage(L"Me", im.get(), message.get(), nullptr, MessageLogFlags::Sent, {});
    EXPECT_EQ(sent.kind, LogConversationKind::Im);
    EXPECT_TRUE(sent.senderName.empty());
    EXPECT_EQ(sent.remoteName, L"buddy");
}

TEST(LogConnectionTest, FrozenRealTimeTextIsLoggedAsTheBuddysMessageAfterTheLayersConversion)
{
    Owned<FakeConversation> im(new FakeConversation);
    im->Set(AIMCC::AccImSessionProp::RemoteName, L"Echo Bot");
    Owned<FakeUser> buddy(new FakeUser);
    buddy->Set(AIMCC::AccUserProp::Name, L"Echo Bot");
    // The layer's conversion drops what a message may not carry.
    Owned<FakeMessage> converted(new FakeMessage(L"<div id=\"1A2B\">hello there</div>"));

    // toCreate is still null, so CreateIm fails and there is no result.
    EXPECT_FALSE(DescribeFrozenRealTimeText(L"Me", im.get(), buddy.get(), L"<div id=\"1A2B\">x</div>"))
        << "no message made, nothing logged";
    im->toCreate = converted.get();
    // Empty text gives no result even now that CreateIm would succeed.
    EXPECT_FALSE(DescribeFrozenRealTimeText(L"Me", im.get(), buddy.get(), L""));

    SYSTEMTIME before;
    GetLocalTime(&before);
    const std::optional<LoggedMessage> logged = DescribeFrozenRealTimeText(
        L"Me", im.get(), buddy.get(), L"<div id=\"1A2B\">hello there<script>x()</script></div>");
    ASSERT_TRUE(logged);
    EXPECT_EQ(L"text/html:<div id=\"1A2B\">hello there<script>x()</script></div>", im->created);
    // The body comes from the created message's text/html conversion, not from the text passed in;
    // the fake returns a fixed string without the script.
    EXPECT_EQ(L"<div id=\"1A2B\">hello there</div>", logged->html);
    EXPECT_EQ(L"Echo Bot", logged->senderName);
    EXPECT_EQ(static_cast<UINT>(MessageLogFlags::Received), logged->flags);
    // The stamp is checked against the local time read just before the call.
    EXPECT_EQ(before.wYear, logged->local.wYear) << "stamped now";
    EXPECT_EQ(before.wDay, logged->local.wDay);
}

}  // namespace
