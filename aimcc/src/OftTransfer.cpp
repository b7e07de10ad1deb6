/*
 * Runs one file transfer over an already connected socket, as either the sender or the receiver,
 * driven by socket notices from the event loop. The sender announces each file with a prompt
 * header, waits for ack, skip or resume, streams the file bytes from the buffer `output_`, and
 * waits for the receiver's done before the next file. The receiver waits for each prompt, picks a
 * path under its folder, then resumes a partial copy, asks its owner about a clash, or creates the
 * file. It writes the bytes while keeping a checksum and answers with done. `End` closes the file
 * and socket once and reports the result through `handlers_.finished`; loop callbacks hold a weak
 * `alive_` so none runs after destruction.
 */
#include <winsock2.h>

#include "aimcc/src/OftTransfer.h"

#include "aimcc/include/AccCore.h"
#include "aimcc/oscar/SafeFileName.h"
#include "aimcc/src/Utf8.h"

#include <algorithm>

namespace AIMCC {

namespace {

// The value `socket_` holds whenever no socket is open.
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
// Size of the stack buffer for each `recv`; the file is read in four times this, 256 KiB, per
// refill.
constexpr size_t kChunk = 64 * 1024;
// Progress is told at most once per this many bytes (and at each file's end).
constexpr uint64_t kProgressStep = 256 * 1024;
// After the connection ends without a word: how long a cancel sent over the
// server may take to arrive before the end counts as a lost connection.
constexpr UINT kCancelGraceMs = 1500;

} // namespace

// Returns false only if the file cannot be opened or a read fails; a file shorter than `count`
// ends at end-of-file and still returns true. `PromptNext` passes ~0ull to sum the whole file.
bool ChecksumFile(const std::wstring& path, uint64_t count, oscar::oft::Checksum& sum)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> buffer(1 << 20);
    bool ok = true;
    while (count > 0) {
        // Reads in pieces of at most 1 MiB, so the cast to DWORD cannot overflow.
        DWORD want = static_cast<DWORD>(std::min<uint64_t>(count, buffer.size()));
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), want, &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        sum.Add(buffer.data(), read);
        count -= read;
    }
    CloseHandle(file);
    return ok;
}

// Returns an empty string on any failure. For example, a folder of "C:\Downloads\" becomes the
// root "C:\Downloads", and levels "a" and "b.txt" create the folder "C:\Downloads\a" if needed and
// give "C:\Downloads\a\b.txt".
std::wstring ReceivedPath(const std::wstring& folder, const std::string& wireName)
{
    wchar_t full[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full))
        return {};
    std::wstring root(full, n);
    // The size test keeps a drive root such as "C:\" whole.
    while (root.size() > 3 && (root.back() == L'\\' || root.back() == L'/'))
        root.pop_back();
    std::wstring path = root;
    std::vector<std::string> levels = oscar::SafeRelativePath(wireName);
    for (size_t i = 0; i < levels.size(); ++i) {
        // The root "C:\" already ends in a backslash, so none is doubled.
        if (path.back() != L'\\')
            path += L'\\';
        path += Wide(levels[i]);
        if (i + 1 < levels.size()) {
            DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                    return {};
            } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                // A file in the way, or a link that could lead out of the folder.
                return {};
            }
        }
    }
    // The cleaned levels cannot climb out; the check stays as the last word.
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full))
        return {};
    std::wstring resolved(full, n);
    std::wstring prefix = root.back() == L'\\' ? root : root + L'\\';
    // The result must be strictly longer than "root\" and begin with it, ignoring case; with no
    // levels the path is the root itself and is refused.
    if (resolved.size() <= prefix.size() ||
        CompareStringOrdinal(resolved.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                             static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
        return {};
    return resolved;
}

COftTransfer::COftTransfer(std::shared_ptr<CEventWindow> loop, uint64_t cookie, Handlers handlers)
    : loop_(std::move(loop)), cookie_(cookie), handlers_(std::move(handlers)), socket_(kNoSocket)
{
}

// `handlers_.finished` is not called here. Clearing the flag stops posted tasks, socket notices
// and the grace timer from touching the object.
COftTransfer::~COftTransfer()
{
    *alive_ = false;
    if (graceTimer_)
        loop_->StopTimer(graceTimer_);
    CloseFile();
    if (socket_ != kNoSocket) {
        loop_->ForgetSocket(socket_);
        closesocket(socket_);
    }
}

void COftTransfer::Select()
{
    // Both the socket callback and the posted task check that the flag still exists and is still
    // true.
    std::weak_ptr<bool> alive = alive_;
    // FD_WRITE lets `Flush` continue after a send that would have blocked.
    loop_->SelectSocket(socket_, FD_READ | FD_WRITE | FD_CLOSE, [this, alive](WORD event, WORD error) {
        auto live = alive.lock();
        if (live && *live)
            OnSocket(event, error);
    });
    // Bytes that came before the selection are read now, not at the next notice.
    loop_->Post([this, alive] {
        auto live = alive.lock();
        if (live && *live && state_ != State::Ended) {
            ReadAll();
            Flush();
        }
    });
}

// `input_` may already hold bytes the connection read past its handshake; `Select` posts a task
// that handles them.
void COftTransfer::StartSending(SocketHandle socket, std::vector<OftSendFile> files, std::vector<uint8_t> leftover)
{
    sending_ = true;
    socket_ = socket;
    files_ = std::move(files);
    input_ = std::move(leftover);
    // The total over all files goes into every prompt and drives overall progress.
    for (const OftSendFile& f : files_)
        totalBytes_ += f.size;
    Select();
    index_ = 0;
    PromptNext();
}

void COftTransfer::StartReceiving(SocketHandle socket, std::wstring folder, std::vector<uint8_t> leftover)
{
    sending_ = false;
    socket_ = socket;
    folder_ = std::move(folder);
    input_ = std::move(leftover);
    // The sender speaks first, so the receiver only waits for a prompt.
    state_ = State::WaitPrompt;
    Select();
}

void COftTransfer::OnSocket(WORD event, WORD error)
{
    if (state_ == State::Ended)
        return;
    // What is still buffered is read first, because the peer's last done or cancel header may be
    // in it; only then does the close count.
    if (event == FD_CLOSE) {
        ReadAll();
        if (state_ != State::Ended)
            PeerClosed();
        return;
    }
    // A socket error is treated the same as the peer closing.
    if (error != 0)
        return PeerClosed();
    if (event == FD_READ)
        ReadAll();
    if (state_ != State::Ended)
        Flush();
}

void COftTransfer::ReadAll()
{
    if (socket_ == kNoSocket)
        return;
    uint8_t buffer[kChunk];
    for (;;) {
        // Reads until `recv` returns 0 or less, whether from would-block, close or error.
        int n = recv(socket_, reinterpret_cast<char*>(buffer), sizeof buffer, 0);
        if (n <= 0)
            break;
        // The direct path is taken only when nothing is queued, so bytes stay in order.
        if (state_ == State::Receiving && input_.empty()) {
            // The common case, straight into the file.
            ReceiveBytes(buffer, static_cast<size_t>(n));
        } else {
            input_.insert(input_.end(), buffer, buffer + n);
            Process();
        }
        if (state_ == State::Ended)
            return;
    }
    Process();
}

void COftTransfer::Process()
{
    while (state_ != State::Ended && !input_.empty()) {
        if (state_ == State::Receiving) {
            // `input_` must be empty before `ReceiveBytes`, which puts any bytes past the file's
            // end back at its front; `clear` makes the moved-from vector empty.
            std::vector<uint8_t> bytes = std::move(input_);
            input_.clear();
            ReceiveBytes(bytes.data(), bytes.size());
            continue;
        }
        if (state_ == State::Collision)
            return;   // nothing is read until the owner answers
        // A negative size means a malformed header and zero means too few bytes to tell; both wait
        // or end here.
        long size = oscar::oft::HeaderSize(input_.data(), input_.size());
        if (size < 0)
            return End(ACC_E_PROTOCOL_ERROR);
        if (size == 0 || input_.size() < static_cast<size_t>(size))
            return;
        oscar::oft::Header h;
        if (!oscar::oft::Decode(input_.data(), static_cast<size_t>(size), h) || h.cookie != cookie_)
            return End(ACC_E_PROTOCOL_ERROR);
        // The header is removed before it is handled, because handlers call `Process` again and
        // would otherwise see it twice.
        input_.erase(input_.begin(), input_.begin() + size);
        HandleHeader(h);
    }
}

void COftTransfer::HandleHeader(const oscar::oft::Header& h)
{
    namespace type = oscar::oft::type;
    // A cancel from the other end ends the transfer in any state, on either side.
    if (h.type == type::kCancel)
        return End(ACC_E_CANCELLED);
    if (!sending_) {
        if (state_ == State::WaitPrompt && h.type == type::kPrompt)
            return OnPrompt(h);
        if (state_ == State::WaitResumeAck && h.type == type::kResumeAck) {
            // The sender agreed to resume only if it echoes the length this end offered in its
            // resume.
            if (h.receivedBytes == fileDone_ && fileDone_ > 0)
                return StartReceivingAt(fileDone_);
            // What is there is something else: keep it, take the file beside it.
            target_ = UniqueName(target_);
            checksum_ = {};
            if (!OpenTarget(target_, 0, false))
                return End(E_ACCESSDENIED);
            if (handlers_.fileStarted)
                handlers_.fileStarted(target_, prompt_.name, prompt_.fileBytes);
            return StartReceivingAt(0);
        }
        return End(ACC_E_PROTOCOL_ERROR);
    }
    // `PromptNext` ends the transfer once `index_` passes the last file, so here it always names a
    // file.
    const OftSendFile& file = files_[index_];
    if (state_ == State::WaitAnswer) {
        if (h.type == type::kAck)
            return BeginStreaming(0);
        if (h.type == type::kSkip) {
            // Both counters move past the skipped file, so overall progress still adds up to
            // `totalBytes_`.
            doneBytes_ = doneBefore_ += file.size;
            ++index_;
            return PromptNext();
        }
        if (h.type == type::kResume) {
            uint64_t offset = 0;
            oscar::oft::Checksum prefix;
            // The receiver's offset is kept only if it fits the file and our checksum of that many
            // leading bytes matches theirs; otherwise the ack says 0 and the whole file is sent.
            if (h.receivedBytes <= file.size && ChecksumFile(file.path, h.receivedBytes, prefix) &&
                prefix.Value() == h.receivedChecksum)
                offset = h.receivedBytes;
            oscar::oft::Header ack;
            ack.type = type::kResumeAck;
            ack.cookie = cookie_;
            ack.fileCount = static_cast<uint16_t>(files_.size());
            ack.filesLeft = static_cast<uint16_t>(files_.size() - index_);
            ack.totalBytes = totalBytes_;
            ack.fileBytes = file.size;
            ack.checksum = fileChecksum_;
            ack.receivedBytes = offset;
            ack.name = file.wireName;
            // Queued before streaming so the ack precedes the file bytes in `output_`.
            Queue(ack);
            return BeginStreaming(offset);
        }
        return End(ACC_E_PROTOCOL_ERROR);
    }
    if (state_ == State::WaitDone && h.type == type::kDone) {
        // The receiver's checksum did not match the prompt, so the transfer ends instead of moving
        // on.
        if (h.flags & oscar::oft::flag::kChecksumBad)
            return End(ACC_E_PROTOCOL_ERROR);
        doneBytes_ = doneBefore_ += file.size;
        ++index_;
        return PromptNext();
    }
    End(ACC_E_PROTOCOL_ERROR);
}

void COftTransfer::Queue(const oscar::oft::Header& h)
{
    oscar::Bytes bytes = oscar::oft::Encode(h);
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

// Sends until the socket would block. In Streaming it refills the emptied buffer from the file; in
// other states it stops once the queued headers are sent.
void COftTransfer::Flush()
{
    while (socket_ != kNoSocket && state_ != State::Ended) {
        if (outputPos_ >= output_.size()) {
            output_.clear();
            outputPos_ = 0;
            if (state_ != State::Streaming)
                return;
            FillFromFile();
            if (output_.empty())
                return;
        }
        int n = send(socket_, reinterpret_cast<const char*>(output_.data() + outputPos_),
                     static_cast<int>(output_.size() - outputPos_), 0);
        if (n < 0) {
            // WSAEWOULDBLOCK just waits for the next FD_WRITE; any other failure counts as the
            // peer closing.
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                PeerClosed();
            return;
        }
        outputPos_ += static_cast<size_t>(n);
    }
}

// Closes the previous file first; running out of files is a successful end.
void COftTransfer::PromptNext()
{
    CloseFile();
    if (index_ >= files_.size())
        return End(S_OK);
    const OftSendFile& file = files_[index_];
    oscar::oft::Checksum sum;
    // The whole-file checksum goes into the prompt, so it must be computed before anything is
    // sent.
    if (!ChecksumFile(file.path, ~0ull, sum))
        return End(E_ACCESSDENIED);
    fileChecksum_ = sum.Value();
    fileSize_ = file.size;
    fileDone_ = 0;
    lastProgress_ = 0;
    if (handlers_.fileStarted)
        handlers_.fileStarted(file.path, file.wireName, file.size);
    oscar::oft::Header h;
    h.type = oscar::oft::type::kPrompt;
    h.cookie = cookie_;
    h.fileCount = static_cast<uint16_t>(files_.size());
    // Counts the current file: with three files, index 0 says 3 and the last says 1, which the
    // receiver uses to know when to finish.
    h.filesLeft = static_cast<uint16_t>(files_.size() - index_);
    h.totalBytes = totalBytes_;
    h.fileBytes = file.size;
    h.modifiedTime = file.modifiedTime;
    h.checksum = fileChecksum_;
    h.name = file.wireName;
    Queue(h);
    state_ = State::WaitAnswer;
    Flush();
    // Answers already buffered behind the previous header are handled now.
    Process();
}

void COftTransfer::BeginStreaming(uint64_t offset)
{
    const OftSendFile& file = files_[index_];
    file_ = CreateFileW(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file_ == INVALID_HANDLE_VALUE)
        return End(E_ACCESSDENIED);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(file_, to, nullptr, FILE_BEGIN);
    fileDone_ = offset;
    doneBytes_ = doneBefore_ + offset;
    state_ = State::Streaming;
    Progress(true);
    // A zero-length file, or a resume that already covers the whole file, sends no bytes and goes
    // straight to waiting for done.
    if (fileDone_ >= fileSize_) {
        CloseFile();
        state_ = State::WaitDone;
        Flush();
        Process();
        return;
    }
    Flush();
}

void COftTransfer::FillFromFile()
{
    uint64_t left = fileSize_ - fileDone_;
    if (left == 0 || file_ == INVALID_HANDLE_VALUE)
        return;
    // At most 256 KiB per read, and never past the file's announced size.
    output_.resize(static_cast<size_t>(std::min<uint64_t>(left, kChunk * 4)));
    DWORD read = 0;
    // Reaching end-of-file before `fileSize_` (the file shrank) ends the transfer.
    if (!ReadFile(file_, output_.data(), static_cast<DWORD>(output_.size()), &read, nullptr) || read == 0) {
        output_.clear();
        return End(E_ACCESSDENIED);
    }
    output_.resize(read);
    outputPos_ = 0;
    fileDone_ += read;
    doneBytes_ = doneBefore_ + fileDone_;
    Progress(fileDone_ == fileSize_);
    if (fileDone_ == fileSize_) {
        CloseFile();
        // The last bytes are in the buffer; the receiver's "done" follows them.
        state_ = State::WaitDone;
    }
}

// Whichever branch it takes, this answers the prompt with a resume, an ack, or a wait for the
// owner through `handlers_.collision`.
void COftTransfer::OnPrompt(const oscar::oft::Header& h)
{
    prompt_ = h;
    // Only the first prompt sets the total; later prompts carry the same figure.
    if (totalBytes_ == 0)
        totalBytes_ = h.totalBytes;
    fileSize_ = h.fileBytes;
    fileDone_ = 0;
    lastProgress_ = 0;
    checksum_ = {};
    target_ = ReceivedPath(folder_, h.name);
    if (target_.empty())
        return End(E_ACCESSDENIED);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(target_.c_str(), GetFileExInfoStandard, &data)) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            target_ = UniqueName(target_);
        } else {
            uint64_t existing = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
            // For example, a 40000-byte file for an incoming 100000 bytes offers to resume at
            // 40000, along with a checksum of those bytes.
            if (existing < h.fileBytes && existing > 0) {
                // A copy that broke off: offer to go on after its bytes.
                if (!ChecksumFile(target_, existing, checksum_))
                    return End(E_ACCESSDENIED);
                fileDone_ = existing;
                oscar::oft::Header resume = h;
                resume.type = oscar::oft::type::kResume;
                resume.receivedBytes = existing;
                resume.receivedChecksum = checksum_.Value();
                Queue(resume);
                state_ = State::WaitResumeAck;
                Flush();
                return;
            }
            // An existing file at least as large as the incoming one waits for the owner's
            // `AnswerCollision`; an empty one is simply overwritten below.
            if (existing >= h.fileBytes && existing > 0) {
                state_ = State::Collision;
                if (handlers_.collision)
                    handlers_.collision(target_);
                return;
            }
        }
    }
    if (!OpenTarget(target_, 0, true))
        return End(E_ACCESSDENIED);
    if (handlers_.fileStarted)
        handlers_.fileStarted(target_, h.name, h.fileBytes);
    oscar::oft::Header ack = h;
    ack.type = oscar::oft::type::kAck;
    Queue(ack);
    StartReceivingAt(0);
}

// Valid only while a clash is pending. Replace keeps the path, NewName picks a numbered one,
// SaveAs takes the given path, and Skip and CancelAll return S_OK after acting.
HRESULT COftTransfer::AnswerCollision(long answer, const std::wstring& newPath)
{
    if (state_ != State::Collision)
        return E_UNEXPECTED;
    switch (answer) {
    case AccCollisionAnswer::SaveAs:
        if (newPath.empty())
            return E_INVALIDARG;
        target_ = newPath;
        break;
    case AccCollisionAnswer::Replace:
        break;
    case AccCollisionAnswer::NewName:
        target_ = UniqueName(target_);
        break;
    case AccCollisionAnswer::Skip:
        SkipFile();
        return S_OK;
    case AccCollisionAnswer::CancelAll:
        Cancel();
        return S_OK;
    default:
        return E_INVALIDARG;
    }
    if (!OpenTarget(target_, 0, true)) {
        End(E_ACCESSDENIED);
        return E_ACCESSDENIED;
    }
    if (handlers_.fileStarted)
        handlers_.fileStarted(target_, prompt_.name, prompt_.fileBytes);
    oscar::oft::Header ack = prompt_;
    ack.type = oscar::oft::type::kAck;
    Queue(ack);
    StartReceivingAt(0);
    return S_OK;
}

bool COftTransfer::OpenTarget(const std::wstring& path, uint64_t offset, bool replace)
{
    CloseFile();
    // Resuming opens the existing file; otherwise replace truncates or creates it, and CREATE_NEW
    // fails if the file is there.
    DWORD disposition = offset > 0 ? OPEN_EXISTING : replace ? CREATE_ALWAYS : CREATE_NEW;
    file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    // `SetEndOfFile` at the offset drops anything past the bytes the sender agreed to, and writes
    // then continue from there.
    return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
}

void COftTransfer::StartReceivingAt(uint64_t offset)
{
    // For offset 0 the caller has already opened the file.
    if (offset > 0) {
        if (!OpenTarget(target_, offset, false))
            return End(E_ACCESSDENIED);
        if (handlers_.fileStarted)
            handlers_.fileStarted(target_, prompt_.name, prompt_.fileBytes);
    }
    fileDone_ = offset;
    doneBytes_ = doneBefore_ + offset;
    state_ = State::Receiving;
    Progress(true);
    // Sends the queued ack or resume header before any data arrives.
    Flush();
    // A zero-byte file is finished at once, with no bytes to wait for.
    if (fileDone_ >= fileSize_)
        return FinishFile();
    Process();
}

void COftTransfer::ReceiveBytes(const uint8_t* data, size_t size)
{
    // Clamped to this file's remaining bytes: with 1000 expected, 900 done and 300 arriving, 100
    // are written and 200 go back to `input_` for the next header.
    size_t take = static_cast<size_t>(std::min<uint64_t>(size, fileSize_ - fileDone_));
    DWORD written = 0;
    if (take > 0 && (!WriteFile(file_, data, static_cast<DWORD>(take), &written, nullptr) || written != take))
        return End(E_ACCESSDENIED);
    // Only the file's own bytes enter the checksum.
    checksum_.Add(data, take);
    fileDone_ += take;
    doneBytes_ = doneBefore_ + fileDone_;
    Progress(false);
    if (take < size)
        input_.insert(input_.begin(), data + take, data + size);
    if (fileDone_ >= fileSize_)
        FinishFile();
}

void COftTransfer::FinishFile()
{
    CloseFile();
    Progress(true);
    oscar::oft::Header done = prompt_;
    done.type = oscar::oft::type::kDone;
    done.receivedBytes = fileDone_;
    done.receivedChecksum = checksum_.Value();
    // The receiver's checksum is compared with the one in the sender's prompt.
    bool good = done.receivedChecksum == prompt_.checksum;
    if (!good)
        done.flags |= oscar::oft::flag::kChecksumBad;
    Queue(done);
    doneBefore_ += fileSize_;
    Flush();
    if (!good)
        return End(ACC_E_PROTOCOL_ERROR);
    // The prompt's count of files left says whether this was the last file.
    if (prompt_.filesLeft <= 1)
        return End(S_OK);
    state_ = State::WaitPrompt;
    Process();
}

void COftTransfer::SkipFile()
{
    oscar::oft::Header skip = prompt_;
    skip.type = oscar::oft::type::kSkip;
    Queue(skip);
    // Skipped bytes count as done, so overall progress still reaches the total.
    doneBytes_ = doneBefore_ += prompt_.fileBytes;
    Flush();
    if (prompt_.filesLeft <= 1)
        return End(S_OK);
    state_ = State::WaitPrompt;
    Process();
}

std::wstring COftTransfer::UniqueName(const std::wstring& path) const
{
    size_t slash = path.find_last_of(L'\\');
    size_t dot = path.find_last_of(L'.');
    // A dot only counts if it comes after the last backslash: "C:\a.b\file" becomes "C:\a.b\file
    // (2)".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        dot = path.size();
    // Tries " (2)" through " (9999)"; if all of them exist, the path comes back unchanged.
    for (int i = 2; i < 10000; ++i) {
        std::wstring candidate = path.substr(0, dot) + L" (" + std::to_wstring(i) + L")" + path.substr(dot);
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
    return path;
}

void COftTransfer::Progress(bool force)
{
    // With a 256 KiB step, moving from 100000 to 300000 bytes (200000 apart) reports nothing;
    // forced calls report every file's start and end.
    if (!force && fileDone_ - lastProgress_ < kProgressStep)
        return;
    lastProgress_ = fileDone_;
    if (handlers_.progress)
        handlers_.progress(fileDone_, doneBytes_);
}

void COftTransfer::Cancel()
{
    if (state_ == State::Ended)
        return;
    // A header can be read by the other end unless this end is in the
    // middle of sending file bytes; then the close (and the cancel the
    // owner sends over the server) tells it.
    if (state_ != State::Streaming && socket_ != kNoSocket) {
        oscar::oft::Header cancel;
        cancel.type = oscar::oft::type::kCancel;
        cancel.cookie = cookie_;
        // Already-sent bytes are dropped, so the one send carries the unsent rest and then the
        // cancel.
        output_.erase(output_.begin(), output_.begin() + static_cast<long>(outputPos_));
        outputPos_ = 0;
        oscar::Bytes bytes = oscar::oft::Encode(cancel);
        output_.insert(output_.end(), bytes.begin(), bytes.end());
        send(socket_, reinterpret_cast<const char*>(output_.data()), static_cast<int>(output_.size()), 0);
    }
    End(ACC_E_CANCELLED);
}

// Called when the owner hears a cancel over the server; the flag lets a grace period already
// running report a cancel rather than a lost connection.
void COftTransfer::CancelledByPeer()
{
    peerCancelled_ = true;
    if (state_ != State::Ended)
        End(ACC_E_CANCELLED);
}

void COftTransfer::PeerClosed()
{
    // A grace period already running is not restarted.
    if (state_ == State::Ended || graceTimer_)
        return;
    if (socket_ != kNoSocket) {
        loop_->ForgetSocket(socket_);
        closesocket(socket_);
        socket_ = kNoSocket;
    }
    CloseFile();
    std::weak_ptr<bool> alive = alive_;
    // Waits `kCancelGraceMs`, 1500 ms, for `CancelledByPeer` before deciding how the transfer
    // ended.
    graceTimer_ = loop_->StartTimer(kCancelGraceMs, [this, alive] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        loop_->StopTimer(graceTimer_);
        graceTimer_ = 0;
        if (state_ != State::Ended)
            End(peerCancelled_ ? ACC_E_CANCELLED : ACC_E_CONNECTION_LOST);
    });
}

void COftTransfer::CloseFile()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

// Runs only once; later calls return at once.
void COftTransfer::End(HRESULT result)
{
    if (state_ == State::Ended)
        return;
    state_ = State::Ended;
    if (graceTimer_) {
        loop_->StopTimer(graceTimer_);
        graceTimer_ = 0;
    }
    CloseFile();
    if (socket_ != kNoSocket) {
        loop_->ForgetSocket(socket_);
        // What is queued (the last "done") goes before the close.
        if (outputPos_ < output_.size())
            send(socket_, reinterpret_cast<const char*>(output_.data() + outputPos_),
                 static_cast<int>(output_.size() - outputPos_), 0);
        // Shutting down the sending side after the last send lets the queued bytes go out ahead of
        // the close.
        shutdown(socket_, SD_SEND);
        closesocket(socket_);
        socket_ = kNoSocket;
    }
    // The owner hears the result last, after the file and socket are closed.
    if (handlers_.finished)
        handlers_.finished(result);
}

} // namespace AIMCC
