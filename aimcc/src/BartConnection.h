// CBartConnection: the connection a sign-on uses for expression items (food
// group 0x10). The network offers them on a connection of their own: the
// client asks BOS for the service (01,04), is redirected with a cookie
// (01,05), and goes through a short start-up there (versions, rate classes,
// client online) before it may upload (10,02) and download (10,04); the
// CServiceConnection it holds does that part.
//
// The connection is made on first use: downloads and uploads asked for
// before it is ready wait in a queue. When it fails or ends, what waits is
// answered with the reason, and the next request starts afresh. A server
// that leaves the redirect or a download unanswered for half a minute gets
// the same treatment, so no request waits for ever. Everything runs on the
// session's thread.
#pragma once

#include "aimcc/src/ServiceConnection.h"

#include "aimcc/oscar/Bart.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace AIMCC {

class CBartConnection {
public:
    struct Host {
        // Sends a SNAC on the BOS connection; returns its request id.
        std::function<uint32_t(oscar::Snac)> sendOnBos;
        // The answer to Download.
        std::function<void(uint32_t token, HRESULT result, const oscar::Bytes& data)> downloaded;
        // The answer to Upload: the server's code and the ID it now holds.
        std::function<void(uint8_t code, const oscar::bart::Id& id)> uploaded;
    };

    CBartConnection(std::shared_ptr<CEventWindow> loop, Host host);
    ~CBartConnection();
    CBartConnection(const CBartConnection&) = delete;
    CBartConnection& operator=(const CBartConnection&) = delete;

    void Download(uint32_t token, const std::string& screenName, const oscar::bart::Id& id);
    void Upload(uint16_t type, const oscar::Bytes& data);
    // A SNAC that arrived on BOS: true when it was the answer to this
    // connection's service request (taken here).
    bool OnBosSnac(const oscar::Snac& snac);
    // Ends the connection; what waits is dropped without answers.
    void Close();

private:
    void Start();
    void OnSnac(const oscar::Snac& snac);
    void OnDownloadReply(const oscar::Snac& snac);
    // The connection is gone: every waiting download hears `result`.
    void Fail(HRESULT result);
    void SendQueued();
    uint32_t Send(oscar::Snac snac);
    // The watchdog runs while a download waits for its answer.
    void Watch();
    void StopWatch();
    void WatchDownloads();

    std::shared_ptr<CEventWindow> loop_;
    Host host_;
    std::unique_ptr<CServiceConnection> service_;
    UINT_PTR watchdog_ = 0;

    struct PendingDownload {
        uint32_t token;
        std::string screenName;
        oscar::bart::Id id;
    };
    std::vector<PendingDownload> queuedDownloads_;
    std::vector<oscar::bart::UploadRequest> queuedUploads_;
    std::map<uint32_t, PendingDownload> downloads_;   // by request id, once sent
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace AIMCC
