// Throughput of a 20 MB file transfer between two accounts of acccore.dll
// over loopback on the direct path, against a plain socket copy of the same
// bytes in the same run. Prints both rates and their ratio (the goal is at
// least 0.5 of the plain copy). Run it from build/x64/bench under Wine.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/aimcc/AccTestSupport.h"
#include "tests/aimcc/DllAccount.h"
#include "tests/common/TestSupport.h"

#include "tools/oscar-server/OscarServer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace AIMCC;
using namespace acctest;

namespace {

// 20 << 20 is 20,971,520 bytes, which the rate lines divide back into 20 MB.
constexpr size_t kBytes = 20u << 20;
// Two accounts, each holding the other as a buddy in group Buddies, so each can see the other's
// presence.
const char kAccounts[] = "account Alice Demo\npassword welcome1\ngroup Buddies\nbuddy Bob Demo\n\n"
                         "account Bob Demo\npassword welcome2\ngroup Buddies\nbuddy Alice Demo\n";

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The same bytes from one socket to another on loopback, 64 KB at a time.
double PlainCopySeconds(const std::vector<char>& bytes)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof addr;
    // Port 0 in addr lets the system choose a free loopback port; getsockname then writes the
    // chosen port back into addr for the writer to connect to.
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
    // The clock starts before the writer connects, so connection setup counts in the plain time.
    auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
        SOCKET out = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        for (size_t at = 0; at < bytes.size();) {
            int n = send(out, bytes.data() + at, static_cast<int>(std::min<size_t>(64 * 1024, bytes.size() - at)), 0);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        closesocket(out);
    });
    SOCKET in = accept(listener, nullptr, nullptr);
    std::vector<char> buffer(64 * 1024);
    size_t got = 0;
    // recv returns 0 once the writer closes its socket, which ends the loop after the last byte.
    for (int n; (n = recv(in, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0;)
        got += static_cast<size_t>(n);
    // Time is taken before joining the writer, so thread shutdown is not counted.
    double seconds = Seconds(start);
    writer.join();
    closesocket(in);
    closesocket(listener);
    return got == bytes.size() ? seconds : -1;
}

} // namespace

int main()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    CoInitialize(nullptr);
    std::vector<oscar::server::Account> accounts;
    std::string error;
    oscar::server::ParseAccounts(kAccounts, accounts, &error);
    oscar::server::OscarServer server(accounts, {});
    if (!server.Start(&error)) {
        std::printf("server: %s\n", error.c_str());
        return 1;
    }
    CAccLibrary library;
    DllAccount alice, bob;
    TempFolder folder;
    // The library is loaded from the running program's folder; both accounts connect to the
    // server's login port.
    if (FAILED(library.Load((ExeFolder() + L"acccore.dll").c_str())) ||
        FAILED(alice.Create(L"Alice Demo", server.LoginPort())) || FAILED(bob.Create(L"Bob Demo", server.LoginPort()))) {
        std::printf("no acccore.dll beside the bench\n");
        return 1;
    }
    // Bob's values, set through his hook before sign-on: a file-transfer permission value and a
    // download folder inside the temporary folder.
    bob.hook->values[L"aimcc.fileXfer.permissions.buddies"] = L"0";
    bob.hook->values[L"aimcc.folders.downloads"] = folder.File(L"In");
    if (alice.SignOn(L"welcome1") != AccState::Online || bob.SignOn(L"welcome2") != AccState::Online) {
        std::printf("sign-on failed\n");
        return 1;
    }
    // Waits until Alice sees Bob as available, so the offer goes to a buddy who is online.
    PumpUntil([&] { return PropertyLong(alice.User(L"Bob Demo").Get(), AccUserProp::Presence) == AccPresence::Available; });
    std::vector<char> bytes(kBytes);
    // Each byte is derived from its index, so the file is not one repeated value.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    {
        std::ofstream out(std::filesystem::path(folder.File(L"big.bin")), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Timing covers the whole transfer, from the offer to Bob's completion event.
    auto start = std::chrono::steady_clock::now();
    ComPtr<IAccFileXfer> transfer;
    if (FAILED(alice.session->SendFile(CBstr(L"Bob Demo"), CBstr(folder.File(L"big.bin").c_str()), &transfer))) {
        std::printf("SendFile failed\n");
        return 1;
    }
    // Waits up to 120,000 ms for Bob's completion event; its value 2 must be S_OK for the transfer
    // to count as successful.
    auto done = bob.sink->WaitFor(AccEvent::FileXferDone, nullptr, 120000);
    double transferSeconds = Seconds(start);
    if (!done || done->Long(2) != S_OK) {
        std::printf("the transfer failed\n");
        return 1;
    }
    // The plain copy runs only after the transfer has finished, so the two never share the
    // loopback link.
    double plainSeconds = PlainCopySeconds(bytes);
    double mb = static_cast<double>(kBytes) / (1 << 20);
    std::printf("file transfer (direct, offer to last byte): %.3f s, %.1f MB/s\n", transferSeconds, mb / transferSeconds);
    std::printf("plain socket copy:                          %.3f s, %.1f MB/s\n", plainSeconds, mb / plainSeconds);
    // A ratio of 0.5 means the transfer ran at half the plain copy's rate.
    std::printf("ratio: %.2f (goal >= 0.5)\n", plainSeconds / transferSeconds);
    alice.Close();
    bob.Close();
    PumpPending();
    server.Stop();
    return 0;
}
