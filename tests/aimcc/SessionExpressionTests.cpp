// Expression items of a session driven over a scripted network: the status
// text and link going out and coming in, the own icon's preference checked
// before it is stored, and item bytes from the network checked before they
// reach the cache, whose file names come from the hex of a hash only.
#include "aimcc/src/BartCache.h"
#include "aimcc/src/EventWindow.h"
#include "tests/aimcc/AccTestSupport.h"

#include "aimcc/oscar/Bart.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace AIMCC;
using namespace acctest;

namespace {

// The header of a GIF of the given size, padded: all the checks read.
std::vector<uint8_t> Gif(uint16_t width, uint16_t height, size_t size = 64)
{
    // Six signature bytes, then the width and the height as two bytes each, low byte first: a side
    // of 300 (0x012C) goes in as 0x2C, 0x01.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    for (uint16_t side : {width, height}) {
        gif.push_back(static_cast<uint8_t>(side));
        gif.push_back(static_cast<uint8_t>(side >> 8));
    }
    // Three zero bytes end the 13-byte header, and resize pads with 0x5A up to size. Gif(32, 32)
    // is therefore 64 bytes, and two pictures of the same size differ only in their dimension
    // bytes.
    gif.insert(gif.end(), {0, 0, 0});
    gif.resize(size, 0x5A);
    return gif;
}

// Counts the entries of a folder. An error on opening the folder or on stepping to the next entry
// ends the count, so a folder that does not exist counts as 0 instead of throwing.
size_t FilesIn(const std::wstring& folder)
{
    size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::end(it);
         it.increment(error))
        ++count;
    return count;
}

// Each test starts signed on as Alice with the buddy list ready. The item cache points at a fresh
// temporary folder through the preferences hook.
class SessionExpressionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CreateScriptedSession(network_, &session_));
        ASSERT_HRESULT_SUCCEEDED(sink_->Connect(session_.Get()));
        // The cache folder goes into the hook before the hook is handed to the session and before
        // sign-on.
        hook_->values[L"aimcc.folders.bartCache"] = cache_.Path();
        ASSERT_HRESULT_SUCCEEDED(session_->put_PrefsHook(hook_.Get()));
        ASSERT_HRESULT_SUCCEEDED(session_->put_Identity(CBstr(L"Alice")));
        ASSERT_HRESULT_SUCCEEDED(session_->SignOn(CBstr(L"secret")));
        ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyListReady));
    }
    void TearDown() override
    {
        // The sink is unhooked and the session dropped before the pump, so tasks still queued run
        // only after both are released.
        sink_->Disconnect();
        session_.Reset();
        PumpPending();
    }
    void Arrive(UserInfo info)
    {
        // The task captures the network's address and a copy of info, not the fixture. The Alive
        // check drops the arrival if the transport is gone by the time the loop runs it.
        CFakeNetwork* network = &network_;
        network_.Loop()->Post([network, info] {
            if (network->Alive())
                network->Events()->OnUserArrived(info);
        });
    }
    ComPtr<IAccUser> User(const wchar_t* name)
    {
        ComPtr<IAccUser> user;
        session_->GetUser(CBstr(name), &user);
        return user;
    }
    static ComPtr<IAccBartItem> ItemOf(IAccObject* object, long property)
    {
        // Returns null unless the read succeeds and holds a non-null dispatch pointer that answers
        // for the item interface. The tests take null to mean that the item is absent.
        CVariant value;
        ComPtr<IAccBartItem> item;
        if (SUCCEEDED(object->get_Property(property, value.Out())) && value.Type() == VT_DISPATCH &&
            value.Get().pdispVal)
            value.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&item));
        return item;
    }
    // Asks for an item's bytes and waits for the answer's result.
    HRESULT Fetch(IAccBartItem* item)
    {
        long request = 0;
        // A request that is refused here returns its own result without waiting for any event.
        HRESULT hr = item->RequestProperty(AccBartProp::Data, &request);
        if (FAILED(hr))
            return hr;
        // The completion is matched by the request id in argument 3, and its result is read from
        // argument 4. If no matching event arrives, the result is E_ABORT.
        auto done =
            sink_->WaitFor(AccEvent::BartItemRequestDone, [&](const RecordedEvent& e) { return e.Long(3) == request; });
        return done ? done->Long(4) : E_ABORT;
    }

    TempFolder cache_;
    CFakeNetwork network_;
    ComPtr<IAccSession> session_;
    ComPtr<CEventRecorder> sink_ = CEventRecorder::Make();
    ComPtr<CMapHook> hook_ = CMapHook::Make();
};

TEST_F(SessionExpressionTest, StatusTextAndLinkGoOutTogetherWithinTheirLimit)
{
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::StatusText, CVariant::Text(L"lunch").Get()));
    ASSERT_HRESULT_SUCCEEDED(
        session_->put_Property(AccSessionProp::StatusLink, CVariant::Text(L"http://example.com").Get()));
    // Each put sends the text and the link together. The first call carries an empty link, and the
    // second keeps the text set before it.
    auto calls = network_.CallsOf(L"SetStatusText");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<std::wstring>{L"lunch", L""}));
    EXPECT_EQ(calls[1].args, (std::vector<std::wstring>{L"lunch", L"http://example.com"}));
    // Each of the two properties raises its own change event.
    for (long property : {AccSessionProp::StatusText, AccSessionProp::StatusLink})
        EXPECT_TRUE(sink_->WaitFor(AccEvent::SessionPropertyChange,
                                   [&](const RecordedEvent& e) { return e.Long(1) == property; }));

    // 251 bytes of UTF-8 fit the inline field; one more, or fewer characters
    // that take more bytes, do not, and nothing is sent or kept.
    EXPECT_HRESULT_SUCCEEDED(
        session_->put_Property(AccSessionProp::StatusText, CVariant::Text(std::wstring(251, L'x')).Get()));
    EXPECT_EQ(session_->put_Property(AccSessionProp::StatusText, CVariant::Text(std::wstring(252, L'x')).Get()),
              E_INVALIDARG);
    // Each U+00E9 takes two UTF-8 bytes, so 126 of them make 252 bytes, one past the limit,
    // although the string is only 126 characters long.
    EXPECT_EQ(session_->put_Property(AccSessionProp::StatusLink, CVariant::Text(std::wstring(126, L'\u00e9')).Get()),
              E_INVALIDARG);
    // Three sends: the two above and the 251-byte text. The refused puts added none.
    EXPECT_EQ(network_.CallsOf(L"SetStatusText").size(), 3u);
    ComPtr<IAccBartItem> text = ItemOf(session_.Get(), AccSessionProp::StatusText);
    ASSERT_TRUE(text);
    // The kept text is the accepted 251-byte value, not either refused one.
    EXPECT_EQ(PropertyText(text.Get(), AccBartProp::Content), std::wstring(251, L'x'));
}

TEST_F(SessionExpressionTest, BuddiesStatusItemsAndIconComeAndGoWithPresence)
{
    UserInfo bob;
    bob.screenName = L"Bob";
    bob.hasStatusText = true;
    bob.statusText = L"at the gym";
    bob.hasStatusLink = true;
    bob.statusLink = L"http://gym.example";
    // The arrival names the icon only by the hash of the picture. Its bytes are not part of the
    // report.
    bob.items = {BartRef{AccBartType::BuddyIcon, 0, oscar::bart::HashOf(Gif(32, 32))}};
    Arrive(bob);
    // Text, link and icon each raise their own buddy change.
    for (long property : {AccUserProp::StatusText, AccUserProp::StatusLink, AccUserProp::BuddyIcon})
        ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyChange, [&](const RecordedEvent& e) { return e.Long(3) == property; }));
    ComPtr<IAccUser> user = User(L"Bob");
    EXPECT_EQ(PropertyText(ItemOf(user.Get(), AccUserProp::StatusText).Get(), AccBartProp::Content), L"at the gym");
    EXPECT_EQ(PropertyText(ItemOf(user.Get(), AccUserProp::StatusLink).Get(), AccBartProp::Content),
              L"http://gym.example");

    // Asked for as a user property, the icon item is the answer at once.
    long request = 0;
    ASSERT_HRESULT_SUCCEEDED(user->RequestProperty(AccUserProp::BuddyIcon, &request));
    auto answer =
        sink_->WaitFor(AccEvent::UserRequestDone, [&](const RecordedEvent& e) { return e.Long(3) == request; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Long(4), S_OK);
    // Argument 5 of the answer carries the icon item as a dispatch object.
    EXPECT_EQ(answer->args[5].Type(), VT_DISPATCH);

    // Clearing the recorder makes sure that the waits below can only match changes caused by the
    // departure.
    sink_->Clear();
    network_.Loop()->Post([this] {
        if (network_.Alive())
            network_.Events()->OnUserDeparted(L"Bob");
    });
    for (long property : {AccUserProp::StatusText, AccUserProp::StatusLink, AccUserProp::BuddyIcon})
        ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyChange, [&](const RecordedEvent& e) { return e.Long(3) == property; }));
    // The user object fetched before the departure is still held, yet its items are gone.
    EXPECT_FALSE(ItemOf(user.Get(), AccUserProp::StatusText));
    EXPECT_FALSE(ItemOf(user.Get(), AccUserProp::BuddyIcon));
}

TEST_F(SessionExpressionTest, FetchedBytesAreKeptOnlyWhenTheyAreWhatTheHashNames)
{
    const std::vector<uint8_t> icon = Gif(32, 32);
    const std::vector<uint8_t> notAPicture(64, 'x');
    const std::vector<uint8_t> sound(300, 0x11);
    struct Case {
        const char* what;
        long type;
        std::vector<uint8_t> named;      // what the hash is of
        std::vector<uint8_t> sent;       // what the "server" sends
        HRESULT result;
    } cases[] = {
        {"the icon", AccBartType::BuddyIcon, icon, icon, S_OK},
        {"a sound, any bytes", AccBartType::ArriveSound, sound, sound, S_OK},
        {"other bytes than the hash names", AccBartType::BuddyIcon, Gif(33, 33), Gif(40, 40), ACC_E_PROTOCOL_ERROR},
        {"an icon of the right hash that is no picture", AccBartType::BuddyIcon, notAPicture, notAPicture,
         ACC_E_PROTOCOL_ERROR},
        {"an icon that claims 60000 x 60000 pixels", AccBartType::BuddyIcon, Gif(60000, 60000), Gif(60000, 60000),
         ACC_E_PROTOCOL_ERROR},
        {"a big icon of another program, 100 x 100", AccBartType::BuddyIcon, Gif(100, 100), Gif(100, 100), S_OK},
        {"nothing", AccBartType::BuddyIcon, Gif(20, 20), {}, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The announced hash is of named, while the network answers with sent. A case where the
        // two differ therefore shows whether the bytes are checked against the hash.
        const oscar::Bytes hash = oscar::bart::HashOf(c.named);
        const size_t filesBefore = FilesIn(cache_.Path());
        // bartData is what the scripted network returns to the data request. The empty vector of
        // the last case makes the fetch end in E_FAIL.
        network_.bartData = c.sent;
        UserInfo carol;
        carol.screenName = L"Carol";
        carol.items = {BartRef{c.type, 0, hash}};
        Arrive(carol);
        // An item's user property is the base plus the item type, so one loop covers both the icon
        // and the sound.
        const long property = AccBartPropertyBase + c.type;
        // Carol may still hold the item of the previous case, so the wait is for the item whose id
        // is this case's hash in hex, not just for any item.
        ASSERT_TRUE(PumpUntil([&] {
            ComPtr<IAccBartItem> item = ItemOf(User(L"Carol").Get(), property);
            return item && PropertyText(item.Get(), AccBartProp::Id) == HexOf(hash);
        }));
        ComPtr<IAccBartItem> item = ItemOf(User(L"Carol").Get(), property);
        EXPECT_EQ(Fetch(item.Get()), c.result);
        CVariant data;
        // The data is read back after the fetch, whatever the fetch's result was.
        HRESULT read = item->get_Property(AccBartProp::Data, data.Out());
        if (SUCCEEDED(c.result)) {
            std::vector<uint8_t> bytes;
            ASSERT_HRESULT_SUCCEEDED(read);
            ASSERT_TRUE(VariantToBytes(data.Get(), bytes));
            EXPECT_EQ(bytes, c.sent);
            // A kept item adds exactly one file to the cache folder.
            EXPECT_EQ(FilesIn(cache_.Path()), filesBefore + 1);
        } else {
            // A refused fetch leaves the data pending and writes no file, even for bytes that the
            // hash does name.
            EXPECT_EQ(read, ACC_E_PENDING);
            EXPECT_EQ(FilesIn(cache_.Path()), filesBefore);
        }
    }
}

TEST_F(SessionExpressionTest, AFailedFetchIsNotRepeatedUntilTheOwnerAnnouncesTheItemAgain)
{
    UserInfo carol;
    carol.screenName = L"Carol";
    carol.items = {BartRef{AccBartType::BuddyIcon, 0, oscar::bart::HashOf(Gif(30, 30))}};
    Arrive(carol);
    // The item exists as soon as the arrival is handled, before any of its bytes are asked for.
    ASSERT_TRUE(PumpUntil([&] { return ItemOf(User(L"Carol").Get(), AccUserProp::BuddyIcon) != nullptr; }));
    ComPtr<IAccBartItem> item = ItemOf(User(L"Carol").Get(), AccUserProp::BuddyIcon);

    // The server has nothing yet; asking again at once does not reach it.
    EXPECT_EQ(Fetch(item.Get()), E_FAIL);
    // The second fetch is answered from the failure of the first. The call count of 1 shows that
    // it never reached the network.
    EXPECT_EQ(Fetch(item.Get()), E_FAIL);
    EXPECT_EQ(network_.CallsOf(L"RequestBartData").size(), 1u);

    // Carol's presence again with the same item: the list hears of the item,
    // and the next request goes out and brings the bytes.
    sink_->Clear();
    // The bytes are set before the item is announced again, so the request that follows can
    // succeed.
    network_.bartData = Gif(30, 30);
    Arrive(carol);
    ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyChange,
                               [](const RecordedEvent& e) { return e.Long(3) == AccUserProp::BuddyIcon; }));
    EXPECT_EQ(Fetch(item.Get()), S_OK);
    // The announcement cleared the remembered failure, so exactly one more request went out.
    EXPECT_EQ(network_.CallsOf(L"RequestBartData").size(), 2u);
}

TEST_F(SessionExpressionTest, CacheFileNamesComeFromTheHexOfTheHashOnly)
{
    // A cache of its own, not the session's, used only to work out paths.
    CBartCache cache;
    cache.SetFolder(L"C:\\cache");
    struct Case {
        std::vector<uint8_t> hash;
        const wchar_t* path;
    } cases[] = {
        {{0x02, 0x01, 0xD2, 0x04, 0x72}, L"C:\\cache\\0201D20472"},
        {{'.', '.', '\\', '.', '.', '/', ':', '*'}, L"C:\\cache\\2E2E5C2E2E2F3A2A"},
        {{}, L""},
        {std::vector<uint8_t>(33, 0xAB), L""},
    };
    // Each hash byte becomes two uppercase hex digits after the folder. Bytes such as '.', '\\',
    // '/' and ':' therefore turn into digits and can never leave the folder. An empty hash and a
    // 33-byte hash give no path at all.
    for (const Case& c : cases)
        EXPECT_EQ(cache.PathOf(c.hash), c.path) << HexOf(c.hash);

    // An id that is no hex names nothing: no file is touched, and asking for
    // its bytes is answered with "not found".
    ComPtr<IAccBartItem> item;
    // GetBartItem still succeeds for an id that is not hex, but the item it returns has an empty
    // id.
    ASSERT_HRESULT_SUCCEEDED(session_->GetBartItem(AccBartType::BuddyIcon, CBstr(L"..\\..\\evil"), &item));
    EXPECT_EQ(PropertyText(item.Get(), AccBartProp::Id), L"");
    EXPECT_EQ(Fetch(item.Get()), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_TRUE(network_.CallsOf(L"RequestBartData").empty());
    // No file was written anywhere in the session's cache folder.
    EXPECT_EQ(FilesIn(cache_.Path()), 0u);
}

TEST_F(SessionExpressionTest, OwnIconPreferenceIsCheckedBeforeItIsStoredAndSent)
{
    ComPtr<IAccPreferences> prefs;
    ASSERT_HRESULT_SUCCEEDED(session_->get_Prefs(&prefs));
    // The preference that holds the own icon's bytes. Every case below writes it through the
    // preferences object.
    const CBstr name(L"aimcc.personalityDefault.1.data");
    struct Case {
        const char* what;
        CVariant value;
        HRESULT result;
        const wchar_t* sentSize;         // what SetBuddyIcon got, or null for no call
    } cases[] = {
        {"a 64 x 64 picture of 7168 bytes", CVariant::Bytes(Gif(64, 64, 7168)), S_OK, L"7168"},
        {"14 x 20 pixels", CVariant::Bytes(Gif(14, 20)), E_INVALIDARG, nullptr},
        {"7169 bytes", CVariant::Bytes(Gif(48, 48, 7169)), E_INVALIDARG, nullptr},
        {"bytes that are no picture", CVariant::Bytes(std::vector<uint8_t>(100, 'x')), E_INVALIDARG, nullptr},
        {"a text", CVariant::Text(L"C:\\me.gif"), DISP_E_TYPEMISMATCH, nullptr},
        {"nothing: the icon goes", CVariant(), S_OK, L"0"},
    };
    // A refused value leaves the icon set before it.
    const std::wstring firstId = HexOf(oscar::bart::HashOf(Gif(64, 64, 7168)));
    // Only the first case is accepted before any refusal, so every refused case expects the icon
    // of that first case to be kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls are counted before the write, so each case sees only what it caused itself.
        const size_t callsBefore = network_.CallsOf(L"SetBuddyIcon").size();
        // Sizes: 7168 bytes pass and 7169 are refused. A 14 x 20 picture, bytes that are not a
        // picture and a text are all refused before anything is sent.
        EXPECT_EQ(prefs->SetValue(name, c.value.Get()), c.result);
        auto calls = network_.CallsOf(L"SetBuddyIcon");
        ComPtr<IAccBartItem> own = ItemOf(session_.Get(), AccSessionProp::BuddyIcon);
        if (!c.sentSize) {
            EXPECT_EQ(calls.size(), callsBefore);
            ASSERT_TRUE(own);
            EXPECT_EQ(PropertyText(own.Get(), AccBartProp::Id), firstId);
            continue;
        }
        ASSERT_EQ(calls.size(), callsBefore + 1);
        EXPECT_EQ(calls.back().args[0], c.sentSize);
        // After the empty value, the own icon may be missing or have an empty id, and both compare
        // equal to L"".
        EXPECT_EQ(own ? PropertyText(own.Get(), AccBartProp::Id) : L"", c.value.Empty() ? L"" : firstId);
    }
}

} // namespace
