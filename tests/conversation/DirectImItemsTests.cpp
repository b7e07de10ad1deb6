// The files a direct IM carries: the markup on both sides, the names a
// buddy gives made harmless before they touch the disk, and one
// conversation's items written, shown in progress, previewed and copied
// for the log as their bytes come.
#include "base/PathComponent.h"
#include "base/StringConv.h"
#include "conversation/DirectImItems.h"
#include "conversation/DirectImTransfer.h"
#include "tests/common/FakeAccStream.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <wrl/client.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using Microsoft::WRL::ComPtr;

namespace {

// The view as the transfer changes it: the element texts, and the elements
// replaced.
class RecordedView : public IItemView {
public:
    // Records the text for the element id and reports success, so the transfer's progress writes
    // never fail in these tests.
    bool SetElementText(const std::wstring& id, const std::wstring& text) override
    {
        texts[id] = text;
        return true;
    }
    // Keeps the preview markup the shared PicturePreview builds, so a test can look in it for the
    // saved file's URL and name.
    void ShowPreview(const std::wstring& id, const std::wstring& path, int width, int height) override
    {
        replaced[id] = PicturePreview(path, width, height);
    }
    // Keyed by the element id the transfer uses, "message/number" as in "7/2"; a later write to
    // the same id replaces the earlier one.
    std::map<std::wstring, std::wstring> texts;
    std::map<std::wstring, std::wstring> replaced;
};

// A 2 x 3 picture: the PNG header and its size chunk are all a preview reads.
std::string TinyPng()
{
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 2, 0, 0, 0, 3, 8, 2, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
    return std::string(reinterpret_cast<const char*>(header), sizeof header);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, so a
// missing file fails the comparison instead of throwing.
std::string FileText(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

// Each pair is a name as a buddy sends it and the single file name kept. The cases show folders
// being dropped, drive letters and stream colons becoming underscores, device names getting a
// leading underscore, control and direction characters replaced, and trailing dots and spaces
// trimmed. A name with nothing left becomes kNoName.
TEST(DirectImItemsTest, NamesFromTheBuddyStayOneHarmlessFileName)
{
    const struct {
        std::wstring given;
        std::wstring saved;
    } cases[] = {
        {L"face.png", L"face.png"},
        {L"..\\..\\Windows\\evil.exe", L"evil.exe"},
        {L"../../etc/passwd", L"passwd"},
        {L"C:\\autoexec.bat", L"autoexec.bat"},
        {L"C:evil.txt", L"C_evil.txt"},
        {L"report.txt:hidden", L"report.txt_hidden"},
        {L"..", L"noname.unknown"},
        {L". . .", L"noname.unknown"},
        {L"", L"noname.unknown"},
        {L"folder/", L"folder"},
        {L"CON", L"_CON"},
        {L"nul.txt", L"_nul.txt"},
        {L"a\x202Etxt.exe", L"a_txt.exe"},
        {L"bell\x07.txt", L"bell_.txt"},
        {L"name. ", L"name"},
        {L"what?*<>|\".txt", L"what______.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.saved, SafeFileNameFromBuddy(c.given, kNoName)) << WideToUtf8(c.given);

    // Whatever the name, the file lands in the message's folder of the
    // temporary folder.
    for (const auto& c : cases) {
        // A base with a trailing separator and a null existence check; the message id "../m1" is
        // itself made one harmless folder name, ".._m1".
        const std::wstring path = ReceivedItemPath(L"C:\\Temp\\", L"../m1", c.given, nullptr);
        EXPECT_EQ(path.rfind(L"C:\\Temp\\.._m1\\", 0), 0u) << WideToUtf8(path);
        EXPECT_EQ(path.find(L"\\..\\"), std::wstring::npos) << WideToUtf8(path);
    }
}

// The existence check is the set of paths already handed out, so each call sees the files the
// earlier calls would have made.
TEST(DirectImItemsTest, ATakenNameGetsACounterBeforeItsExtension)
{
    std::set<std::wstring> taken;
    const auto exists = [&](const std::wstring& path) { return taken.count(path) > 0; };
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i) {
        // A base without a trailing separator still gets exactly one backslash before the message
        // folder.
        paths.push_back(ReceivedItemPath(L"C:\\Temp", L"7", L"photo.jpg", exists));
        taken.insert(paths.back());
    }
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Temp\\7\\photo.jpg", L"C:\\Temp\\7\\photo(2).jpg",
                                         L"C:\\Temp\\7\\photo(3).jpg"}),
              paths);
    // A name without an extension takes the counter at its end: README becomes README(2).
    taken.insert(L"C:\\Temp\\7\\README");
    EXPECT_EQ(L"C:\\Temp\\7\\README(2)", ReceivedItemPath(L"C:\\Temp", L"7", L"README", exists));
}

TEST(DirectImItemsTest, EmbeddedFilesBecomeNumberedPlaceholdersAndComeBackAsBoxes)
{
    // Two editor links, one with a bold wrapper; the wrapper does not survive into the outgoing
    // HTML, which holds only the numbered pictures.
    const std::wstring html = L"<HTML><BODY>see " + EditorEmbedLink(L"C:\\pics\\a b.png", L"<b>%s</b>") + L" and "
        + EditorEmbedLink(L"C:\\docs\\notes&1.txt", L"%s") + L"</BODY></HTML>";
    EXPECT_NE(html.find(L"name=\"dimembed\">"), std::wstring::npos) << "what a plain IM refuses";
    const std::map<std::wstring, ULONGLONG> sizes = {{L"C:\\pics\\a b.png", 308}, {L"C:\\docs\\notes&1.txt", 5}};
    // The size callback supplies each picture's datasize, 308 and 5 here; sizes.at throws on any
    // path it was not given, so an unexpected lookup fails the test.
    const OutgoingEmbedding sent =
        PlaceEmbeddedFiles(html, L"42", [&](const std::wstring& path) { return sizes.at(path); });
    // Items are numbered from 1 in the order the links appear; the alt keeps only the file name,
    // with & written as &amp;, and width and height are 0.
    ASSERT_EQ(2u, sent.items.size());
    EXPECT_EQ(1, sent.items[0].number);
    EXPECT_EQ(L"C:\\pics\\a b.png", sent.items[0].path);
    EXPECT_EQ(2, sent.items[1].number);
    EXPECT_EQ(L"notes&1.txt", sent.items[1].name);
    EXPECT_EQ(L"<HTML><BODY>see <img alt=\"a b.png\" src=\"aoldim:/42/1\" width=\"0\" height=\"0\" "
              L"datasize=\"308\"/> and <img alt=\"notes&amp;1.txt\" src=\"aoldim:/42/2\" width=\"0\" height=\"0\" "
              L"datasize=\"5\"/></BODY></HTML>",
              sent.html);

    // The other side: the last picture is the last item, names decoded.
    const EmbeddedPictures received = TakeEmbeddedPictures(sent.html, 2);
    // The count passed in is how many items the message announced; each picture becomes a
    // kItemMarker in the HTML and its alt is decoded back to the plain name.
    ASSERT_EQ(2u, received.items.size());
    EXPECT_EQ(1, received.items[0].number);
    EXPECT_EQ(L"a b.png", received.items[0].name);
    EXPECT_EQ(308u, received.items[0].size);
    EXPECT_EQ(2, received.items[1].number);
    EXPECT_EQ(L"notes&1.txt", received.items[1].name);
    EXPECT_EQ(std::wstring(L"<HTML><BODY>see ") + kItemMarker + L" and " + kItemMarker + L"</BODY></HTML>",
              received.html);
    // Boxes fill markers in order; the third marker has no box and is dropped, so "x" marker "y"
    // marker "z" marker gives "x[1]y[2]z".
    EXPECT_EQ(L"x[1]y[2]z", PutBoxes(std::wstring(L"x") + kItemMarker + L"y" + kItemMarker + L"z" + kItemMarker,
                                     {L"[1]", L"[2]"}));

    // A marker the buddy typed is no item; more pictures than items leave
    // the first without a file; other pictures stay.
    const EmbeddedPictures extra = TakeEmbeddedPictures(
        std::wstring(L"<img src=\"smile.gif\">") + kItemMarker + L"<IMG SRC='AOLDIM:/9/1'><img src=aoldim:/9/2>", 1);
    // With only one item announced, the last of the two pictures gets number 1 and the first gets
    // 0; matching ignores case and quoting, the typed marker is removed and the ordinary smile
    // picture is kept.
    ASSERT_EQ(2u, extra.items.size());
    EXPECT_EQ(0, extra.items[0].number);
    EXPECT_EQ(1, extra.items[1].number);
    EXPECT_EQ(std::wstring(L"<img src=\"smile.gif\">") + kItemMarker + kItemMarker, extra.html);

    // The name is escaped and followed by a progress span whose id is "42/2", starting at 0
    // percent.
    const std::wstring content = ItemContent(L"<b>.png", L"42", 2);
    EXPECT_EQ(L"&lt;b&gt;.png<span id=\"42/2\">&nbsp;(0%)</span>", content);
    const std::wstring box = AttachmentBox(L"C:\\Temp\\42\\x.png", L"42", content);
    // The link turns the Windows path into a file URL with forward slashes.
    EXPECT_NE(box.find(L"<a href=\"file:///C:/Temp/42/x.png\">"), std::wstring::npos) << WideToUtf8(box);
    // Percent escapes are decoded, so %20 becomes a space; any URL that is not a file URL yields
    // an empty path.
    EXPECT_EQ(L"C:\\Temp\\a b.png", PathOfFileUrl(L"file:///C:/Temp/a%20b.png"));
    EXPECT_EQ(L"", PathOfFileUrl(L"http://example.com/a.png"));
}

TEST(DirectImItemsTest, ThePlainTextEditorEmbedsTheFilesWhoseNamesAreStillThere)
{
    // Only names written in brackets in the typed text are embedded; gone.txt is never mentioned,
    // and the two [x.png] take the two x.png paths in order.
    const std::vector<std::wstring> paths = {L"C:\\a\\x.png", L"C:\\b\\gone.txt", L"C:\\c\\x.png"};
    const std::wstring typed = L"two [x.png] &amp; [x.png]";
    const std::wstring html = EmbedPlainTextFiles(typed, paths);
    EXPECT_EQ(L"two " + EditorEmbedLink(paths[0], L"%s") + L" &amp; " + EditorEmbedLink(paths[2], L"%s"), html);
    // Every size is 3 here; the second item is the third path, so each path is used once.
    const OutgoingEmbedding sent = PlaceEmbeddedFiles(html, L"1", [](const std::wstring&) { return 3ull; });
    ASSERT_EQ(2u, sent.items.size());
    EXPECT_EQ(paths[2], sent.items[1].path);
}

// The cases fit (position - start) * 100 / expected, rounded down and capped at 100: 600 from a
// start of 100 of 1000 is 500 * 100 / 1000 = 50, 999 is 99, 5000 is 100, and an expected size of 0
// counts as done.
TEST(DirectImItemsTest, ProgressIsAWholePercentThatReachesAHundredOnlyWhenDone)
{
    const struct {
        ULONGLONG expected, position, start;
        int percent;
    } cases[] = {{1000, 0, 0, 0}, {1000, 999, 0, 99}, {1000, 1000, 0, 100}, {1000, 5000, 0, 100},
                 {1000, 600, 100, 50}, {0, 0, 0, 100}, {3, 1, 0, 33}};
    for (const auto& c : cases)
        EXPECT_EQ(c.percent, ProgressPercent(c.expected, c.position, c.start)) << c.expected << " " << c.position;
    EXPECT_EQ(L" (45%)", ProgressText(45));
}

class DirectImTransferTest : public ::testing::Test {
protected:
    // A fresh temporary folder per test, so saved items and log copies never collide across tests.
    TempFolder folder;
    RecordedView view;
};

TEST_F(DirectImTransferTest, ReceivedItemsAreWrittenPreviewedAndCopiedForTheLog)
{
    // The base folder is given without a trailing separator; PathsOf below shows one backslash
    // added before the message folder.
    CDirectImTransfer transfer(folder.Path() + L"Temp");
    const std::wstring html = L"<html><body><img alt=\"..\\..\\face.png\" src=\"aoldim:/m/1\" datasize=\"33\"/>"
                              L"<img alt=\"notes.txt\" src=\"aoldim:/m/2\" datasize=\"5\"/></body></html>";
    // Two items announced for message "7", shown through a span wrapper; the alt with "..\..\" is
    // cut to face.png both in the box and on disk.
    const CDirectImTransfer::Shown shown =
        transfer.Resolve(CDirectImTransfer::Direction::Received, html, L"7", 2, L"<span>%s</span>");
    ASSERT_EQ(2u, shown.boxes.size());
    EXPECT_NE(shown.boxes[0].find(L"<span>face.png<span id=\"7/1\">"), std::wstring::npos)
        << WideToUtf8(shown.boxes[0]);
    const std::vector<std::wstring> paths = transfer.PathsOf(CDirectImTransfer::Direction::Received, L"7");
    ASSERT_EQ(2u, paths.size());
    EXPECT_EQ(folder.Path() + L"Temp\\7\\face.png", paths[0]);
    EXPECT_EQ(folder.Path() + L"Temp\\7\\notes.txt", paths[1]);

    // Message and item number come as strings, matching the ids in the announced HTML; each
    // stream's bytes are written to that item's path.
    transfer.OnItemData(view, L"7", L"1", CFakeAccStream::Make(TinyPng()).Get());
    transfer.OnItemData(view, L"7", L"2", CFakeAccStream::Make("hello").Get());
    // An item of another message, or a number never announced, writes nothing.
    transfer.OnItemData(view, L"8", L"1", CFakeAccStream::Make("stray").Get());
    // Number 3 was never announced, so like message 8 it writes no file and no view change.
    transfer.OnItemData(view, L"7", L"3", CFakeAccStream::Make("stray").Get());
    EXPECT_EQ(TinyPng(), FileText(paths[0]));
    EXPECT_EQ("hello", FileText(paths[1]));
    // The picture shows its preview in place of its progress; the text file
    // keeps its box at 100 percent.
    ASSERT_EQ(1u, view.replaced.count(L"7/1"));
    EXPECT_NE(view.replaced[L"7/1"].find(L"file:///"), std::wstring::npos);
    EXPECT_NE(view.replaced[L"7/1"].find(L"face.png"), std::wstring::npos);
    EXPECT_EQ(0u, view.replaced.count(L"7/2"));
    EXPECT_EQ(L" (100%)", view.texts[L"7/2"]);

    // Copies go straight into this log folder by name, and OnItemsDone leaves the transfer with no
    // pending messages.
    const std::wstring log = folder.Path() + L"Log\\Files\\";
    transfer.OnItemsDone(view, CDirectImTransfer::Direction::Received, log);
    EXPECT_EQ(TinyPng(), FileText(log + L"face.png"));
    EXPECT_EQ("hello", FileText(log + L"notes.txt"));
    EXPECT_TRUE(transfer.Empty());

    // The same names again in a new message: its own folder. Without a log
    // folder the files stay where they came.
    transfer.Resolve(CDirectImTransfer::Direction::Received, html, L"9", 2, L"%s");
    transfer.OnItemData(view, L"9", L"2", CFakeAccStream::Make("again").Get());
    transfer.OnItemsDone(view, CDirectImTransfer::Direction::Received, L"");
    EXPECT_EQ("again", FileText(folder.Path() + L"Temp\\9\\notes.txt"));
    EXPECT_EQ("hello", FileText(log + L"notes.txt"));
}

TEST_F(DirectImTransferTest, AViewWithoutProgressShowsTheNamesOnly)
{
    // With progress off the box has no span for progress updates, only the name.
    CDirectImTransfer transfer(folder.Path());
    transfer.SetProgressShown(false);
    // The alt is decoded first, and its "<" is then replaced, giving a_b.txt.
    const CDirectImTransfer::Shown shown = transfer.Resolve(
        CDirectImTransfer::Direction::Received, L"<img alt=\"a&lt;b.txt\" src=\"aoldim:/x/1\">", L"5", 1, L"%s");
    ASSERT_EQ(1u, shown.boxes.size());
    EXPECT_NE(shown.boxes[0].find(L"a_b.txt</nobr>"), std::wstring::npos) << WideToUtf8(shown.boxes[0]);
    EXPECT_EQ(shown.boxes[0].find(L"<span"), std::wstring::npos);
}

TEST_F(DirectImTransferTest, TheSameNameTwiceInOneMessageIsSavedTwice)
{
    CDirectImTransfer transfer(folder.Path());
    // The folder part of "sub/a.txt" is dropped, so both items want a.txt and the second is
    // counted as a(2).txt.
    const std::wstring html = L"<img alt=\"a.txt\" src=\"aoldim:/x/1\"><img alt=\"sub/a.txt\" src=\"aoldim:/x/2\">";
    transfer.Resolve(CDirectImTransfer::Direction::Received, html, L"5", 2, L"%s");
    const std::vector<std::wstring> paths = transfer.PathsOf(CDirectImTransfer::Direction::Received, L"5");
    EXPECT_EQ((std::vector<std::wstring>{folder.Path() + L"5\\a.txt", folder.Path() + L"5\\a(2).txt"}), paths);
}
