// Expression items end to end: two accounts of acccore.dll on the local
// server in this process. Alice sets a status text, a link and a buddy icon
// from a picture file; Bob sees all three, fetches the icon once through the
// icon connection and, after his session starts again, reads it from his
// cache without asking the server.
#include <winsock2.h>

#include "tests/aimcc/AccTestSupport.h"
#include "tests/aimcc/DllAccount.h"
#include "tests/common/TestSupport.h"

#include "aimcc/oscar/Bart.h"
#include "aimcc/src/BartCache.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace AIMCC;
using namespace acctest;

namespace {

const char kAccounts[] = "account Alice Demo\npassword welcome1\ngroup Buddies\nbuddy Bob Demo\n\n"
                         "account Bob Demo\npassword welcome2\ngroup Buddies\nbuddy Alice Demo\n";

// A 32 x 32 24-bit bitmap with a pattern, the way a picture file holds it.
std::vector<uint8_t> BitmapFile()
{
    const int side = 32;
    const uint32_t pixels = side * side * 3;
    std::vector<uint8_t> file = {'B', 'M'};
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        file.push_back(static_cast<uint8_t>(v));
        file.push_back(static_cast<uint8_t>(v >> 8));
    };
    u32(54 + pixels);
    u32(0);
    u32(54);
    u32(40);
    u32(side);
    u32(side);
    u16(1);
    u16(24);
    u32(0);
    u32(pixels);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (uint32_t i = 0; i < pixels; ++i)
        file.push_back(static_cast<uint8_t>((i * 7) ^ (i >> 5)));
    return file;
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The item a user property holds, or null.
ComPtr<IAccBartItem> ItemOf(IAccObject* object, long property)
{
    CVariant value;
    ComPtr<IAccBartItem> item;
    if (SUCCEEDED(object->get_Property(property, value.Out())) && value.Type() == VT_DISPATCH && value.Get().pdispVal)
        value.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&item));
    return item;
}

bool IsChangeOf(const RecordedEvent& e, const wchar_t* name, long property)
{
    std::wstring who;
    VariantToText(e.Property(2, AccUserProp::Name).Get(), who);
    return e.Long(3) == property && who == name;
}

class OscarExpressionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<oscar::server::Account> accounts;
        std::string error;
        ASSERT_TRUE(oscar::server::ParseAccounts(kAccounts, accounts, &error)) << error;
        server_ = std::make_unique<oscar::server::OscarServer>(accounts, oscar::server::OscarServer::Options{});
        ASSERT_TRUE(server_->Start(&error)) << error;
        ASSERT_HRESULT_SUCCEEDED(library_.Load((ExeFolder() + L"acccore.dll").c_str()));
        ASSERT_HRESULT_SUCCEEDED(alice_.Create(L"Alice Demo", server_->LoginPort()));
        alice_.hook->values[L"aimcc.folders.bartCache"] = aliceCache_.Path();
    }
    void TearDown() override
    {
        alice_.Close();
        bob_.Close();
        PumpPending();
        if (server_)
            server_->Stop();
    }
    // A fresh session object for Bob, as after a restart of the client.
    void StartBob()
    {
        bob_.Close();
        bob_ = DllAccount();
        ASSERT_HRESULT_SUCCEEDED(bob_.Create(L"Bob Demo", server_->LoginPort()));
        bob_.hook->values[L"aimcc.folders.bartCache"] = bobCache_.Path();
        ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    }

    // Bob's events telling that Alice's icon changed.
    size_t IconChanges() const
    {
        size_t count = 0;
        for (const RecordedEvent& e : bob_.sink->Of(AccEvent::BuddyChange))
            count += IsChangeOf(e, L"Alice Demo", AccUserProp::BuddyIcon);
        return count;
    }

    CAccLibrary library_;
    std::unique_ptr<oscar::server::OscarServer> server_;
    TempFolder aliceCache_;
    TempFolder bobCache_;
    DllAccount alice_;
    DllAccount bob_;
};

TEST_F(OscarExpressionTest, StatusTextAndIconReachABuddyAndTheIconIsFetchedOnce)
{
    TempFolder pictures;
    const std::vector<uint8_t> icon = BitmapFile();
    {
        std::ofstream out(std::filesystem::path(pictures.File(L"me.bmp")), std::ios::binary);
        out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
    }
    const std::vector<uint8_t> file = ReadFileBytes(pictures.File(L"me.bmp"));
    ASSERT_EQ(file, icon);

    // Alice: online, then her status text, link and icon, as the client sets them.
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_HRESULT_SUCCEEDED(
        alice_.session->put_Property(AccSessionProp::StatusText, CVariant::Text(L"Out to lunch \u00e9").Get()));
    ASSERT_HRESULT_SUCCEEDED(
        alice_.session->put_Property(AccSessionProp::StatusLink, CVariant::Text(L"http://example.com/menu").Get()));
    ComPtr<IAccPreferences> prefs;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->get_Prefs(&prefs));
    ASSERT_HRESULT_SUCCEEDED(prefs->SetValue(CBstr(L"aimcc.personalityDefault.1.data"), CVariant::Bytes(file).Get()));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::SessionPropertyChange,
                                     [](const RecordedEvent& e) { return e.Long(1) == AccSessionProp::BuddyIcon; }));
    // Her own item names the picture by its MD5.
    ComPtr<IAccBartItem> own = ItemOf(alice_.session.Get(), AccSessionProp::BuddyIcon);
    ASSERT_TRUE(own);
    const oscar::Bytes hash = oscar::bart::HashOf(file);
    EXPECT_EQ(PropertyText(own.Get(), AccBartProp::Id), HexOf(hash));
    // So does the user standing for her, whose bytes need no fetching.
    ComPtr<IAccBartItem> self = ItemOf(alice_.User(L"Alice Demo").Get(), AccUserProp::BuddyIcon);
    ASSERT_TRUE(self);
    EXPECT_EQ(PropertyText(self.Get(), AccBartProp::Id), HexOf(hash));
    CVariant ownData;
    EXPECT_HRESULT_SUCCEEDED(self->get_Property(AccBartProp::Data, ownData.Out()));
    // The server asks for the bytes (01,21) and Alice uploads them.
    ASSERT_TRUE(PumpUntil([&] { return server_->HasBartData(hash); }));

    // Bob signs on and hears of all three with Alice's arrival.
    StartBob();
    for (long property : {AccUserProp::StatusText, AccUserProp::StatusLink, AccUserProp::BuddyIcon}) {
        SCOPED_TRACE(property);
        ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [&](const RecordedEvent& e) {
            return IsChangeOf(e, L"Alice Demo", property);
        }));
    }
    ComPtr<IAccUser> alice = bob_.User(L"Alice Demo");
    ComPtr<IAccBartItem> text = ItemOf(alice.Get(), AccUserProp::StatusText);
    ComPtr<IAccBartItem> link = ItemOf(alice.Get(), AccUserProp::StatusLink);
    ASSERT_TRUE(text && link);
    EXPECT_EQ(PropertyText(text.Get(), AccBartProp::Content), L"Out to lunch \u00e9");
    EXPECT_EQ(PropertyText(link.Get(), AccBartProp::Content), L"http://example.com/menu");

    ComPtr<IAccBartItem> item = ItemOf(alice.Get(), AccUserProp::BuddyIcon);
    ASSERT_TRUE(item);
    EXPECT_EQ(PropertyText(item.Get(), AccBartProp::Id), HexOf(hash));
    EXPECT_TRUE(PropertyBool(item.Get(), AccBartProp::Shown));
    CVariant data;
    EXPECT_EQ(item->get_Property(AccBartProp::Data, data.Out()), ACC_E_PENDING);

    // Asked for, the bytes come over the icon connection and are Alice's file.
    long request = 0;
    ASSERT_HRESULT_SUCCEEDED(item->RequestProperty(AccBartProp::Data, &request));
    auto done = bob_.sink->WaitFor(AccEvent::BartItemRequestDone,
                                   [&](const RecordedEvent& e) { return e.Long(3) == request; });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Long(4), S_OK);
    EXPECT_EQ(done->Long(2), AccBartProp::Data);
    ASSERT_HRESULT_SUCCEEDED(item->get_Property(AccBartProp::Data, data.Out()));
    std::vector<uint8_t> fetched;
    ASSERT_TRUE(VariantToBytes(data.Get(), fetched));
    EXPECT_EQ(fetched, file);
    const std::wstring path = PropertyText(item.Get(), AccBartProp::Path);
    EXPECT_EQ(path, bobCache_.Path() + HexOf(hash));
    EXPECT_EQ(ReadFileBytes(path), file);
    EXPECT_EQ(server_->BartDownloads(), 1u);
    // The list hears that the icon can be drawn now: a second change of it.
    EXPECT_TRUE(PumpUntil([&] { return IconChanges() == 2; }));

    // After a restart Bob's cache answers at once; the server is not asked again.
    StartBob();
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [&](const RecordedEvent& e) {
        return IsChangeOf(e, L"Alice Demo", AccUserProp::BuddyIcon);
    }));
    item = ItemOf(bob_.User(L"Alice Demo").Get(), AccUserProp::BuddyIcon);
    ASSERT_TRUE(item);
    ASSERT_HRESULT_SUCCEEDED(item->get_Property(AccBartProp::Data, data.Out()));
    ASSERT_TRUE(VariantToBytes(data.Get(), fetched));
    EXPECT_EQ(fetched, file);
    ASSERT_HRESULT_SUCCEEDED(item->RequestProperty(AccBartProp::Data, &request));
    done = bob_.sink->WaitFor(AccEvent::BartItemRequestDone,
                              [&](const RecordedEvent& e) { return e.Long(3) == request; });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Long(4), S_OK);
    EXPECT_EQ(server_->BartDownloads(), 1u);
}

} // namespace
