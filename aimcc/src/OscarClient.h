// COscarClient: the transport of the shipping DLL. It speaks OSCAR through
// the codec in aimcc/oscar/:
// - login connection: BUCP (challenge, MD5 login), which yields the service
//   host and a cookie (states 150, 200, 300);
// - service (BOS) connection: the cookie, then the start-up of every food
//   group the client uses (versions, rate classes, own info, locate, buddy,
//   ICBM and buddy-list rights, the stored buddy list), then "client online"
//   (states 350, 400, 500);
// - online: presence (03,0B / 03,0C), messages and typing (04,06 / 04,07 /
//   04,14 with host acks and errors), profile and away texts (02,04, 02,15),
//   status (01,1E, 01,11) and buddy-list edits (13,08-13,0A in clusters,
//   answered by 13,0E); the stored settings that live in the same feedbag
//   (permit, deny and PD-info items; a buddy's alias and note); stored
//   offline messages (04,10 ... 04,17);
// - expression items: status text and link inline in 01,1E and in user info
//   (TLV 0x001D); the own icon as a buddy-list item of class 0x14, uploaded
//   when the server answers 01,21 that it lacks the bytes; item bytes on the
//   icon connection (CBartConnection) reached through a service redirect;
// - chat rooms and their invitations (CChatClient);
// - ADMIN connection, opened on first use through a service request
//   (01,04 / 01,05): the screen name's format (07,04 / 07,05).
//
// Staying on line: a keep-alive frame at the configured interval; every
// SNAC on the service connection goes through one queue, paced by the rate
// classes the server announced (and its change notices), so that nothing
// goes out past a limit; a server that pauses the connection (migration)
// holds the queue, and a migration moves the session to the new host with
// the cookie it gave, without signing off.
//
// Everything runs on the session's thread: the sockets are selected onto
// the session's event window. Buddy-list edits are applied to the local copy
// when they are sent (so that edits in quick succession build on each
// other) and undone if the server refuses them.
#pragma once

#include "aimcc/src/BartConnection.h"
#include "aimcc/src/ChatClient.h"
#include "aimcc/src/FlapConnection.h"
#include "aimcc/src/Transport.h"

#include "aimcc/oscar/Feedbag.h"
#include "aimcc/oscar/RateLimit.h"
#include "aimcc/oscar/Oservice.h"
#include "aimcc/oscar/Snac.h"
#include "aimcc/oscar/UserInfo.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AIMCC {

class COscarClient final : public ITransport {
public:
    COscarClient(std::shared_ptr<CEventWindow> loop, ITransportEvents& events);
    ~COscarClient() override;

    HRESULT SignOn(const SignOnSettings& settings) override;
    void SignOff() override;
    HRESULT SendIm(uint32_t token, const std::wstring& to, const std::wstring& html, long flags) override;
    HRESULT SendTyping(const std::wstring& to, long state) override;
    HRESULT RequestUserText(uint32_t token, const std::wstring& screenName, UserText kind) override;
    HRESULT SetAwayMessage(const std::wstring& html) override;
    HRESULT SetProfile(const std::wstring& html) override;
    HRESULT SetInvisible(bool invisible) override;
    HRESULT SetIdle(long seconds) override;
    HRESULT SetStatusText(const std::wstring& text, const std::wstring& link) override;
    HRESULT SetBuddyIcon(const std::vector<uint8_t>& data) override;
    HRESULT RequestBartData(uint32_t token, const std::wstring& screenName, const BartRef& item) override;
    HRESULT AddGroup(const std::wstring& name, long position) override;
    HRESULT RemoveGroup(const std::wstring& name) override;
    HRESULT MoveGroup(const std::wstring& name, long position) override;
    HRESULT RenameGroup(const std::wstring& oldName, const std::wstring& newName) override;
    HRESULT AddBuddy(const std::wstring& group, const std::wstring& screenName, long position) override;
    HRESULT RemoveBuddy(const std::wstring& group, const std::wstring& screenName) override;
    HRESULT MoveBuddy(const std::wstring& fromGroup, const std::wstring& screenName, const std::wstring& toGroup,
                      long position) override;
    HRESULT SetPrivacy(const PrivacySettings& privacy) override;
    HRESULT SetBuddyDetails(const std::wstring& screenName, const std::wstring& alias,
                            const std::wstring& note) override;
    HRESULT RetrieveOfflineIms() override;
    HRESULT FormatScreenName(const std::wstring& formatted) override;
    HRESULT EnterChatRoom(uint32_t room, const ChatRoomAddress& address) override;
    HRESULT SendChatMessage(uint32_t room, const std::wstring& html) override;
    void LeaveChatRoom(uint32_t room) override;
    HRESULT SendChatInvitation(uint32_t room, const std::wstring& to, const std::wstring& text,
                               uint64_t* cookie) override;
    HRESULT DeclineChatInvitation(const std::wstring& from, uint64_t cookie) override;
    HRESULT SendRendezvous(const std::wstring& to, uint64_t cookie, const std::vector<uint8_t>& block) override;
    uint32_t LocalIpv4() const override;

private:
    enum class Phase { Idle, Login, Service, Online, Ended };

    // Login connection
    void OnLoginFrame(oscar::FlapFrame& frame);
    void OnLoginSnac(const oscar::Snac& snac);
    void OnLoginResponse(const oscar::Snac& snac);
    // Service connection
    void ConnectService(const std::string& address, const oscar::Bytes& cookie);
    void OnServiceFrame(oscar::FlapFrame& frame);
    void OnServiceSnac(const oscar::Snac& snac);
    void OnOservice(const oscar::Snac& snac);
    void OnRatesKnown(const oscar::Snac& snac);
    void OnRateChange(const oscar::Snac& snac);
    void OnPause();
    void OnMigrate(const oscar::Snac& snac);
    void StartKeepAlive();
    void StopTimers();
    void OnBuddyListPart(const oscar::Snac& snac);
    void FinishStartUp();
    void OnMessage(const oscar::Snac& snac);
    void OnUserInfoReply(const oscar::Snac& snac);
    void OnEditStatus(const oscar::Snac& snac);
    void OnServerEdit(const oscar::Snac& snac);
    void OnError(const oscar::Snac& snac);
    void OnOwnItemReply(const oscar::Snac& snac);
    // 01,1E with the status text and link as settings_ holds them.
    void SendStatusItems();
    // The buddy-list item that names the own icon, inserted, updated or
    // deleted to match settings_.buddyIcon.
    void SendIconItem();
    // ADMIN connection
    void ConnectAdmin(const oscar::oservice::ServiceResponse& response);
    void OnAdminFrame(oscar::FlapFrame& frame);
    void OnAdminSnac(const oscar::Snac& snac);
    void SendAdmin(oscar::Snac snac);
    void FormatDone(const std::wstring& formatted, HRESULT result);
    void CloseAdmin();

    // A DATA frame's SNAC. False for any other frame, and for a SNAC that
    // does not decode, which ends the sign-on.
    bool DataSnac(const oscar::FlapFrame& frame, oscar::Snac& snac);
    void Fail(HRESULT result);
    // Every message not yet answered hears that it will not be: one still
    // waiting never left, one sent and unconfirmed may have.
    void FailSends();
    void Retire(std::unique_ptr<CFlapConnection> connection);
    // Queues a SNAC for the service connection; it goes out now if the
    // queue is empty, the connection is not paused and its rate class lets it.
    uint32_t Send(oscar::Snac snac);
    void StartUpSend(oscar::Snac snac);
    void Transmit(const oscar::Snac& snac);
    void Drain();
    void DrainAfter(uint64_t waitMs);
    size_t WaitingIms() const;
    uint32_t NextRequestId();
    template <class Message>
    uint32_t Request(const Message& message)
    {
        return Send(oscar::MakeSnac(message, 0));
    }
    bool Online() const { return phase_ == Phase::Online && service_; }
    BuddyListContents Contents() const;

    // Buddy-list edits: one cluster of item lists; `done` hears the result of
    // the first list (the one the edit is about).
    struct EditStep {
        oscar::SnacId kind;
        std::vector<oscar::feedbag::Item> items;
    };
    HRESULT SendEdit(std::vector<EditStep> steps, std::function<void(HRESULT)> done);
    void ApplyLocally(const EditStep& step);
    const oscar::feedbag::Item* Group(const std::wstring& name) const;
    std::vector<uint16_t> BuddyOrder(uint16_t groupId) const;
    std::vector<uint16_t> GroupOrder() const;
    EditStep RootUpdate(std::vector<uint16_t> order) const;
    EditStep GroupUpdate(const oscar::feedbag::Item& group, std::vector<uint16_t> order) const;

    std::shared_ptr<CEventWindow> loop_;
    ITransportEvents& events_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Phase phase_ = Phase::Idle;
    SignOnSettings settings_;
    std::unique_ptr<CFlapConnection> login_;
    std::unique_ptr<CFlapConnection> service_;
    std::vector<std::unique_ptr<CFlapConnection>> retired_;
    UINT_PTR timeout_ = 0;
    UINT_PTR keepAlive_ = 0;
    UINT_PTR drainTimer_ = 0;
    oscar::rate::Limiter limiter_;
    std::deque<oscar::Snac> queue_;
    // Paused by the server (01,0B) until it resumes (01,0D) or the migration
    // to a new connection has finished its start-up.
    bool paused_ = false;
    bool migrating_ = false;
    uint32_t nextRequest_ = 1;
    uint64_t nextCookie_ = 0;

    std::unique_ptr<CBartConnection> bart_;
    std::unique_ptr<CChatClient> chat_;
    std::vector<uint16_t> foodGroups_;
    oscar::feedbag::FeedbagList list_;
    bool listLoaded_ = false;
    // Edits the server sent of its own: inside its cluster, and whether any
    // changed the list since it was last reported.
    bool serverCluster_ = false;
    bool serverEdited_ = false;

    std::map<uint32_t, uint32_t> sendsByRequest_;     // request id -> token
    std::map<uint64_t, uint32_t> sendsByCookie_;      // message cookie -> token
    // Rendezvous blocks the server has not yet taken, by request id: a
    // refusal (the recipient is off line) fails the rendezvous.
    std::map<uint32_t, std::pair<std::wstring, uint64_t>> rendezvousByRequest_;
    struct TextRequest {
        uint32_t token;
        std::wstring screenName;
        UserText kind;
    };
    std::map<uint32_t, TextRequest> textRequests_;
    struct PendingEdit {
        EditStep step;
        std::function<void(HRESULT)> done;
        oscar::feedbag::FeedbagList before;   // restored when the server refuses
    };
    std::map<uint32_t, PendingEdit> edits_;

    std::vector<uint32_t> offlineRequests_;          // 04,10 sent, 04,17 not yet seen

    std::unique_ptr<CFlapConnection> admin_;
    bool adminReady_ = false;                        // its start-up is done
    uint32_t adminServiceRequest_ = 0;               // the 01,04 asking for it
    std::optional<std::wstring> pendingFormat_;      // waiting for the connection
    bool formatSent_ = false;                        // 07,04 sent, 07,05 not yet seen
};

} // namespace AIMCC
