// CAccSession: one AIM account. The object the client creates with ordinal
// 111; owner of every other object of the account (preferences, buddy list,
// users, IM sessions) and the source of all events.
//
// How it works:
// - It owns a CEventWindow on the creating thread. Every event is posted
//   there as a task and delivered by Fire to each advised sink from the
//   message loop, so the client always hears of things on its own thread
//   and never re-entered from inside a call it made.
// - Signing on makes a fresh transport (TransportFactory) with settings read
//   afresh from the preferences; the transport reports progress and
//   everything the server says through ITransportEvents, which this class
//   implements. A transport that has ended is destroyed from a posted task,
//   never inside its own callback.
// - Child objects hold a plain pointer back to the session; the session
//   clears it (Detach) before it goes, so a child the client still holds
//   answers E_UNEXPECTED instead of touching freed memory.
#pragma once

#include "aimcc/src/BartCache.h"
#include "aimcc/src/ChatRoom.h"
#include "aimcc/src/ComBase.h"
#include "aimcc/src/ConnectionPoint.h"
#include "aimcc/src/EventWindow.h"
#include "aimcc/src/PeerConnector.h"
#include "aimcc/src/Transport.h"

#include <wrl/client.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace AIMCC {

class CAccBartItem;
class CAccBuddyList;
class CAccClientInfo;
class CAccGroup;
class CAccIm;
class CAccImSession;
class CAccImStorage;
class CAccPreferences;
class CAccSecurity;
class CAccUser;

class CNetworkWatch;
class CFileTransfers;

class CAccSession final : public CAccObject<IAccSession>, public IConnectionPointContainer, private ITransportEvents {
public:
    // Makes a session on the calling thread; its transports come from `factory`.
    static HRESULT Create(TransportFactory factory, REFIID iid, void** object);

    // IUnknown (both bases share one count)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return CAccObject<IAccSession>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CAccObject<IAccSession>::Release(); }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // IAccSession
    HRESULT STDMETHODCALLTYPE get_Identity(BSTR* screenName) override;
    HRESULT STDMETHODCALLTYPE put_Identity(BSTR screenName) override;
    HRESULT STDMETHODCALLTYPE get_State(long* state) override;
    HRESULT STDMETHODCALLTYPE SignOn(BSTR password) override;
    HRESULT STDMETHODCALLTYPE SignOff() override;
    HRESULT STDMETHODCALLTYPE get_PrefsHook(IUnknown** hook) override;
    HRESULT STDMETHODCALLTYPE put_PrefsHook(IUnknown* hook) override;
    HRESULT STDMETHODCALLTYPE get_ClientInfo(IAccClientInfo** info) override;
    HRESULT STDMETHODCALLTYPE get_Prefs(IAccPreferences** prefs) override;
    HRESULT STDMETHODCALLTYPE get_Security(IAccSecurity** security) override;
    HRESULT STDMETHODCALLTYPE get_BuddyList(IAccBuddyList** list) override;
    HRESULT STDMETHODCALLTYPE GetUser(BSTR screenName, IAccUser** user) override;
    HRESULT STDMETHODCALLTYPE GetGroup(BSTR name, IAccGroup** group) override;
    HRESULT STDMETHODCALLTYPE CreateImSession(BSTR screenName, long mode, IAccImSession** session) override;
    HRESULT STDMETHODCALLTYPE CreateChatRoom(BSTR room, long exchange, long instance, IAccImSession** chat) override;
    HRESULT STDMETHODCALLTYPE CreateIm(BSTR text, BSTR mimeType, IAccIm** im) override;
    HRESULT STDMETHODCALLTYPE CreateFileStream(BSTR path, IAccStream** stream) override;
    HRESULT STDMETHODCALLTYPE SendFile(BSTR screenName, BSTR path, IAccFileXfer** transfer) override;
    HRESULT STDMETHODCALLTYPE RequestFileShare(BSTR screenName, long* requestId) override;
    HRESULT STDMETHODCALLTYPE OpenServerUrl(BSTR pathAndQuery, long* requestId) override;
    HRESULT STDMETHODCALLTYPE GetBartItem(long type, BSTR id, IAccBartItem** item) override;
    HRESULT STDMETHODCALLTYPE HasCapability(BSTR capability, VARIANT_BOOL* supported) override;
    HRESULT STDMETHODCALLTYPE GetPlugins(VARIANT* list) override;
    HRESULT STDMETHODCALLTYPE GetMenuItems(long location, VARIANT* items) override;
    HRESULT STDMETHODCALLTYPE InvokeMenuItem(long location, long id, VARIANT selection) override;
    HRESULT STDMETHODCALLTYPE MenuItemsDone(long location) override;
    HRESULT STDMETHODCALLTYPE InvokeIdentityAction(long action) override;

    // ---- for the session's own objects (same thread) ----

    IDispatch* Dispatch() { return static_cast<IAccSession*>(this); }
    const std::shared_ptr<CEventWindow>& Loop() const { return window_; }
    bool Online() const { return state_ == AccState::Online && transport_ != nullptr; }
    long NextRequestId() { return nextRequestId_++; }

    // Queues an event; arguments in the order the client reads them.
    void Raise(DISPID id, std::vector<CVariant> args);

    // A preference through the hook (or the session's own store when no
    // hook is installed), falling back to the default with
    // ACC_E_PREFERENCE_NOT_SET. Never cached.
    HRESULT ReadPreference(std::wstring_view name, CVariant& value);
    HRESULT WritePreference(std::wstring_view name, const VARIANT& value);
    HRESULT ErasePreference(std::wstring_view name);
    // The value as text / boolean / number, the default on any failure.
    std::wstring PreferenceText(std::wstring_view name);
    bool PreferenceBool(std::wstring_view name, bool fallback);
    long PreferenceLong(std::wstring_view name, long fallback);
    // Before the client changes a preference through IAccPreferences: the
    // value to store, or the refusal of one the layer cannot use.
    HRESULT PreparePreference(std::wstring_view name, const VARIANT& value, CVariant& stored);
    // Before the client changes a preference through IAccPreferences: a
    // failure refuses the value and nothing is written.
    HRESULT CheckPreference(std::wstring_view name, const VARIANT& value);
    // After the client changed a preference through IAccPreferences.
    void OnPreferenceChanged(std::wstring_view name, HRESULT result);

    // The one user object for a screen name.
    Microsoft::WRL::ComPtr<CAccUser> User(std::wstring_view screenName);
    CAccBuddyList* BuddyList() { return buddyList_.Get(); }
    // The user standing for this account.
    Microsoft::WRL::ComPtr<CAccUser> LocalUser();

    // Operations of the children, sent to the transport.
    HRESULT SendIm(CAccImSession* imSession, CAccIm* im);
    HRESULT SendTyping(const std::wstring& screenName, long state);
    HRESULT RequestUserText(CAccUser* user, long property, long* requestId);
    // Expression items' bytes: from the cache on disk, or fetched (event 120).
    bool CachedBartData(const BartRef& ref, std::vector<uint8_t>& bytes);
    std::wstring BartCachePath(const BartRef& ref);
    // Items handed out point back at the session; it detaches them when it goes.
    void TrackItem(CAccBartItem* item) { items_.insert(item); }
    void ForgetItem(CAccBartItem* item) { items_.erase(item); }
    HRESULT RequestBartData(CAccBartItem* item, long property, long* requestId);
    void CloseImSession(CAccImSession* imSession);
    // This account's screen name as the peer protocols carry it (UTF-8).
    std::string LocalScreenName() const;
    // How peer connections are made, from the preferences as they are now.
    PeerSettings PeerSettingsNow();
    // The client accepted a session offered in state 50: it becomes ready
    // and the messages held for it are delivered.
    void AcceptImSession(CAccImSession* imSession);
    HRESULT RetrieveOfflineIms(long* requestId);
    // Blocking edits the privacy preferences and the server's lists.
    HRESULT SetBlocked(CAccUser* user, bool blocked);
    // Sends a buddy's alias and note to the server's copy of the list.
    HRESULT SaveBuddyDetails(CAccUser* user);
    ITransport* Transport() { return Online() ? transport_.get() : nullptr; }
    CFileTransfers& FileTransfers() { return *fileTransfers_; }

    // The machine's network changed: a reconnection waiting out its
    // back-off tries at once.
    void OnNetworkChange();
    bool ReconnectPending() const { return reconnectTimer_ != 0; }

private:
    explicit CAccSession(TransportFactory factory);
    ~CAccSession() override;
    HRESULT Initialize();

    HRESULT GetProperty(long id, VARIANT* value) override;
    HRESULT PutProperty(long id, const VARIANT& value) override;

    void Fire(DISPID id, const std::vector<CVariant>& args);
    void SetState(long state, HRESULT result);
    // The idle seconds the server is told of now: 0 unless the client holds
    // the account idle.
    long ReportedIdleSeconds() const;
    void StartIdleWatch();
    void StopIdleWatch();
    void CheckInputIdle();
    // Back to state 0 with `result`; the transport is dropped.
    void EndSession(HRESULT result);
    // A fresh transport signing on with the settings as they are now.
    HRESULT StartSignOn(const std::wstring& secret);
    // After a lost connection: the next attempt after the back-off, unless
    // reconnecting is off or its attempts or time are used up.
    void ScheduleReconnect();
    void Reconnect();
    void StopReconnect();
    void RetireTransport();
    void ResetPresence();
    void RaiseOwnPropertyChange(long id);
    HRESULT PutAwayMessage(const VARIANT& value);
    HRESULT PutProfile(const VARIANT& value);
    HRESULT PutStatusItem(long id, const VARIANT& value);
    // The own icon from its preference, when it is a picture the network
    // takes; empty otherwise.
    std::vector<uint8_t> OwnIcon();
    // The cache, pointed at the folder the preferences name now.
    CBartCache& Cache();
    // The user standing for this account shows the own icon as the session
    // does, whatever the server's own-info says; raises 209 when it changed.
    void ShowOwnIcon();
    HRESULT GetAdditionalAccounts(VARIANT* value);
    HRESULT PutAdditionalAccounts(const VARIANT& value);
    // The password kept for this account as a protected preference; empty
    // when there is none or the hook cannot read protected values.
    std::wstring StoredPassword();
    Microsoft::WRL::ComPtr<CAccImSession> ImSessionWith(std::wstring_view screenName, bool create, bool* created);
    void DeliverIm(CAccImSession* imSession, CAccIm* message);
    // A rendezvous block with the direct-IM capability.
    void OnDirectImRendezvous(const std::wstring& from, const oscar::rdv::Rendezvous& block);

    // Privacy: the preferences are the client's view of the server's items.
    PrivacySettings ReadPrivacy();
    std::vector<std::wstring> ReadNameList(std::wstring_view name);
    void WritePrivacy(const PrivacySettings& privacy);
    bool Blocks(const PrivacySettings& privacy, const std::wstring& screenName) const;
    // After the settings changed: to the server when `upload`, and the users'
    // blocked flags (event 209 for each that changed).
    void PrivacyChanged(bool upload);
    // The server's settings from its list against the client's: who wins.
    void SyncPrivacy(const BuddyListContents& list, bool changedElsewhere);

    // ITransportEvents
    void OnState(long state, HRESULT result) override;
    void OnSelfInfo(const UserInfo& self) override;
    void OnBuddyList(const BuddyListContents& list) override;
    void OnGroupAdded(const std::wstring& name, long position, HRESULT result) override;
    void OnGroupRemoved(const std::wstring& name, HRESULT result) override;
    void OnGroupMoved(const std::wstring& name, long position, HRESULT result) override;
    void OnGroupRenamed(const std::wstring& oldName, const std::wstring& newName, HRESULT result) override;
    void OnBuddyAdded(const std::wstring& group, const BuddyEntry& buddy, long position, HRESULT result) override;
    void OnBuddyRemoved(const std::wstring& group, const std::wstring& screenName, HRESULT result) override;
    void OnBuddyMoved(const std::wstring& fromGroup, const std::wstring& screenName, const std::wstring& toGroup,
                      long position, HRESULT result) override;
    void OnUserArrived(const UserInfo& info) override;
    void OnUserDeparted(const std::wstring& screenName) override;
    void OnImReceived(const IncomingIm& im) override;
    void OnTyping(const std::wstring& from, long state) override;
    void OnSendResult(uint32_t token, HRESULT result) override;
    void OnUserText(uint32_t token, const std::wstring& screenName, UserText kind, const std::wstring& html,
                    HRESULT result) override;
    void OnBartData(uint32_t token, HRESULT result, const std::vector<uint8_t>& data) override;
    // Every request still waiting for item bytes hears `result`.
    void FailBartRequests(HRESULT result);
    void OnOfflineImsDone(HRESULT result) override;
    void OnPrivacySaved(HRESULT result) override;
    void OnBuddyDetailsSaved(const std::wstring& screenName, HRESULT result) override;
    void OnScreenNameFormatted(const std::wstring& formatted, HRESULT result) override;
    // Chat rooms are CChatRooms' business.
    void OnChatRoomEntered(uint32_t room, const std::wstring& name, HRESULT result) override
    {
        chatRooms_->OnEntered(room, name, result);
    }
    void OnChatMembersJoined(uint32_t room, const std::vector<std::wstring>& names) override
    {
        chatRooms_->OnMembersJoined(room, names);
    }
    void OnChatMembersLeft(uint32_t room, const std::vector<std::wstring>& names) override
    {
        chatRooms_->OnMembersLeft(room, names);
    }
    void OnChatMessage(uint32_t room, const std::wstring& from, const std::wstring& html) override
    {
        chatRooms_->OnMessage(room, from, html);
    }
    void OnChatRoomClosed(uint32_t room, HRESULT result) override { chatRooms_->OnClosed(room, result); }
    void OnChatInvitation(const ChatInvitationOffer& offer) override { chatRooms_->OnInvitation(offer); }
    void OnChatInvitationAnswer(uint64_t cookie, HRESULT result) override
    {
        chatRooms_->OnInvitationAnswer(cookie, result);
    }
    void OnRendezvous(const std::wstring& from, uint64_t cookie, const std::vector<uint8_t>& block) override;
    void OnRendezvousFailed(const std::wstring& to, uint64_t cookie, HRESULT result) override;

    std::shared_ptr<CEventWindow> window_;
    CAccConnectionPoint events_;
    TransportFactory factory_;
    std::unique_ptr<ITransport> transport_;
    std::vector<std::unique_ptr<ITransport>> retiring_;

    long state_ = AccState::Offline;
    std::wstring identity_;
    Microsoft::WRL::ComPtr<IAccPreferencesHook> hook_;
    std::map<std::wstring, CVariant> ownPreferences_;   // only while no hook is installed

    Microsoft::WRL::ComPtr<CAccPreferences> prefs_;
    Microsoft::WRL::ComPtr<CAccClientInfo> clientInfo_;
    Microsoft::WRL::ComPtr<CAccSecurity> security_;
    Microsoft::WRL::ComPtr<CAccBuddyList> buddyList_;
    Microsoft::WRL::ComPtr<CAccImStorage> imStorage_;
    std::map<std::wstring, Microsoft::WRL::ComPtr<CAccUser>> users_;             // by normalised name
    std::map<std::wstring, Microsoft::WRL::ComPtr<CAccImSession>> imSessions_;   // by normalised name
    std::unique_ptr<CChatRooms> chatRooms_ = std::make_unique<CChatRooms>(*this);

    // Own state, applied at sign-on and sent when it changes while online.
    Microsoft::WRL::ComPtr<CAccIm> awayMessage_;
    bool invisible_ = false;
    long idleThreshold_ = 600;
    long idleTime_ = 0;
    // The layer's own measure of the user's idleness while online.
    UINT_PTR idleWatch_ = 0;
    bool inputIdle_ = false;
    std::wstring statusText_;
    std::wstring statusLink_;
    std::vector<uint8_t> ownIcon_;        // as last sent to the server
    CBartCache bartCache_;
    Microsoft::WRL::ComPtr<IDispatch> primarySession_;

    // Reconnection. The password stays in memory only while a reconnection
    // may need it: from the user's sign-on to the user's sign-off.
    std::wstring signOnSecret_;
    bool reconnecting_ = false;
    long reconnectAttempts_ = 0;
    ULONGLONG reconnectSince_ = 0;
    UINT_PTR reconnectTimer_ = 0;
    std::unique_ptr<CNetworkWatch> networkWatch_;

    long nextRequestId_ = 1;
    uint32_t nextToken_ = 1;
    struct PendingSend {
        Microsoft::WRL::ComPtr<CAccImSession> imSession;
        Microsoft::WRL::ComPtr<CAccIm> im;
        Microsoft::WRL::ComPtr<CAccUser> recipient;
    };
    std::map<uint32_t, PendingSend> pendingSends_;
    struct PendingUserText {
        Microsoft::WRL::ComPtr<CAccUser> user;
        long property;
        long requestId;
    };
    std::map<uint32_t, PendingUserText> pendingUserTexts_;
    // One download per item, however many objects asked for it.
    struct BartWaiter {
        Microsoft::WRL::ComPtr<CAccBartItem> item;
        long property;
        long requestId;
    };
    struct PendingBart {
        BartRef ref;
        std::wstring owner;
        std::vector<BartWaiter> waiters;
    };
    std::map<uint32_t, PendingBart> pendingBart_;
    // Items whose fetch failed lately: the list asks again at every paint,
    // and the server must not hear each of those. A new announcement of the
    // item by its owner ends the wait (the server may have it now).
    struct BartFailure {
        ULONGLONG when;
        HRESULT result;
    };
    std::map<std::vector<uint8_t>, BartFailure> bartFailures_;
    std::set<CAccBartItem*> items_;
    std::vector<long> pendingRetrievals_;      // request ids of RetrieveStored, oldest first
    // The server kept no privacy settings: the client's go up once online.
    bool uploadPrivacy_ = false;
    std::unique_ptr<CFileTransfers> fileTransfers_;
};

} // namespace AIMCC
