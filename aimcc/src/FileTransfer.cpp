/*
 * Runs file transfers in both directions for a session. CFileTransfers keeps the live transfers by
 * rendezvous cookie. Send builds the file list and starts an outgoing CAccFileXfer that proposes.
 * OnRendezvous passes each message to the transfer with that cookie, or turns a first proposal
 * into an incoming transfer, as the permission preference allows. Each CAccFileXfer joins the two
 * peers with a CPeerConnector, then gives the socket to a COftTransfer, whose callbacks raise the
 * progress, collision and finish events; a CAccFile stands for the file now moving. Finish runs
 * once, raises the closing events and posts a task that drops the helpers and removes the transfer
 * from the list.
 */
#include <winsock2.h>

#include "aimcc/src/FileTransfer.h"
#include "aimcc/src/Utf8.h"

#include "aimcc/src/BuddyList.h"
#include "aimcc/src/PreferenceDefaults.h"
#include "aimcc/src/ScreenNames.h"
#include "aimcc/src/Session.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

namespace {

// Start casts the file count to 16 bits for the proposal, so CollectFiles stops at this many files
// to keep that count exact.
constexpr size_t kMaxFiles = 0xFFFF;

// VT_CY is fixed point with four decimal places, so the byte count is scaled by 10000: 5 bytes are
// stored as 50000 and read back as 5.0000.
CVariant Size(uint64_t bytes)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_CY;
    // Bytes are first clamped to the largest value that can be multiplied by 10000 without
    // overflowing the signed 64-bit field.
    v.cyVal.int64 = static_cast<LONGLONG>(std::min<uint64_t>(bytes, 0x7FFFFFFFFFFFFFFFull / 10000) * 10000);
    CVariant out(v);
    return out;
}

// FILETIME counts 100-nanosecond ticks. The fixed offset is subtracted and the rest is divided by
// 10,000,000 to give whole seconds, truncated to 32 bits.
uint32_t UnixTime(const FILETIME& time)
{
    ULARGE_INTEGER t;
    t.LowPart = time.dwLowDateTime;
    t.HighPart = time.dwHighDateTime;
    // A time earlier than the offset would underflow the unsigned subtraction, so it becomes 0.
    if (t.QuadPart < 116444736000000000ull)
        return 0;
    return static_cast<uint32_t>((t.QuadPart - 116444736000000000ull) / 10000000ull);
}

// The files under `folder`, names relative to `prefix` with "/" between
// levels; links to elsewhere are not followed. False when there are too many.
bool CollectFiles(const std::wstring& folder, const std::string& prefix, std::vector<OftSendFile>& files)
{
    // Entries are read in full before any recursion, so only one find handle is open per level.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    // A folder that cannot be listed counts as empty, not as a failure; Send reports a tree with
    // no files at all as not found.
    if (find == INVALID_HANDLE_VALUE)
        return true;
    std::vector<WIN32_FIND_DATAW> entries;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
            entries.push_back(data);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // Sorting case-insensitively gives a fixed order for the wire names, whatever order the file
    // system returns.
    std::sort(entries.begin(), entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        return _wcsicmp(a.cFileName, b.cFileName) < 0;
    });
    for (const WIN32_FIND_DATAW& e : entries) {
        // Reparse points are skipped whether they are files or folders, so linked trees are never
        // walked or sent.
        if (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        std::wstring path = folder + L"\\" + e.cFileName;
        // Each level adds "/" and the entry's Narrow form: top "Photos", subfolder "2020", file
        // "a.jpg" becomes "Photos/2020/a.jpg".
        std::string name = prefix + "/" + Narrow(e.cFileName);
        if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A false result from a subfolder stops the whole walk at once, so Send sees the limit
            // however deep it was reached.
            if (!CollectFiles(path, name, files))
                return false;
            continue;
        }
        // The check comes before the push, so at most kMaxFiles files are collected; reaching the
        // limit with one more file fails the whole walk.
        if (files.size() >= kMaxFiles)
            return false;
        OftSendFile f;
        f.path = path;
        f.wireName = name;
        // The two 32-bit halves of the find data are joined into one 64-bit size.
        f.size = static_cast<uint64_t>(e.nFileSizeHigh) << 32 | e.nFileSizeLow;
        f.modifiedTime = UnixTime(e.ftLastWriteTime);
        files.push_back(std::move(f));
    }
    return true;
}

} // namespace

std::wstring DefaultDownloadsFolder()
{
    wchar_t documents[MAX_PATH];
    // CSIDL_PERSONAL is the user's Documents folder. If the shell cannot give it, files go to the
    // current directory.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)))
        return L".";
    return std::wstring(documents) + L"\\Received Files";
}

// ---------------------------------------------------------------------------
// CAccFile

HRESULT STDMETHODCALLTYPE CAccFile::QueryInterface(REFIID riid, void** object)
{
    // QISearch needs the empty entry at the end of the table to mark where it stops.
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccFile, IAccFile), {}};
    return QISearch(this, table, riid, object);
}

// Each value is built in a CVariant and detached into the caller's VARIANT only on success; an
// unknown id returns early and leaves *value untouched.
HRESULT CAccFile::GetProperty(long id, VARIANT* value)
{
    CVariant v;
    switch (id) {
    case AccFileProp::Name: v = CVariant::Text(Wide(name_)); break;
    case AccFileProp::Path: v = CVariant::Text(path_); break;
    case AccFileProp::Size: v = Size(size_); break;
    case AccFileProp::DoneSize: v = Size(done_); break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    *value = v.Detach();
    return S_OK;
}

// ---------------------------------------------------------------------------
// CAccFileXfer

CAccFileXfer::CAccFileXfer(CAccSession* session, std::wstring remote, uint64_t cookie, std::wstring localPath,
                           std::vector<OftSendFile> files, bool isFolder)
    : session_(session), remote_(std::move(remote)), cookie_(cookie), outgoing_(true),
      localPath_(std::move(localPath)), isFolder_(isFolder), files_(std::move(files))
{
    // The count and the byte total come from the list, so the proposal and the TotalSize and
    // FileCount properties agree with what will be sent.
    fileCount_ = static_cast<long>(files_.size());
    for (const OftSendFile& f : files_)
        totalBytes_ += f.size;
}

// An incoming transfer takes its count, total and folder flag from the proposal and keeps the
// proposal itself, which Accept answers later.
CAccFileXfer::CAccFileXfer(CAccSession* session, std::wstring remote, const oscar::rdv::Rendezvous& proposal,
                           const oscar::rdv::SendFileInfo& info, std::wstring folder)
    : session_(session), remote_(std::move(remote)), cookie_(proposal.cookie), outgoing_(false),
      folder_(std::move(folder)), offeredName_(info.name), isFolder_(info.kind == oscar::rdv::SendFileInfo::kSeveral),
      fileCount_(info.fileCount), totalBytes_(info.totalBytes), proposal_(proposal)
{
}

CAccFileXfer::~CAccFileXfer() = default;

HRESULT STDMETHODCALLTYPE CAccFileXfer::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccFileXfer, IAccFileXfer), {}};
    return QISearch(this, table, riid, object);
}

HRESULT CAccFileXfer::GetProperty(long id, VARIANT* value)
{
    CVariant v;
    switch (id) {
    case AccFileXferProp::Session:
        if (!session_)
            return E_UNEXPECTED;
        v = CVariant::Object(session_->Dispatch());
        break;
    case AccFileXferProp::Type: v = CVariant::Int(AccSecondaryType::FileXfer); break;
    case AccFileXferProp::State: v = CVariant::Int(state_); break;
    case AccFileXferProp::Remote: v = CVariant::Text(remote_); break;
    case AccFileXferProp::LocalFolder: {
        std::wstring folder = folder_;
        // For an outgoing transfer the folder is the parent of the chosen path: "C:\Docs\a.txt"
        // gives "C:\Docs", and a path with no separator gives an empty string.
        if (outgoing_) {
            folder = localPath_;
            size_t slash = folder.find_last_of(L"\\/");
            folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
        }
        v = CVariant::Text(folder);
        break;
    }
    case AccFileXferProp::IsFolder: v = CVariant::Bool(isFolder_); break;
    case AccFileXferProp::FilePath:
        v = CVariant::Text(outgoing_ ? localPath_ : Wide(offeredName_));
        break;
    case AccFileXferProp::Outgoing: v = CVariant::Bool(outgoing_); break;
    case AccFileXferProp::Speed: {
        long speed = 0;
        // Speed is in bytes per second since the connection opened: 2,000,000 bytes over 4000 ms
        // gives 2,000,000 × 1000 / 4000 = 500,000.
        ULONGLONG elapsed = startTick_ ? GetTickCount64() - startTick_ : 0;
        if (elapsed > 0 && doneBytes_ > startBytes_)
            speed = static_cast<long>(std::min<uint64_t>((doneBytes_ - startBytes_) * 1000 / elapsed, 0x7FFFFFFF));
        v = CVariant::Int(speed);
        break;
    }
    // The transfer's own total is used once it is known and nonzero; until then the total from the
    // proposal or the file list is used.
    case AccFileXferProp::TotalSize: v = Size(transfer_ && transfer_->TotalBytes() ? transfer_->TotalBytes() : totalBytes_); break;
    case AccFileXferProp::DoneSize: v = Size(doneBytes_); break;
    case AccFileXferProp::ConnectionPath: v = CVariant::Int(static_cast<long>(path_)); break;
    case AccFileXferProp::FileCount: v = CVariant::Int(fileCount_); break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    *value = v.Detach();
    return S_OK;
}

HRESULT CAccFileXfer::PutProperty(long id, const VARIANT& value)
{
    // For any other id, reading the property tells an unknown id (member not found) apart from a
    // read-only one (access denied). The probe's value is held in a CVariant.
    if (id != AccFileXferProp::LocalFolder) {
        CVariant probe;
        return GetProperty(id, probe.Out()) == DISP_E_MEMBERNOTFOUND ? DISP_E_MEMBERNOTFOUND : E_ACCESSDENIED;
    }
    // The receiving folder, until the files begin to arrive.
    if (outgoing_ || state_ != AccSecondaryState::Offered)
        return E_ACCESSDENIED;
    std::wstring folder;
    if (!VariantToText(value, folder))
        return DISP_E_TYPEMISMATCH;
    if (folder.empty())
        return E_INVALIDARG;
    // Accept creates this folder and receiving writes into it, so changing it is only allowed
    // while the offer is still open.
    folder_ = folder;
    return S_OK;
}

void CAccFileXfer::Raise(DISPID id, std::vector<CVariant> args)
{
    if (!session_)
        return;
    // Every transfer event has the session's dispatch object as its first argument, ahead of the
    // arguments the caller gives.
    args.insert(args.begin(), CVariant::Object(session_->Dispatch()));
    session_->Raise(id, std::move(args));
}

void CAccFileXfer::SetState(long state)
{
    // The state is stored before the event is raised, so a client that reads State inside the
    // handler sees the new value.
    state_ = state;
    Raise(AccEvent::SecondarySessionState, {CVariant::Object(this), CVariant::Int(state), CVariant::Int(S_OK)});
}

void CAccFileXfer::MakeConnector()
{
    CPeerConnector::Handlers handlers;
    // Each handler captures the raw this pointer; Finish drops the connector only from a posted
    // task that holds a reference, so the object is still alive whenever the connector calls
    // these.
    handlers.send = [this](const oscar::rdv::Rendezvous& block) {
        ITransport* transport = session_ ? session_->Transport() : nullptr;
        if (transport)
            transport->SendRendezvous(remote_, cookie_, oscar::rdv::Encode(block));
    };
    handlers.trying = [this](PeerPath path) {
        path_ = path;
        // Connection paths map to consecutive states: path value 1 gives ConnectingDirect and each
        // higher value gives the following state.
        SetState(AccFileXferState::ConnectingDirect + static_cast<long>(path) - 1);
    };
    handlers.connected = [this](SocketHandle socket, PeerPath path, std::vector<uint8_t> leftover) {
        OnConnected(socket, path, std::move(leftover));
    };
    handlers.failed = [this](HRESULT result) {
        // When the connector gives up, the peer is sent a timeout cancel before the transfer ends
        // locally with the connector's result.
        SendCancel(oscar::rdv::reason::kTimeout);
        Finish(result);
    };
    // The connector takes a snapshot of the peer settings now, so later preference changes do not
    // affect this transfer.
    connector_ = std::make_unique<CPeerConnector>(session_->Loop(), session_->PeerSettingsNow(), cookie_,
                                                  oscar::rdv::kSendFileCapability, std::move(handlers));
}

HRESULT CAccFileXfer::Start()
{
    MakeConnector();
    oscar::rdv::SendFileInfo info;
    // A folder, or more than one file, is proposed as several files; a single plain file as one
    // file.
    info.kind = isFolder_ || files_.size() > 1 ? oscar::rdv::SendFileInfo::kSeveral : oscar::rdv::SendFileInfo::kOneFile;
    info.fileCount = static_cast<uint16_t>(files_.size());
    // The proposal's total is a 32-bit field, so larger totals are sent as 0xFFFFFFFF; the local
    // total keeps the full value.
    info.totalBytes = static_cast<uint32_t>(std::min<uint64_t>(totalBytes_, 0xFFFFFFFFull));
    std::wstring name = localPath_;
    // Trailing separators are stripped before the last component is taken: "C:\Docs\Photos\"
    // proposes the name "Photos".
    while (!name.empty() && (name.back() == L'\\' || name.back() == L'/'))
        name.pop_back();
    size_t slash = name.find_last_of(L"\\/");
    info.name = Narrow(slash == std::wstring::npos ? name : name.substr(slash + 1));
    if (info.name.empty())
        info.name = "file";
    // The state is set directly, with no event, because the client has not received this object
    // yet; Send returns it after Start succeeds.
    state_ = AccSecondaryState::Offered;
    return connector_->Propose(oscar::rdv::Encode(info));
}

HRESULT STDMETHODCALLTYPE CAccFileXfer::Accept()
{
    // Only an incoming offer that is still open and has not finished can be accepted.
    if (!session_ || outgoing_ || state_ != AccSecondaryState::Offered || finished_)
        return E_UNEXPECTED;
    return ComBoundary([&]() -> HRESULT {
        if (!session_->Transport())
            return ACC_E_NOT_CONNECTED;
        // CreateDirectoryW makes only the last level; when it fails for a reason other than the
        // folder already existing, SHCreateDirectoryExW builds the whole path. Its result is not
        // checked.
        if (!CreateDirectoryW(folder_.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
        MakeConnector();
        // The connector is made only now for incoming transfers, so it answers the stored
        // proposal.
        connector_->Accept(proposal_);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CAccFileXfer::Reject(long reason)
{
    if (!session_ || outgoing_ || state_ != AccSecondaryState::Offered || finished_)
        return E_UNEXPECTED;
    SendCancel(oscar::rdv::reason::kDeclined);
    // A reason of 0 ends the transfer as declined; any other value is used as the result code.
    Finish(reason ? static_cast<HRESULT>(reason) : ACC_E_DECLINED);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccFileXfer::Cancel()
{
    // Cancelling a finished transfer is a no-op reported as S_FALSE.
    if (finished_)
        return S_FALSE;
    SendCancel(oscar::rdv::reason::kUnspecified);
    if (transfer_)
        transfer_->Cancel();   // finishes through its handler
    else
        Finish(ACC_E_CANCELLED);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccFileXfer::AnswerCollision(long code, BSTR newPath)
{
    if (!transfer_ || !transfer_->WaitingForAnswer())
        return E_UNEXPECTED;
    // The length comes from SysStringLen, so the whole BSTR is copied, and a null BSTR becomes an
    // empty path.
    std::wstring path = newPath ? std::wstring(newPath, SysStringLen(newPath)) : std::wstring();
    return transfer_->AnswerCollision(code, path);
}

void CAccFileXfer::SendCancel(uint16_t reason)
{
    ITransport* transport = session_ ? session_->Transport() : nullptr;
    // With no server transport the cancel is not sent, and the local side still ends as its
    // callers decide.
    if (!transport)
        return;
    oscar::rdv::Rendezvous cancel;
    cancel.type = oscar::rdv::type::kCancel;
    cancel.cookie = cookie_;
    cancel.capability = oscar::rdv::kSendFileCapability;
    cancel.cancelReason = reason;
    transport->SendRendezvous(remote_, cookie_, oscar::rdv::Encode(cancel));
}

void CAccFileXfer::OnRendezvous(const oscar::rdv::Rendezvous& block)
{
    // Messages that arrive after Finish are dropped, so a late cancel cannot finish the transfer a
    // second time.
    if (finished_)
        return;
    if (block.type == oscar::rdv::type::kCancel) {
        if (transfer_) {
            // Once data is moving, the transfer object ends itself and reports through its
            // finished handler.
            transfer_->CancelledByPeer();
        } else {
            // Before any connection, an outgoing offer can only have been turned down.
            Finish(outgoing_ && block.cancelReason == oscar::rdv::reason::kDeclined ? ACC_E_DECLINED
                                                                                   : ACC_E_CANCELLED);
        }
        return;
    }
    // Any other message concerns the connection setup and goes to the connector, if there is one
    // yet.
    if (connector_)
        connector_->OnRendezvous(block);
}

void CAccFileXfer::OnUnreachable(HRESULT result)
{
    // Once a transfer object exists the peers are joined directly, so losing the server route does
    // not end the transfer.
    if (finished_ || transfer_)
        return;
    Finish(result);
}

void CAccFileXfer::OnConnected(SocketHandle socket, PeerPath path, std::vector<uint8_t> leftover)
{
    path_ = path;
    COftTransfer::Handlers handlers;
    // These callbacks also capture this and are dropped in the same posted task as the connector.
    handlers.fileStarted = [this](const std::wstring& p, const std::string& name, uint64_t size) {
        OnFileStarted(p, name, size);
    };
    handlers.progress = [this](uint64_t fileDone, uint64_t transferDone) { OnProgress(fileDone, transferDone); };
    handlers.collision = [this](const std::wstring&) {
        // The collision event names the current file and offers NewName as the default answer; the
        // client replies through AnswerCollision.
        Raise(AccEvent::FileXferCollision, {CVariant::Object(this), CVariant::Object(file_.Get()),
                                            CVariant::Int(AccCollisionAnswer::NewName)});
    };
    handlers.finished = [this](HRESULT result) {
        // The transfer object is dropped later, not inside its own handler.
        Finish(result);
    };
    transfer_ = std::make_unique<COftTransfer>(session_->Loop(), cookie_, std::move(handlers));
    // Ready, the start time and FileXferAdded all come before sending or receiving starts, so
    // clients see the transfer added before any progress event.
    SetState(AccSecondaryState::Ready);
    added_ = true;
    startTick_ = GetTickCount64();
    Raise(AccEvent::FileXferAdded, {CVariant::Object(this), CVariant::Bool(!outgoing_)});
    if (outgoing_)
        transfer_->StartSending(socket, files_, std::move(leftover));
    else
        transfer_->StartReceiving(socket, folder_, std::move(leftover));
}

// The assignment stores the new pointer without an extra AddRef; the previous file is released.
void CAccFileXfer::OnFileStarted(const std::wstring& path, const std::string& name, uint64_t size)
{
    *file_.ReleaseAndGetAddressOf() = new CAccFile(path, name, size);
}

void CAccFileXfer::OnProgress(uint64_t fileDone, uint64_t transferDone)
{
    doneBytes_ = transferDone;
    // Progress can arrive before any file has started, so the file may be null in the event.
    if (file_)
        file_->SetDone(fileDone);
    Raise(AccEvent::FileXferProgress, {CVariant::Object(this), CVariant::Object(file_.Get())});
}

void CAccFileXfer::Finish(HRESULT result)
{
    // Finish runs at most once; later calls from handlers, Cancel or Abort return here.
    if (finished_)
        return;
    finished_ = true;
    // The connector is stopped at once so no more connection attempts or messages go out, but it
    // is destroyed only later.
    if (connector_)
        connector_->Stop();
    // The order is fixed: FileXferState, then FileXferDone, then SecondarySessionState with
    // Closed.
    Raise(AccEvent::FileXferState, {CVariant::Object(this), CVariant::Int(result)});
    Raise(AccEvent::FileXferDone, {CVariant::Object(this), CVariant::Int(result)});
    SetState(AccSecondaryState::Closed);
    // Both helpers may be on the stack: they go from a posted task.
    if (session_) {
        // The posted task holds its own reference, so the object stays alive after Forget drops
        // the list's reference and until the task has finished.
        ComPtr<CAccFileXfer> self(this);
        // A detached transfer has no loop to post to, and its helpers stay until the object itself
        // is destroyed.
        session_->Loop()->Post([self] {
            self->transfer_.reset();
            self->connector_.reset();
            if (self->session_)
                self->session_->FileTransfers().Forget(self.Get());
        });
    }
}

void CAccFileXfer::Abort(HRESULT result)
{
    if (finished_)
        return;
    // The transfer object is cancelled first; if its handler finishes the transfer at once, the
    // Finish below returns early.
    if (transfer_)
        transfer_->Cancel();
    Finish(result);
}

// ---------------------------------------------------------------------------
// CFileTransfers

CFileTransfers::~CFileTransfers()
{
    // Transfers may outlive this list through client references; detaching them stops any later
    // use of the session through them.
    for (auto& [cookie, transfer] : transfers_)
        transfer->Detach();
}

HRESULT CFileTransfers::Send(const std::wstring& screenName, const std::wstring& path, IAccFileXfer** transfer)
{
    if (!transfer)
        return E_POINTER;
    *transfer = nullptr;
    if (screenName.empty() || path.empty())
        return E_INVALIDARG;
    std::wstring local = path;
    // Trailing separators are stripped, but never below three characters, so a drive root such as
    // "C:\" keeps its slash: "C:\Docs\" becomes "C:\Docs".
    while (local.size() > 3 && (local.back() == L'\\' || local.back() == L'/'))
        local.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Any failure to read the attributes is reported as file not found, whatever the cause.
    if (!GetFileAttributesExW(local.c_str(), GetFileExInfoStandard, &data))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!session_->Transport())
        return ACC_E_NOT_CONNECTED;
    std::vector<OftSendFile> files;
    bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder) {
        size_t slash = local.find_last_of(L"\\/");
        std::string top = Narrow(slash == std::wstring::npos ? local : local.substr(slash + 1));
        // Hitting the file limit is reported as an invalid argument; a tree with no files at all
        // is reported as not found.
        if (!CollectFiles(local, top, files))
            return E_INVALIDARG;
        if (files.empty())
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else {
        OftSendFile f;
        f.path = local;
        size_t slash = local.find_last_of(L"\\/");
        // A single file goes under its bare file name, with no folder prefix.
        f.wireName = Narrow(slash == std::wstring::npos ? local : local.substr(slash + 1));
        f.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
        f.modifiedTime = UnixTime(data.ftLastWriteTime);
        files.push_back(std::move(f));
    }
    uint64_t cookie = NewRendezvousCookie();
    ComPtr<CAccFileXfer> created;
    *created.ReleaseAndGetAddressOf() = new CAccFileXfer(session_, screenName, cookie, local, std::move(files), folder);
    HRESULT hr = created->Start();
    // A transfer whose proposal fails is never added to the list and is released when created goes
    // out of scope.
    if (FAILED(hr))
        return hr;
    // The list holds one reference; QueryInterface adds the client's own.
    transfers_[cookie] = created;
    return created->QueryInterface(IID_PPV_ARGS(transfer));
}

void CFileTransfers::OnRendezvous(const std::wstring& from, uint64_t cookie, const std::vector<uint8_t>& block)
{
    oscar::rdv::Rendezvous message;
    // Blocks that do not decode, or that belong to another capability, are ignored.
    if (!oscar::rdv::Decode(block, cookie, message) || message.capability != oscar::rdv::kSendFileCapability)
        return;
    auto found = transfers_.find(cookie);
    if (found != transfers_.end()) {
        // Only the other party of the transfer speaks for it.
        if (NormalizeScreenName(found->second->Remote()) == NormalizeScreenName(from))
            found->second->OnRendezvous(message);
        return;
    }
    // Only the first proposal of an unknown cookie opens a new transfer; anything else for an
    // unknown cookie is dropped.
    if (message.type != oscar::rdv::type::kPropose || message.sequence != 1)
        return;
    oscar::rdv::SendFileInfo info;
    if (!oscar::rdv::Decode(message.serviceData, info))
        return;
    // Who may send files to this account: accepted, asked about, or refused unseen.
    VARIANT_BOOL buddy = VARIANT_FALSE;
    if (CAccBuddyList* list = session_->BuddyList()) {
        // HoldsBuddy takes a BSTR, so the name is copied with its exact length and freed after the
        // call.
        BSTR name = SysAllocStringLen(from.data(), static_cast<UINT>(from.size()));
        list->HoldsBuddy(name, &buddy);
        SysFreeString(name);
    }
    // Permission 2 refuses unseen, 0 accepts on its own, and 1, the default, or any other value
    // leaves the offer for the client to answer.
    long permission = session_->PreferenceLong(
        buddy ? Pref::FileXferPermissionBuddies : Pref::FileXferPermissionNonBuddies, 1);
    // A refused offer gets a declined cancel, and no transfer object or event is created for it.
    if (permission == 2) {
        ITransport* transport = session_->Transport();
        oscar::rdv::Rendezvous cancel;
        cancel.type = oscar::rdv::type::kCancel;
        cancel.cookie = cookie;
        cancel.capability = oscar::rdv::kSendFileCapability;
        cancel.cancelReason = oscar::rdv::reason::kDeclined;
        if (transport)
            transport->SendRendezvous(from, cookie, oscar::rdv::Encode(cancel));
        return;
    }
    std::wstring folder = session_->PreferenceText(Pref::DownloadsFolder);
    if (folder.empty())
        folder = DefaultDownloadsFolder();
    ComPtr<CAccFileXfer> transfer;
    *transfer.ReleaseAndGetAddressOf() = new CAccFileXfer(session_, from, message, info, folder);
    // The transfer is stored before the events are raised, so messages and calls made from the
    // client's handlers can find it.
    transfers_[cookie] = transfer;
    session_->Raise(AccEvent::SecondarySessionOffered,
                    {CVariant::Object(session_->Dispatch()), CVariant::Object(transfer.Get()),
                     CVariant::Int(AccSecondaryType::FileXfer)});
    session_->Raise(AccEvent::SecondarySessionState,
                    {CVariant::Object(session_->Dispatch()), CVariant::Object(transfer.Get()),
                     CVariant::Int(AccSecondaryState::Offered), CVariant::Int(S_OK)});
    if (permission == 0)
        transfer->Accept();
}

void CFileTransfers::OnRendezvousFailed(uint64_t cookie, HRESULT result)
{
    auto found = transfers_.find(cookie);
    if (found != transfers_.end())
        found->second->OnUnreachable(result);
}

void CFileTransfers::Forget(CAccFileXfer* transfer)
{
    auto found = transfers_.find(transfer->Cookie());
    // The pointer must match too, so a stale Forget cannot remove a newer transfer that has the
    // same cookie.
    if (found != transfers_.end() && found->second.Get() == transfer)
        transfers_.erase(found);
}

void CFileTransfers::AbortAll(HRESULT result)
{
    // The loop runs over a copy, so changes to the list during Abort do not disturb it, and each
    // transfer keeps a reference while it aborts.
    auto all = transfers_;
    for (auto& [cookie, transfer] : all)
        transfer->Abort(result);
}

} // namespace AIMCC
