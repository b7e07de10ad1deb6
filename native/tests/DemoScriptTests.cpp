// The demo's scripted buddies on the core, with the core's clock driven by
// hand: typing first, the answer after the pause, "help" and "away", the
// regular round of stepping away and coming back, and people who leave
// before an answer is due. What Alice's client receives is written down as
// a transcript, one line per event, so each step is compared whole.
#include "native/tests/TestClient.h"
#include "tools/oscar-server/ServerCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace oscar;
using namespace oscar::server;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {

// Alice lists both scripted buddies and Bob lists only Echo Bot, so Bob's transcript shows Echo
// Bot's events alone; Busy Bee's script line puts it away from the start, which is why it always
// arrives as "(away)".
const char kAccounts[] =
    "account Alice\npassword alicepw\ngroup Buddies\nbuddy Echo Bot\nbuddy Busy Bee\n"
    "account Bob\npassword bobpw\ngroup Buddies\nbuddy Echo Bot\n"
    "account Echo Bot\npassword echopw\nscript online\n"
    "account Busy Bee\npassword busypw\nscript away Gone fishing\n";

// Added after the echoed text only on the first echo to each person; later echoes to the same
// person are the text alone.
const char kIntroduction[] =
    "<br>(I am a demo buddy: I say back what you send. Type <b>help</b> to see what else I do.)";
const char kHelp[] =
    "I am a demo buddy on this local server. What I can do:<br>"
    "- I say back whatever you send me, after showing that I am typing.<br>"
    "- <b>help</b> shows this list.<br>"
    "- <b>away</b> makes me step away for a while; messages then get my away message.";
const char kStepAwayAnswer[] = "OK, I am stepping away for a while. Anything you send now gets my away message.";

class DemoScriptTest : public ::testing::Test {
protected:
    // Builds a fresh core for every call, so each case in a loop starts with no pending answers
    // and with the introduction not yet said to anyone. Alice is dropped before the core is
    // replaced, and the clock is set before the scripted accounts start, so whatever they plan is
    // timed on the test's `now`.
    void Start(DemoScript demo)
    {
        script = demo;
        alice.reset();                   // it talks to the old core
        std::vector<Account> accounts;
        std::string error;
        ASSERT_TRUE(ParseAccounts(kAccounts, accounts, &error)) << error;
        core = std::make_unique<ServerCore>(accounts);
        // The lambda reads the member on every call, so moving `now` in Advance is all it takes to
        // move the core's time.
        core->SetClock([this] { return now; });
        core->SetDemo(true, script);
        core->StartScriptedAccounts();
        alice = SignOn("Alice", "alicepw");
        // Both scripted buddies are already on when Alice signs on, so she receives their arrivals
        // at once.
        EXPECT_EQ((Lines{"arrived Busy Bee (away)", "arrived Echo Bot"}), Transcript(*alice));
    }

    // Logs in, then signs on to BOS with that login's result; failures are recorded against the
    // name, but the client is returned either way.
    std::unique_ptr<TestClient> SignOn(const std::string& name, const std::string& password)
    {
        auto client = std::make_unique<TestClient>(*core);
        bucp::LoginResponse login = client->Login(0, name, password);
        EXPECT_TRUE(login.Succeeded()) << name;
        EXPECT_TRUE(client->SignOnBos(login)) << name;
        return client;
    }

    // The cookie is a fixed value; `to` is passed as written, so a test can address a buddy by
    // another spelling of its name.
    static void Say(TestClient& from, const std::string& to, const std::string& html)
    {
        from.Send(icbm::MakeImToHost(0x0102030405060708ull, to, icbm::InstantMessage::FromUtf8(html)));
    }

    // Runs only what is due at the new time; Advance(0ms) runs what is due now, which is how a
    // zero typing pause gets its answer.
    void Advance(std::chrono::milliseconds by)
    {
        now += by;
        core->RunDue();
    }

    // Everything of interest the client has received since last asked, in order.
    static Lines Transcript(TestClient& client)
    {
        // A wait of 0 drains only what has already arrived, and the loop stops at the first empty
        // read.
        Lines lines;
        Snac snac;
        while (client.ExpectAny({icbm::kClientEvent, icbm::kChannelMsgToClient, buddy::kArrived, buddy::kDeparted},
                                snac, 0)) {
            if (icbm::ClientEvent typing; snac.Is(icbm::kClientEvent) && Decode(snac.body, typing)) {
                // Indexed by the event code: 0 finished, 1 paused, 2 begun; any code from 3 up
                // prints "?".
                const char* events[] = {"finished", "paused", "begun"};
                lines.push_back("typing " + typing.screenName + " " +
                                (typing.event < 3 ? events[typing.event] : "?"));
            } else if (icbm::ChannelMsgToClient message; snac.Is(icbm::kChannelMsgToClient) &&
                                                         Decode(snac.body, message)) {
                icbm::InstantMessage im;
                EXPECT_TRUE(icbm::ImFromTlvs(message.tlvs, im));
                lines.push_back(std::string(im.autoResponse ? "auto " : "im ") + message.sender.screenName + ": " +
                                im.TextUtf8());
            } else if (buddy::Arrived arrived; snac.Is(buddy::kArrived) && Decode(snac.body, arrived)) {
                lines.push_back("arrived " + arrived.user.screenName + (arrived.user.IsAway() ? " (away)" : ""));
            } else if (buddy::Departed departed; snac.Is(buddy::kDeparted) && Decode(snac.body, departed)) {
                lines.push_back("departed " + departed.user.screenName);
            } else {
                // A SNAC of a wanted kind that fails to decode still produces a line, so the
                // comparison fails and shows its subgroup.
                lines.push_back("undecodable " + std::to_string(snac.subgroup));
            }
        }
        return lines;
    }

    DemoScript script;
    // Moved only by Advance; the core sees it through the clock set in Start.
    ServerCore::Clock::time_point now{std::chrono::hours(1)};
    std::unique_ptr<ServerCore> core;
    std::unique_ptr<TestClient> alice;
};

TEST_F(DemoScriptTest, ShowsTypingThenAnswersAfterThePause)
{
    DemoScript demo;
    demo.typingPause = 1500ms;
    Start(demo);
    EXPECT_FALSE(core->NextDue());

    Say(*alice, "Echo Bot", "<HTML><BODY>Is anyone there?</BODY></HTML>");
    EXPECT_EQ(Lines{"typing Echo Bot begun"}, Transcript(*alice));
    ASSERT_TRUE(core->NextDue());
    // The answer is planned for exactly the pause after the message: 1499ms later nothing has
    // arrived, and one more millisecond delivers it.
    EXPECT_EQ(now + 1500ms, *core->NextDue());
    Advance(1499ms);
    EXPECT_EQ(Lines{}, Transcript(*alice));
    Advance(1ms);
    EXPECT_EQ(Lines{"im Echo Bot: You said: Is anyone there?" + std::string(kIntroduction)}, Transcript(*alice));
    EXPECT_FALSE(core->NextDue());

    // Said once per person: the next echo is the text alone, and Bob hears it on his first.
    Say(*alice, "echobot", "Second");
    Advance(1500ms);
    EXPECT_EQ((Lines{"typing Echo Bot begun", "im Echo Bot: You said: Second"}), Transcript(*alice));
    auto bob = SignOn("Bob", "bobpw");
    Transcript(*bob);
    Say(*bob, "Echo Bot", "Hi");
    Advance(1500ms);
    EXPECT_EQ((Lines{"typing Echo Bot begun", "im Echo Bot: You said: Hi" + std::string(kIntroduction)}),
              Transcript(*bob));

    // Two quick messages: two answers, in the order they were sent.
    Say(*alice, "Echo Bot", "one");
    // "one" is sent at t and "two" at t+500ms; at t+1500ms only "one" is answered, and "two" comes
    // at t+2000ms, another 500ms on.
    Advance(500ms);
    Say(*alice, "Echo Bot", "two");
    Advance(1000ms);
    EXPECT_EQ((Lines{"typing Echo Bot begun", "typing Echo Bot begun", "im Echo Bot: You said: one"}),
              Transcript(*alice));
    Advance(500ms);
    EXPECT_EQ(Lines{"im Echo Bot: You said: two"}, Transcript(*alice));

    // Sent on Alice's behalf through the scripting calls, as `make test` does it.
    std::string error;
    // The message goes out as Alice's, so her own client still receives the typing and the echo.
    ASSERT_TRUE(core->SendIm("Alice", "Echo Bot", "by proxy", false, &error)) << error;
    Advance(1500ms);
    EXPECT_EQ((Lines{"typing Echo Bot begun", "im Echo Bot: You said: by proxy"}), Transcript(*alice));
}

TEST_F(DemoScriptTest, AnswersByWhatWasSaid)
{
    // Spacing, case and HTML tags around "help" do not stop it being recognised, but extra words
    // do; a message with only an image gets its own reply, and an entity is echoed as written.
    struct Case {
        const char* said;
        std::string answer;
    } cases[] = {
        {"help", kHelp},
        {"<HTML><BODY><FONT SIZE=2> HeLP </FONT></BODY></HTML>", kHelp},
        {"helpful", "You said: helpful" + std::string(kIntroduction)},
        {"help me", "You said: help me" + std::string(kIntroduction)},
        {"<IMG SRC=\"smile.gif\">", "Your message had no text for me to say back."},
        {"Tom &amp; Jerry", "You said: Tom &amp; Jerry" + std::string(kIntroduction)},
        {"away", kStepAwayAnswer},
    };
    // Start is called for each case, so every echo here still carries the introduction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        DemoScript demo;
        demo.typingPause = 0ms;
        Start(demo);
        Say(*alice, "Echo Bot", c.said);
        Advance(0ms);
        Lines lines = Transcript(*alice);
        // Checked before indexing; only the first two lines are compared because "away" also
        // produces an arrival line after its answer.
        ASSERT_LE(2u, lines.size());
        EXPECT_EQ("typing Echo Bot begun", lines[0]);
        EXPECT_EQ("im Echo Bot: " + c.answer, lines[1]);
    }

    // With a regular round the list says so.
    DemoScript demo;
    demo.typingPause = 0ms;
    // Setting a regular round is what adds the extra line to the help text.
    demo.awayEvery = 60s;
    Start(demo);
    Say(*alice, "Echo Bot", "help");
    Advance(0ms);
    EXPECT_EQ((Lines{"typing Echo Bot begun",
                     "im Echo Bot: " + std::string(kHelp) + "<br>- Now and then I step away by myself and come back."}),
              Transcript(*alice));
}

TEST_F(DemoScriptTest, StepsAwayWhenAskedAndComesBack)
{
    DemoScript demo;
    demo.typingPause = 1s;
    demo.awayFor = 20s;
    Start(demo);
    Say(*alice, "Echo Bot", "away");
    Advance(1s);
    // After the answer, Echo Bot's status changes to away while it stays signed on.
    EXPECT_EQ((Lines{"typing Echo Bot begun", "im Echo Bot: " + std::string(kStepAwayAnswer),
                     "arrived Echo Bot (away)"}),
              Transcript(*alice));
    EXPECT_TRUE(core->IsOnline("Echo Bot"));

    // Away: the away message comes back at once, without typing.
    Say(*alice, "Echo Bot", "still there?");
    // While away the reply is marked as automatic and comes without a typing event or any pause.
    EXPECT_EQ(Lines{"auto Echo Bot: " + demo.awayMessage}, Transcript(*alice));
    Advance(19s);
    EXPECT_EQ(Lines{}, Transcript(*alice));
    // The return comes 20s after the answer at 1s, so 19s later nothing has happened and one more
    // second brings it back.
    Advance(1s);
    EXPECT_EQ(Lines{"arrived Echo Bot"}, Transcript(*alice));
    // Without a regular round nothing else is planned.
    EXPECT_FALSE(core->NextDue());
}

TEST_F(DemoScriptTest, RegularRoundOfAwayAndBack)
{
    DemoScript demo;
    demo.awayEvery = 60s;
    demo.awayFor = 10s;
    Start(demo);
    // The first turn comes at 60s and the return at 70s; the second round, 59s later, reaches 129s
    // with nothing, then 130s, so each next turn is counted 60s from the return.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Advance(59s);
        EXPECT_EQ(Lines{}, Transcript(*alice));
        Advance(1s);
        // Only Echo Bot appears, since Busy Bee's away status stays as its script set it.
        EXPECT_EQ(Lines{"arrived Echo Bot (away)"}, Transcript(*alice));   // Busy Bee keeps to its own
        Advance(10s);
        EXPECT_EQ(Lines{"arrived Echo Bot"}, Transcript(*alice));
    }

    // An away message set from outside is left alone: the round skips a turn
    // and goes on once the buddy is back.
    std::string error;
    // At 140s, with Echo Bot just back, an outside away message is set; the turn due at 200s
    // leaves it alone and its return at 210s is skipped too.
    ASSERT_TRUE(core->SetAway("Echo Bot", "At the dentist", &error));
    EXPECT_EQ(Lines{"arrived Echo Bot (away)"}, Transcript(*alice));
    Advance(60s);
    Advance(10s);
    EXPECT_EQ(Lines{}, Transcript(*alice));
    Say(*alice, "Echo Bot", "hello?");
    EXPECT_EQ(Lines{"auto Echo Bot: At the dentist"}, Transcript(*alice));
    ASSERT_TRUE(core->SetAway("Echo Bot", "", &error));
    EXPECT_EQ(Lines{"arrived Echo Bot"}, Transcript(*alice));
    // Cleared at 210s; the next turn comes at 260s, on the same 60s beat from 140s, not 60s after
    // the clearing.
    Advance(50s);
    EXPECT_EQ(Lines{"arrived Echo Bot (away)"}, Transcript(*alice));
}

// Whichever side leaves first, the planned answer is dropped: nothing is left due and nobody
// receives it.
TEST_F(DemoScriptTest, NobodyLeftToAnswer)
{
    struct Case {
        const char* what;
        bool aliceLeaves;
    } cases[] = {
        {"the person signs off before the answer", true},
        {"the buddy is signed off before the answer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoScript demo;
        demo.typingPause = 2s;
        Start(demo);
        auto bob = SignOn("Bob", "bobpw");
        Transcript(*bob);
        Say(*alice, "Echo Bot", "are you there?");
        EXPECT_EQ(Lines{"typing Echo Bot begun"}, Transcript(*alice));
        std::string error;
        if (c.aliceLeaves)
            alice->Close();
        else
            ASSERT_TRUE(core->SignOff("Echo Bot", &error)) << error;
        Advance(2s);
        EXPECT_FALSE(core->NextDue());
        // Departures carry the screen name as "echobot", unlike arrivals.
        EXPECT_EQ(c.aliceLeaves ? Lines{} : Lines{"departed echobot"}, Transcript(*bob));
        // Echo Bot stays online only when Alice is the one who left.
        EXPECT_EQ(c.aliceLeaves, core->IsOnline("Echo Bot"));
        if (!c.aliceLeaves)
            EXPECT_EQ(Lines{"departed echobot"}, Transcript(*alice));
    }
}

} // namespace
