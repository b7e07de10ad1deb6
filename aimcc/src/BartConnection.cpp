#include "aimcc/src/BartConnection.h"

#include "aimcc/include/AccCore.h"
#include "aimcc/src/OscarResults.h"

#include "aimcc/oscar/Bucp.h"
#include "aimcc/oscar/Oservice.h"

namespace AIMCC {

namespace bart = oscar::bart;
namespace os = oscar::oservice;

namespace {

const os::FoodGroupVersion kVersions[] = {{oscar::foodgroup::kOservice, 4}, {oscar::foodgroup::kBart, 1}};

// How long the redirect, the start-up or a download may take.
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
    watchdog_ = loop_->StartTimer(kAnswerTimeoutMs, [this, alive] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        StopWatch();
        if (state_ != State::Ready || !downloads_.empty())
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
    queuedDownloads_.push_back(PendingDownload{token, screenName, id});
    if (state_ == State::Ready)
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
    if (state_ == State::Ready)
        SendQueued();
    else
        Start();
}

void CBartConnection::Close()
{
    StopWatch();
    state_ = State::Idle;
    queuedDownloads_.clear();
    queuedUploads_.clear();
    downloads_.clear();
    if (connection_)
        connection_->Close();
}

void CBartConnection::Start()
{
    if (state_ != State::Idle)
        return;
    state_ = State::Requested;
    serviceRequest_ = host_.sendOnBos(oscar::MakeSnac(os::ServiceRequest{oscar::foodgroup::kBart, {}}, 0));
    Watch();
}

bool CBartConnection::OnBosSnac(const oscar::Snac& snac)
{
    if (state_ != State::Requested || snac.requestId != serviceRequest_)
        return false;
    if (snac.Is(os::kServiceResponse)) {
        OnRedirect(snac);
        return true;
    }
    if (snac.subgroup == oscar::kSubgroupError) {
        Fail(ACC_E_SERVICE_UNAVAILABLE);
        return true;
    }
    return false;
}

void CBartConnection::OnRedirect(const oscar::Snac& snac)
{
    os::ServiceResponse redirect;
    std::string host;
    uint16_t port = 0;
    if (!os::Decode(snac.body, redirect) || redirect.foodGroup != oscar::foodgroup::kBart
        || !oscar::bucp::SplitHostPort(redirect.address, host, port)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return;
    }
    state_ = State::Starting;
    connection_ = std::make_unique<CFlapConnection>(loop_);
    CFlapConnection::Handlers handlers;
    oscar::Bytes cookie = redirect.cookie;
    handlers.frame = [this, cookie](oscar::FlapFrame& frame) { OnFrame(frame, cookie); };
    handlers.ended = [this](HRESULT result) { Fail(result); };
    HRESULT hr = connection_->Connect(host, port, std::move(handlers));
    if (FAILED(hr))
        Fail(hr);
}

void CBartConnection::OnFrame(oscar::FlapFrame& frame, const oscar::Bytes& cookie)
{
    if (frame.channel == oscar::flap::kSignon) {
        oscar::SignonFrame signon;
        signon.tlvs.Add(oscar::signon::kTagCookie, cookie);
        connection_->Send(oscar::flap::kSignon, oscar::Encode(signon));
        return;
    }
    if (frame.channel == oscar::flap::kSignoff) {
        Fail(ACC_E_CONNECTION_LOST);
        return;
    }
    if (frame.channel != oscar::flap::kData)
        return;
    oscar::Snac snac;
    if (!oscar::DecodeSnac(frame.payload, snac)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return;
    }
    OnSnac(snac);
}

void CBartConnection::OnSnac(const oscar::Snac& snac)
{
    if (snac.Is(os::kHostOnline)) {
        os::ClientVersions versions;
        versions.versions.assign(std::begin(kVersions), std::end(kVersions));
        Send(oscar::MakeSnac(versions, 0));
    } else if (snac.Is(os::kHostVersions)) {
        Send(oscar::MakeEmptySnac(os::kRateParamsQuery, 0));
    } else if (snac.Is(os::kRateParamsReply)) {
        os::RateParamsReply rates;
        if (!os::Decode(snac.body, rates)) {
            Fail(ACC_E_PROTOCOL_ERROR);
            return;
        }
        os::RateParamsSubscribe subscribe;
        for (const os::RateClass& rateClass : rates.classes)
            subscribe.classIds.push_back(rateClass.id);
        Send(oscar::MakeSnac(subscribe, 0));
        os::ClientOnline online;
        for (const os::FoodGroupVersion& version : kVersions)
            online.entries.push_back(os::ClientOnlineEntry{version.foodGroup, version.version, 0x0110, 0x164F});
        Send(oscar::MakeSnac(online, 0));
        state_ = State::Ready;
        SendQueued();
    } else if (snac.Is(bart::kDownloadReply)) {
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
        uint16_t code = oscar::Decode(snac.body, error) ? error.code : oscar::snacerror::kGeneralFailure;
        uint32_t token = it->second.token;
        downloads_.erase(it);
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
    for (const bart::UploadRequest& upload : queuedUploads_)
        Send(oscar::MakeSnac(upload, 0));
    queuedUploads_.clear();
    std::vector<PendingDownload> queued;
    queued.swap(queuedDownloads_);
    for (PendingDownload& download : queued) {
        bart::DownloadRequest request{download.screenName, bart::kDownloadCommand, download.id};
        uint32_t id = Send(oscar::MakeSnac(request, 0));
        downloads_[id] = std::move(download);
    }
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
    uint32_t id = nextRequest_++;
    if (nextRequest_ >= oscar::kServerRequestId)
        nextRequest_ = 1;
    snac.requestId = id;
    if (connection_)
        connection_->SendSnac(snac);
    return id;
}

void CBartConnection::Fail(HRESULT result)
{
    StopWatch();
    state_ = State::Idle;
    if (connection_) {
        connection_->Close();
        // It may be the connection whose callback is running now.
        retired_.push_back(std::move(connection_));
        std::weak_ptr<bool> alive = alive_;
        loop_->Post([this, alive] {
            auto live = alive.lock();
            if (live && *live)
                retired_.clear();
        });
    }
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
