// File transfer objects: CAccFileXfer (one transfer, either way), CAccFile
// (a file of it, as the progress events name it) and CFileTransfers, the
// session's list of transfers, which turns rendezvous messages into
// transfers and back.
//
// A transfer joins the two clients with a CPeerConnector, then moves the
// files with a COftTransfer; it raises the events of AccFileXferProp's
// comment in AccCore.h.
#pragma once

#include "aimcc/src/ComBase.h"
#include "aimcc/src/OftTransfer.h"
#include "aimcc/src/PeerConnector.h"

#include <wrl/client.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace AIMCC {

class CAccSession;

class CAccFile final : public CAccObject<IAccFile> {
public:
    CAccFile(std::wstring path, std::string name, uint64_t size) : path_(std::move(path)), name_(std::move(name)), size_(size) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    void SetDone(uint64_t done) { done_ = done; }

private:
    ~CAccFile() override = default;
    HRESULT GetProperty(long id, VARIANT* value) override;

    std::wstring path_;
    std::string name_;
    uint64_t size_;
    uint64_t done_ = 0;
};

class CAccFileXfer final : public CAccObject<IAccFileXfer> {
public:
    // Outgoing: the files and what the proposal says of them.
    CAccFileXfer(CAccSession* session, std::wstring remote, uint64_t cookie, std::wstring localPath,
                 std::vector<OftSendFile> files, bool isFolder);
    // Incoming: the proposal as it came.
    CAccFileXfer(CAccSession* session, std::wstring remote, const oscar::rdv::Rendezvous& proposal,
                 const oscar::rdv::SendFileInfo& info, std::wstring folder);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE Accept() override;
    HRESULT STDMETHODCALLTYPE Reject(long reason) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE AnswerCollision(long code, BSTR newPath) override;

    HRESULT Start();                                    // outgoing: propose
    void OnRendezvous(const oscar::rdv::Rendezvous& block);
    // The other party cannot be reached over the server: unless the two
    // ends are already joined, the transfer ends.
    void OnUnreachable(HRESULT result);
    uint64_t Cookie() const { return cookie_; }
    const std::wstring& Remote() const { return remote_; }
    bool Closed() const { return state_ == AccSecondaryState::Closed; }
    // The session goes (or signs off): the transfer ends with `result`.
    void Abort(HRESULT result);
    void Detach() { session_ = nullptr; }

private:
    ~CAccFileXfer() override;
    HRESULT GetProperty(long id, VARIANT* value) override;
    HRESULT PutProperty(long id, const VARIANT& value) override;

    void MakeConnector();
    void SetState(long state);
    void OnConnected(SocketHandle socket, PeerPath path, std::vector<uint8_t> leftover);
    void OnFileStarted(const std::wstring& path, const std::string& name, uint64_t size);
    void OnProgress(uint64_t fileDone, uint64_t transferDone);
    void Finish(HRESULT result);
    void SendCancel(uint16_t reason);
    void Raise(DISPID id, std::vector<CVariant> args);

    CAccSession* session_;
    std::wstring remote_;
    uint64_t cookie_;
    bool outgoing_;
    long state_ = AccSecondaryState::Offered;
    std::wstring localPath_;            // outgoing: what the user chose
    std::wstring folder_;               // incoming: where files go
    std::string offeredName_;           // incoming: the name of the proposal
    bool isFolder_ = false;
    long fileCount_ = 1;
    uint64_t totalBytes_ = 0;
    uint64_t doneBytes_ = 0;
    std::vector<OftSendFile> files_;
    oscar::rdv::Rendezvous proposal_;
    PeerPath path_ = PeerPath::None;
    ULONGLONG startTick_ = 0;
    uint64_t startBytes_ = 0;
    bool added_ = false;
    bool finished_ = false;
    std::unique_ptr<CPeerConnector> connector_;
    std::unique_ptr<COftTransfer> transfer_;
    Microsoft::WRL::ComPtr<CAccFile> file_;
};

class CFileTransfers {
public:
    explicit CFileTransfers(CAccSession* session) : session_(session) {}
    ~CFileTransfers();

    HRESULT Send(const std::wstring& screenName, const std::wstring& path, IAccFileXfer** transfer);
    void OnRendezvous(const std::wstring& from, uint64_t cookie, const std::vector<uint8_t>& block);
    // A block of ours did not reach the other party.
    void OnRendezvousFailed(uint64_t cookie, HRESULT result);
    void Forget(CAccFileXfer* transfer);
    // Signed off: every transfer ends.
    void AbortAll(HRESULT result);

private:
    CAccSession* session_;
    std::map<uint64_t, Microsoft::WRL::ComPtr<CAccFileXfer>> transfers_;
};

// The folder received files go to when the preference names none.
std::wstring DefaultDownloadsFolder();

} // namespace AIMCC
