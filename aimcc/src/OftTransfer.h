// COftTransfer: the files of one transfer moving over a connected peer
// socket (see aimcc/oscar/Oft.h for the header). The sender announces each
// file, the receiver answers (from the start, resume, skip), the bytes
// follow, and the receiver confirms each file with its checksum.
//
// The receiver never creates anything before the offered name has been
// cleaned (SafeRelativePath) and the resulting path checked to lie inside
// the receiving folder. A file already there and smaller than the offered
// one is taken as an earlier, broken-off copy: the transfer resumes after
// its bytes when they match the sender's (else the file arrives under a
// new name). One as large or larger is a collision the owner answers.
//
// Everything runs on the session's thread; the socket is selected onto its
// event window. The owner must not destroy the object inside a handler.
#pragma once

#include "aimcc/src/EventWindow.h"

#include "aimcc/oscar/Oft.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AIMCC {

struct OftSendFile {
    std::wstring path;              // on this computer
    std::string wireName;           // UTF-8, "/" between folder levels
    uint64_t size = 0;
    uint32_t modifiedTime = 0;
};

class COftTransfer {
public:
    struct Handlers {
        // A file began (its local path and its name in the transfer).
        std::function<void(const std::wstring& localPath, const std::string& wireName, uint64_t size)> fileStarted;
        // Bytes moved: of the current file, and of the whole transfer.
        std::function<void(uint64_t fileDone, uint64_t transferDone)> progress;
        // The receiving file exists and is not smaller; answer with AnswerCollision.
        std::function<void(const std::wstring& localPath)> collision;
        std::function<void(HRESULT)> finished;
    };

    COftTransfer(std::shared_ptr<CEventWindow> loop, uint64_t cookie, Handlers handlers);
    ~COftTransfer();
    COftTransfer(const COftTransfer&) = delete;
    COftTransfer& operator=(const COftTransfer&) = delete;

    void StartSending(SocketHandle socket, std::vector<OftSendFile> files, std::vector<uint8_t> leftover);
    void StartReceiving(SocketHandle socket, std::wstring folder, std::vector<uint8_t> leftover);
    HRESULT AnswerCollision(long answer, const std::wstring& newPath);
    // This end cancels: the other end is told when the stream allows it.
    void Cancel();
    // The other end said it cancelled (over the server).
    void CancelledByPeer();

    uint64_t TotalBytes() const { return totalBytes_; }
    uint64_t DoneBytes() const { return doneBytes_; }
    bool WaitingForAnswer() const { return state_ == State::Collision; }

private:
    enum class State { Idle, SendPrompt, WaitAnswer, Streaming, WaitDone, WaitPrompt, WaitResumeAck, Collision,
                       Receiving, Ended };

    void Select();
    void OnSocket(WORD event, WORD error);
    void ReadAll();
    void Process();
    void HandleHeader(const oscar::oft::Header& h);
    void Flush();
    void Queue(const oscar::oft::Header& h);
    // Sender
    void PromptNext();
    void BeginStreaming(uint64_t offset);
    void FillFromFile();
    // Receiver
    void OnPrompt(const oscar::oft::Header& h);
    bool OpenTarget(const std::wstring& path, uint64_t offset, bool replace);
    void StartReceivingAt(uint64_t offset);
    void ReceiveBytes(const uint8_t* data, size_t size);
    void FinishFile();
    void SkipFile();
    std::wstring UniqueName(const std::wstring& path) const;
    void Progress(bool force);
    void PeerClosed();
    void End(HRESULT result);
    void CloseFile();

    std::shared_ptr<CEventWindow> loop_;
    uint64_t cookie_;
    Handlers handlers_;
    SocketHandle socket_;
    bool sending_ = false;
    State state_ = State::Idle;
    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
    size_t outputPos_ = 0;
    bool peerCancelled_ = false;
    UINT_PTR graceTimer_ = 0;

    // Both ends: the file in hand.
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t fileSize_ = 0;
    uint64_t fileDone_ = 0;
    uint64_t totalBytes_ = 0;
    uint64_t doneBytes_ = 0;          // of files before this one, plus fileDone_
    uint64_t doneBefore_ = 0;
    uint64_t lastProgress_ = 0;
    oscar::oft::Checksum checksum_;

    // Sender.
    std::vector<OftSendFile> files_;
    size_t index_ = 0;
    uint32_t fileChecksum_ = 0;

    // Receiver.
    std::wstring folder_;
    oscar::oft::Header prompt_;
    std::wstring target_;
    bool resumedFromExisting_ = false;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The checksum of a file's first `count` bytes (all of them for ~0); false
// when it cannot be read. `sum` carries the state on for more bytes.
bool ChecksumFile(const std::wstring& path, uint64_t count, oscar::oft::Checksum& sum);

// A path inside `folder` for the levels of a received name, cleaned and
// checked; the folders on the way are created. Empty when it cannot be made
// inside the folder.
std::wstring ReceivedPath(const std::wstring& folder, const std::string& wireName);

} // namespace AIMCC
