/*
 * Runs the network side of the server on one background thread around a ServerCore. Loop polls the
 * listeners, the client and control sockets and a wake socket, and Service passes received bytes
 * to the core and flushes whatever the core produced. The public methods let other threads drive
 * the same core under the shared mutex_, which the loop holds only while building its poll list
 * and while servicing, never during the wait in Poll. Start must succeed before the loop thread
 * exists. RequestStop sets stopping_ and pokes the wake socket; Stop also joins the thread and
 * stops the proxy.
 */
#include "tools/oscar-server/OscarServer.h"

#include <algorithm>
#include <cstdio>

namespace oscar::server {

// Demo settings and rate limits reach the core before any connection exists. When a save file is
// configured, every buddy-list change the core reports writes the accounts file from inside that
// same core call.
OscarServer::OscarServer(const std::vector<Account>& accounts, Options options)
    : options_(std::move(options)), core_(accounts)
{
    core_.SetDemo(options_.demo, options_.script);
    for (const RateLimit& limit : options_.rateLimits)
        core_.SetRateLimit(limit);
    if (!options_.saveFile.empty())
        core_.SetListChangedHandler([this] { SaveAccounts(); });
}

OscarServer::~OscarServer()
{
    // Stop joins the loop thread, and only after that does nothing else use the wake socket.
    Stop();
    // Only now: RequestStop may poke it from another thread until the loop has ended.
    net::Close(wake_);
}

// Each failure path calls CloseAll to close whatever listeners were already opened. wake_ is left
// for the destructor to close.
bool OscarServer::Start(std::string* error)
{
    if (!net::Startup()) {
        if (error)
            *error = "no sockets";
        return false;
    }
    wake_ = net::WakeSocket(&wakePort_);
    loginListener_ = net::Listen(options_.host, options_.loginPort, &loginPort_, error);
    if (wake_ == net::kInvalidSocket || loginListener_ == net::kInvalidSocket) {
        CloseAll();
        return false;
    }
    bosPort_ = loginPort_;
    if (options_.bosPort) {
        bosListener_ = net::Listen(options_.host, *options_.bosPort, &bosPort_, error);
        if (bosListener_ == net::kInvalidSocket) {
            CloseAll();
            return false;
        }
    }
    if (options_.controlPort) {
        controlListener_ = net::Listen(options_.host, *options_.controlPort, &controlPort_, error);
        if (controlListener_ == net::kInvalidSocket) {
            CloseAll();
            return false;
        }
    }
    // The proxy receives the advertised host as a number, which is 0 when that host is not a
    // dotted IPv4 address.
    if (options_.proxyPort &&
        !proxy_.Start(options_.host, *options_.proxyPort, net::Ipv4(options_.advertisedHost), error)) {
        CloseAll();
        return false;
    }
    core_.SetBosAddress(options_.advertisedHost + ":" + std::to_string(bosPort_));
    if (options_.demo)
        core_.StartScriptedAccounts();
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

// This can be called from any thread, including the loop thread through Control. The poke wakes a
// Poll that would otherwise wait with no timeout.
void OscarServer::RequestStop()
{
    stopping_ = true;
    if (wake_ != net::kInvalidSocket)
        net::Poke(wake_, wakePort_);
}

void OscarServer::Stop()
{
    RequestStop();
    Wait();
    proxy_.Stop();
}

// The join is skipped when Wait runs on the loop thread itself, because std::thread does not allow
// a thread to join itself.
void OscarServer::Wait()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void OscarServer::CloseAll()
{
    for (auto& [s, client] : clients_)
        net::Close(s);
    clients_.clear();
    for (auto& [s, control] : controls_)
        net::Close(s);
    controls_.clear();
    // Listeners are reset to kInvalidSocket so that later poll lists and Service comparisons no
    // longer match them.
    for (net::Socket* s : {&loginListener_, &bosListener_, &controlListener_}) {
        net::Close(*s);
        *s = net::kInvalidSocket;
    }
}

void OscarServer::Loop()
{
    std::vector<net::PollEntry> entries;
    // The poll list is built under the lock, but Poll runs without it so other threads can use the
    // core during the wait. wantWrite is set only for connections with bytes pending; otherwise a
    // writable socket would wake Poll on every pass.
    while (!stopping_) {
        entries.clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (net::Socket s : {wake_, loginListener_, bosListener_, controlListener_}) {
                if (s != net::kInvalidSocket)
                    entries.push_back(net::PollEntry{s, false, false, false});
            }
            for (auto& [s, client] : clients_)
                entries.push_back(net::PollEntry{s, !client.pending.empty(), false, false});
            for (auto& [s, control] : controls_)
                entries.push_back(net::PollEntry{s, !control.pending.empty(), false, false});
        }
        if (!net::Poll(entries, MsUntilNextStep()))
            break;
        // Checking again means a stop request that woke Poll ends the loop without another service
        // pass.
        if (stopping_)
            break;
        Service(entries);
        inboxChanged_.notify_all();
    }
    // Before any socket is closed, the core is told that every remaining client has gone.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [s, client] : clients_)
        core_.Closed(client.id);
    CloseAll();
    inboxChanged_.notify_all();
}

// Returns -1 when nothing is scheduled, which makes Poll wait until a socket or a poke wakes it.
// Otherwise the time is rounded up so Poll does not return just before the due time, then clamped
// to the range 0 to 60000. For example, a step 1.2 ms away gives 2, and one already past gives 0.
int OscarServer::MsUntilNextStep()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<ServerCore::Clock::time_point> due = core_.NextDue();
    if (!due)
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - ServerCore::Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
}

void OscarServer::Service(const std::vector<net::PollEntry>& entries)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Due steps run first on every wake-up, including a timeout with no socket ready.
    core_.RunDue();
    for (const net::PollEntry& e : entries) {
        if (!e.readable)
            continue;
        if (e.socket == wake_) {
            net::Drain(wake_);
        } else if (e.socket == loginListener_ || e.socket == bosListener_) {
            AcceptFrom(e.socket);
        } else if (e.socket == controlListener_) {
            net::Socket s = net::Accept(controlListener_);
            if (s != net::kInvalidSocket)
                controls_[s] = ControlClient{};
        } else if (auto client = clients_.find(e.socket); client != clients_.end()) {
            ReadClient(e.socket, client->second);
        } else if (auto control = controls_.find(e.socket); control != controls_.end()) {
            ReadControl(e.socket, control->second);
        }
    }
    // Anything may have produced output for any connection: a message from
    // one client goes out to another, a control command to several.
    for (auto it = clients_.begin(); it != clients_.end();) {
        // A false result means the send failed, or the core asked for the connection to close and
        // all its bytes have been sent. The core is told before the entry is erased.
        if (FlushClient(it->first, it->second)) {
            ++it;
        } else {
            core_.Closed(it->second.id);
            net::Close(it->first);
            it = clients_.erase(it);
        }
    }
    for (auto it = controls_.begin(); it != controls_.end();) {
        if (FlushControl(it->first, it->second)) {
            ++it;
        } else {
            net::Close(it->first);
            it = controls_.erase(it);
        }
    }
}

// Accepts until none are waiting. Each socket gets a fresh core connection id and an empty pending
// buffer, whichever listener it came from.
void OscarServer::AcceptFrom(net::Socket listener)
{
    for (;;) {
        net::Socket s = net::Accept(listener);
        if (s == net::kInvalidSocket)
            return;
        clients_[s] = Client{core_.Open(), {}};
    }
}

void OscarServer::ReadClient(net::Socket s, Client& client)
{
    uint8_t buffer[8192];
    for (;;) {
        // Data is read in pieces of at most 8192 bytes until the socket reports would-block, and
        // each piece is handed to the core as it arrives.
        long n = net::Recv(s, buffer, sizeof buffer);
        if (n == net::kWouldBlock)
            return;
        if (n <= 0) {
            // Closed or failed: the core lets go now, the socket at the flush.
            core_.Closed(client.id);
            return;
        }
        core_.Receive(client.id, buffer, static_cast<size_t>(n));
    }
}

// New core output is appended after any bytes left over from an earlier pass, so the order is
// kept. The connection is held open while bytes remain, so a final reply reaches the peer before
// the socket closes.
bool OscarServer::FlushClient(net::Socket s, Client& client)
{
    Bytes out = core_.TakeOutput(client.id);
    client.pending.insert(client.pending.end(), out.begin(), out.end());
    while (!client.pending.empty()) {
        long n = net::Send(s, client.pending.data(), client.pending.size());
        if (n == net::kWouldBlock)
            break;
        if (n <= 0)
            return false;
        client.pending.erase(client.pending.begin(), client.pending.begin() + n);
    }
    return !(core_.ShouldClose(client.id) && client.pending.empty());
}

void OscarServer::ReadControl(net::Socket s, ControlClient& client)
{
    char buffer[4096];
    for (;;) {
        // All available input is read before any line is parsed. On a closed peer or an error,
        // pending output is dropped because there is no one to send it to.
        long n = net::Recv(s, reinterpret_cast<uint8_t*>(buffer), sizeof buffer);
        if (n == net::kWouldBlock)
            break;
        if (n <= 0) {
            client.quit = true;
            client.pending.clear();
            return;
        }
        client.input.append(buffer, static_cast<size_t>(n));
        // A control line is short; a flood without line breaks is not a client.
        if (client.input.size() > 65536) {
            client.quit = true;
            client.pending.clear();
            return;
        }
    }
    size_t end;
    // Lines run in arrival order and a "\r\n" ending is accepted. Blank lines get no answer, and
    // once quit is set the rest of the input is ignored.
    while (!client.quit && (end = client.input.find('\n')) != std::string::npos) {
        std::string line = client.input.substr(0, end);
        client.input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        ControlResult result = RunControlCommand(core_, line);
        client.pending += result.text;
        if (result.quit)
            client.quit = true;
        // The answer is flushed now because setting stopping_ makes the loop exit after this pass,
        // and CloseAll then closes this connection.
        if (result.shutdown) {
            client.quit = true;
            FlushControl(s, client);
            stopping_ = true;
        }
    }
}

// Keeps the connection until its answer is fully sent when quit has been asked for; a send error
// drops it at once.
bool OscarServer::FlushControl(net::Socket s, ControlClient& client)
{
    while (!client.pending.empty()) {
        long n = net::Send(s, reinterpret_cast<const uint8_t*>(client.pending.data()), client.pending.size());
        if (n == net::kWouldBlock)
            break;
        if (n <= 0)
            return false;
        client.pending.erase(0, static_cast<size_t>(n));
    }
    return !(client.quit && client.pending.empty());
}

void OscarServer::SaveAccounts()
{
    // A failed write is only logged, and the server keeps running.
    if (!WriteAccountsFile(options_.saveFile, core_.ExportAccounts()))
        std::fprintf(stderr, "oscar-server: could not write %s\n", options_.saveFile.c_str());
}

// Each of these wrappers runs one core call through Locked and collects the error text in a local,
// so *error is written only when the caller passed a place for it.
bool OscarServer::SignOn(const std::string& name, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SignOn(name, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SignOff(const std::string& name, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SignOff(name, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SetAway(const std::string& name, const std::string& message, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SetAway(name, message, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SetIdle(const std::string& name, uint32_t minutes, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SetIdle(name, minutes, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SetProfile(const std::string& name, const std::string& html, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SetProfile(name, html, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SetStatusItem(const std::string& name, uint16_t type, const std::string& text, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SetStatusItem(name, type, text, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SendRendezvous(const std::string& from, const std::string& to, uint64_t cookie, const Bytes& block,
                                 std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SendRendezvous(from, to, cookie, block, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SendIm(const std::string& from, const std::string& to, const std::string& text,
                         bool autoResponse, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SendIm(from, to, text, autoResponse, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::SendTyping(const std::string& from, const std::string& to, uint16_t event, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.SendTyping(from, to, event, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::AddBuddy(const std::string& owner, const std::string& group, const std::string& buddy,
                           std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.AddBuddy(owner, group, buddy, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::RemoveBuddy(const std::string& owner, const std::string& buddy, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.RemoveBuddy(owner, buddy, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::Drop(const std::string& name, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.Drop(name, &e); });
    if (error)
        *error = e;
    return ok;
}

bool OscarServer::Migrate(const std::string& name, std::string* error)
{
    std::string e;
    bool ok = Locked([&] { return core_.Migrate(name, &e); });
    if (error)
        *error = e;
    return ok;
}

WireCounts OscarServer::CountsOf(const std::string& name)
{
    // Each query takes the mutex, so it can be called from any thread while the loop runs.
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.CountsOf(name);
}

bool OscarServer::IsOnline(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.IsOnline(name);
}

std::vector<std::string> OscarServer::ListOf(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.ListOf(name);
}

std::vector<Account> OscarServer::ExportAccounts()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.ExportAccounts();
}

size_t OscarServer::BartDownloads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.BartDownloads();
}

bool OscarServer::HasBartData(const Bytes& hash)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.HasBartData(hash);
}

std::vector<std::string> OscarServer::ChatMembers(const std::string& cookie)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.ChatMembers(cookie);
}

bool OscarServer::WaitForInbox(const std::string& name, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for releases the mutex while it waits and checks the inbox again on each notify from
    // Loop. It returns true at once if the inbox already holds something, and false when the
    // timeout passes with the inbox still empty.
    return inboxChanged_.wait_for(lock, timeout, [&] { return !core_.InboxEmpty(name); });
}

std::vector<InboxEntry> OscarServer::TakeInbox(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return core_.TakeInbox(name);
}

std::string OscarServer::Control(const std::string& line)
{
    ControlResult result = Locked([&] { return RunControlCommand(core_, line); });
    // A shutdown goes through RequestStop rather than setting stopping_ alone, because this caller
    // is outside the loop and Poll has to be woken.
    if (result.shutdown)
        RequestStop();
    return result.text;
}

} // namespace oscar::server
