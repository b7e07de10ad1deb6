// File transfer end to end: two accounts of acccore.dll on the local server
// in this process (with its rendezvous proxy). Alice sends, Bob accepts the
// offer; the files must arrive byte for byte whichever way the two ends are
// joined: directly, with Bob connecting to Alice; reversed, Alice refusing
// connections so she connects back to Bob; through the proxy, both refusing.
// Then cancels from either end, a resumed file, a collision, and a hostile
// sender (played by this test through the server) whose file names must
// land as harmless names inside Bob's downloads folder.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/aimcc/PeerWireSupport.h"

#include "aimcc/oscar/Oft.h"
#include "aimcc/oscar/Rendezvous.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace AIMCC;
using namespace acctest;
namespace fs = std::filesystem;

namespace {

// A file of `size` bytes whose content depends on `seed`.
void WriteFile(const fs::path& path, size_t size, uint32_t seed)
{
    fs::create_directories(path.parent_path());
    std::vector<char> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t ChecksumOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return oscar::oft::ChecksumOf(bytes.data(), bytes.size());
}

// Every file under `root`, by its path relative to it, with its checksum.
std::map<std::wstring, uint32_t> Tree(const fs::path& root)
{
    std::map<std::wstring, uint32_t> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            out[fs::relative(entry.path(), root).wstring()] = ChecksumOf(entry.path());
    return out;
}

int64_t SizeProperty(IDispatch* object, long id)
{
    ComPtr<IAccObject> acc;
    CVariant v;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(&acc))) || FAILED(acc->get_Property(id, v.Out())) ||
        v.Type() != VT_CY)
        return -1;
    return v.Get().cyVal.int64 / 10000;
}

class FileTransferTest : public PeerWireTest, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PeerWireTest::SetUp());
        bob_.hook->values[L"aimcc.folders.downloads"] = downloads_.Path() + L"In";
    }

    fs::path Inbox() const { return fs::path(downloads_.Path() + L"In"); }

    // Alice sends `path`; Bob takes the offer. Returns both transfer objects.
    std::pair<ComPtr<IAccFileXfer>, ComPtr<IAccFileXfer>> Offer(const std::wstring& path)
    {
        ComPtr<IAccFileXfer> sent;
        EXPECT_HRESULT_SUCCEEDED(alice_.session->SendFile(CBstr(L"Bob Demo"), CBstr(path.c_str()), &sent));
        auto offer = bob_.sink->WaitFor(AccEvent::SecondarySessionState, [](const RecordedEvent& e) {
            return e.Long(2) == AccSecondaryState::Offered;
        });
        ComPtr<IAccFileXfer> received;
        if (offer)
            offer->Object(1)->QueryInterface(IID_PPV_ARGS(&received));
        EXPECT_TRUE(received);
        return {sent, received};
    }

    // Waits for 704 on both ends; their results.
    std::pair<HRESULT, HRESULT> WaitForEnds(DWORD timeoutMs = 60000)
    {
        auto a = alice_.sink->WaitFor(AccEvent::FileXferDone, nullptr, timeoutMs);
        auto b = bob_.sink->WaitFor(AccEvent::FileXferDone, nullptr, timeoutMs);
        return {a ? static_cast<HRESULT>(a->Long(2)) : E_PENDING, b ? static_cast<HRESULT>(b->Long(2)) : E_PENDING};
    }

    // The file-transfer events of an account, in order: 700 once, 701 with
    // the done count never going back, then 702 and 704 (nothing after).
    static void ExpectOrderedEvents(const DllAccount& account, int64_t total)
    {
        std::vector<DISPID> ids;
        int64_t last = -1;
        for (const RecordedEvent& e : account.sink->Events()) {
            if (e.id < AccEvent::FileXferAdded || e.id > AccEvent::FileXferDone)
                continue;
            ids.push_back(e.id);
            if (e.id == AccEvent::FileXferProgress) {
                int64_t done = SizeProperty(e.Object(1), AccFileXferProp::DoneSize);
                EXPECT_GE(done, last);
                last = done;
            }
        }
        ASSERT_GE(ids.size(), 4u);
        EXPECT_EQ(ids.front(), AccEvent::FileXferAdded);
        EXPECT_EQ(ids[ids.size() - 2], AccEvent::FileXferState);
        EXPECT_EQ(ids.back(), AccEvent::FileXferDone);
        for (size_t i = 1; i + 2 < ids.size(); ++i)
            EXPECT_EQ(ids[i], AccEvent::FileXferProgress) << i;
        EXPECT_EQ(last, total);
    }

    TempFolder outbox_;
    TempFolder downloads_;
};

} // namespace

TEST_P(FileTransferTest, BigFileAndNestedFolderArriveWhole)
{
    const Path path = GetParam();
    ForcePath(path);
    const fs::path big = fs::path(outbox_.Path()) / L"big.bin";
    WriteFile(big, 20u << 20, 1);
    const fs::path folder = fs::path(outbox_.Path()) / L"Album";
    for (int i = 0; i < 50; ++i)
        WriteFile(folder / (L"level" + std::to_wstring(i % 4)) / (i % 3 ? L"sub" : L"") / (L"f" + std::to_wstring(i) + L".dat"),
                  1000 + static_cast<size_t>(i) * 777, static_cast<uint32_t>(i + 10));

    // One 20 MB file.
    auto [sent, received] = Offer(big.wstring());
    ASSERT_TRUE(sent && received);
    EXPECT_EQ(PropertyLong(received.Get(), AccFileXferProp::FileCount), 1);
    EXPECT_EQ(SizeProperty(received.Get(), AccFileXferProp::TotalSize), 20 << 20);
    ASSERT_HRESULT_SUCCEEDED(received->Accept());
    auto [a, b] = WaitForEnds();
    EXPECT_EQ(a, S_OK);
    EXPECT_EQ(b, S_OK);
    EXPECT_EQ(PropertyLong(sent.Get(), AccFileXferProp::ConnectionPath), static_cast<long>(path));
    EXPECT_EQ(PropertyLong(received.Get(), AccFileXferProp::ConnectionPath), static_cast<long>(path));
    EXPECT_EQ(ChecksumOf(Inbox() / L"big.bin"), ChecksumOf(big));
    ExpectOrderedEvents(alice_, 20 << 20);
    ExpectOrderedEvents(bob_, 20 << 20);
    // The steps tried were raised in order, ending with the one that worked.
    std::vector<long> steps;
    for (const RecordedEvent& e : bob_.sink->Of(AccEvent::SecondarySessionState))
        if (e.Long(2) > 100 && e.Long(2) < 200)
            steps.push_back(e.Long(2));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), AccFileXferState::ConnectingDirect);
    EXPECT_EQ(steps.back(), AccFileXferState::ConnectingDirect + static_cast<long>(path) - 1);

    // A folder of 50 files in nested folders.
    alice_.sink->Clear();
    bob_.sink->Clear();
    auto [sent2, received2] = Offer(folder.wstring());
    ASSERT_TRUE(sent2 && received2);
    EXPECT_EQ(PropertyLong(received2.Get(), AccFileXferProp::FileCount), 50);
    ASSERT_HRESULT_SUCCEEDED(received2->Accept());
    auto [a2, b2] = WaitForEnds();
    EXPECT_EQ(a2, S_OK);
    EXPECT_EQ(b2, S_OK);
    EXPECT_EQ(Tree(Inbox() / L"Album"), Tree(folder));
}

INSTANTIATE_TEST_SUITE_P(Paths, FileTransferTest, ::testing::Values(Path::Direct, Path::Reverse, Path::Proxy), PathName);

using FileTransferFlowTest = FileTransferTest;

TEST_F(FileTransferFlowTest, CancelFromEitherEndEndsBoth)
{
    const fs::path big = fs::path(outbox_.Path()) / L"big.bin";
    WriteFile(big, 20u << 20, 2);
    for (bool senderCancels : {true, false}) {
        SCOPED_TRACE(senderCancels ? "sender cancels" : "receiver cancels");
        alice_.sink->Clear();
        bob_.sink->Clear();
        fs::remove_all(Inbox());
        auto [sent, received] = Offer(big.wstring());
        ASSERT_TRUE(sent && received);
        ASSERT_HRESULT_SUCCEEDED(received->Accept());
        DllAccount& canceller = senderCancels ? alice_ : bob_;
        ASSERT_TRUE(canceller.sink->WaitFor(AccEvent::FileXferProgress, [](const RecordedEvent& e) {
            int64_t done = SizeProperty(e.Object(1), AccFileXferProp::DoneSize);
            return done > 0 && done < (20 << 20);
        }));
        ASSERT_HRESULT_SUCCEEDED((senderCancels ? sent : received)->Cancel());
        auto [a, b] = WaitForEnds(20000);
        EXPECT_EQ(a, ACC_E_CANCELLED);
        EXPECT_EQ(b, ACC_E_CANCELLED);
        // Both objects are closed and say so.
        EXPECT_TRUE(PumpUntil([&] {
            return PropertyLong(sent.Get(), AccFileXferProp::State) == AccSecondaryState::Closed &&
                   PropertyLong(received.Get(), AccFileXferProp::State) == AccSecondaryState::Closed;
        }));
    }
}

TEST_F(FileTransferFlowTest, DeclineResumeAndCollision)
{
    const fs::path file = fs::path(outbox_.Path()) / L"notes.txt";
    WriteFile(file, 3u << 20, 3);

    // Declined: Alice hears it.
    auto [sent, received] = Offer(file.wstring());
    ASSERT_TRUE(received);
    ASSERT_HRESULT_SUCCEEDED(received->Reject(ACC_E_DECLINED));
    auto declined = alice_.sink->WaitFor(AccEvent::FileXferDone);
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->Long(2), ACC_E_DECLINED);
    EXPECT_FALSE(fs::exists(Inbox() / L"notes.txt"));

    // A partial copy is completed after its bytes when they are the
    // sender's; a different file of that size is left alone and the offered
    // one arrives beside it.
    std::vector<char> original((3u << 20));
    {
        std::ifstream in(file, std::ios::binary);
        in.read(original.data(), static_cast<std::streamsize>(original.size()));
    }
    for (bool same : {true, false}) {
        SCOPED_TRACE(same ? "the sender's bytes" : "other bytes");
        fs::remove_all(Inbox());
        fs::create_directories(Inbox());
        std::vector<char> head(original.begin(), original.begin() + (1 << 20));
        if (!same)
            head[1000] ^= 0x55;
        {
            std::ofstream out(Inbox() / L"notes.txt", std::ios::binary);
            out.write(head.data(), static_cast<std::streamsize>(head.size()));
        }
        alice_.sink->Clear();
        bob_.sink->Clear();
        auto [sent2, received2] = Offer(file.wstring());
        ASSERT_HRESULT_SUCCEEDED(received2->Accept());
        auto [a, b] = WaitForEnds();
        EXPECT_EQ(a, S_OK);
        EXPECT_EQ(b, S_OK);
        if (same) {
            EXPECT_EQ(ChecksumOf(Inbox() / L"notes.txt"), ChecksumOf(file));
            EXPECT_FALSE(fs::exists(Inbox() / L"notes (2).txt"));
        } else {
            EXPECT_EQ(fs::file_size(Inbox() / L"notes.txt"), head.size());
            EXPECT_EQ(ChecksumOf(Inbox() / L"notes (2).txt"), ChecksumOf(file));
        }
    }
    fs::remove(Inbox() / L"notes (2).txt");
    {
        std::ofstream out(Inbox() / L"notes.txt", std::ios::binary);
        out.write(original.data(), static_cast<std::streamsize>(original.size()));
    }

    // Now the whole file is there: a collision, answered "new name".
    alice_.sink->Clear();
    bob_.sink->Clear();
    auto [sent3, received3] = Offer(file.wstring());
    ASSERT_HRESULT_SUCCEEDED(received3->Accept());
    auto collision = bob_.sink->WaitFor(AccEvent::FileXferCollision);
    ASSERT_TRUE(collision);
    EXPECT_HRESULT_SUCCEEDED(received3->AnswerCollision(AccCollisionAnswer::NewName, nullptr));
    auto [a3, b3] = WaitForEnds();
    EXPECT_EQ(a3, S_OK);
    EXPECT_EQ(b3, S_OK);
    EXPECT_EQ(ChecksumOf(Inbox() / L"notes (2).txt"), ChecksumOf(file));
}

// Mallory (scripted through the server, her peer end played here) offers
// files whose names try to leave Bob's downloads folder or to pass for
// something else. Each must arrive whole, under a harmless name inside it.
TEST_F(FileTransferFlowTest, HostileNamesStayInsideTheDownloadsFolder)
{
    ASSERT_TRUE(server_->SignOn("Mallory"));
    bob_.hook->values[L"aimcc.fileXfer.permissions.nonBuddies"] = L"0";   // accept at once
    struct Case {
        const char* offered;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"..\\..\\evil.exe", L"evil.exe"},
        {"../../../evil2.exe", L"evil2.exe"},
        {"CON", L"_CON"},
        {"nul.txt", L"_nul.txt"},
        {"photo\xE2\x80\xAEgpj.exe", L"photogpj.exe"},
        {"C:\\Windows\\win.ini", L"C_\\Windows\\win.ini"},
    };
    uint64_t cookie = 0x5151000000000000ull;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        bob_.sink->Clear();
        ++cookie;
        // Mallory listens and proposes.
        CLoopbackListener listener;
        ASSERT_NE(listener.Port(), 0);
        oscar::rdv::Rendezvous proposal;
        proposal.cookie = cookie;
        proposal.capability = oscar::rdv::kSendFileCapability;
        proposal.rendezvousIp = 0x7F000001;
        proposal.port = listener.Port();
        proposal.serviceData = oscar::rdv::Encode(oscar::rdv::SendFileInfo{1, 1, 5, c.offered});
        ASSERT_TRUE(server_->SendRendezvous("Mallory", "Bob Demo", cookie, oscar::rdv::Encode(proposal)));

        // Bob accepts by himself and connects; Mallory sends her file.
        SOCKET peer = listener.AcceptWhilePumping();
        ASSERT_NE(peer, INVALID_SOCKET);
        u_long blocking = 0;
        ioctlsocket(peer, FIONBIO, &blocking);
        const std::string content = "hello";
        oscar::oft::Header prompt;
        prompt.cookie = cookie;
        prompt.totalBytes = prompt.fileBytes = content.size();
        prompt.checksum = oscar::oft::ChecksumOf(reinterpret_cast<const uint8_t*>(content.data()), content.size());
        prompt.name = c.offered;
        oscar::Bytes bytes = oscar::oft::Encode(prompt);
        ASSERT_EQ(send(peer, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0),
                  static_cast<int>(bytes.size()));
        // Bob's answer comes while his loop runs.
        std::vector<uint8_t> answer;
        ASSERT_TRUE(PumpUntil([&] {
            u_long waiting = 0;
            ioctlsocket(peer, FIONREAD, &waiting);
            if (waiting > 0) {
                std::vector<uint8_t> chunk(waiting);
                int n = recv(peer, reinterpret_cast<char*>(chunk.data()), static_cast<int>(waiting), 0);
                if (n > 0)
                    answer.insert(answer.end(), chunk.begin(), chunk.begin() + n);
            }
            long need = oscar::oft::HeaderSize(answer.data(), answer.size());
            return need > 0 && answer.size() >= static_cast<size_t>(need);
        }));
        oscar::oft::Header ack;
        ASSERT_TRUE(oscar::oft::Decode(answer.data(), answer.size(), ack));
        EXPECT_EQ(ack.type, oscar::oft::type::kAck);
        send(peer, content.data(), static_cast<int>(content.size()), 0);
        auto done = bob_.sink->WaitFor(AccEvent::FileXferDone);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->Long(2), S_OK);
        closesocket(peer);

        const fs::path landed = Inbox() / c.expected;
        ASSERT_TRUE(fs::exists(landed)) << landed;
        EXPECT_EQ(ChecksumOf(landed), prompt.checksum);
    }
    // Nothing was written beside or above the downloads folder.
    for (const auto& entry : fs::directory_iterator(downloads_.Path()))
        EXPECT_EQ(entry.path().filename(), L"In");
    EXPECT_FALSE(fs::exists(fs::path(downloads_.Path()).parent_path() / L"evil.exe"));
}

TEST_F(FileTransferFlowTest, OfferToSomeoneOffLineFailsAtOnce)
{
    const fs::path file = fs::path(outbox_.Path()) / L"a.txt";
    WriteFile(file, 100, 4);
    ComPtr<IAccFileXfer> sent;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->SendFile(CBstr(L"Mallory"), CBstr(file.c_str()), &sent));
    auto done = alice_.sink->WaitFor(AccEvent::FileXferDone);
    ASSERT_TRUE(done);
    EXPECT_TRUE(FAILED(static_cast<HRESULT>(done->Long(2))));
    EXPECT_TRUE(PumpUntil([&] { return PropertyLong(sent.Get(), AccFileXferProp::State) == AccSecondaryState::Closed; }));
}
