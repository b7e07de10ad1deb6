// The sound manager against a player that records what it is asked to
// play: which events sound, what mutes them, and where network sounds are
// written and deleted.
#include "aim/SoundManager.h"

#include "base/AppState.h"
#include "tests/aim/FakeSoundPlayer.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Members are built in declaration order, so `player` comes before `sounds`, which takes it by
// reference. SetUp points the settings at the temporary folder and then creates the manager;
// TearDown destroys the manager before it detaches the settings.
class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every setting the tests write goes into this file inside the temporary folder. Network
        // sounds are expected under the same folder, as `Sounds\Temp\`.
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        userSound = folder.File(L"mine.wav");
        // Writes a user sound whose bytes start like a wave header. Tests compare against its
        // path, and the last test expects it to survive playback.
        ASSERT_TRUE(WriteFileBytes(userSound, "RIFF0000WAVEfmt "));
        // The manager has to be created before anything plays. The network-sound test sends
        // notifications to its hidden window through `Hwnd()`.
        ASSERT_TRUE(sounds.Create());
    }
    void TearDown() override
    {
        // Destroy comes before the settings lose their path. The network-sound test shows Destroy
        // stopping what still plays and deleting the temporary files and folders.
        sounds.Destroy();
        Settings().SetPath(nullptr);
    }

    TempFolder folder;
    std::wstring userSound;
    CFakeSoundPlayer player;
    CSoundManager sounds{Settings(), player};
};

// Copies each char of the view as one byte. Data built with the `s` literal keeps its embedded
// zeros, because the view takes the string's full length.
std::vector<BYTE> Bytes(std::string_view text)
{
    return std::vector<BYTE>(text.begin(), text.end());
}

// Stores a buddy's sound choice the way the manager reads it back: the whole record as one binary
// value, keyed by buddy name within an account's section. At most 259 characters of the path are
// copied.
void StoreBuddyRecord(const wchar_t* section, const wchar_t* buddy, DWORD mode, const std::wstring& path)
{
    BuddySoundRecord record;
    record.mode = mode;
    wcsncpy(record.path, path.c_str(), 259);
    Settings().WriteBinary(section, buddy, &record, sizeof(record));
}

// The expected events follow from the table. A buddy first seen with the list (before == -1) never
// sounds. A buddy on line for longer than the account (600 s against 2 s) was already there at
// sign-on and stays quiet. A buddy whose time only grows (1 -> 3) is still on line. Going from 1
// to -1 means the list vanished, not that the buddy signed off.
TEST(BuddySoundEventTest, OnlyRealComingsAndGoingsSound)
{
    // Seconds on line of the buddy and of the account (-1: not known).
    const struct {
        long before, now;
        long buddyOnline, ownOnline;
        int event;
    } cases[] = {
        {-1, 1, 0, -1, 0},  // arrives with the list at sign-on
        {-1, 0, 0, -1, 0},
        {0, 1, 0, -1, kBuddySignedOn},
        {0, 3, 0, -1, kBuddySignedOn},
        {0, 1, 0, 120, kBuddySignedOn},  // came after the account
        {0, 1, 600, 2, 0},               // was there before it: reported at sign-on
        {0, 1, 3, 3, 0},                 // within the same second
        {1, 3, 0, -1, 0},                // away is still on
        {3, 0, 600, 2, kBuddySignedOff},
        {1, 0, 0, -1, kBuddySignedOff},
        {1, -1, 0, -1, 0},  // the list went, not the buddy
        {0, 0, 0, -1, 0},
    };
    // The message prints the whole row, so a failing case can be told apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(c.event, BuddySoundEventOf(c.before, c.now, c.buddyOnline, c.ownOnline))
            << c.before << " -> " << c.now << " on for " << c.buddyOnline << " s, the account " << c.ownOnline;
}

// The record is stored under "buddy1" while the event names "Buddy 1". The case that plays the
// buddy's own file shows the lookup finds it anyway. Mode 2 plays a file, an unknown mode 5 plays
// nothing, and a buddy record in file mode with no path falls back to the global file, even when
// BLSignIn itself is unset.
TEST_F(SoundManagerTest, SignOnSoundsFollowTheSettingsAndTheBuddysOwnRecord)
{
    const std::wstring other = folder.File(L"other.mp3");
    ASSERT_TRUE(WriteFileBytes(other, "ID3"));
    const struct {
        const char* name;
        std::vector<std::pair<const wchar_t*, std::wstring>> settings;
        int recordMode;  // -1: the buddy has no record
        std::wstring recordPath;
        std::vector<std::wstring> played;
    } cases[] = {
        {"nothing set", {}, -1, L"", {}},
        {"the global file", {{L"BLSignIn", L"2"}, {L"BLSignInFile", userSound}}, -1, L"", {userSound}},
        {"an unknown mode is none", {{L"BLSignIn", L"5"}, {L"BLSignInFile", userSound}}, -1, L"", {}},
        {"the buddy's mode 0 silences it", {{L"BLSignIn", L"2"}, {L"BLSignInFile", userSound}}, 0, L"", {}},
        {"the buddy's own file", {{L"BLSignIn", L"2"}, {L"BLSignInFile", userSound}}, 2, other, {other}},
        {"the buddy's file mode without a file takes the global one",
         {{L"BLSignInFile", userSound}}, 2, L"", {userSound}},
        {"all sounds off", {{L"Disable", L"1"}, {L"BLSignIn", L"2"}, {L"BLSignInFile", userSound}}, -1, L"", {}},
    };
    for (const auto& c : cases) {
        // Both sections are cleared on each pass so no case inherits another's settings or record.
        // The buddy's section is named after the account "Me" that is passed below.
        Settings().DeleteSection(L"Settings.SOUNDS");
        Settings().DeleteSection(L"Settings.SOUNDS.PB.SON.Me");
        for (const auto& [key, value] : c.settings)
            Settings().WriteString(L"Settings.SOUNDS", key, value.c_str());
        // A negative mode in the table means no record at all, which differs from a record with
        // mode 0: mode 0 silences the buddy.
        if (c.recordMode >= 0)
            StoreBuddyRecord(L"Settings.SOUNDS.PB.SON.Me", L"buddy1", c.recordMode, c.recordPath);
        player.played.clear();
        sounds.OnBuddySignOnOff(nullptr, L"Me", nullptr, L"Buddy 1", kBuddySignedOn);
        EXPECT_EQ(c.played, player.PlayedPaths()) << c.name;
    }
}

// Parsing accepts only a record of exactly `sizeof(BuddySoundRecord)` bytes whose size field is
// what the parser expects. Even a path filled to the end with no terminator reads back as 259
// characters, so the parser ends it inside the record.
TEST_F(SoundManagerTest, ABuddyRecordIsReadOnlyWhole)
{
    BuddySoundRecord full;
    full.mode = 2;
    std::fill(std::begin(full.path), std::end(full.path), L'a');
    std::vector<BYTE> bytes(sizeof(full));
    memcpy(bytes.data(), &full, sizeof(full));
    BuddySoundRecord read;
    ASSERT_TRUE(ParseBuddySoundRecord(bytes, read));
    EXPECT_EQ(259u, wcslen(read.path)) << "an unterminated path ends inside the record";

    // One byte short of a full record is rejected.
    bytes.pop_back();
    EXPECT_FALSE(ParseBuddySoundRecord(bytes, read));
    // At full length, a size field of 527 is still rejected.
    full.size = 527;
    bytes.resize(sizeof(full));
    memcpy(bytes.data(), &full, sizeof(full));
    EXPECT_FALSE(ParseBuddySoundRecord(bytes, read)) << "another size counts as absent";
}

// Three independent things silence both message and sign-on sounds: the mute switch, the away rule
// and a locked station. Only the mute switch is stored, as Disable=1 in the sounds section.
TEST_F(SoundManagerTest, MutingSilencesMessageSoundsAndSignOns)
{
    Settings().WriteString(L"Settings.SOUNDS", L"BLSignIn", L"2");
    Settings().WriteString(L"Settings.SOUNDS", L"BLSignInFile", userSound.c_str());
    const SoundChoice choice{SoundSource::File, userSound};
    bool away = false;
    // The rule is a callback, so the manager asks it on every play; flipping `away` takes effect
    // with no other call.
    sounds.SetAwayRule([&away] { return away; });
    auto playsBoth = [&] {
        player.played.clear();
        sounds.PlayMessageSound(nullptr, choice, nullptr);
        sounds.OnBuddySignOnOff(nullptr, L"Me", nullptr, L"buddy", kBuddySignedOn);
        return player.played.size() == 2;
    };
    EXPECT_TRUE(playsBoth());
    // Turning mute on stops both sounds and writes Disable=1 into the settings. The line after
    // checks that write.
    sounds.SetMuted(true);
    EXPECT_TRUE(sounds.Muted());
    EXPECT_FALSE(playsBoth());
    EXPECT_TRUE(player.played.empty());
    EXPECT_EQ(1, Settings().GetInt(L"Settings.SOUNDS", L"Disable", 0)) << "the mute button's choice is kept";
    sounds.SetMuted(false);
    away = true;
    // The mute switch is off again here, so the away rule alone must be what silences both sounds.
    EXPECT_FALSE(playsBoth());
    EXPECT_TRUE(player.played.empty()) << "muted while away";
    away = false;
    EXPECT_TRUE(playsBoth());

    // A lock that the test flips by hand. The manager keeps only the pointer and asks `IsLocked`
    // each time it would play.
    struct : ILockState {
        bool locked = false;
        bool IsLocked() const override { return locked; }
    } lock;
    sounds.SetLock(&lock);
    lock.locked = true;
    EXPECT_FALSE(playsBoth());
    EXPECT_TRUE(player.played.empty()) << "silent while locked";
    EXPECT_FALSE(sounds.Muted()) << "the lock leaves the mute switch alone";
    lock.locked = false;
    EXPECT_TRUE(playsBoth());
}

// The extension decides the player mode without regard to case: ".WAV" plays as wave, ".mp3" does
// not. A file with no extension, a missing file and a folder are all skipped without error, so
// only two entries reach the player.
TEST_F(SoundManagerTest, FilesPlayAsWaveOrMpegByTheirExtension)
{
    const std::wstring upper = folder.File(L"LOUD.WAV");
    const std::wstring mp3 = folder.File(L"song.mp3");
    const std::wstring bare = folder.File(L"noextension");
    for (const std::wstring& path : {upper, mp3, bare})
        ASSERT_TRUE(WriteFileBytes(path, "x"));
    for (const std::wstring& path : {upper, mp3, bare, folder.File(L"missing.wav"), folder.Path()})
        sounds.PlayFile(path);
    ASSERT_EQ((std::vector<std::wstring>{upper, mp3}), player.PlayedPaths());
    EXPECT_TRUE(player.played[0].wave);
    EXPECT_FALSE(player.played[1].wave);
}

// A sound received by name and bytes is written under the temporary folder and played, then
// deleted when its device reports the end. Each separator and dot in the name becomes '_':
// "..\\..\\x" turns into six underscores plus "x". The extension follows the content, ".wav" for
// RIFF and ".mp3" for ID3. An empty name becomes "sound". Data that is empty, or a RIFF header cut
// short before "WAVE" ends, plays nothing.
TEST_F(SoundManagerTest, NetworkSoundsStayInsideTheTemporaryFolderAndGoOncePlayed)
{
    const std::wstring temp = sounds.TempFolder();
    // The temporary folder is `Sounds\Temp\` beside the settings file and is returned with a
    // trailing backslash; `temp + c.file` below depends on that. It is not created until the first
    // network sound arrives.
    ASSERT_EQ(folder.File(L"Sounds\\Temp\\"), temp);
    EXPECT_FALSE(FolderExists(folder.File(L"Sounds"))) << "made by the first network sound, not at start";
    const struct {
        const wchar_t* name;
        std::string data;
        const wchar_t* file;  // null: nothing plays
    } cases[] = {
        {L"..\\..\\x", "RIFF\x24\0\0\0WAVEfmt "s, L"______x.wav"},
        {L"C:\\Windows\\boot", "ID3\x03"s, L"C__Windows_boot.mp3"},
        {L"", "ID3\x03"s, L"sound.mp3"},
        {L"short", "RIFF\x24\0\0\0WAV"s, nullptr},
        {L"empty", ""s, nullptr},
    };
    for (const auto& c : cases) {
        player.played.clear();
        sounds.PlaySoundData(c.name, Bytes(c.data));
        if (!c.file) {
            EXPECT_TRUE(player.played.empty()) << c.data;
            continue;
        }
        ASSERT_EQ(1u, player.played.size()) << c.file;
        EXPECT_EQ(temp + c.file, player.played[0].path);
        EXPECT_EQ(c.data, ReadFileBytes(player.played[0].path));
        // The device reports through the hidden window that it is done.
        SendMessageW(sounds.Hwnd(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, player.played[0].device);
        // The notification just sent carries the device as its last parameter. In return the
        // manager closes that device, which `player.closed` records, and deletes the file.
        EXPECT_EQ(player.played[0].device, player.closed.back());
        EXPECT_FALSE(FileExists(player.played[0].path)) << c.file;
    }
    // The name "..\\..\\x" never escaped to the settings folder itself.
    EXPECT_FALSE(FileExists(folder.File(L"x.wav")));

    // One sound playing twice at once is kept until both have played, and
    // what still plays at exit is stopped and deleted.
    player.played.clear();
    // All three plays of the same name and data share one file. It stays until every device
    // playing it has finished: after two OnPlayed calls it still exists, and the third play is
    // still open when Destroy runs.
    for (int i = 0; i < 3; ++i)
        sounds.PlaySoundData(L"twice", Bytes("ID3\x03"s));
    ASSERT_EQ(3u, player.played.size());
    const std::wstring twice = player.played[0].path;
    sounds.OnPlayed(player.played[0].device);
    EXPECT_TRUE(FileExists(twice));
    sounds.OnPlayed(player.played[1].device);
    EXPECT_TRUE(FileExists(twice));
    sounds.Destroy();
    EXPECT_EQ(player.played[2].device, player.closed.back());
    EXPECT_FALSE(FileExists(twice));
    EXPECT_FALSE(FolderExists(temp)) << "the empty temporary folder goes at exit";
    EXPECT_FALSE(FolderExists(folder.File(L"Sounds"))) << "and the sounds folder the program made for it";
    // Created again so the final part of this test can play, and so TearDown's Destroy has a live
    // manager.
    ASSERT_TRUE(sounds.Create());

    // The user's own file plays and stays.
    player.played.clear();
    // The user's own file goes through PlayFile and is not deleted on the end notification, unlike
    // files written for network sounds.
    sounds.PlayFile(userSound);
    ASSERT_EQ(1u, player.played.size());
    SendMessageW(sounds.Hwnd(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, player.played[0].device);
    EXPECT_TRUE(FileExists(userSound));
}

} // namespace
