/*
 * Queues expression-item downloads and uploads, opens a service connection on first demand, and
 * sends the queues once that connection reports ready. Each sent download is kept under its SNAC
 * request id until a reply, a SNAC error, the watchdog or Fail answers it through
 * host_.downloaded. Upload replies go straight to host_.uploaded. A shared alive_ flag lets timer
 * callbacks notice that the object is gone.
 */
#include "aimcc/src/BartConnection.h"

#include "aimcc/include/AccCore.h"
#include "aimcc/src/OscarResults.h"

namespace AIMCC {

namespace bart = oscar::bart;

namespace {

// How long a download may take.
const UINT kAnswerTimeoutMs = 30000;

} // namespace

CBartConnection::CBartConnection(std::shared_ptr<CEventWindow> loop, Host host)
    : loop_(std::move(loop)), host_(std::move(host))
{
}

CBartConnection::~CBartConnection()
{
    *alive_ = false;
    StopWatch();
}

void CBartConnection::Watch()
{
    StopWatch();
    std::weak_ptr<bool> alive = alive_;
    // The callback captures a weak copy of alive_, so a callback that runs after destruction finds
    // the flag expired or false.
    watchdog_ = loop_->StartTimer(kAnswerTimeoutMs, [this, alive] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        // watchdog_ is cleared before Fail, so Fail's own StopWatch has nothing left to stop.
        StopWatch();
        if (!downloads_.empty())
            Fail(ACC_E_CONNECT_TIMEOUT);
    });
}

void CBartConnection::StopWatch()
{
    if (watchdog_) {
        loop_->StopTimer(watchdog_);
        watchdog_ = 0;
    }
}

void CBartConnection::Download(uint32_t token, const std::string& screenName, const bart::Id& id)
{
    // When the service exists but is not yet ready, Start returns at once and the ready handler
    // later sends this entry.
    queuedDownloads_.push_back(PendingDownload{token, screenName, id});
    if (service_ && service_->Ready())
        SendQueued();
    else
        Start();
}

void CBartConnection::Upload(uint16_t type, const oscar::Bytes& data)
{
    // Only the latest data of a type is worth sending.
    for (auto it = queuedUploads_.begin(); it != queuedUploads_.end();)
        it = it->type == type ? queuedUploads_.erase(it) : it + 1;
    queuedUploads_.push_back(bart::UploadRequest{type, data});
    if (service_ && service_->Ready())
        SendQueued();
    else
        Start();
}

void CBartConnection::Close()
{
    StopWatch();
    queuedDownloads_.clear();
    queuedUploads_.clear();
    downloads_.clear();
    CServiceConnection::Retire(std::move(service_));
}

void CBartConnection::Start()
{
    // Only one service connection is made; later requests during start-up just wait in the queues.
    if (service_)
        return;
    CServiceConnection::Handlers handlers;
    handlers.sendOnBos = host_.sendOnBos;
    handlers.ready = [this] { SendQueued(); };
    handlers.snac = [this](const oscar::Snac& snac) { OnSnac(snac); };
    handlers.ended = [this](HRESULT result) { Fail(result); };
    // An empty TLV list goes with the service request for this food group.
    service_ = std::make_unique<CServiceConnection>(loop_, oscar::foodgroup::kBart, oscar::TlvList(),
                                                    std::move(handlers));
    service_->Start();
}

bool CBartConnection::OnBosSnac(const oscar::Snac& snac)
{
    return service_ && service_->OnBosSnac(snac);
}

void CBartConnection::OnSnac(const oscar::Snac& snac)
{
    if (snac.Is(bart::kDownloadReply)) {
        OnDownloadReply(snac);
    } else if (snac.Is(bart::kUploadReply)) {
        bart::UploadReply reply;
        if (bart::Decode(snac.body, reply) && host_.uploaded)
            host_.uploaded(reply.code, reply.id);
    } else if (snac.subgroup == oscar::kSubgroupError) {
        auto it = downloads_.find(snac.requestId);
        if (it == downloads_.end())
            return;
        oscar::SnacError error;
        // An error body that does not decode counts as a general failure before MessageErrorResult
        // maps it.
        uint16_t code = oscar::Decode(snac.body, error) ? error.code : oscar::snacerror::kGeneralFailure;
        uint32_t token = it->second.token;
        downloads_.erase(it);
        // The map and the timer are settled before the host callback, so a callback that asks for
        // another download finds them current.
        WatchDownloads();
        host_.downloaded(token, MessageErrorResult(code), {});
    }
}

void CBartConnection::OnDownloadReply(const oscar::Snac& snac)
{
    bart::DownloadReply reply;
    if (!bart::Decode(snac.body, reply))
        return;
    // Servers echo the request id; matching by hash covers one that does not.
    auto it = downloads_.find(snac.requestId);
    // Fallback for a server that does not echo the request id: the first sent download with the
    // same hash is taken.
    if (it == downloads_.end()) {
        for (it = downloads_.begin(); it != downloads_.end(); ++it)
            if (it->second.id.hash == reply.id.hash)
                break;
    }
    if (it == downloads_.end())
        return;
    uint32_t token = it->second.token;
    downloads_.erase(it);
    WatchDownloads();
    // No bytes: the server does not have the item.
    host_.downloaded(token, reply.data.empty() ? HRESULT_FROM_WIN32(ERROR_NOT_FOUND) : S_OK, reply.data);
}

void CBartConnection::SendQueued()
{
    // Uploads are sent first and not tracked, so only downloads keep the watchdog running.
    for (const bart::UploadRequest& upload : queuedUploads_)
        Send(oscar::MakeSnac(upload, 0));
    queuedUploads_.clear();
    std::vector<PendingDownload> queued;
    // The queue is emptied by the swap before sending, and each download is then filed under the
    // request id that Send returns.
    queued.swap(queuedDownloads_);
    for (PendingDownload& download : queued) {
        bart::DownloadRequest request{download.screenName, bart::kDownloadCommand, download.id};
        uint32_t id = Send(oscar::MakeSnac(request, 0));
        downloads_[id] = std::move(download);
    }
    // Watch stops and restarts the timer, so the half minute counts from the latest send or
    // answer.
    WatchDownloads();
}

void CBartConnection::WatchDownloads()
{
    if (downloads_.empty())
        StopWatch();
    else
        Watch();
}

uint32_t CBartConnection::Send(oscar::Snac snac)
{
    // Without a service this sends nothing and returns 0.
    return service_ ? service_->Send(std::move(snac)) : 0;
}

void CBartConnection::Fail(HRESULT result)
{
    // Tokens are collected and both lists cleared before any callback. A callback that calls
    // Download then finds service_ empty, starts a fresh connection, and its entry is not wiped
    // here.
    StopWatch();
    CServiceConnection::Retire(std::move(service_));
    queuedUploads_.clear();
    std::vector<uint32_t> tokens;
    for (const PendingDownload& download : queuedDownloads_)
        tokens.push_back(download.token);
    for (const auto& sent : downloads_)
        tokens.push_back(sent.second.token);
    queuedDownloads_.clear();
    downloads_.clear();
    for (uint32_t token : tokens)
        host_.downloaded(token, result, {});
}

} // namespace AIMCC
