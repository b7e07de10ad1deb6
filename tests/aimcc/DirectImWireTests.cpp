// Direct IM end to end: two accounts of acccore.dll on the local server in
// this process (with its rendezvous proxy). Alice asks for a direct
// connection, Bob takes the offer; a message carrying a picture and a file
// must arrive with both items byte for byte, directly, the other way round
// or through the proxy.
// A connection cut by the network falls back to IM and the next message
// goes over the server; a hostile peer (played by this test through the
// server) that sends a malformed frame loses its connection and nothing
// more.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/aimcc/PeerWireSupport.h"

#include "aimcc/oscar/Odc.h"
#include "aimcc/oscar/Rendezvous.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace AIMCC;
using namespace acctest;
namespace fs = std::filesystem;

namespace {

// Builds `size` bytes from `seed`, and the same size and seed always give the same bytes, so the
// sender's copy can be compared with what arrives; seeds 7 and 9 give the picture tail and the
// file different contents.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // For seed 0 the state starts at 1 rather than 0, which matters because the xor-shift steps
    // below would keep a zero state at zero for every byte.
    uint32_t x = seed * 2654435761u + 1;
    // Each byte is the low 8 bits of the state after one round of three xor-shifts.
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Yields an empty vector when the object is null or answers no IAccStream, and an empty vector
// then fails the comparison with the expected bytes.
std::vector<uint8_t> ReadStream(IDispatch* object)
{
    ComPtr<IAccStream> stream;
    std::vector<uint8_t> out;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(&stream))))
        return out;
    // Rewinds first, so the item is read whole even if its position was moved before it reached
    // the test.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    uint8_t buffer[4096];
    ULONG read = 0;
    // Reads 4096 bytes at a time until a read fails or gives zero bytes; the 308-byte picture
    // comes as one read of 308 and then a read of 0.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        out.insert(out.end(), buffer, buffer + read);
    return out;
}

// Returns the message converted to HTML, or an empty string when the object is null, is no IAccIm
// or fails to convert.
std::wstring MessageText(IDispatch* object)
{
    ComPtr<IAccIm> im;
    BSTR text = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(&im))) ||
        FAILED(im->GetConvertedText(CBstr(L"text/html"), &text)))
        return L"";
    // Copies by SysStringLen rather than to the first null, then frees the BSTR, so the caller
    // owns nothing.
    std::wstring out(text, SysStringLen(text));
    SysFreeString(text);
    return out;
}

// A 501 of an IM session with this state and result.
std::function<bool(const RecordedEvent&)> StateIs(long state, HRESULT result)
{
    // The lambda keeps its own copies of state and result; argument 2 of the event is the state
    // and argument 3 the result, cast back to HRESULT so failure codes compare equal.
    return [state, result](const RecordedEvent& e) {
        return e.Long(2) == state && static_cast<HRESULT>(e.Long(3)) == result;
    };
}

// Propose must run before Join, because Join works on the bobIm_ that Propose fills in.
class DirectImTest : public PeerWireTest {
protected:
    void TearDown() override
    {
        // Releases both conversations before the base fixture's teardown runs.
        aliceIm_.Reset();
        bobIm_.Reset();
        PeerWireTest::TearDown();
    }

    // Alice asks, Bob's offer comes in state 50 asking for mode 1.
    void Propose()
    {
        ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &aliceIm_));
        ASSERT_HRESULT_SUCCEEDED(aliceIm_->UpgradeToDirect(VARIANT_FALSE));
        // Asking again while the first request is outstanding answers S_FALSE.
        EXPECT_EQ(aliceIm_->UpgradeToDirect(VARIANT_FALSE), S_FALSE);
        auto offer = bob_.sink->WaitFor(AccEvent::SecondarySessionState, StateIs(AccSecondaryState::Offered, S_OK));
        ASSERT_TRUE(offer);
        // Argument 1 of the offer event is Bob's IM session; when an ASSERT here fails it leaves
        // only this helper and bobIm_ stays empty, which is why each test checks bobIm_ after
        // Propose.
        ASSERT_HRESULT_SUCCEEDED(offer->Object(1)->QueryInterface(IID_PPV_ARGS(&bobIm_)));
        EXPECT_EQ(PropertyLong(bobIm_.Get(), AccImSessionProp::OfferedMode), AccImMode::DirectIm);
        EXPECT_EQ(PropertyLong(bobIm_.Get(), AccImSessionProp::State), AccSecondaryState::Offered);
    }

    // Bob accepts; both ends are then in direct mode.
    void Join()
    {
        ASSERT_HRESULT_SUCCEEDED(bobIm_->Accept());
        // Both ends must reach Ready with S_OK; each is given 20 seconds rather than the default
        // 10, as joining may try several ways in turn.
        for (DllAccount* account : {&alice_, &bob_})
            ASSERT_TRUE(account->sink->WaitFor(AccEvent::SecondarySessionState, StateIs(AccSecondaryState::Ready, S_OK),
                                               20000));
        EXPECT_EQ(PropertyLong(aliceIm_.Get(), AccImSessionProp::Mode), AccImMode::DirectIm);
        EXPECT_EQ(PropertyLong(bobIm_.Get(), AccImSessionProp::Mode), AccImMode::DirectIm);
    }

    // ASSERT failures here end only this helper, not the calling test.
    void SendText(IAccImSession* im, const wchar_t* text)
    {
        ComPtr<IAccIm> message;
        ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(text), CBstr(L"text/html"), &message));
        ASSERT_HRESULT_SUCCEEDED(im->SendIm(message.Get()));
    }

    // Folder the attachments are written to before they are opened as file streams.
    TempFolder outbox_;
    ComPtr<IAccImSession> aliceIm_;
    ComPtr<IAccImSession> bobIm_;
};

class DirectImPathTest : public DirectImTest, public ::testing::WithParamInterface<Path> {};

} // namespace

TEST_F(DirectImTest, AdvertisedAndAnswered)
{
    VARIANT_BOOL has = VARIANT_FALSE;
    // Alice's own session must report the capability before Bob's list is checked.
    ASSERT_HRESULT_SUCCEEDED(alice_.session->HasCapability(CBstr(L"{09461345-4c7f-11d1-8222-444553540000}"), &has));
    EXPECT_EQ(has, VARIANT_TRUE);
    // Bob's end advertises it: Alice sees it among his capabilities.
    CVariant caps;
    ASSERT_HRESULT_SUCCEEDED(alice_.User(L"Bob Demo")->get_Property(AccUserProp::Capabilities, caps.Out()));
    ASSERT_EQ(caps.Get().vt, VT_ARRAY | VT_VARIANT);
    SAFEARRAY* array = caps.Get().parray;
    bool found = false;
    // Walks the one-dimensional array and compares case-insensitively, since the query above used
    // lowercase hex and the list is matched against uppercase.
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        const VARIANT& item = static_cast<const VARIANT*>(array->pvData)[i];
        found = found || (item.vt == VT_BSTR && _wcsicmp(item.bstrVal, L"{09461345-4C7F-11D1-8222-444553540000}") == 0);
    }
    EXPECT_TRUE(found);
}

TEST_P(DirectImPathTest, MessageCarriesPictureAndFile)
{
    const Path path = GetParam();
    ForcePath(path);
    Propose();
    ASSERT_TRUE(bobIm_);
    Join();
    // Alice heard each way tried, the last being the one that joined them.
    std::vector<long> tried;
    // States strictly between Offered and Ready are the connection attempts Alice heard.
    for (const RecordedEvent& e : alice_.sink->Of(AccEvent::SecondarySessionState))
        if (e.Long(2) > AccSecondaryState::Offered && e.Long(2) < AccSecondaryState::Ready)
            tried.push_back(e.Long(2));
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.front(), AccFileXferState::ConnectingDirect);
    // The last attempt is ConnectingDirect plus the path's value less one, so a path whose value
    // is 3 ends two connecting states after ConnectingDirect.
    EXPECT_EQ(tried.back(), AccFileXferState::ConnectingDirect + static_cast<long>(path) - 1);

    // A picture and a file, as the conversation window attaches them.
    std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Eight leading bytes plus 300 of pattern make 308 bytes, the datasize the HTML gives the
    // first image.
    std::vector<uint8_t> tail = Pattern(300, 7);
    picture.insert(picture.end(), tail.begin(), tail.end());
    // 3 << 20 is 3,145,728 bytes, large enough to need many reads.
    const std::vector<uint8_t> file = Pattern(3u << 20, 9);
    const fs::path picturePath = fs::path(outbox_.Path()) / L"face.png";
    const fs::path filePath = fs::path(outbox_.Path()) / L"notes.bin";
    WriteBytes(picturePath, picture);
    WriteBytes(filePath, file);
    // The img sources aoldim:/m/1 and aoldim:/m/2 refer to the streams attached below under the
    // names "1" and "2".
    const wchar_t html[] = L"<html><body>see <img alt=\"face.png\" src=\"aoldim:/m/1\" width=\"0\" height=\"0\" "
                           L"datasize=\"308\"/> and <img alt=\"notes.bin\" src=\"aoldim:/m/2\"/></body></html>";
    ComPtr<IAccIm> message;
    ASSERT_HRESULT_SUCCEEDED(aliceIm_->CreateIm(CBstr(html), CBstr(L"text/html"), &message));
    for (const auto& [name, filePathOf] : {std::pair{L"1", picturePath}, std::pair{L"2", filePath}}) {
        ComPtr<IAccStream> stream;
        ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateFileStream(CBstr(filePathOf.c_str()), &stream));
        ASSERT_HRESULT_SUCCEEDED(message->AttachStream(CBstr(name), stream.Get()));
    }
    // Cleared so the progress events and the send result checked later come from this send alone.
    alice_.sink->Clear();
    ASSERT_HRESULT_SUCCEEDED(aliceIm_->SendIm(message.Get()));

    auto received = bob_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(received->Object(3)), html);
    // The received message itself reports both attached items.
    EXPECT_EQ(received->Property(3, AccImProp::ItemCount).Get().lVal, 2);
    // Waits for the items-done event first, so both DirectItemData events are already recorded
    // when they are counted.
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::ReceivedItemsDone));
    auto items = bob_.sink->Of(AccEvent::DirectItemData);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Text(3), L"1");
    EXPECT_EQ(ReadStream(items[0].Object(4)), picture);
    EXPECT_EQ(items[1].Text(3), L"2");
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print 3 MiB of bytes.
    EXPECT_TRUE(ReadStream(items[1].Object(4)) == file);

    // The sender hears its items went, on the message object it holds.
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::SentItemsDone));
    auto sent = alice_.sink->Of(AccEvent::DirectItemProgress);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].Text(3), L"2");
    // The progress event carries the very message object Alice sent, compared by pointer.
    EXPECT_EQ(sent[1].Object(2), static_cast<IDispatch*>(message.Get()));
    auto result = alice_.sink->WaitFor(AccEvent::SendResult);
    ASSERT_TRUE(result);
    // Argument 4 of the send result is its HRESULT.
    EXPECT_EQ(result->Long(4), S_OK);

    // Typing and a reply come back the same way.
    ASSERT_HRESULT_SUCCEEDED(bobIm_->SetTypingState(AccTyping::Typing));
    auto typing = alice_.sink->WaitFor(AccEvent::TypingChange);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->Long(3), AccTyping::Typing);
    SendText(bobIm_.Get(), L"got them");
    auto reply = alice_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(reply);
    EXPECT_EQ(MessageText(reply->Object(3)), L"got them");
}

INSTANTIATE_TEST_SUITE_P(Paths, DirectImPathTest, ::testing::Values(Path::Direct, Path::Reverse, Path::Proxy),
                         PathName);

TEST_F(DirectImTest, CutConnectionFallsBackToTheServer)
{
    // The proxy path is used so that the server can cut the connection through
    // DropProxyConnections.
    ForcePath(Path::Proxy);
    Propose();
    ASSERT_TRUE(bobIm_);
    Join();
    // Both sinks are cleared so the waits below match only events after the cut.
    alice_.sink->Clear();
    bob_.sink->Clear();
    server_->DropProxyConnections();
    // Each end returns to Ready with ACC_E_CONNECTION_LOST and its mode drops back to plain IM.
    for (DllAccount* account : {&alice_, &bob_})
        ASSERT_TRUE(account->sink->WaitFor(AccEvent::SecondarySessionState,
                                           StateIs(AccSecondaryState::Ready, ACC_E_CONNECTION_LOST)));
    EXPECT_EQ(PropertyLong(aliceIm_.Get(), AccImSessionProp::Mode), AccImMode::Im);
    EXPECT_EQ(PropertyLong(bobIm_.Get(), AccImSessionProp::Mode), AccImMode::Im);

    // The next message goes over the server; the server confirms it.
    SendText(aliceIm_.Get(), L"still there?");
    auto received = bob_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(received->Object(3)), L"still there?");
    // A message going over the server still gets an S_OK send result.
    auto result = alice_.sink->WaitFor(AccEvent::SendResult);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Long(4), S_OK);
}

TEST_F(DirectImTest, DeclinedOfferLeavesAPlainIm)
{
    Propose();
    ASSERT_TRUE(bobIm_);
    // With nothing in transit there is nothing to cancel, hence S_FALSE.
    EXPECT_EQ(bobIm_->CancelReceivingItems(), S_FALSE);   // nothing in transit
    ASSERT_HRESULT_SUCCEEDED(bobIm_->Reject(0));
    // Alice's request ends in Ready with ACC_E_DECLINED and her conversation stays in plain IM
    // mode.
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::SecondarySessionState,
                                     StateIs(AccSecondaryState::Ready, ACC_E_DECLINED)));
    EXPECT_EQ(PropertyLong(aliceIm_.Get(), AccImSessionProp::Mode), AccImMode::Im);
    // And the conversation itself goes on.
    SendText(aliceIm_.Get(), L"never mind");
    auto received = bob_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(received->Object(3)), L"never mind");
}

TEST_F(DirectImTest, OfferWithdrawnBeforeItIsAnswered)
{
    Propose();
    ASSERT_TRUE(bobIm_);
    // Alice closes her conversation: Bob's offer has nothing left to ask.
    ASSERT_HRESULT_SUCCEEDED(aliceIm_->Close());
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::SecondarySessionState,
                                   [](const RecordedEvent& e) { return e.Long(3) == ACC_E_CANCELLED; }));
    EXPECT_EQ(PropertyLong(bobIm_.Get(), AccImSessionProp::OfferedMode), AccImMode::Im);
    // Once withdrawn, the offer has nothing left to accept, so Accept answers S_FALSE.
    EXPECT_EQ(bobIm_->Accept(), S_FALSE);   // nothing to take any more
    // A new request from Alice is offered afresh.
    bob_.sink->Clear();
    aliceIm_.Reset();
    bobIm_.Reset();
    Propose();
    EXPECT_TRUE(bobIm_);
}

TEST_F(DirectImTest, MalformedFrameFromAHostilePeerEndsTheConnection)
{
    ASSERT_TRUE(server_->SignOn("Mallory"));
    // Incremented before each case, so every case runs its own rendezvous.
    uint64_t cookie = 0x6D61000000000000ull;
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(uint64_t)> frame;
    };
    const Case cases[] = {
        {"not a header", [](uint64_t) { return std::vector<uint8_t>{'O', 'D', 'C', '9', 0, 30}; }},
        {"another rendezvous's cookie",
         [](uint64_t c) {
             oscar::Bytes b;
             // Encodes with the next cookie, which does not belong to the rendezvous Bob accepted.
             oscar::odc::EncodeMessage(c + 1, "Mallory", 0, oscar::odc::Message{"hi", {}}, b);
             return b;
         }},
        {"someone else's name",
         [](uint64_t c) {
             oscar::Bytes b;
             // Names a user other than the peer who proposed the rendezvous.
             oscar::odc::EncodeMessage(c, "Alice Demo", 0, oscar::odc::Message{"hi", {}}, b);
             return b;
         }},
        {"an item longer than its frame",
         [](uint64_t c) {
             oscar::Bytes b;
             oscar::odc::EncodeMessage(c, "Mallory", 0, oscar::odc::Message{"hi", {{"1", {1, 2, 3}}}}, b);
             // SIZE="3" becomes "9"; the frame's own length stays.
             std::string text(b.begin(), b.end());
             // The digit sits six characters after the start of SIZE="3", so the item claims 9
             // bytes while its frame holds 3.
             b[text.find("SIZE=\"3\"") + 6] = '9';
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++cookie;
        bob_.sink->Clear();
        // A fresh listener per case gives each rendezvous its own port for Bob to connect to.
        CLoopbackListener listener;
        ASSERT_NE(listener.Port(), 0);
        oscar::rdv::Rendezvous proposal;
        proposal.cookie = cookie;
        proposal.capability = oscar::rdv::kDirectImCapability;
        proposal.rendezvousIp = 0x7F000001;
        proposal.port = listener.Port();
        // The proposal goes through the server as if from Mallory, so Bob sees an ordinary
        // incoming offer.
        ASSERT_TRUE(server_->SendRendezvous("Mallory", "Bob Demo", cookie, oscar::rdv::Encode(proposal)));

        auto offer = bob_.sink->WaitFor(AccEvent::SecondarySessionState, StateIs(AccSecondaryState::Offered, S_OK));
        ASSERT_TRUE(offer);
        ComPtr<IAccImSession> im;
        ASSERT_HRESULT_SUCCEEDED(offer->Object(1)->QueryInterface(IID_PPV_ARGS(&im)));
        ASSERT_HRESULT_SUCCEEDED(im->Accept());
        // Bob's connection is accepted while the message loop keeps pumping, so his session can
        // run its connect steps meanwhile.
        SOCKET peer = listener.AcceptWhilePumping();
        ASSERT_NE(peer, INVALID_SOCKET);
        ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::SecondarySessionState, StateIs(AccSecondaryState::Ready, S_OK)));
        EXPECT_EQ(PropertyLong(im.Get(), AccImSessionProp::Mode), AccImMode::DirectIm);

        // The frame is built for this case's cookie, so only the defect under test differs.
        const std::vector<uint8_t> bytes = c.frame(cookie);
        ASSERT_FALSE(bytes.empty());
        // The whole frame must go out in a single send.
        ASSERT_EQ(send(peer, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0),
                  static_cast<int>(bytes.size()));
        ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::SecondarySessionState,
                                       StateIs(AccSecondaryState::Ready, ACC_E_CONNECTION_LOST)));
        EXPECT_EQ(PropertyLong(im.Get(), AccImSessionProp::Mode), AccImMode::Im);
        // The sink was cleared at the start of the case, so any count here comes from the bad
        // frame.
        EXPECT_EQ(bob_.sink->Count(AccEvent::MessageReceived), 0u);
        // Bob closed his end: the hostile peer reads the end of the stream.
        u_long blocking = 0;
        // Switches the socket to blocking so that recv waits for Bob's close, bounded by the 5000
        // ms timeout set next.
        ioctlsocket(peer, FIONBIO, &blocking);
        DWORD wait = 5000;
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        char sink[64];
        EXPECT_LE(recv(peer, sink, sizeof sink, 0), 0);
        closesocket(peer);
        // Each case closes its conversation before the next rendezvous begins.
        ASSERT_HRESULT_SUCCEEDED(im->Close());
    }
}
