/*
 * Carries out one line of the text control protocol against a ServerCore. The first token picks
 * the command. Names and other single arguments are read with NextToken, which accepts "quoted
 * phrases". Free text such as messages, profiles and icon bytes is taken whole from the rest of
 * the line. Each command calls one ServerCore method, or a few queries. The reply is any listing
 * lines followed by a final "ok" or "error <reason>" line, and quit and shutdown are reported as
 * flags in the result for the caller to act on.
 */
#include "tools/oscar-server/ControlCommands.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace oscar::server {

namespace {

// Sent verbatim by "help", followed by the usual "ok" line.
const char kHelp[] =
    "signon <name>                    sign a scripted user on\n"
    "signoff <name>                   sign a scripted user off (or disconnect a client)\n"
    "away <name> <message>            set an away message\n"
    "back <name>                      clear the away message\n"
    "idle <name> <minutes>            set idle time (0: active)\n"
    "profile <name> <html>            set the profile\n"
    "status <name> <text>             set the status text (empty: clear it)\n"
    "statuslink <name> <address>      set the status link (empty: clear it)\n"
    "icon <name> <hex>                give an account not signed on by a client a buddy icon:\n"
    "                                 the picture file's bytes in hex (nothing: take it away)\n"
    "im <from> <to> <text>            send an IM\n"
    "autoim <from> <to> <text>        send an automatic (away) reply\n"
    "typing <from> <to> begun|paused|finished\n"
    "inbox <name>                     what a scripted user received (and forget it)\n"
    "addbuddy <owner> <group> <buddy> add a buddy to a stored list\n"
    "delbuddy <owner> <buddy>         remove a buddy from a stored list\n"
    "deny <owner> <name>              block someone as another instance of the owner would\n"
    "list <name>                      a stored buddy list\n"
    "drop <name>                      end a client's connection as a network failure would\n"
    "migrate <name>                   move a client's session to a new connection (pause, migrate)\n"
    "stall <name>                     a client's connection takes its SNACs and answers none\n"
    "counts <name>                    what a user's connections sent: snac <group>,<sub> <count>,\n"
    "                                 keepalive, ratewarnings and dropped counts\n"
    "rate <class> <window> <clear> <alert> <limit> <disconnect> <max>\n"
    "                                 replace a rate class (for connections made afterwards)\n"
    "online                           who is signed on\n"
    "quit                             close this control connection\n"
    "shutdown                         stop the server\n";

// Skips spaces and tabs only; other whitespace stays.
void SkipSpaces(std::string_view& rest)
{
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
}

// One word, or a "quoted phrase". False when nothing is left.
bool NextToken(std::string_view& rest, std::string& token)
{
    // Takes a word up to the next space or tab, or a quoted phrase without its quotes. For
    // example, from "Jo Ann" hi with the name quoted, the token is Jo Ann and " hi" remains. A
    // quote that is never closed takes the rest of the line. An empty pair of quotes gives an
    // empty token but still returns true.
    SkipSpaces(rest);
    token.clear();
    if (rest.empty())
        return false;
    if (rest.front() == '"') {
        size_t end = rest.find('"', 1);
        if (end == std::string_view::npos)
            end = rest.size();
        token.assign(rest.substr(1, end - 1));
        // A closing quote is consumed as well; without one, the whole remainder has already gone
        // into the token.
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        return true;
    }
    size_t end = rest.find_first_of(" \t");
    if (end == std::string_view::npos)
        end = rest.size();
    token.assign(rest.substr(0, end));
    rest.remove_prefix(end);
    return true;
}

// Free text: leading spaces and tabs are removed, as are trailing spaces and carriage returns.
// Everything in between, quotes included, stays as typed.
std::string RestOfLine(std::string_view rest)
{
    SkipSpaces(rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r'))
        rest.remove_suffix(1);
    return std::string(rest);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Pairs of hex digits; false for an odd count or anything else.
bool ParseHex(const std::string& text, Bytes& bytes)
{
    bytes.clear();
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// Names holding a space are quoted so a listed name can be given back to a command as one token.
std::string Quote(const std::string& name)
{
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

} // namespace

ControlResult RunControlCommand(ServerCore& core, const std::string& line)
{
    ControlResult result;
    std::string_view rest(line);
    std::string command, a, b, c;
    std::string error;
    // Appends the closing "ok" or "error" line and returns a copy of the result. Every path ends
    // here, so a reply always ends with that line.
    auto ok = [&](bool succeeded) {
        result.text += succeeded ? std::string("ok\n") : "error " + error + "\n";
        return result;
    };
    // Puts the expected form into error and fails through ok.
    auto usage = [&](const char* text) {
        error = std::string("usage: ") + text;
        return ok(false);
    };

    if (!NextToken(rest, command))
        return usage("a command; \"help\" lists them");

    if (command == "help") {
        result.text = kHelp;
        return ok(true);
    }
    if (command == "quit") {
        result.quit = true;
        return ok(true);
    }
    if (command == "shutdown") {
        result.shutdown = true;
        return ok(true);
    }
    if (command == "online") {
        for (const std::string& name : core.OnlineUsers())
            result.text += "online " + name + "\n";
        return ok(true);
    }
    // signon, signoff and back report an unknown name through the core's own error. inbox and list
    // check the account here first.
    if (command == "signon" || command == "signoff" || command == "back" || command == "inbox" ||
        command == "list") {
        if (!NextToken(rest, a))
            return usage((command + " <name>").c_str());
        if (command == "signon")
            return ok(core.SignOn(a, &error));
        if (command == "signoff")
            return ok(core.SignOff(a, &error));
        // back is SetAway with an empty message.
        if (command == "back")
            return ok(core.SetAway(a, "", &error));
        if (!core.HasAccount(a)) {
            error = "no account " + a;
            return ok(false);
        }
        if (command == "list") {
            for (const std::string& entry : core.ListOf(a))
                result.text += (entry.rfind("  ", 0) == 0 ? "buddy " + entry.substr(2) : "group " + entry) + "\n";
            return ok(true);
        }
        // Typing entries print as "typing <from> <event>". Messages print as "im" or "autoim" with
        // the sender, then the text unquoted.
        for (const InboxEntry& entry : core.TakeInbox(a)) {
            if (entry.kind == InboxEntry::Kind::Typing) {
                static const char* const events[] = {"finished", "paused", "begun"};
                // typingEvent indexes the table: 0 is finished, 1 is paused, 2 is begun. Any value
                // from 3 up prints "unknown".
                const char* name = entry.typingEvent < 3 ? events[entry.typingEvent] : "unknown";
                result.text += "typing " + Quote(entry.from) + " " + name + "\n";
            } else {
                result.text += (entry.autoResponse ? "autoim " : "im ") + Quote(entry.from) + " " + entry.text + "\n";
            }
        }
        return ok(true);
    }
    // drop, stall and migrate leave an unknown name to the core; counts checks the account here.
    if (command == "drop" || command == "migrate" || command == "counts" || command == "stall") {
        if (!NextToken(rest, a))
            return usage((command + " <name>").c_str());
        if (command == "drop")
            return ok(core.Drop(a, &error));
        if (command == "stall")
            return ok(core.Stall(a, &error));
        if (command == "migrate")
            return ok(core.Migrate(a, &error));
        if (!core.HasAccount(a)) {
            error = "no account " + a;
            return ok(false);
        }
        const WireCounts counts = core.CountsOf(a);
        for (const auto& [id, count] : counts.snacs) {
            char line[48];
            // Group and subtype each print as two hex digits, for example "snac 0E,05 3".
            std::snprintf(line, sizeof line, "snac %02X,%02X %u\n", id.first, id.second, count);
            result.text += line;
        }
        result.text += "keepalive " + std::to_string(counts.keepAlives) + "\n";
        result.text += "ratewarnings " + std::to_string(counts.rateWarnings) + "\n";
        result.text += "dropped " + std::to_string(counts.dropped) + "\n";
        return ok(true);
    }
    if (command == "rate") {
        const char* form = "rate <class> <window> <clear> <alert> <limit> <disconnect> <max>";
        unsigned long values[7];
        // Each of the seven tokens must be a whole decimal number. A missing token, trailing
        // characters, or a value past 32 bits where unsigned long is wider gives the usage line.
        // Tokens after the seventh are ignored.
        for (unsigned long& value : values) {
            char* end = nullptr;
            if (!NextToken(rest, a))
                return usage(form);
            value = std::strtoul(a.c_str(), &end, 10);
            if (*end != '\0' || value > 0xFFFFFFFFul)
                return usage(form);
        }
        // The class must fall in 1 to 65535 and the window must not be 0; the other values may be
        // 0.
        if (values[0] == 0 || values[0] > 0xFFFF || values[1] == 0)
            return usage(form);
        // Values go into RateLimit in the order typed: class, window, clear, alert, limit,
        // disconnect, max.
        RateLimit limit;
        limit.id = static_cast<uint16_t>(values[0]);
        limit.window = static_cast<uint32_t>(values[1]);
        limit.clear = static_cast<uint32_t>(values[2]);
        limit.alert = static_cast<uint32_t>(values[3]);
        limit.limit = static_cast<uint32_t>(values[4]);
        limit.disconnect = static_cast<uint32_t>(values[5]);
        limit.max = static_cast<uint32_t>(values[6]);
        core.SetRateLimit(limit);
        return ok(true);
    }
    if (command == "away" || command == "profile") {
        if (!NextToken(rest, a))
            return usage((command + " <name> <text>").c_str());
        // Profile text may be empty. An away message may not, since clearing it is what "back"
        // does.
        std::string text = RestOfLine(rest);
        if (command == "profile")
            return ok(core.SetProfile(a, text, &error));
        if (text.empty())
            return usage("away <name> <message>");
        return ok(core.SetAway(a, text, &error));
    }
    if (command == "status" || command == "statuslink") {
        if (!NextToken(rest, a))
            return usage((command + " <name> <text>").c_str());
        // Both commands set one status item of the matching type, and empty text is passed on
        // unchanged.
        uint16_t type = command == "status" ? bart::type::kStatusText : bart::type::kStatusLink;
        return ok(core.SetStatusItem(a, type, RestOfLine(rest), &error));
    }
    if (command == "icon") {
        if (!NextToken(rest, a))
            return usage("icon <name> <hex>");
        Bytes picture;
        // The hex is the whole rest of the line, so any space inside it makes ParseHex fail.
        if (!ParseHex(RestOfLine(rest), picture))
            return usage("icon <name> <hex>: the picture's bytes as pairs of hex digits");
        return ok(core.SetBuddyIcon(a, picture, &error));
    }
    if (command == "idle") {
        if (!NextToken(rest, a) || !NextToken(rest, b))
            return usage("idle <name> <minutes>");
        char* end = nullptr;
        unsigned long minutes = std::strtoul(b.c_str(), &end, 10);
        // The minutes must be a whole decimal number no larger than 100000; 0 is accepted.
        if (*end != '\0' || minutes > 100000)
            return usage("idle <name> <minutes>");
        return ok(core.SetIdle(a, static_cast<uint32_t>(minutes), &error));
    }
    if (command == "im" || command == "autoim") {
        if (!NextToken(rest, a) || !NextToken(rest, b))
            return usage((command + " <from> <to> <text>").c_str());
        // The message is the rest of the line as typed, so only the two names may be quoted.
        std::string text = RestOfLine(rest);
        if (text.empty())
            return usage((command + " <from> <to> <text>").c_str());
        return ok(core.SendIm(a, b, text, command == "autoim", &error));
    }
    if (command == "typing") {
        if (!NextToken(rest, a) || !NextToken(rest, b) || !NextToken(rest, c))
            return usage("typing <from> <to> begun|paused|finished");
        uint16_t event;
        // Only these three words are accepted, each mapped to its typing constant.
        if (c == "begun")
            event = icbm::typing::kBegun;
        else if (c == "paused")
            event = icbm::typing::kPaused;
        else if (c == "finished")
            event = icbm::typing::kFinished;
        else
            return usage("typing <from> <to> begun|paused|finished");
        return ok(core.SendTyping(a, b, event, &error));
    }
    if (command == "addbuddy") {
        if (!NextToken(rest, a) || !NextToken(rest, b) || !NextToken(rest, c))
            return usage("addbuddy <owner> <group> <buddy>");
        return ok(core.AddBuddy(a, b, c, &error));
    }
    if (command == "deny") {
        if (!NextToken(rest, a) || !NextToken(rest, b))
            return usage("deny <owner> <name>");
        return ok(core.Deny(a, b, &error));
    }
    if (command == "delbuddy") {
        if (!NextToken(rest, a) || !NextToken(rest, b))
            return usage("delbuddy <owner> <buddy>");
        return ok(core.RemoveBuddy(a, b, &error));
    }
    // Anything else is reported as unknown, including a known command typed in other letter case,
    // since every comparison is case-sensitive.
    error = "unknown command \"" + command + "\"; \"help\" lists them";
    return ok(false);
}

} // namespace oscar::server
