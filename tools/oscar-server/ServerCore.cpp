/*
 * Holds every account, session and connection of the OSCAR service as plain state without sockets.
 * The caller opens a connection with Open, passes received bytes to Receive, collects replies with
 * TakeOutput, and calls Closed once ShouldClose says so. Receive cuts FLAP frames, and OnFrame
 * routes each by the connection's stage, which the sign-on cookie sets, to the login, BOS, icon,
 * ADMIN or chat handlers. A User keeps the list, profile, offline messages and counters across
 * sign-ons, while presence lives on a Session. The scripting methods change the same state, and
 * RunDue carries out demo steps as they fall due.
 */
#include "tools/oscar-server/ServerCore.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace oscar::server {

namespace {

// What a profile or away message may hold, in bytes (the locate rights).
constexpr size_t kMaxProfileLength = 4096;

// The first sequence number of every connection's outgoing frames.
constexpr uint16_t kServerFirstSequence = 100;
constexpr size_t kCookieSize = 32;
// A cookie is kCookieSize random bytes. It is good for kCookieLifetime after NewCookie or a pause
// ack issues it, and OnSignon consumes it on first use.
constexpr auto kCookieLifetime = std::chrono::seconds(60);
// A login connection has no business sending more frames than this.
constexpr int kMaxLoginFrames = 10;
constexpr char kMotd[] = "Welcome to the Velmora test server";
// Messages kept for one offline account; more are refused as the network does.
constexpr size_t kMaxStoredIms = 100;
// ICBM error subcode: the recipient's offline store is full.
constexpr uint16_t kSubcodeStoreFull = 0x000F;

// What a connection for the ADMIN service offers.
const std::vector<uint16_t> kAdminFoodGroups = {foodgroup::kOservice, foodgroup::kAdmin};

// What a BOS connection offers (01,03): the food groups handled below.
// Expression items are not among them: as on the network's own servers,
// a client reaches them on a connection of their own (01,04 / 01,05).
const std::vector<uint16_t> kBosFoodGroups = {
    foodgroup::kOservice, foodgroup::kLocate, foodgroup::kBuddy,
    foodgroup::kIcbm,     foodgroup::kPd,     foodgroup::kFeedbag,
};
// Each service connection is offered only its own food group and OSERVICE, which it needs for its
// start-up.
const std::vector<uint16_t> kBartFoodGroups = {foodgroup::kBart, foodgroup::kOservice};
const std::vector<uint16_t> kChatNavFoodGroups = {foodgroup::kChatNav, foodgroup::kOservice};
const std::vector<uint16_t> kChatFoodGroups = {foodgroup::kChat, foodgroup::kOservice};

// What the icon store keeps at most: an upload beyond it is refused, so a
// client cannot fill the server's memory.
constexpr size_t kMaxStoredItems = 4096;

// The rate classes servers of the network have always sent (levels in
// milliseconds of average gap between SNACs).
const RateLimit kDefaultRateLimits[] = {
    {1, 80, 2500, 2000, 1500, 800, 6000}, {2, 80, 3000, 2000, 1500, 1000, 6000},
    {3, 20, 5100, 5000, 4000, 3000, 6000}, {4, 20, 5500, 5300, 4200, 3000, 8000},
    {5, 10, 5500, 5300, 4200, 3000, 8000},
};
// The class ids RateClassOf chooses from; a class missing from rateLimits_ is replaced by the
// first configured one.
constexpr uint16_t kGeneralRateClass = 1;
constexpr uint16_t kListEditRateClass = 2;
constexpr uint16_t kMessageRateClass = 3;
constexpr uint16_t kDirectoryRateClass = 4;

// The text of an HTML message without its tags, for the demo's echo.
std::string WithoutTags(const std::string& html)
{
    // For example, "<b>hi</b> there" becomes "hi there"; a '>' outside a tag is dropped, and an
    // unclosed '<' drops the rest of the text.
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            out += c;
    }
    return out;
}

// A command typed to a demo buddy: the text alone, trimmed, in lower case.
std::string CommandWord(const std::string& text)
{
    // For example, "  HeLP\n" becomes "help"; text of blanks alone gives an empty word, which
    // DemoAnswer answers as a message without text.
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // Takes from the first to the last non-blank character inclusive.
    std::string word = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

// A server-initiated 13,08 / 13,09 / 13,0A.
template <class List>
Snac ItemListSnac(std::vector<feedbag::Item> items)
{
    // Stamped with kServerRequestId, the id that server-initiated SNACs carry in this file.
    List list;
    list.items = std::move(items);
    return MakeSnac(list, kServerRequestId);
}

// The object a map of owners holds under `key`, or null.
template <class Map>
auto* Lookup(const Map& map, const typename Map::key_type& key)
{
    // The pointer belongs to the map's unique_ptr and stays valid until that entry is erased.
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}

// Values written to the accounts file are single lines.
std::string OneLine(std::string s)
{
    // "a\r\nb" becomes "a  b", so a value can never break a line of the accounts file.
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

} // namespace

struct ServerCore::User {
    // The same normalised key names the user in users_, order_, sessions_ and cookies.
    std::string key;                     // normalised screen name
    WireCounts counts;
    Account account;                     // name, password, script; the list lives in `feedbag`
    feedbag::FeedbagList feedbag;
    // Seconds since the epoch, from Now(); sent back as the list's last-modified time.
    uint32_t feedbagModified = 0;
    std::string profileMime = locate::kDefaultMime;
    // What a scripted user has received; TakeInbox drains it and WaitForInbox waits on it.
    std::deque<InboxEntry> inbox;
    // IMs sent while the account was offline, oldest first.
    struct StoredIm {
        std::string from;                // the sender's name as then displayed
        uint64_t cookie = 0;
        uint16_t channel = 0;
        TlvList tlvs;                    // as sent, without the server's own tags
        uint32_t sentAt = 0;
    };
    // Limited to kMaxStoredIms; StoreOffline refuses the next message rather than dropping an old
    // one.
    std::deque<StoredIm> offline;
};

struct ServerCore::Session {
    std::string key;
    User* user = nullptr;
    ConnId conn = 0;                     // 0: a scripted user
    bool online = false;                 // from "client online" on
    uint32_t signonTime = 0;
    std::string awayMime = locate::kDefaultMime;
    std::string awayMessage;
    uint32_t status = userinfo::kStatusAvailable;
    // Stored as a start time rather than a count, so InfoOf works out the current idle minutes on
    // every call.
    uint32_t idleSince = 0;              // 0: active
    std::vector<Capability> caps;
    std::vector<bart::Id> inlineItems;   // status text and link, as set with 01,1E
    uint32_t icbmFlags = 0;
    uint16_t warningLevel = 0;
    uint16_t oserviceVersion = 0;
    // Watches adds the feedbag's buddies to this set, so a name in either gets arrivals.
    std::set<std::string> watched;       // names added with 03,04, normalised

    bool Scripted() const { return conn == 0; }
    // Away by a message or by the status bit, either one.
    bool Away() const { return !awayMessage.empty() || (status & userinfo::kStatusAway); }
};

struct ServerCore::Connection {
    enum class Stage { Hello, Login, Bos, Bart, Admin, ChatNav, Chat };
    ConnId id = 0;
    Stage stage = Stage::Hello;
    FlapReader reader;
    FlapSequence sequence{kServerFirstSequence};
    Bytes output;
    bool closing = false;
    // Counted only once the connection is in the Login stage.
    int loginFrames = 0;
    // Kept per name on this connection only, so a login request must follow a challenge sent on
    // the same connection.
    std::map<std::string, std::string> keys;    // login: normalised name → challenge key
    std::string user;                           // BOS, BART and ADMIN: the user's key
    // BOS: one meter per rate class, from the class's first SNAC on.
    struct RateMeter {
        uint32_t average = 0;
        ServerCore::Clock::time_point last;
        rate::State state = rate::State::Clear;
    };
    // A class gets its meter on its first SNAC, so classes never used cost nothing.
    std::map<uint16_t, RateMeter> meters;
    std::set<uint16_t> subscribedClasses;       // 01,08: which classes hear of changes
    // Set by Migrate; a pause ack arriving while it is clear is ignored.
    bool pausing = false;                       // 01,0B sent, waiting for 01,0C
    // Set by Stall; OnFrame still counts the SNACs but neither meters nor answers them.
    bool stalled = false;                       // BOS: takes SNACs, answers none
};

// The default classes start the list; SetRateLimit replaces or adds entries by id.
ServerCore::ServerCore(const std::vector<Account>& accounts)
    : rateLimits_(std::begin(kDefaultRateLimits), std::end(kDefaultRateLimits))
{
    std::random_device seed;
    // Two draws from random_device and the wall-clock time are mixed, so cookies and challenge
    // keys differ from run to run.
    random_.seed((uint64_t(seed()) << 32) ^ seed() ^ uint64_t(std::time(nullptr)));
    // The chat service reaches the core only through these three callbacks: send a SNAC to a
    // connection, look up a user's info, and read the time.
    chat_ = std::make_unique<ChatService>(ChatService::Host{
        [this](ConnId id, const Snac& snac) {
            if (Connection* conn = Find(id))
                SendSnac(*conn, snac);
        },
        [this](const std::string& key) -> std::optional<UserInfo> {
            const Session* session = FindSession(key);
            return session ? std::optional<UserInfo>(InfoOf(*session)) : std::nullopt;
        },
        [this] { return Now(); }});
    for (const Account& account : accounts) {
        auto user = std::make_unique<User>();
        user->key = NormalizeScreenName(account.screenName);
        user->account = account;
        user->account.groups.clear();
        // IDs in file order: groups 1, 2, ...; buddies numbered across the
        // whole list so that each stays unique when moved between groups.
        feedbag::FeedbagList& list = user->feedbag;
        std::vector<uint16_t> groupIds;
        uint16_t nextItem = 1;
        for (size_t g = 0; g < account.groups.size(); ++g) {
            // For example, groups A with x and y and B with z give x item 1 and y item 2 in group
            // 1, and z item 3 in group 2. The group items list [1, 2] and [3], and the root,
            // inserted first, lists groups [1, 2].
            uint16_t groupId = static_cast<uint16_t>(g + 1);
            std::vector<uint16_t> members;
            for (const std::string& buddy : account.groups[g].buddies) {
                list.items.push_back(feedbag::Item::Buddy(buddy, groupId, nextItem));
                members.push_back(nextItem++);
            }
            list.items.push_back(feedbag::Item::Group(account.groups[g].name, groupId, members));
            groupIds.push_back(groupId);
        }
        // A root item is made only when at least one group exists.
        if (!groupIds.empty())
            list.items.insert(list.items.begin(), feedbag::Item::Root(groupIds));
        // Details match buddies by SameScreenName across all groups, so a buddy listed in two
        // groups gets the alias and note in both.
        for (const BuddyDetails& details : account.details) {
            for (feedbag::Item& item : list.items) {
                if (!item.IsBuddy() || !SameScreenName(item.name, details.buddy))
                    continue;
                if (!details.alias.empty())
                    item.attributes.AddString(feedbag::attr::kAlias, details.alias);
                if (!details.note.empty())
                    item.attributes.AddString(feedbag::attr::kNote, details.note);
            }
        }
        // A pdMode of zero writes no PD info item; ExportAccounts reads its absence back as zero.
        if (account.pdMode)
            list.items.push_back(feedbag::Item::PdInfo(nextItem++, static_cast<uint8_t>(account.pdMode)));
        for (const std::string& name : account.permit)
            list.items.push_back(feedbag::Item::Permit(name, nextItem++));
        for (const std::string& name : account.deny)
            list.items.push_back(feedbag::Item::Deny(name, nextItem++));
        // These now live only in the feedbag; ExportAccounts rebuilds them from it, as it does the
        // groups cleared above.
        user->account.details.clear();
        user->account.permit.clear();
        user->account.deny.clear();
        user->feedbagModified = Now();
        users_[user->key] = std::move(user);
        // order_ keeps the accounts file's order for export and for scripted sign-on.
        order_.push_back(NormalizeScreenName(account.screenName));
    }
}

ServerCore::~ServerCore() = default;

std::vector<Account> ServerCore::ExportAccounts() const
{
    std::vector<Account> accounts;
    for (const std::string& key : order_) {
        const User& user = *users_.at(key);
        Account account = user.account;
        // Every exported value goes through OneLine, so the file stays one value per line.
        account.profile = OneLine(account.profile);
        for (const feedbag::Item* group : user.feedbag.Groups()) {
            AccountGroup g{OneLine(group->name), {}};
            for (const feedbag::Item* buddy : user.feedbag.Buddies(group->groupId)) {
                g.buddies.push_back(OneLine(buddy->name));
                // A details entry is written only for a buddy with an alias or a note.
                std::string alias = OneLine(buddy->Alias().value_or(""));
                std::string note = OneLine(buddy->attributes.String(feedbag::attr::kNote).value_or(""));
                if (!alias.empty() || !note.empty())
                    account.details.push_back(BuddyDetails{g.buddies.back(), alias, note});
            }
            account.groups.push_back(std::move(g));
        }
        feedbag::Privacy privacy = user.feedbag.PrivacySettings();
        // Zero when there is no PD info item, the case in which the constructor writes none.
        account.pdMode = user.feedbag.PdInfo() ? privacy.mode : 0;
        for (const std::string& name : privacy.permit)
            account.permit.push_back(OneLine(name));
        for (const std::string& name : privacy.deny)
            account.deny.push_back(OneLine(name));
        accounts.push_back(std::move(account));
    }
    return accounts;
}

void ServerCore::StartScriptedAccounts()
{
    // Accounts already signed on are skipped, so a second call starts no second session.
    for (const std::string& key : order_) {
        User& user = *users_[key];
        if (user.account.script == ScriptMode::None || FindSession(key))
            continue;
        Session& session = StartSession(user, 0);
        if (user.account.script == ScriptMode::Away)
            session.awayMessage = user.account.scriptAway;
        GoOnline(session);
        // Only Online-mode accounts of the demo cycle between away and back; the first step comes
        // awayEvery after sign-on.
        if (demo_ && user.account.script == ScriptMode::Online && script_.awayEvery.count() > 0)
            Plan(script_.awayEvery, Step{Step::Kind::StepAway, key, {}, {}, false, true});
    }
}

// ---- plumbing ----

ServerCore::Connection* ServerCore::Find(ConnId id)
{
    return Lookup(connections_, id);
}

const ServerCore::Connection* ServerCore::Find(ConnId id) const
{
    return Lookup(connections_, id);
}

ServerCore::User* ServerCore::FindUser(const std::string& name)
{
    return Lookup(users_, NormalizeScreenName(name));
}

const ServerCore::User* ServerCore::FindUser(const std::string& name) const
{
    return Lookup(users_, NormalizeScreenName(name));
}

ServerCore::Session* ServerCore::FindSession(const std::string& name)
{
    return Lookup(sessions_, NormalizeScreenName(name));
}

const ServerCore::Session* ServerCore::FindSession(const std::string& name) const
{
    return Lookup(sessions_, NormalizeScreenName(name));
}

void ServerCore::SendFrame(Connection& conn, uint8_t channel, const Bytes& payload)
{
    // Frames for a closing connection are dropped, which is why callers queue a final frame before
    // CloseConnection and not after.
    if (conn.closing)
        return;
    FlapFrame frame;
    frame.channel = channel;
    frame.sequence = conn.sequence.Next();
    frame.payload = payload;
    Bytes bytes;
    // A frame EncodeFlap refuses is not queued.
    if (EncodeFlap(frame, bytes))
        conn.output.insert(conn.output.end(), bytes.begin(), bytes.end());
}

void ServerCore::SendSnac(Connection& conn, const Snac& snac)
{
    SendFrame(conn, flap::kData, EncodeSnac(snac));
}

void ServerCore::SendToSession(Session& session, const Snac& snac)
{
    // Nothing is queued when the session's connection is not in connections_.
    if (Connection* conn = Find(session.conn))
        SendSnac(*conn, snac);
}

void ServerCore::Error(Connection& conn, uint16_t group, uint32_t requestId, uint16_t code, uint16_t subcode)
{
    SendSnac(conn, MakeErrorSnac(group, requestId, code, subcode));
}

void ServerCore::CloseConnection(Connection& conn)
{
    // Closing only marks the connection; it stays in connections_ until the socket owner sees
    // ShouldClose and calls Closed.
    if (conn.closing)
        return;
    conn.closing = true;
    // A BOS connection ends its session only while the session still names it. After a migration
    // or a newer sign-on, closing the old connection leaves the session running.
    if (conn.stage == Connection::Stage::Chat)
        chat_->Detach(conn.id);
    if (conn.stage == Connection::Stage::Bos) {
        Session* session = FindSession(conn.user);
        if (session && session->conn == conn.id)
            EndSession(session->key);
    }
}

uint32_t ServerCore::Now() const
{
    // Wall-clock seconds for times sent on the wire; rates and demo steps use clock_ instead.
    return static_cast<uint32_t>(std::time(nullptr));
}

void ServerCore::SetRateLimit(const RateLimit& limit)
{
    // A limit with a known id replaces that class; any other id is appended as a new class.
    for (RateLimit& existing : rateLimits_) {
        if (existing.id == limit.id) {
            existing = limit;
            return;
        }
    }
    rateLimits_.push_back(limit);
}

// Class membership as the network's servers have it: sending IMs and asking
// for someone's info are metered apart from everything else, and so are
// buddy-list edits of the old kind.
uint16_t ServerCore::RateClassOf(SnacId id) const
{
    uint16_t wanted = kGeneralRateClass;
    if (id == icbm::kChannelMsgToHost || id == locate::kUserInfoQuery)
        wanted = kMessageRateClass;
    else if (id == buddy::kAddBuddies || id == buddy::kDeleteBuddies)
        wanted = kListEditRateClass;
    else if (id == SnacId{foodgroup::kLocate, 0x0009} || id == SnacId{foodgroup::kLocate, 0x000B})
        wanted = kDirectoryRateClass;
    for (const RateLimit& limit : rateLimits_)
        if (limit.id == wanted)
            return wanted;
    // Used when the wanted class is not configured, so every SNAC falls into some class.
    return rateLimits_.front().id;
}

std::optional<oservice::RateClass> ServerCore::RateParams(uint16_t classId) const
{
    // A class starts at its maximum level, the value each meter's average also starts from.
    for (const RateLimit& l : rateLimits_) {
        if (l.id != classId)
            continue;
        oservice::RateClass c;
        c.id = l.id;
        c.windowSize = l.window;
        c.clearLevel = l.clear;
        c.alertLevel = l.alert;
        c.limitLevel = l.limit;
        c.disconnectLevel = l.disconnect;
        c.currentLevel = l.max;
        c.maxLevel = l.max;
        c.lastTime = Now();
        return c;
    }
    return std::nullopt;
}

oservice::RateParamsReply ServerCore::RateReply(bool extended) const
{
    oservice::RateParamsReply reply;
    reply.extended = extended;
    for (const RateLimit& l : rateLimits_) {
        // The dereference holds because l.id was taken from the same list RateParams searches.
        reply.classes.push_back(*RateParams(l.id));
        reply.groups.push_back(oservice::RateGroup{l.id, {}});
    }
    // Every pair this server knows, so that a client finds each SNAC it uses.
    struct Range {
        uint16_t group, last;
    };
    static const Range ranges[] = {
        {foodgroup::kOservice, 0x1E}, {foodgroup::kLocate, 0x15}, {foodgroup::kBuddy, 0x0C},
        {foodgroup::kIcbm, 0x17},     {foodgroup::kPd, 0x0B},     {foodgroup::kFeedbag, 0x12},
        {foodgroup::kBart, 0x07},     {foodgroup::kAdmin, 0x09},
    };
    // Each pair of the ranges joins exactly one group, the one RateClassOf names, so the SNACs of
    // a class missing from rateLimits_ are listed under the first class.
    for (const Range& r : ranges) {
        for (uint16_t sub = 1; sub <= r.last; ++sub) {
            SnacId id{r.group, sub};
            uint16_t classId = RateClassOf(id);
            for (oservice::RateGroup& group : reply.groups)
                if (group.classId == classId)
                    group.members.push_back(id);
        }
    }
    return reply;
}

// The moving average of the network's servers: each SNAC pulls the average
// gap of its class towards the time since the class's previous SNAC. A
// change of state is told at once to a client that subscribed to the class
// (the network's servers look once a second).
bool ServerCore::Meter(Connection& conn, Session& session, const Snac& snac)
{
    // Each connection keeps its own meter per class, so a client's service connections are metered
    // apart from its BOS connection.
    const uint16_t classId = RateClassOf(snac.Id());
    const bool extended = session.oserviceVersion >= 2;
    const std::optional<oservice::RateClass> params = RateParams(classId);
    // A class with a window of zero is not metered at all.
    if (!params || params->windowSize == 0)
        return true;
    const Clock::time_point now = clock_();
    // On a class's first SNAC the average starts at the maximum and the gap counts as zero.
    auto [it, first] = conn.meters.try_emplace(classId);
    Connection::RateMeter& meter = it->second;
    if (first) {
        meter.average = params->maxLevel;
        meter.last = now;
    }
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - meter.last).count();
    // A gap below zero, from a clock that stepped back, counts as zero.
    const uint64_t sinceLast = gap < 0 ? 0 : static_cast<uint64_t>(gap);
    meter.last = now;
    meter.average = rate::NextAverage(*params, meter.average, sinceLast);
    const rate::State state = rate::StateFor(*params, meter.average, meter.state);

    if (state == rate::State::Disconnected) {
        // Past the last level the server stops listening; the client learns
        // it from the closed connection, as from the network's servers.
        conn.output.clear();
        CloseConnection(conn);
        return false;
    }
    // Only a change of state is told, and only to a connection that subscribed to the class;
    // rateWarnings counts only the warnings actually sent.
    if (state != meter.state) {
        meter.state = state;
        if (conn.subscribedClasses.count(classId)) {
            oservice::RateParamChange change;
            change.code = state == rate::State::Limited ? oservice::ratecode::kLimited
                : state == rate::State::Alert           ? oservice::ratecode::kWarning
                                                        : oservice::ratecode::kClear;
            change.extended = extended;
            change.rateClass = *params;
            change.rateClass.currentLevel = meter.average;
            // In whole seconds: a gap of 2500 ms gives 2.
            change.rateClass.lastTime = static_cast<uint32_t>(sinceLast / 1000);
            change.rateClass.droppingSnacs = state == rate::State::Limited ? 1 : 0;
            Reply(conn, change, kServerRequestId);
            if (state != rate::State::Clear)
                ++session.user->counts.rateWarnings;
        }
    }
    if (state == rate::State::Limited) {
        // Dropped without an answer, as the network's servers do.
        ++session.user->counts.dropped;
        return false;
    }
    return true;
}

Bytes ServerCore::RandomBytes(size_t count)
{
    // Each 64-bit draw yields up to 8 bytes, lowest first; 10 bytes take the whole first draw and
    // the two low bytes of a second.
    Bytes out;
    while (out.size() < count) {
        uint64_t v = random_();
        for (int i = 0; i < 8 && out.size() < count; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return out;
}

// ---- connections ----

ConnId ServerCore::Open()
{
    auto conn = std::make_unique<Connection>();
    conn->id = nextConn_++;
    Connection& c = *conn;
    connections_[c.id] = std::move(conn);
    SignonFrame hello;
    // The server speaks first: its hello is queued before any client bytes arrive.
    SendFrame(c, flap::kSignon, Encode(hello));
    return c.id;
}

void ServerCore::Receive(ConnId id, const uint8_t* data, size_t size)
{
    Connection* conn = Find(id);
    // Bytes for an unknown or closing connection are dropped.
    if (!conn || conn->closing)
        return;
    conn->reader.Append(data, size);
    FlapFrame frame;
    // Parsing stops once a frame closes the connection, so bytes after that frame are never looked
    // at.
    while (!conn->closing) {
        FlapParse result = conn->reader.Next(frame);
        if (result == FlapParse::NeedMore)
            break;
        if (result == FlapParse::Malformed) {
            CloseConnection(*conn);
            break;
        }
        OnFrame(*conn, frame);
    }
}

bool ServerCore::HasOutput(ConnId id) const
{
    const Connection* conn = Find(id);
    return conn && !conn->output.empty();
}

Bytes ServerCore::TakeOutput(ConnId id)
{
    Connection* conn = Find(id);
    if (!conn)
        return {};
    // Swapping leaves the connection's buffer empty, so HasOutput is false until something new is
    // queued.
    Bytes out;
    out.swap(conn->output);
    return out;
}

bool ServerCore::ShouldClose(ConnId id) const
{
    const Connection* conn = Find(id);
    // An unknown id counts as closed, so the owner drops sockets the core no longer knows.
    return !conn || conn->closing;
}

void ServerCore::Closed(ConnId id)
{
    Connection* conn = Find(id);
    if (!conn)
        return;
    // CloseConnection runs first so that session and chat teardown see the connection before it is
    // erased.
    CloseConnection(*conn);
    connections_.erase(id);
}

void ServerCore::OnFrame(Connection& conn, const FlapFrame& frame)
{
    // The first frame of every connection must be the client's sign-on; OnSignon decides the stage
    // from it.
    if (conn.stage == Connection::Stage::Hello) {
        OnSignon(conn, frame);
        return;
    }
    // The eleventh frame on a login connection closes it, so a login connection cannot stay open
    // by sending frame after frame.
    if (conn.stage == Connection::Stage::Login && ++conn.loginFrames > kMaxLoginFrames) {
        CloseConnection(conn);
        return;
    }
    switch (frame.channel) {
    case flap::kData: {
        Snac snac;
        if (!DecodeSnac(frame.payload, snac)) {
            CloseConnection(conn);
            return;
        }
        if (conn.stage == Connection::Stage::Login) {
            OnLoginSnac(conn, snac);
        } else if (conn.stage == Connection::Stage::Bart) {
            OnBartConnection(conn, snac);
        } else if (conn.stage == Connection::Stage::ChatNav) {
            // Start-up SNACs are answered here; everything else goes to the chat navigation
            // service.
            if (!OnServiceStartUp(conn, snac, true))
                chat_->OnNavSnac(conn.id, snac);
        } else if (conn.stage == Connection::Stage::Chat) {
            // Client-online goes to the chat service rather than being taken as start-up.
            if (snac.Is(oservice::kClientOnline) || !OnServiceStartUp(conn, snac, true))
                chat_->OnRoomSnac(conn.id, snac);
        } else if (conn.stage == Connection::Stage::Admin) {
            if (User* user = FindUser(conn.user))
                OnAdminSnac(conn, *user, snac);
            else
                CloseConnection(conn);
        } else if (Session* session = FindSession(conn.user); session && session->conn == conn.id) {
            // Counted before metering, so SNACs the meter drops still show in the counts.
            ++session->user->counts.snacs[{snac.group, snac.subgroup}];
            // A stalled connection gets no answer, and its SNACs are not metered either.
            if (!conn.stalled && Meter(conn, *session, snac))
                OnBosSnac(conn, *session, snac);
        } else {
            // A BOS connection that no longer holds its user's session is closed on its next SNAC.
            CloseConnection(conn);
        }
        return;
    }
    case flap::kKeepAlive:
        // Keep-alives count only on the connection that holds the session.
        if (Session* session = FindSession(conn.user); session && session->conn == conn.id)
            ++session->user->counts.keepAlives;
        return;
    default:
        // A second SIGNON, an ERROR frame or the client's SIGNOFF all end the connection.
        CloseConnection(conn);
        return;
    }
}

void ServerCore::OnSignon(Connection& conn, const FlapFrame& frame)
{
    SignonFrame signon;
    // Anything but a version 1 sign-on frame ends the connection.
    if (frame.channel != flap::kSignon || !Decode(frame.payload, signon) || signon.version != 1) {
        CloseConnection(conn);
        return;
    }
    if (const Tlv* cookie = signon.tlvs.Find(signon::kTagCookie)) {
        auto it = cookies_.find(cookie->value);
        User* user = it == cookies_.end() ? nullptr : FindUser(it->second.user);
        bool fresh = it != cookies_.end() && std::chrono::steady_clock::now() < it->second.expires;
        bool migration = it != cookies_.end() && it->second.migration;
        uint16_t service = it != cookies_.end() ? it->second.service : 0;
        chat::RoomRef room = it != cookies_.end() ? it->second.room : chat::RoomRef{};
        // The cookie is erased whether or not it was still fresh, so a replay fails either way.
        if (it != cookies_.end())
            cookies_.erase(it);          // a cookie is good for one connection
        // An unknown user or an expired cookie closes the connection without a reply.
        if (!user || !fresh) {
            CloseConnection(conn);
            return;
        }
        conn.user = user->key;
        // The service recorded with the cookie sets the stage; the login's kOservice and the
        // migration's 0 both fall through to BOS below.
        if (service == foodgroup::kAdmin) {
            conn.stage = Connection::Stage::Admin;
            Reply(conn, oservice::HostOnline{kAdminFoodGroups}, kServerRequestId);
            return;
        }
        if (service == foodgroup::kChatNav || service == foodgroup::kChat) {
            const bool nav = service == foodgroup::kChatNav;
            conn.stage = nav ? Connection::Stage::ChatNav : Connection::Stage::Chat;
            if (!nav)
                chat_->Attach(conn.id, user->key, room);
            Reply(conn, oservice::HostOnline{nav ? kChatNavFoodGroups : kChatFoodGroups}, kServerRequestId);
            return;
        }
        if (service == foodgroup::kBart) {
            conn.stage = Connection::Stage::Bart;
            Reply(conn, oservice::HostOnline{kBartFoodGroups}, kServerRequestId);
            return;
        }
        conn.stage = Connection::Stage::Bos;
        // Only a migration cookie takes over a running session; any other BOS cookie starts a new
        // one.
        Session* moving = migration ? FindSession(user->key) : nullptr;
        if (moving) {
            // The session goes on here; the old connection closes quietly,
            // and nobody sees the user leave.
            ConnId old = moving->conn;
            moving->conn = conn.id;
            if (Connection* oldConn = Find(old))
                CloseConnection(*oldConn);
        } else {
            // StartSession signs off any earlier session of the account, so the newer sign-on
            // wins.
            StartSession(*user, conn.id);
        }
        Reply(conn, oservice::HostOnline{kBosFoodGroups}, kServerRequestId);
        return;
    }
    if (signon.tlvs.Has(signon::kTagScreenName)) {
        // The old roasted-password login; nothing we support needs it.
        CloseConnection(conn);
        return;
    }
    // Without a cookie or a name the connection waits for BUCP SNACs as a login.
    conn.stage = Connection::Stage::Login;
}

void ServerCore::OnLoginSnac(Connection& conn, const Snac& snac)
{
    // The reply and the sign-off frame are queued before the close, because SendFrame drops
    // anything queued after it.
    auto finish = [&](const bucp::LoginResponse& response) {
        Reply(conn, response, snac.requestId);
        SendFrame(conn, flap::kSignoff, {});
        CloseConnection(conn);
    };

    if (snac.Is(bucp::kChallengeRequest)) {
        bucp::ChallengeRequest request;
        if (!DecodeRequest(conn, snac, request))
            return;
        // An unknown name is refused at the challenge, before any key is made.
        if (!FindUser(request.screenName)) {
            bucp::LoginResponse response;
            response.errorCode = bucp::loginerror::kInvalidNameOrPassword;
            finish(response);
            return;
        }
        std::string key;
        // Ten random bytes become ten decimal digits, each byte modulo 10: 0x0A gives '0' and 0xFF
        // gives '5'.
        for (uint8_t b : RandomBytes(10))
            key += static_cast<char>('0' + b % 10);
        // A later challenge for the same name replaces the key.
        conn.keys[NormalizeScreenName(request.screenName)] = key;
        Reply(conn, bucp::ChallengeResponse{key}, snac.requestId);
        return;
    }

    if (snac.Is(bucp::kLoginRequest)) {
        bucp::LoginRequest request;
        bucp::LoginResponse response;
        if (!Decode(snac.body, request)) {
            response.errorCode = bucp::loginerror::kBadInput;
            finish(response);
            return;
        }
        User* user = FindUser(request.screenName);
        auto key = conn.keys.find(NormalizeScreenName(request.screenName));
        response.screenName = request.screenName;
        // A login without a challenge on this connection is refused like an unknown name.
        if (!user || key == conn.keys.end()) {
            response.errorCode = bucp::loginerror::kInvalidNameOrPassword;
            finish(response);
            return;
        }
        const std::string& password = user->account.password;
        // Either hash of the challenge key and the password is accepted.
        if (request.passwordHash != bucp::StrongPasswordHash(key->second, password) &&
            request.passwordHash != bucp::WeakPasswordHash(key->second, password)) {
            response.errorCode = bucp::loginerror::kWrongPassword;
            finish(response);
            return;
        }
        // The reply carries the account's own form of the name, whatever case or spacing the
        // client typed.
        response.screenName = user->account.screenName;
        response.bosAddress = bosAddress_;
        // The cookie leads the client's next connection to BOS.
        response.cookie = NewCookie(user->key, foodgroup::kOservice);
        finish(response);
        return;
    }

    Error(conn, snac.group, snac.requestId, snacerror::kInvalidSnac);
}

void ServerCore::OnBosSnac(Connection& conn, Session& session, const Snac& snac)
{
    switch (snac.group) {
    case foodgroup::kOservice:
        OnOservice(conn, session, snac);
        return;
    case foodgroup::kLocate:
        OnLocate(conn, session, snac);
        return;
    case foodgroup::kBuddy:
        OnBuddy(conn, session, snac);
        return;
    case foodgroup::kIcbm:
        OnIcbm(conn, session, snac);
        return;
    case foodgroup::kFeedbag:
        OnFeedbag(conn, session, snac);
        return;
    case foodgroup::kPd:
        // The PD rights: three limits of 100 in a TLV block.
        if (snac.subgroup == 0x0002) {
            TlvList limits;
            limits.AddU16(1, 100).AddU16(2, 100).AddU16(3, 100);
            Snac reply = MakeEmptySnac(SnacId{foodgroup::kPd, 0x0003}, snac.requestId);
            ByteWriter w;
            WriteTlvRest(w, limits);
            reply.body = w.Take();
            SendSnac(conn, reply);
            return;
        }
        break;
    default:
        break;
    }
    // Unknown food groups and subgroups get an invalid-SNAC error.
    Error(conn, snac.group, snac.requestId, snacerror::kInvalidSnac);
}

// ---- OSERVICE ----

void ServerCore::OnOservice(Connection& conn, Session& session, const Snac& snac)
{
    const uint32_t id = snac.requestId;
    if (snac.Is(oservice::kClientVersions)) {
        oservice::ClientVersions versions;
        if (!DecodeRequest(conn, snac, versions))
            return;
        // A version of 2 or more makes the rate replies and rate-change notices extended.
        for (const oservice::FoodGroupVersion& v : versions.versions)
            if (v.foodGroup == foodgroup::kOservice)
                session.oserviceVersion = v.version;
        oservice::HostVersions reply;
        reply.versions = versions.versions;
        Reply(conn, reply, id);
        oservice::Motd motd;
        motd.tlvs.AddString(0x000B, kMotd);
        // The message of the day follows the versions reply.
        Reply(conn, motd, kServerRequestId);
    } else if (snac.Is(oservice::kRateParamsQuery)) {
        Reply(conn, RateReply(session.oserviceVersion >= 2), id);
    } else if (snac.Is(oservice::kRateParamsSubscribe)) {
        oservice::RateParamsSubscribe subscribe;
        if (!DecodeRequest(conn, snac, subscribe))
            return;
        // Subscriptions add up; no SNAC here removes one.
        conn.subscribedClasses.insert(subscribe.classIds.begin(), subscribe.classIds.end());
    } else if (snac.Is(oservice::kPauseAck)) {
        // A pause ack not asked for by Migrate is ignored.
        if (!conn.pausing)
            return;
        conn.pausing = false;
        Bytes cookie = RandomBytes(kCookieSize);
        // A migration cookie with service 0: OnSignon treats it as BOS and moves the session over.
        cookies_[cookie] = PendingCookie{session.key, std::chrono::steady_clock::now() + kCookieLifetime, true, 0, {}};
        oservice::MigrateGroups migrate;
        migrate.address = bosAddress_;
        migrate.cookie = cookie;
        Reply(conn, migrate, kServerRequestId);
    } else if (snac.Is(oservice::kNoop) ||
               snac.Is(SnacId{foodgroup::kOservice, 0x0014})) {
        // Accepted; nothing to answer.
    } else if (snac.Is(oservice::kUserInfoQuery)) {
        Reply(conn, oservice::UserInfoUpdate{{InfoOf(session)}}, id);
    } else if (snac.Is(oservice::kSetUserInfoFields)) {
        oservice::SetUserInfoFields fields;
        if (!DecodeRequest(conn, snac, fields))
            return;
        // Visibility is taken before the change so that PresenceChanged can tell a departure from
        // a re-announcement.
        bool wasVisible = Visible(session);
        if (fields.status)
            session.status = *fields.status;
        if (const Tlv* items = fields.other.Find(userinfo::kTagBartIds)) {
            // Only the inline items are taken from here; an icon is set
            // through the buddy list, where it outlasts the session.
            std::vector<bart::Id> ids;
            if (!bart::DecodeIds(items->value, ids)) {
                Error(conn, snac.group, id, snacerror::kBustedPayload);
                return;
            }
            // Only the status text and link are taken, each replacing the item of its own type.
            for (uint16_t type : {bart::type::kStatusText, bart::type::kStatusLink})
                if (const bart::Id* set = bart::FindId(ids, type))
                    SetInlineItem(session, *set);
        }
        PresenceChanged(session, wasVisible);
        Reply(conn, oservice::UserInfoUpdate{{InfoOf(session)}}, id);
    } else if (snac.Is(oservice::kIdleNotification)) {
        oservice::IdleNotification idle;
        if (!DecodeRequest(conn, snac, idle))
            return;
        bool wasVisible = Visible(session);
        uint32_t now = Now();
        // For example, now 1000 and 300 idle seconds give 700. Very large values clamp to 1, never
        // 0, because 0 means active.
        session.idleSince = idle.idleSeconds == 0 ? 0 : now - std::min(idle.idleSeconds, now - 1);
        PresenceChanged(session, wasVisible);
    } else if (snac.Is(oservice::kClientOnline)) {
        // A second client-online changes nothing.
        if (!session.online)
            GoOnline(session);
    } else if (snac.Is(oservice::kServiceRequest)) {
        OnServiceRequest(conn, session, snac);
    } else {
        Error(conn, snac.group, id, snacerror::kInvalidSnac);
    }
}

void ServerCore::OnServiceRequest(Connection& conn, Session& session, const Snac& snac)
{
    oservice::ServiceRequest request;
    if (!DecodeRequest(conn, snac, request))
        return;
    chat::RoomRef room;
    // For a chat room, the request's TLV 1 must name a room that exists.
    if (request.foodGroup == foodgroup::kChat) {
        // A room connection names its room, which must exist.
        const Tlv* named = request.tlvs.Find(0x0001);
        if (!named || !chat::DecodeRoomRef(named->value, room) || !chat_->RoomExists(room)) {
            Error(conn, snac.group, snac.requestId, snacerror::kServiceUnavailable);
            return;
        }
    } else if (request.foodGroup != foodgroup::kAdmin && request.foodGroup != foodgroup::kBart &&
               request.foodGroup != foodgroup::kChatNav) {
        Error(conn, snac.group, snac.requestId, snacerror::kServiceUnavailable);
        return;
    }
    // The services live on this same listener; the cookie says which one.
    oservice::ServiceResponse response;
    response.foodGroup = request.foodGroup;
    response.address = bosAddress_;
    // The room is recorded only for chat; the other services get an empty one.
    response.cookie = NewCookie(session.key, request.foodGroup, room);
    Reply(conn, response, snac.requestId);
}

// The short start-up every service connection (icon, ADMIN) goes through
// before its own SNACs: versions, rate classes, "client online". True when
// the SNAC was one of these and is answered.
bool ServerCore::OnServiceStartUp(Connection& conn, const Snac& snac, bool extendedRates)
{
    if (snac.Is(oservice::kClientVersions)) {
        oservice::ClientVersions versions;
        if (DecodeRequest(conn, snac, versions)) {
            oservice::HostVersions reply;
            reply.versions = versions.versions;
            Reply(conn, reply, snac.requestId);
        }
        return true;
    }
    if (snac.Is(oservice::kRateParamsQuery)) {
        Reply(conn, RateReply(extendedRates), snac.requestId);
        return true;
    }
    // Accepted; nothing to answer.
    return snac.Is(oservice::kRateParamsSubscribe) || snac.Is(oservice::kClientOnline) || snac.Is(oservice::kNoop);
}

// ---- ADMIN (its own connection) ----

void ServerCore::OnAdminSnac(Connection& conn, User& user, const Snac& snac)
{
    const uint32_t id = snac.requestId;
    // ADMIN handles its start-up and the name-format change, nothing else.
    if (OnServiceStartUp(conn, snac, true))
        return;
    if (snac.Is(admin::kInfoChangeRequest)) {
        ChangeScreenNameFormat(conn, user, snac);
    } else {
        Error(conn, snac.group, id, snacerror::kInvalidSnac);
    }
}

void ServerCore::ChangeScreenNameFormat(Connection& conn, User& user, const Snac& snac)
{
    admin::InfoChangeRequest request;
    if (!DecodeRequest(conn, snac, request))
        return;
    std::optional<std::string> name = request.ScreenName();
    if (!name) {
        // Only the name's format can be changed here.
        Error(conn, snac.group, snac.requestId, snacerror::kNotSupportedByHost);
        return;
    }
    admin::InfoChangeReply reply;
    uint16_t error = 0;
    // The checks run in order: the name must normalise to this account's key, must not end in a
    // space, must be at most 16 characters, and must be a valid name.
    if (NormalizeScreenName(*name) != user.key)
        error = admin::error::kNameDiffers;
    else if (!name->empty() && name->back() == ' ')
        error = admin::error::kNameEndsInSpace;
    else if (name->size() > 16)
        error = admin::error::kNameTooLong;
    else if (!IsValidAimScreenName(*name))
        error = admin::error::kNameDiffers;
    if (error) {
        reply.tlvs.AddU16(admin::tag::kErrorCode, error);
        Reply(conn, reply, snac.requestId);
        return;
    }
    // The new form is stored and listChanged_ lets the owner save it.
    user.account.screenName = *name;
    reply.tlvs.AddString(admin::tag::kScreenName, *name);
    Reply(conn, reply, snac.requestId);
    if (listChanged_)
        listChanged_();
    // The owner and everyone watching see the new form at once.
    if (Session* session = FindSession(user.key); session && session->online) {
        // The owner gets its own info, and passing the current visibility to PresenceChanged
        // re-announces the new form to watchers without a departure.
        if (!session->Scripted())
            SendToSession(*session, MakeSnac(oservice::UserInfoUpdate{{InfoOf(*session)}}, kServerRequestId));
        PresenceChanged(*session, Visible(*session));
    }
}

// ---- LOCATE ----

void ServerCore::OnLocate(Connection& conn, Session& session, const Snac& snac)
{
    const uint32_t id = snac.requestId;
    if (snac.Is(locate::kRightsQuery)) {
        locate::RightsReply rights;
        // This limit is enforced on set-info below.
        rights.maxProfileLength = kMaxProfileLength;
        rights.maxCapabilities = 1000;
        rights.maxFindByEmailList = 1000;
        rights.maxCertificateLength = 1000;
        rights.maxShortCapabilities = 1000;
        Reply(conn, rights, id);
        return;
    }
    if (snac.Is(locate::kSetInfo)) {
        locate::SetInfo info;
        if (!DecodeRequest(conn, snac, info))
            return;
        // Over the length the rights reply gave: refused whole, never cut,
        // and nothing else of the request is taken either.
        if ((info.profile && info.profile->size() > kMaxProfileLength) ||
            (info.awayMessage && info.awayMessage->size() > kMaxProfileLength)) {
            Error(conn, snac.group, id, snacerror::kRequestDenied);
            return;
        }
        bool wasVisible = Visible(session);
        bool changed = false;
        if (info.profile) {
            // The profile belongs to the user and outlives the session; it changes nothing in
            // InfoOf, so it sets no presence change.
            session.user->account.profile = *info.profile;
            session.user->profileMime = info.profileMime.value_or(locate::kDefaultMime);
            if (listChanged_)
                listChanged_();
        }
        if (info.awayMessage) {
            session.awayMessage = *info.awayMessage;
            session.awayMime = info.awayMime.value_or(locate::kDefaultMime);
            changed = true;
        }
        if (info.capabilities) {
            session.caps = *info.capabilities;
            changed = true;
        }
        if (changed)
            PresenceChanged(session, wasVisible);
        return;
    }
    if (snac.Is(locate::kUserInfoQuery) || snac.Is(locate::kUserInfoQuery2)) {
        std::string name;
        uint32_t flags = 0;
        bool ok;
        if (snac.Is(locate::kUserInfoQuery)) {
            locate::UserInfoQuery query;
            ok = Decode(snac.body, query);
            name = query.screenName;
            flags = query.type;
        } else {
            locate::UserInfoQuery2 query;
            ok = Decode(snac.body, query);
            name = query.screenName;
            flags = query.flags;
        }
        if (!ok) {
            Error(conn, snac.group, id, snacerror::kBustedPayload);
            return;
        }
        Session* target = FindSession(name);
        // A user may always query itself. Anyone else invisible or blocked either way gets
        // not-logged-on, as an absent user would.
        if (!target || (target != &session && (!Visible(*target) || Blocked(session.key, target->key)))) {
            Error(conn, snac.group, id, snacerror::kNotLoggedOn);
            return;
        }
        locate::UserInfoReply reply;
        reply.user = InfoOf(*target);
        if (flags & locate::query::kProfile) {
            reply.profileMime = target->user->profileMime;
            reply.profile = target->user->account.profile;
        }
        // The away message is returned only while the target is away.
        if ((flags & locate::query::kAwayMessage) && target->Away()) {
            reply.awayMime = target->awayMime;
            reply.awayMessage = target->awayMessage;
        }
        if (flags & locate::query::kCapabilities)
            reply.capabilities = target->caps;
        Reply(conn, reply, id);
        return;
    }
    Error(conn, snac.group, id, snacerror::kInvalidSnac);
}

// ---- BUDDY ----

void ServerCore::OnBuddy(Connection& conn, Session& session, const Snac& snac)
{
    const uint32_t id = snac.requestId;
    if (snac.Is(buddy::kRightsQuery)) {
        buddy::RightsReply rights;
        rights.maxBuddies = 100;
        rights.maxWatchers = 100;
        rights.maxIcqBroadcast = 100;
        rights.maxTemporaryBuddies = 100;
        Reply(conn, rights, id);
        return;
    }
    if (snac.Is(buddy::kAddBuddies) || snac.Is(buddy::kDeleteBuddies)) {
        buddy::NameList list;
        if (!DecodeRequest(conn, snac, list))
            return;
        // Deleting only forgets the name; no departure is sent for it.
        bool add = snac.Is(buddy::kAddBuddies);
        for (const std::string& name : list.names) {
            std::string key = NormalizeScreenName(name);
            if (!add) {
                session.watched.erase(key);
                continue;
            }
            session.watched.insert(key);
            const Session* target = FindSession(key);
            // An added name that is online and visible is announced at once, if this session is
            // online itself.
            if (session.online && target && Visible(*target))
                SendArrival(session, *target);
        }
        return;
    }
    Error(conn, snac.group, id, snacerror::kInvalidSnac);
}

// ---- ICBM ----

void ServerCore::OnIcbm(Connection& conn, Session& session, const Snac& snac)
{
    const uint32_t id = snac.requestId;
    if (snac.Is(icbm::kAddParams)) {
        icbm::AddParams params;
        if (!DecodeRequest(conn, snac, params))
            return;
        // Parameters for channel 0 or the IM channel set the session's flags; other channels are
        // ignored.
        if (params.channel == 0 || params.channel == icbm::channel::kIm)
            session.icbmFlags = params.flags;
        return;
    }
    if (snac.Is(icbm::kParamsQuery)) {
        icbm::ParamsReply params;
        params.channel = 100;            // in the reply: the number of slots
        params.flags = icbm::paramflag::kMessagesAllowed | icbm::paramflag::kMissedCalls;
        params.maxMessageLength = 8000;
        params.maxSenderWarning = 999;
        params.maxReceiverWarning = 999;
        params.minInterval = 0;
        Reply(conn, params, id);
        return;
    }
    if (snac.Is(icbm::kChannelMsgToHost)) {
        icbm::ChannelMsgToHost message;
        icbm::InstantMessage im;
        // A message on the IM channel must also parse as an instant message.
        if (!Decode(snac.body, message) ||
            (message.channel == icbm::channel::kIm && !icbm::ImFromTlvs(message.tlvs, im))) {
            Error(conn, snac.group, id, snacerror::kBustedPayload);
            return;
        }
        User* recipient = FindUser(message.recipient);
        if (recipient && !recipient->feedbag.Allows(session.key)) {
            // The recipient keeps this sender out: to the sender they are simply not there.
            Error(conn, snac.group, id, snacerror::kNotLoggedOn);
            return;
        }
        // A sender whose own list keeps the recipient out gets kInLocalPermitDeny instead.
        if (recipient && !session.user->feedbag.Allows(recipient->key)) {
            Error(conn, snac.group, id, snacerror::kInLocalPermitDeny);
            return;
        }
        Session* target = FindSession(message.recipient);
        if (!target || !target->online) {
            // A message is stored only for an existing account, on the IM channel, and when it
            // asks for offline storage; anything else to an absent user fails.
            if (!recipient || !message.tlvs.Has(icbm::tag::kStoreOffline) || message.channel != icbm::channel::kIm) {
                Error(conn, snac.group, id, snacerror::kNotLoggedOn);
                return;
            }
            if (!StoreOffline(*recipient, session, message)) {
                Error(conn, snac.group, id, snacerror::kNotLoggedOn, kSubcodeStoreFull);
                return;
            }
            // The host ack is sent only when the sender asked for one.
            if (message.tlvs.Has(icbm::tag::kRequestHostAck))
                Reply(conn, icbm::HostAck{message.cookie, message.channel, message.recipient}, id);
            return;
        }
        icbm::ChannelMsgToClient out;
        out.cookie = message.cookie;
        out.channel = message.channel;
        out.sender = InfoOf(session);
        out.tlvs = message.tlvs;
        // Meant for the server, not the recipient.
        out.tlvs.Remove(icbm::tag::kRequestHostAck);
        out.tlvs.Remove(icbm::tag::kStoreOffline);
        // Tell the recipient the sender takes typing events: from the ICBM
        // parameters, or from the buddy-prefs item as other servers read it.
        bool typing = (session.icbmFlags & icbm::paramflag::kTypingNotifications) != 0;
        // Either source of the typing setting is enough.
        for (const feedbag::Item& item : session.user->feedbag.items)
            if (item.classId == feedbag::itemclass::kBuddyPrefs &&
                (item.attributes.U32(feedbag::attr::kBuddyPrefs).value_or(0) & feedbag::buddypref::kDiscloseTyping))
                typing = true;
        if (typing && (message.channel == icbm::channel::kIm || message.channel == 3) &&
            !out.tlvs.Has(icbm::tag::kWantsTypingEvents))
            out.tlvs.AddEmpty(icbm::tag::kWantsTypingEvents);
        // The ack is queued before the delivery.
        if (message.tlvs.Has(icbm::tag::kRequestHostAck))
            Reply(conn, icbm::HostAck{message.cookie, message.channel, message.recipient}, id);
        Deliver(session, *target, std::move(out));
        return;
    }
    if (snac.Is(icbm::kClientEvent)) {
        icbm::ClientEvent event;
        if (!DecodeRequest(conn, snac, event))
            return;
        Session* target = FindSession(event.screenName);
        // Typing reaches only someone who is there: not away, not idle.
        if (!target || !target->online || target->Away() || target->idleSince || Blocked(session.key, target->key))
            return;
        // A scripted target records the event in its inbox.
        if (target->Scripted()) {
            QueueTyping(*target, session, event.event);
            return;
        }
        // The name is rewritten to the sender's, so the recipient sees who is typing.
        event.screenName = session.user->account.screenName;
        SendToSession(*target, MakeSnac(event, id));
        return;
    }
    if (snac.Is(icbm::kClientError)) {
        icbm::ClientError error;
        if (!DecodeRequest(conn, snac, error))
            return;
        Session* target = FindSession(error.screenName);
        // A client error is forwarded the same way, as long as neither side blocks the other.
        if (target && target->online && !Blocked(session.key, target->key)) {
            error.screenName = session.user->account.screenName;
            SendToSession(*target, MakeSnac(error, id));
        }
        return;
    }
    if (snac.Is(icbm::kEvilRequest)) {
        icbm::EvilRequest request;
        if (!DecodeRequest(conn, snac, request))
            return;
        Session* target = FindSession(request.screenName);
        if (target == &session) {
            Error(conn, snac.group, id, snacerror::kNotSupportedByHost);
            return;
        }
        if (!target || !target->online) {
            Error(conn, snac.group, id, snacerror::kNotLoggedOn);
            return;
        }
        // A named warning adds 100 and an anonymous one 30, capped at 1000; for example, 950 plus
        // 100 gives 1000.
        uint16_t delta = request.anonymous ? 30 : 100;
        bool wasVisible = Visible(*target);
        target->warningLevel = static_cast<uint16_t>(std::min(1000, target->warningLevel + delta));
        Reply(conn, icbm::EvilReply{delta, target->warningLevel}, id);
        oservice::EvilNotification notice;
        notice.newLevel = target->warningLevel;
        if (!request.anonymous) {
            UserInfo warner;
            warner.screenName = session.user->account.screenName;
            warner.warningLevel = session.warningLevel;
            notice.warner = warner;
        }
        SendToSession(*target, MakeSnac(notice, kServerRequestId));
        // The warning level is part of InfoOf, so watchers hear the new level.
        PresenceChanged(*target, wasVisible);
        return;
    }
    if (snac.Is(icbm::kOfflineRetrieve)) {
        // Stored messages go out before the done SNAC, which marks the end of them.
        DeliverStored(conn, *session.user);
        SendSnac(conn, MakeEmptySnac(icbm::kOfflineRetrieveDone, id));
        return;
    }
    Error(conn, snac.group, id, snacerror::kInvalidSnac);
}

// ---- FEEDBAG ----

void ServerCore::OnFeedbag(Connection& conn, Session& session, const Snac& snac)
{
    const uint32_t id = snac.requestId;
    User& user = *session.user;
    if (snac.Is(feedbag::kRightsQuery)) {
        feedbag::RightsReply rights;
        ByteWriter perClass;
        // 21 per-class limits, each written as a 16-bit value.
        static const uint16_t limits[] = {61, 61, 100, 100, 1, 1, 50, 0, 0, 3, 0, 0, 0, 128,
                                          255, 20, 200, 1, 0, 1, 200};
        for (uint16_t limit : limits)
            perClass.U16(limit);
        rights.tlvs.AddU16(0x0003, 200).Add(0x0004, perClass.Take()).AddU16(0x0005, 200).AddU16(0x0006, 200);
        rights.tlvs.AddU16(0x000C, 200);
        Reply(conn, rights, id);
        return;
    }
    // Both queries return the whole list; the if-modified form is not compared with anything.
    if (snac.Is(feedbag::kQuery) || snac.Is(feedbag::kQueryIfModified)) {
        feedbag::Reply reply;
        reply.items = user.feedbag.items;
        reply.lastModified = user.feedbagModified;
        Reply(conn, reply, id);
        return;
    }
    // Cluster markers and use are accepted without an answer.
    if (snac.Is(feedbag::kUse) || snac.Is(feedbag::kStartCluster) || snac.Is(feedbag::kEndCluster))
        return;
    if (snac.Is(feedbag::kInsertItems) || snac.Is(feedbag::kUpdateItems) || snac.Is(feedbag::kDeleteItems)) {
        feedbag::ItemList list;
        if (!DecodeRequest(conn, snac, list))
            return;
        // Snapshots taken before the edits, for the arrival, icon and blocking diffs below.
        std::set<std::string> before = BuddyKeys(user);
        std::optional<bart::Id> iconBefore = IconOf(user);
        std::set<std::string> blockedBefore = BlockedWith(user.key);
        feedbag::Status status;
        bool changed = false;
        for (const feedbag::Item& item : list.items) {
            // Items are applied one by one, so some may succeed while others fail; the status
            // carries one code per item in request order.
            uint16_t code = ApplyEdit(user, snac, item);
            changed |= code == feedbag::status::kSuccess;
            status.codes.push_back(code);
        }
        Reply(conn, status, id);
        // The time and the diffs change only when at least one item succeeded.
        if (changed) {
            user.feedbagModified = Now();
            ListEdited(user, before);
            BlockingChanged(user.key, blockedBefore);
        }
        std::optional<bart::Id> icon = IconOf(user);
        if (icon && !snac.Is(feedbag::kDeleteItems)) {
            // Tell the owner what the server holds, asking for the upload
            // when it lacks the bytes.
            bart::Id held = *icon;
            // The clear-icon hash never asks for an upload.
            if (!bartStore_.count(held.hash) && held.hash != bart::kClearIconHash)
                held.flags |= bart::flag::kUnknown;
            Reply(conn, bart::OwnItemReply{held}, kServerRequestId);
        }
        // Buddies are told only when the icon actually changed.
        if (icon != iconBefore)
            PresenceChanged(session, Visible(session));
        return;
    }
    Error(conn, snac.group, id, snacerror::kInvalidSnac);
}

uint16_t ServerCore::ApplyEdit(User& user, const Snac& snac, const feedbag::Item& item)
{
    feedbag::FeedbagList& list = user.feedbag;
    // A delete finds its item by group and item id alone.
    if (snac.Is(feedbag::kDeleteItems))
        return list.Remove(item.groupId, item.itemId) ? feedbag::status::kSuccess : feedbag::status::kNotFound;
    if (snac.Is(feedbag::kUpdateItems)) {
        const feedbag::Item* existing = list.Find(item.groupId, item.itemId);
        if (!existing)
            return feedbag::status::kNotFound;
        // An update may not change an item's class.
        if (existing->classId != item.classId)
            return feedbag::status::kInvalid;
        list.Update(item);
        return feedbag::status::kSuccess;
    }
    // An insert may not reuse an existing pair of ids.
    if (list.Find(item.groupId, item.itemId))
        return feedbag::status::kAlreadyExists;
    // Blocking oneself would make the account invisible to itself.
    if (item.classId == feedbag::itemclass::kDeny && NormalizeScreenName(item.name) == user.key)
        return feedbag::status::kInvalid;
    // Stricter than servers need to be, so that a client's mistake shows up
    // here rather than as a list that loads wrong next time.
    if (item.classId == feedbag::itemclass::kBuddy) {
        const feedbag::Item* group = list.Find(item.groupId, 0);
        // A buddy needs non-zero ids, a name, and a group item already in the list.
        if (item.groupId == 0 || item.itemId == 0 || item.name.empty() || !group || !group->IsGroup())
            return feedbag::status::kInvalid;
    } else if (item.classId == feedbag::itemclass::kGroup) {
        // A group needs item id 0, and only the root (group 0) may have an empty name: a named
        // group 0 or an unnamed group 3 is refused.
        if (item.itemId != 0 || (item.groupId == 0) != item.name.empty())
            return feedbag::status::kInvalid;
    }
    list.Insert(item);
    return feedbag::status::kSuccess;
}

std::set<std::string> ServerCore::BuddyKeys(const User& user) const
{
    // Normalised names in a set, so a buddy listed in two groups counts once.
    std::set<std::string> keys;
    for (const feedbag::Item& item : user.feedbag.items)
        if (item.IsBuddy())
            keys.insert(NormalizeScreenName(item.name));
    return keys;
}

void ServerCore::ListEdited(User& user, const std::set<std::string>& before)
{
    std::set<std::string> after = BuddyKeys(user);
    Session* session = FindSession(user.key);
    // For example, before {a, b} and after {b, c}: c's arrival is sent if c is visible, and a's
    // departure is sent unless a is still watched through BUDDY.
    if (session && session->online) {
        for (const std::string& key : after) {
            const Session* target = FindSession(key);
            if (!before.count(key) && target && Visible(*target))
                SendArrival(*session, *target);
        }
        for (const std::string& key : before) {
            const Session* target = FindSession(key);
            if (!after.count(key) && !session->watched.count(key) && target && Visible(*target))
                SendDeparture(*session, key);
        }
    }
    // Called even when the owner is offline, so the list is saved either way.
    if (listChanged_)
        listChanged_();
}

// The owner's client learns of a change made here as it would from another
// of its own sessions: the item lists in one cluster.
void ServerCore::SendListCluster(const User& user, const std::vector<Snac>& lists)
{
    // Scripted and signed-off users get no cluster.
    Session* session = FindSession(user.key);
    if (!session || session->Scripted())
        return;
    SendToSession(*session, MakeSnac(feedbag::StartCluster{}, kServerRequestId));
    for (const Snac& list : lists)
        SendToSession(*session, list);
    SendToSession(*session, MakeEmptySnac(feedbag::kEndCluster, kServerRequestId));
}

// ---- expression items ----

std::optional<bart::Id> ServerCore::IconOf(const User& user) const
{
    // The first icon item decides; if its info is missing or bad, the user has no icon.
    for (const feedbag::Item& item : user.feedbag.items) {
        if (item.classId != feedbag::itemclass::kBart || item.name != bart::kIconItemName)
            continue;
        const Tlv* info = item.attributes.Find(feedbag::attr::kBartInfo);
        bart::Id id;
        id.type = bart::type::kBuddyIcon;
        if (!info || !bart::DecodeItemInfo(info->value, id.flags, id.hash) || id.hash.empty())
            return std::nullopt;
        return id;
    }
    return std::nullopt;
}

void ServerCore::SetInlineItem(Session& session, const bart::Id& item)
{
    auto& held = session.inlineItems;
    // Any held item of the same type is removed first, so at most one of each type remains.
    held.erase(std::remove_if(held.begin(), held.end(), [&](const bart::Id& i) { return i.type == item.type; }),
               held.end());
    // An empty text clears the item.
    std::optional<std::string> text = bart::DecodeInline(item);
    if (text && !text->empty())
        held.push_back(item);
}

Bytes ServerCore::NewCookie(const std::string& userKey, uint16_t service, const chat::RoomRef& room)
{
    auto now = std::chrono::steady_clock::now();
    // Expired cookies are purged whenever a new one is made, so cookies_ holds only live cookies
    // and ones not yet reached by a purge.
    for (auto it = cookies_.begin(); it != cookies_.end();)
        it = it->second.expires <= now ? cookies_.erase(it) : std::next(it);
    Bytes cookie = RandomBytes(kCookieSize);
    cookies_[cookie] = PendingCookie{userKey, now + kCookieLifetime, false, service, room};
    return cookie;
}

// The icon connection: its own short start-up, then uploads and downloads.
// It belongs to a user, not to a session: downloads keep working while the
// user's BOS connection comes and goes.
void ServerCore::OnBartConnection(Connection& conn, const Snac& snac)
{
    const uint32_t id = snac.requestId;
    // A connection whose user no longer exists is closed.
    User* user = FindUser(conn.user);
    if (!user) {
        CloseConnection(conn);
        return;
    }
    if (OnServiceStartUp(conn, snac, false))
        return;
    if (snac.Is(bart::kUploadRequest)) {
        bart::UploadRequest upload;
        if (!DecodeRequest(conn, snac, upload))
            return;
        bart::UploadReply reply;
        reply.id = bart::Id{upload.type, bart::flag::kCustom, bart::HashOf(upload.data)};
        // An empty upload is too small; only icons are checked as pictures, while other types are
        // stored as they come.
        if (upload.data.empty())
            reply.code = bart::code::kTooSmall;
        else if (upload.type == bart::type::kBuddyIcon)
            reply.code = bart::CheckOwnIcon(upload.data);
        // A full store refuses only new hashes; re-uploading a stored picture still succeeds.
        if (reply.code == bart::code::kSuccess && !bartStore_.count(reply.id.hash) &&
            bartStore_.size() >= kMaxStoredItems)
            reply.code = bart::code::kTooBig;
        if (reply.code == bart::code::kSuccess)
            bartStore_[reply.id.hash] = upload.data;
        Reply(conn, reply, id);
        // Buddies who could not fetch the icon yet may now.
        Session* session = FindSession(user->key);
        std::optional<bart::Id> icon = IconOf(*user);
        // Watchers are told only when the uploaded picture is the user's current icon.
        if (reply.code == bart::code::kSuccess && session && icon && icon->hash == reply.id.hash)
            PresenceChanged(*session, Visible(*session));
    } else if (snac.Is(bart::kDownloadRequest)) {
        bart::DownloadRequest request;
        if (!DecodeRequest(conn, snac, request))
            return;
        bart::DownloadReply reply;
        reply.screenName = request.screenName;
        reply.id = request.id;
        auto found = bartStore_.find(request.id.hash);
        // An unknown hash is answered without data.
        if (found != bartStore_.end()) {
            reply.data = found->second;
            ++bartDownloads_;
        }
        Reply(conn, reply, id);
    } else {
        Error(conn, snac.group, id, snacerror::kInvalidSnac);
    }
}

// ---- sessions and presence ----

ServerCore::Session& ServerCore::StartSession(User& user, ConnId conn)
{
    // For a client session, the old connection gets a signed-on-elsewhere sign-off and closes, and
    // CloseConnection ends the old session. A scripted session is ended directly. The new session
    // then takes the map entry.
    if (Session* old = FindSession(user.key)) {
        // One session per account: the newer sign-on wins.
        Connection* oldConn = Find(old->conn);
        if (oldConn) {
            TlvList reason;
            reason.AddU16(signoff::kTagReason, signoff::kReasonSignedOnElsewhere);
            ByteWriter w;
            WriteTlvRest(w, reason);
            SendFrame(*oldConn, flap::kSignoff, w.Data());
            CloseConnection(*oldConn);
        } else {
            EndSession(user.key);
        }
    }
    auto session = std::make_unique<Session>();
    session->key = user.key;
    session->user = &user;
    session->conn = conn;
    session->signonTime = Now();
    Session& s = *session;
    sessions_[user.key] = std::move(session);
    return s;
}

void ServerCore::EndSession(const std::string& key)
{
    auto it = sessions_.find(key);
    if (it == sessions_.end())
        return;
    // Without its BOS session a user is in no room any more.
    for (ConnId room : chat_->ConnectionsOf(key))
        if (Connection* roomConn = Find(room))
            CloseConnection(*roomConn);
    // Moved out before the erase, so the session lives while its departure is announced.
    std::unique_ptr<Session> session = std::move(it->second);
    sessions_.erase(it);
    // Departures go out only if watchers could have seen an arrival.
    if (session->online && Visible(*session))
        AnnounceDeparture(*session);
}

void ServerCore::GoOnline(Session& session)
{
    // Online is set first, so AnnounceArrival sees the session as visible.
    session.online = true;
    AnnounceArrival(session);
    for (auto& [key, other] : sessions_)
        if (other.get() != &session && Visible(*other) && Watches(session, key))
            SendArrival(session, *other);
}

bool ServerCore::Visible(const Session& session) const
{
    return session.online && !(session.status & userinfo::kStatusInvisible);
}

bool ServerCore::Watches(const Session& watcher, const std::string& targetKey) const
{
    // Watching comes from the BUDDY set or a feedbag buddy, either one.
    return watcher.watched.count(targetKey) || watcher.user->feedbag.FindBuddy(targetKey);
}

UserInfo ServerCore::InfoOf(const Session& session) const
{
    UserInfo info;
    info.screenName = session.user->account.screenName;
    info.warningLevel = session.warningLevel;
    uint16_t flags = userinfo::kFlagFree;
    if (session.Away())
        flags |= userinfo::kFlagAway;
    info.tlvs.AddU32(userinfo::kTagSignonTime, session.signonTime);
    info.tlvs.AddU16(userinfo::kTagFlags, flags);
    info.tlvs.AddU32(userinfo::kTagStatus, session.status);
    if (session.idleSince) {
        // For example, idleSince 700 and now 1000 give 5 minutes; the value is capped at 0xFFFF.
        uint32_t minutes = (Now() - session.idleSince) / 60;
        info.tlvs.AddU16(userinfo::kTagIdleMinutes, static_cast<uint16_t>(std::min<uint32_t>(minutes, 0xFFFF)));
    }
    if (!session.caps.empty())
        info.tlvs.Add(userinfo::kTagCapabilities, EncodeCapabilities(session.caps));
    std::vector<bart::Id> items;
    // The icon comes first, then the inline items.
    if (std::optional<bart::Id> icon = IconOf(*session.user))
        items.push_back(*icon);
    items.insert(items.end(), session.inlineItems.begin(), session.inlineItems.end());
    if (!items.empty())
        info.tlvs.Add(userinfo::kTagBartIds, bart::EncodeIds(items));
    info.tlvs.AddU32(0x001E, 0);
    return info;
}

void ServerCore::AnnounceArrival(const Session& session)
{
    // An invisible session announces nothing.
    if (!Visible(session))
        return;
    for (auto& [key, watcher] : sessions_)
        if (watcher.get() != &session && watcher->online && Watches(*watcher, session.key))
            SendArrival(*watcher, session);
}

void ServerCore::AnnounceDeparture(const Session& session)
{
    // Someone kept apart never saw the arrival, so is not told of the departure.
    for (auto& [key, watcher] : sessions_)
        if (watcher.get() != &session && watcher->online && Watches(*watcher, session.key) &&
            !Blocked(key, session.key))
            SendDeparture(*watcher, session.key);
}

void ServerCore::SendArrival(Session& to, const Session& about)
{
    // Blocking either way suppresses the arrival.
    if (Blocked(to.key, about.key))
        return;
    SendToSession(to, MakeSnac(buddy::Arrived{InfoOf(about)}, kServerRequestId));
}

void ServerCore::SendDeparture(Session& to, const std::string& aboutKey)
{
    // Departures name the user in normalised form with a nearly empty block,
    // as the network's servers send them.
    buddy::Departed departed;
    // The normalised key, not the display form, names the user here.
    departed.user.screenName = aboutKey;
    departed.user.tlvs.AddU16(userinfo::kTagFlags, 0);
    SendToSession(to, MakeSnac(departed, kServerRequestId));
}

void ServerCore::PresenceChanged(Session& session, bool wasVisible)
{
    if (!session.online)
        return;
    // A visible session is re-announced so watchers get its new info; one that has just become
    // invisible departs.
    if (Visible(session))
        AnnounceArrival(session);
    else if (wasVisible)
        AnnounceDeparture(session);
}

bool ServerCore::Blocked(const std::string& aKey, const std::string& bKey) const
{
    const User* a = FindUser(aKey);
    const User* b = FindUser(bKey);
    // A user without an account blocks nobody.
    return (a && !a->feedbag.Allows(bKey)) || (b && !b->feedbag.Allows(aKey));
}

std::set<std::string> ServerCore::BlockedWith(const std::string& key) const
{
    std::set<std::string> blocked;
    // Only signed-on sessions are compared.
    for (const auto& [other, session] : sessions_)
        if (other != key && Blocked(key, other))
            blocked.insert(other);
    return blocked;
}

void ServerCore::BlockingChanged(const std::string& key, const std::set<std::string>& before)
{
    Session* self = FindSession(key);
    if (!self || !self->online)
        return;
    std::set<std::string> after = BlockedWith(key);
    // For each online session whose blocked state flipped, each side that watches the other hears
    // a departure or an arrival.
    for (auto& [otherKey, other] : sessions_) {
        if (otherKey == key || !other->online)
            continue;
        bool was = before.count(otherKey) != 0;
        bool now = after.count(otherKey) != 0;
        if (was == now)
            continue;
        // Each side hears of the other as it would of a sign-off or a sign-on.
        if (Watches(*self, otherKey) && Visible(*other)) {
            if (now)
                SendDeparture(*self, otherKey);
            else
                SendArrival(*self, *other);
        }
        if (Watches(*other, key) && Visible(*self)) {
            if (now)
                SendDeparture(*other, key);
            else
                SendArrival(*other, *self);
        }
    }
}

// ---- messages ----

bool ServerCore::StoreOffline(User& to, const Session& from, const icbm::ChannelMsgToHost& message)
{
    // A full store refuses the new message rather than dropping an old one.
    if (to.offline.size() >= kMaxStoredIms)
        return false;
    User::StoredIm stored;
    stored.from = from.user->account.screenName;
    stored.cookie = message.cookie;
    stored.channel = message.channel;
    stored.tlvs = message.tlvs;
    stored.tlvs.Remove(icbm::tag::kRequestHostAck);
    stored.tlvs.Remove(icbm::tag::kStoreOffline);
    stored.sentAt = Now();
    to.offline.push_back(std::move(stored));
    return true;
}

// Stored messages go out as ordinary ones whose sender block holds only the
// name, with the time they were sent; then the store is empty.
void ServerCore::DeliverStored(Connection& conn, User& user)
{
    std::deque<User::StoredIm> stored;
    // The store is emptied first, so messages from senders now blocked are dropped for good.
    stored.swap(user.offline);
    for (User::StoredIm& im : stored) {
        // Someone blocked since the message was sent does not get through later either.
        if (!user.feedbag.Allows(im.from))
            continue;
        icbm::ChannelMsgToClient out;
        out.cookie = im.cookie;
        out.channel = im.channel;
        out.sender.screenName = im.from;
        out.tlvs = std::move(im.tlvs);
        // The time the message was sent travels with it.
        out.tlvs.AddU32(icbm::tag::kSendTime, im.sentAt);
        SendSnac(conn, MakeSnac(out, kServerRequestId));
    }
}

void ServerCore::Deliver(Session& from, Session& to, icbm::ChannelMsgToClient message)
{
    // A client gets the SNAC itself. A scripted user records IM-channel messages only, so a
    // rendezvous sent to it goes nowhere.
    if (!to.Scripted()) {
        SendToSession(to, MakeSnac(message, kServerRequestId));
        return;
    }
    icbm::InstantMessage im;
    if (message.channel == icbm::channel::kIm && icbm::ImFromTlvs(message.tlvs, im))
        ScriptedReceived(to, from, im);
}

void ServerCore::ScriptedReceived(Session& to, const Session& from, const icbm::InstantMessage& im)
{
    InboxEntry entry;
    entry.kind = InboxEntry::Kind::Im;
    entry.from = from.user->account.screenName;
    entry.text = im.TextUtf8();
    entry.autoResponse = im.autoResponse;
    // The entry is recorded whether or not the demo answers.
    to.user->inbox.push_back(entry);
    // The demo's buddies answer people, never each other (two of them would
    // answer forever) and never an automatic reply.
    if (!demo_ || from.Scripted() || im.autoResponse)
        return;
    // Looked up again because from is const and the answer needs a mutable session.
    Session* sender = FindSession(from.key);
    if (!sender)
        return;
    if (to.Away()) {
        // An away buddy answers at once with its away message as an automatic reply, with no
        // typing.
        ScriptedReply(to, *sender, to.awayMessage, true);
        return;
    }
    // Like a person: typing shows at once, the answer follows a moment later.
    ScriptedTyping(to, *sender, icbm::typing::kBegun);
    // The answer waits typingPause, so the typing event shows first.
    Step answer{Step::Kind::Answer, to.key, sender->key, {}, false, false};
    answer.text = DemoAnswer(to, *sender, WithoutTags(entry.text), &answer.thenAway);
    Plan(script_.typingPause, std::move(answer));
}

std::string ServerCore::DemoAnswer(const Session& buddy, const Session& person, const std::string& text,
                                   bool* thenAway)
{
    const std::string word = CommandWord(text);
    if (word == "help") {
        std::string help =
            "I am a demo buddy on this local server. What I can do:<br>"
            "- I say back whatever you send me, after showing that I am typing.<br>"
            "- <b>help</b> shows this list.<br>"
            "- <b>away</b> makes me step away for a while; messages then get my away message.";
        if (script_.awayEvery.count() > 0)
            help += "<br>- Now and then I step away by myself and come back.";
        return help;
    }
    if (word == "away") {
        *thenAway = true;
        return "OK, I am stepping away for a while. Anything you send now gets my away message.";
    }
    if (word.empty())
        return "Your message had no text for me to say back.";
    // introduced_ holds buddy and person pairs, so the note is added only to the first echo each
    // person gets from each buddy.
    std::string answer = "You said: " + text;
    // The first echo to someone says what this buddy is, once.
    if (introduced_.insert({buddy.key, person.key}).second)
        answer += "<br>(I am a demo buddy: I say back what you send. Type <b>help</b> to see what else I do.)";
    return answer;
}

void ServerCore::ScriptedReply(Session& from, Session& to, const std::string& text, bool autoResponse)
{
    icbm::InstantMessage im = icbm::InstantMessage::FromUtf8(text);
    im.autoResponse = autoResponse;
    icbm::ChannelMsgToClient message;
    // Each scripted message gets a fresh random cookie.
    message.cookie = random_();
    message.sender = InfoOf(from);
    message.tlvs = icbm::ImToTlvs(im);
    Deliver(from, to, std::move(message));
}

void ServerCore::ScriptedTyping(Session& from, Session& to, uint16_t event)
{
    if (to.Scripted()) {
        QueueTyping(to, from, event);
        return;
    }
    icbm::ClientEvent notice;
    notice.screenName = from.user->account.screenName;
    notice.event = event;
    SendToSession(to, MakeSnac(notice, kServerRequestId));
}

void ServerCore::QueueTyping(Session& to, const Session& from, uint16_t event)
{
    InboxEntry entry;
    entry.kind = InboxEntry::Kind::Typing;
    entry.from = from.user->account.screenName;
    entry.typingEvent = event;
    to.user->inbox.push_back(entry);
}

// ---- the demo's later steps ----

void ServerCore::Plan(Clock::duration delay, Step step)
{
    // RunDue takes steps from the front, so the step due earliest runs first.
    steps_.emplace(clock_() + delay, std::move(step));
}

std::optional<ServerCore::Clock::time_point> ServerCore::NextDue() const
{
    if (steps_.empty())
        return std::nullopt;
    return steps_.begin()->first;
}

void ServerCore::RunDue()
{
    const Clock::time_point now = clock_();
    // A step that plans another already due runs it in this same pass.
    while (!steps_.empty() && steps_.begin()->first <= now) {
        Step step = std::move(steps_.begin()->second);
        steps_.erase(steps_.begin());
        RunStep(step);
    }
}

void ServerCore::RunStep(const Step& step)
{
    Session* buddy = FindSession(step.user);
    // Only a scripted session counts, so an account a client has signed on is never driven.
    const bool buddyOnline = buddy && buddy->online && buddy->Scripted();
    switch (step.kind) {
    case Step::Kind::Answer:
        // Whoever signed off in the meantime misses the answer.
        if (Session* person = FindSession(step.to); buddyOnline && person && person->online)
            ScriptedReply(*buddy, *person, step.text, false);
        if (step.thenAway && buddyOnline)
            StepAway(*buddy, false);
        break;
    // A skipped round is planned again when the step cycles, so the cycle goes on.
    case Step::Kind::StepAway:
        // Already away (asked to, or set through the control channel): skip this round.
        if (buddyOnline && !buddy->Away())
            StepAway(*buddy, step.cycle);
        else if (step.cycle)
            Plan(script_.awayEvery, step);
        break;
    // The away ends only if its message is still the script's own.
    case Step::Kind::ComeBack:
        // Only from the away this script set; an away message set through the
        // control channel stays.
        if (buddyOnline && buddy->awayMessage == script_.awayMessage) {
            std::string ignored;
            SetAway(buddy->key, std::string(), &ignored);
        }
        // A cycling buddy plans its next away.
        if (step.cycle)
            Plan(script_.awayEvery, Step{Step::Kind::StepAway, step.user, {}, {}, false, true});
        break;
    }
}

void ServerCore::StepAway(Session& session, bool cycle)
{
    std::string ignored;
    SetAway(session.key, script_.awayMessage, &ignored);
    // Each away plans its own end awayFor later.
    Plan(script_.awayFor, Step{Step::Kind::ComeBack, session.key, {}, {}, false, cycle});
}

// ---- scripting ----

ServerCore::User* ServerCore::AccountNamed(const std::string& name, std::string* error)
{
    User* user = FindUser(name);
    if (!user)
        *error = "no account " + name;
    return user;
}

ServerCore::Session* ServerCore::SessionNamed(const std::string& name, std::string* error)
{
    Session* session = FindSession(name);
    if (!session)
        *error = name + " is not signed on";
    return session;
}

std::pair<ServerCore::Session*, ServerCore::Session*> ServerCore::BothOnline(const std::string& from,
                                                                           const std::string& to,
                                                                           std::string* error)
{
    Session* sender = FindSession(from);
    Session* target = FindSession(to);
    // Both must be online; the error names whichever is not.
    if (!sender || !sender->online) {
        *error = from + " is not signed on";
        return {};
    }
    if (!target || !target->online) {
        *error = to + " is not signed on";
        return {};
    }
    return {sender, target};
}

bool ServerCore::SignOn(const std::string& name, std::string* error)
{
    User* user = AccountNamed(name, error);
    if (!user)
        return false;
    // A second sign-on of the same account is refused here, unlike a client's.
    if (FindSession(name)) {
        *error = user->account.screenName + " is already signed on";
        return false;
    }
    // Connection 0 marks the session as scripted.
    GoOnline(StartSession(*user, 0));
    return true;
}

bool ServerCore::SignOff(const std::string& name, std::string* error)
{
    Session* session = SessionNamed(name, error);
    if (!session)
        return false;
    // A client gets a sign-off frame before its connection closes; a scripted session just ends.
    if (Connection* conn = Find(session->conn)) {
        SendFrame(*conn, flap::kSignoff, {});
        CloseConnection(*conn);
    } else {
        EndSession(session->key);
    }
    return true;
}

bool ServerCore::SetAway(const std::string& name, const std::string& message, std::string* error)
{
    Session* session = SessionNamed(name, error);
    if (!session)
        return false;
    bool wasVisible = Visible(*session);
    session->awayMessage = message;
    session->awayMime = locate::kDefaultMime;
    PresenceChanged(*session, wasVisible);
    return true;
}

bool ServerCore::SetIdle(const std::string& name, uint32_t minutes, std::string* error)
{
    Session* session = SessionNamed(name, error);
    if (!session)
        return false;
    bool wasVisible = Visible(*session);
    uint32_t now = Now();
    // For example, 5 minutes at now 1000 gives 700; at least 1, since 0 means active.
    session->idleSince = minutes == 0 ? 0 : now - std::min<uint32_t>(minutes * 60, now - 1);
    PresenceChanged(*session, wasVisible);
    return true;
}

bool ServerCore::SetProfile(const std::string& name, const std::string& html, std::string* error)
{
    User* user = AccountNamed(name, error);
    if (!user)
        return false;
    // Stored without a presence change, since the profile is not in InfoOf.
    user->account.profile = html;
    user->profileMime = locate::kDefaultMime;
    if (listChanged_)
        listChanged_();
    return true;
}

bool ServerCore::SetStatusItem(const std::string& name, uint16_t type, const std::string& text, std::string* error)
{
    Session* session = SessionNamed(name, error);
    if (!session)
        return false;
    bart::Id item;
    // The text is refused when it does not fit an inline item.
    if (!bart::EncodeInline(text, item, type)) {
        if (error)
            *error = "text too long";
        return false;
    }
    SetInlineItem(*session, item);
    PresenceChanged(*session, Visible(*session));
    return true;
}

bool ServerCore::SendIm(const std::string& from, const std::string& to, const std::string& text,
                        bool autoResponse, std::string* error)
{
    auto [sender, target] = BothOnline(from, to, error);
    if (!sender)
        return false;
    ScriptedReply(*sender, *target, text, autoResponse);
    return true;
}

bool ServerCore::SendRendezvous(const std::string& from, const std::string& to, uint64_t cookie, const Bytes& block,
                                std::string* error)
{
    auto [sender, target] = BothOnline(from, to, error);
    if (!sender)
        return false;
    icbm::ChannelMsgToClient message;
    message.cookie = cookie;
    message.channel = icbm::channel::kRendezvous;
    message.sender = InfoOf(*sender);
    message.tlvs.Add(icbm::tag::kRendezvousData, block);
    // A scripted target drops rendezvous messages, as Deliver keeps only the IM channel.
    Deliver(*sender, *target, std::move(message));
    return true;
}

bool ServerCore::SendTyping(const std::string& from, const std::string& to, uint16_t event, std::string* error)
{
    auto [sender, target] = BothOnline(from, to, error);
    if (!sender)
        return false;
    ScriptedTyping(*sender, *target, event);
    return true;
}

bool ServerCore::AddBuddy(const std::string& owner, const std::string& group, const std::string& buddy,
                          std::string* error)
{
    User* user = AccountNamed(owner, error);
    if (!user)
        return false;
    if (group.empty() || buddy.empty()) {
        *error = "a group and a buddy are needed";
        return false;
    }
    feedbag::FeedbagList& list = user->feedbag;
    std::set<std::string> before = BuddyKeys(*user);
    std::vector<feedbag::Item> inserted;
    std::vector<feedbag::Item> updated;

    const feedbag::Item* existing = list.FindGroup(group);
    // A missing group gets a new id; 0 from either allocator means the list is full.
    uint16_t groupId = existing ? existing->groupId : list.NewGroupId();
    // The same buddy may be in another group, but not twice in one.
    if (existing && list.FindBuddy(buddy, groupId)) {
        *error = buddy + " is already in " + group;
        return false;
    }
    uint16_t itemId = list.NewItemId();
    if (groupId == 0 || itemId == 0) {
        *error = "the list is full";
        return false;
    }
    // A new group joins the root's order; without a root, one is created and put first among the
    // inserts.
    if (!existing) {
        list.Insert(feedbag::Item::Group(group, groupId, {}));
        inserted.push_back(*list.Find(groupId, 0));
        if (feedbag::Item* root = list.Find(0, 0)) {
            std::vector<uint16_t> order = root->Order();
            order.push_back(groupId);
            root->SetOrder(order);
            updated.push_back(*root);
        } else {
            list.Insert(feedbag::Item::Root({groupId}));
            inserted.insert(inserted.begin(), *list.Find(0, 0));
        }
    }
    list.Insert(feedbag::Item::Buddy(buddy, groupId, itemId));
    inserted.push_back(*list.Find(groupId, itemId));
    feedbag::Item* groupItem = list.Find(groupId, 0);
    std::vector<uint16_t> members = groupItem->Order();
    members.push_back(itemId);
    groupItem->SetOrder(members);
    // The group's new order leads the updates, ahead of any root change.
    updated.insert(updated.begin(), *groupItem);
    user->feedbagModified = Now();

    // Inserts first, then the updated orders that name them.
    SendListCluster(*user,
                    {ItemListSnac<feedbag::InsertItems>(inserted), ItemListSnac<feedbag::UpdateItems>(updated)});
    ListEdited(*user, before);
    return true;
}

bool ServerCore::RemoveBuddy(const std::string& owner, const std::string& buddy, std::string* error)
{
    User* user = AccountNamed(owner, error);
    if (!user)
        return false;
    feedbag::FeedbagList& list = user->feedbag;
    std::set<std::string> before = BuddyKeys(*user);
    std::vector<feedbag::Item> removed;
    // Every copy is removed, in every group.
    while (const feedbag::Item* item = list.FindBuddy(buddy)) {
        removed.push_back(*item);
        list.Remove(item->groupId, item->itemId);
    }
    if (removed.empty()) {
        *error = buddy + " is not on the list of " + owner;
        return false;
    }
    std::vector<feedbag::Item> updated;
    for (const feedbag::Item& item : removed) {
        // A group already gone is skipped.
        feedbag::Item* group = list.Find(item.groupId, 0);
        if (!group)
            continue;
        std::vector<uint16_t> members = group->Order();
        members.erase(std::remove(members.begin(), members.end(), item.itemId), members.end());
        group->SetOrder(members);
        updated.push_back(*group);
    }
    user->feedbagModified = Now();
    std::vector<Snac> lists{ItemListSnac<feedbag::DeleteItems>(removed)};
    // Update SNACs are sent only when a group's order changed.
    if (!updated.empty())
        lists.push_back(ItemListSnac<feedbag::UpdateItems>(updated));
    SendListCluster(*user, lists);
    ListEdited(*user, before);
    return true;
}

bool ServerCore::Drop(const std::string& name, std::string* error)
{
    Session* session = SessionNamed(name, error);
    if (!session)
        return false;
    Connection* conn = Find(session->conn);
    if (!conn) {
        *error = session->user->account.screenName + " has no connection to drop";
        return false;
    }
    // Queued output is discarded, so the client sees the connection die without a sign-off.
    conn->output.clear();
    CloseConnection(*conn);
    return true;
}

bool ServerCore::Deny(const std::string& owner, const std::string& name, std::string* error)
{
    User* user = AccountNamed(owner, error);
    if (!user)
        return false;
    // A name that normalises to nothing is refused.
    if (NormalizeScreenName(name).empty()) {
        *error = "a screen name is needed";
        return false;
    }
    feedbag::FeedbagList& list = user->feedbag;
    if (list.FindInClass(feedbag::itemclass::kDeny, name)) {
        *error = name + " is already denied";
        return false;
    }
    std::set<std::string> blockedBefore = BlockedWith(user->key);
    std::vector<Snac> lists;
    const uint16_t denyId = list.NewItemId();
    if (denyId == 0) {
        *error = "the list is full";
        return false;
    }
    list.Insert(feedbag::Item::Deny(name, denyId));
    lists.push_back(ItemListSnac<feedbag::InsertItems>({*list.Find(0, denyId)}));
    // The PD mode becomes deny-some. Without a PD item and with no id left, the deny item is
    // inserted but the mode is not set.
    if (const feedbag::Item* info = list.PdInfo()) {
        feedbag::Item updated = feedbag::Item::PdInfo(info->itemId, feedbag::pdmode::kDenySome);
        list.Update(updated);
        lists.push_back(ItemListSnac<feedbag::UpdateItems>({updated}));
    } else if (const uint16_t infoId = list.NewItemId()) {
        list.Insert(feedbag::Item::PdInfo(infoId, feedbag::pdmode::kDenySome));
        lists.push_back(ItemListSnac<feedbag::InsertItems>({*list.Find(0, infoId)}));
    }
    user->feedbagModified = Now();
    SendListCluster(*user, lists);
    BlockingChanged(user->key, blockedBefore);
    if (listChanged_)
        listChanged_();
    return true;
}

bool ServerCore::Stall(const std::string& name, std::string* error)
{
    Session* session = SessionNamed(name, error);
    if (!session)
        return false;
    Connection* conn = Find(session->conn);
    if (!conn || conn->closing) {
        *error = session->user->account.screenName + " has no connection to stall";
        return false;
    }
    // SNACs from now on are counted and left unanswered.
    conn->stalled = true;
    return true;
}

bool ServerCore::SetBuddyIcon(const std::string& name, const Bytes& picture, std::string* error)
{
    User* user = AccountNamed(name, error);
    if (!user)
        return false;
    Session* session = FindSession(user->key);
    // A client-signed-on user is refused because its client sets the icon.
    if (session && !session->Scripted()) {
        *error = user->account.screenName + " is signed on by a client, which sets its own icon";
        return false;
    }
    const Bytes hash = bart::HashOf(picture);
    // An empty picture removes the icon item.
    if (!picture.empty()) {
        if (bart::CheckOwnIcon(picture) != bart::code::kSuccess) {
            *error = "not a picture the network takes as a buddy icon";
            return false;
        }
        if (!bartStore_.count(hash) && bartStore_.size() >= kMaxStoredItems) {
            *error = "the icon store is full";
            return false;
        }
    }
    feedbag::FeedbagList& list = user->feedbag;
    const feedbag::Item* existing = nullptr;
    for (const feedbag::Item& item : list.items)
        if (item.classId == feedbag::itemclass::kBart && item.name == bart::kIconItemName)
            existing = &item;
    std::optional<bart::Id> before = IconOf(*user);
    if (picture.empty()) {
        if (existing)
            list.Remove(existing->groupId, existing->itemId);
    } else {
        feedbag::Item item;
        item.name = bart::kIconItemName;
        item.classId = feedbag::itemclass::kBart;
        // An existing icon item keeps its id.
        item.itemId = existing ? existing->itemId : list.NewItemId();
        if (item.itemId == 0) {
            *error = "the list is full";
            return false;
        }
        item.attributes.Add(feedbag::attr::kBartInfo, bart::EncodeItemInfo(bart::flag::kCustom, hash));
        // The old item is removed before the new one goes in.
        if (existing)
            list.Remove(existing->groupId, existing->itemId);
        list.Insert(item);
        bartStore_[hash] = picture;
    }
    user->feedbagModified = Now();
    if (session && IconOf(*user) != before)
        PresenceChanged(*session, Visible(*session));
    if (listChanged_)
        listChanged_();
    return true;
}

bool ServerCore::Migrate(const std::string& name, std::string* error)
{
    Session* session = SessionNamed(name, error);
    if (!session)
        return false;
    Connection* conn = Find(session->conn);
    if (!conn || conn->closing) {
        *error = session->user->account.screenName + " has no connection to move";
        return false;
    }
    // The client answers the pause with a pause ack; OnOservice then sends the migrate SNAC with a
    // migration cookie.
    conn->pausing = true;
    Reply(*conn, oservice::PauseRequest{}, kServerRequestId);
    return true;
}

WireCounts ServerCore::CountsOf(const std::string& name) const
{
    const User* user = FindUser(name);
    return user ? user->counts : WireCounts{};
}

bool ServerCore::IsOnline(const std::string& name) const
{
    const Session* session = FindSession(name);
    return session && session->online;
}

std::vector<std::string> ServerCore::OnlineUsers() const
{
    std::vector<std::string> names;
    // Only sessions that are online are listed, with " (away)" after those that are away.
    for (const auto& [key, session] : sessions_)
        if (session->online)
            names.push_back(session->user->account.screenName + (session->Away() ? " (away)" : ""));
    return names;
}

std::vector<std::string> ServerCore::ListOf(const std::string& name) const
{
    std::vector<std::string> lines;
    const User* user = FindUser(name);
    if (!user)
        return lines;
    for (const feedbag::Item* group : user->feedbag.Groups()) {
        lines.push_back(group->name);
        for (const feedbag::Item* buddy : user->feedbag.Buddies(group->groupId))
            lines.push_back("  " + buddy->name);
    }
    return lines;
}

bool ServerCore::HasAccount(const std::string& name) const
{
    return FindUser(name) != nullptr;
}

std::vector<InboxEntry> ServerCore::TakeInbox(const std::string& name)
{
    std::vector<InboxEntry> entries;
    if (User* user = FindUser(name)) {
        // Taking empties the inbox.
        entries.assign(user->inbox.begin(), user->inbox.end());
        user->inbox.clear();
    }
    return entries;
}

bool ServerCore::InboxEmpty(const std::string& name) const
{
    const User* user = FindUser(name);
    // An unknown account counts as empty.
    return !user || user->inbox.empty();
}

} // namespace oscar::server
