// Buddy list themes read from real theme folders in a temporary data folder:
// colours and fonts laid over the user's own, the picture decoded by GDI+
// and drawn into real DCs, and the main window's background following it.
#include "base/AppState.h"
#include "base/Folders.h"
#include "base/FontSet.h"
#include "base/ScopedHandle.h"
#include "buddylist/BLTheme.h"
#include "buddylist/MainWnd.h"
#include "tests/buddylist/TestCanvas.h"
#include "tests/common/TestSupport.h"
#include "ui/BackgroundBitmap.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pure colours and white, so exact pixel comparisons after drawing, and the loose Reddish and
// Blueish checks, cannot be confused.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 24-bit BMP file of `pixels` given row by row from the top.
std::string BmpFile(int width, int height, const std::vector<COLORREF>& pixels)
{
    // BMP rows are padded to a multiple of four bytes. For width 4, 4*3=12 stays 12; for width 3,
    // 9 would round up to 12.
    const int stride = (width * 3 + 3) & ~3;
    const DWORD imageSize = static_cast<DWORD>(stride * height);
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + imageSize;
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = imageSize;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
    // With a positive biHeight the file stores rows bottom-up, so the loop starts at the last
    // given row. In TestPicture the first row in the file is white green blue red.
    for (int y = height - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixels[static_cast<size_t>(y * width + x)];
            // Each 24-bit pixel is stored as blue, green, red.
            row[static_cast<size_t>(x * 3)] = static_cast<char>(GetBValue(c));
            row[static_cast<size_t>(x * 3 + 1)] = static_cast<char>(GetGValue(c));
            row[static_cast<size_t>(x * 3 + 2)] = static_cast<char>(GetRValue(c));
        }
        bytes += row;
    }
    return bytes;
}

// 4 x 2: red blue green white / white green blue red.
std::string TestPicture()
{
    // Rectangles below are x,y,width,height in this picture. 0,0,2,1 cuts the red-blue pair,
    // 1,0,1,1 the blue pixel and 2,0,1,1 the green one.
    return BmpFile(4, 2, {kRed, kBlue, kGreen, kWhite, kWhite, kGreen, kBlue, kRed});
}

std::string Theme(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<theme>" + body + "</theme>";
}

std::string PictureTheme(const std::string& map)
{
    // Names pic.bmp, which WriteTheme writes only when withPicture is true. The given map goes
    // under image, map and buddylist.
    return Theme("<image><name>pic.bmp</name><map><buddylist>" + map + "</buddylist></map></image>");
}

// A record whose every colour is a value no theme below uses.
BLColsFonts Baseline()
{
    BLColsFonts record;
    // Zeroing the whole record before filling it gives two records built this way the same bytes,
    // padding included. SameRecord depends on that because it compares with memcmp.
    std::memset(&record, 0, sizeof(record));
    ResetColsFonts(record);
    record.dropShadow = RGB(1, 2, 3);
    return record;
}

bool SameRecord(const BLColsFonts& a, const BLColsFonts& b)
{
    // Compares every byte, fonts included, so a change to any field fails even where no test names
    // that field.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool Reddish(COLORREF c)
{
    // The thresholds are loose because stretched drawing may blend neighbouring pixels. Pure
    // 255,0,0 counts as reddish, while a red-blue blend near 128 passes neither check.
    return GetRValue(c) > 200 && GetBValue(c) < 60;
}

bool Blueish(COLORREF c)
{
    return GetBValue(c) > 200 && GetRValue(c) < 60;
}

class BLThemeTest : public ::testing::Test {
protected:
    // GDI+ is started once for the suite because the theme picture is decoded by GDI+.
    // TearDownTestSuite releases any picture before GdiplusShutdown, so none is left when GDI+
    // stops.
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr));
    }
    static void TearDownTestSuite()
    {
        ReleaseThemePicture();
        Gdiplus::GdiplusShutdown(gdiplusToken);
    }
    // Points the settings at an ini in this test's temporary folder. TearDown releases any loaded
    // picture and detaches the settings before the folder member is destroyed, so nothing carries
    // into the next test.
    void SetUp() override { Settings().SetPath(folder.File(L"Velmora.ini").c_str()); }
    void TearDown() override
    {
        ReleaseThemePicture();
        Settings().SetPath(nullptr);
    }

    void WriteTheme(const std::wstring& name, const std::string& config, bool withPicture = false)
    {
        const std::wstring themeFolder = folder.File(L"Themes\\App\\" + name + L"\\");
        ASSERT_TRUE(CreateFolderPath(themeFolder));
        ASSERT_TRUE(WriteFileBytes(themeFolder + L"config.xml", config));
        if (withPicture) {
            ASSERT_TRUE(WriteFileBytes(themeFolder + L"pic.bmp", TestPicture()));
        }
    }
    void Use(const std::wstring& theme, bool colours, bool fonts, bool image)
    {
        // Writes the theme name and the three flags in section Settings.BL. Each flag switches one
        // kind of theme content, colours, fonts or picture, independently of the others.
        Settings().WriteString(L"Settings.BL", L"Theme", theme.c_str());
        Settings().WriteBool(L"Settings.BL", L"UseThemeCols", colours);
        Settings().WriteBool(L"Settings.BL", L"UseThemeFonts", fonts);
        Settings().WriteBool(L"Settings.BL", L"UseThemeImage", image);
    }
    BLColsFonts Load()
    {
        BLColsFonts record = Baseline();
        // Every load starts from Baseline, so any difference in the returned record comes from the
        // theme.
        LoadBuddyListTheme(L"", record);
        return record;
    }
    // Loads a picture theme with this map and returns whether it loaded.
    bool LoadPictureTheme(const std::string& map)
    {
        WriteTheme(L"Pic", PictureTheme(map), true);
        Use(L"Pic", false, false, true);
        // Colours and fonts are switched off, so only the picture is taken from the theme. The
        // returned record is not used.
        Load();
        return ThemePictureLoaded();
    }

    static ULONG_PTR gdiplusToken;
    TempFolder folder;
};

ULONG_PTR BLThemeTest::gdiplusToken = 0;

// When field is set, the expected record is Baseline with only that member replaced through the
// pointer-to-member. With null, the loaded record must equal Baseline byte for byte.
struct ColourCase {
    const char* what;
    std::string colors;               // inside <colors><buddylist>
    bool useColours;
    COLORREF BLColsFonts::*field;     // the one field that changes, or null
    COLORREF expected;
};

TEST_F(BLThemeTest, ThemeColoursReplaceOnlyWhatTheyName)
{
    // 300,-5,7 shows each component clamped on its own: 300 becomes 255, -5 becomes 0 and 7 stays.
    // Only the first of two matching elements counts, and fewer than three numbers or words give
    // no colour.
    const ColourCase cases[] = {
        {"only the group text", "<group><text><normal>10,20,30</normal></text></group>", true,
         &BLColsFonts::groupText, RGB(10, 20, 30)},
        {"components held to 0-255", "<buddy><text><idle>300,-5,7</idle></text></buddy>", true,
         &BLColsFonts::idleBuddyText, RGB(255, 0, 7)},
        {"blanks around numbers", "<dropshadow> 1 , 2 ,40 </dropshadow>", true, &BLColsFonts::dropShadow,
         RGB(1, 2, 40)},
        {"the first of two elements", "<background><normal>5,5,5</normal><normal>9,9,9</normal></background>",
         true, &BLColsFonts::listBackground, RGB(5, 5, 5)},
        {"control panel hyperlink", "<controlpanel><text><hyperlink>0,128,255</hyperlink></text></controlpanel>",
         true, &BLColsFonts::panelHyperlink, RGB(0, 128, 255)},
        {"two numbers are no colour", "<group><text><normal>12,34</normal></text></group>", true, nullptr, 0},
        {"words are no colour", "<group><text><normal>red</normal></text></group>", true, nullptr, 0},
        {"colours switched off", "<group><text><normal>10,20,30</normal></text></group>", false, nullptr, 0},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTheme(L"Colours", Theme("<colors><buddylist>" + c.colors + "</buddylist></colors>"));
        // Fonts and picture are switched on in every case, but the theme has neither. Only the
        // colour flag decides whether anything changes.
        Use(L"Colours", c.useColours, true, true);
        BLColsFonts expected = Baseline();
        if (c.field)
            expected.*c.field = c.expected;
        const BLColsFonts loaded = Load();
        EXPECT_TRUE(SameRecord(expected, loaded));
        if (c.field) {
            EXPECT_EQ(c.expected, loaded.*c.field);
        }
    }
}

struct FontCase {
    const char* what;
    std::string font;        // inside <fonts><buddylist><group>
    bool changes;
    int points;
    const wchar_t* face;     // null: the message font's face
};

TEST_F(BLThemeTest, ThemeFontsNeedNameAndSensibleSize)
{
    // The expected height follows the screen DPI. At 96 DPI a 10-point font gives
    // -MulDiv(10,96,72) = -13, the minus sign asking for character height rather than cell height.
    ScopedWindowDC screen(nullptr);
    const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
    const LOGFONTW message = UiFontDescription();
    // LOGFONT's face name holds 32 wide characters, so a 40-character name keeps 31 plus the
    // terminator. A font applies only with both a name and a size that is neither zero nor huge.
    const FontCase cases[] = {
        {"name and size", "<name>Tahoma</name><size>10</size>", true, 10, L"Tahoma"},
        {"default keeps the message font's face", "<name>DEFAULT</name><size>12</size>", true, 12, nullptr},
        {"a face is cut to 31 characters", "<name>" + std::string(40, 'F') + "</name><size>9</size>", true, 9,
         L"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"a name without size", "<name>Tahoma</name>", false, 0, nullptr},
        {"a size without name", "<size>10</size>", false, 0, nullptr},
        {"size zero", "<name>Tahoma</name><size>0</size>", false, 0, nullptr},
        {"an absurd size", "<name>Tahoma</name><size>5000</size>", false, 0, nullptr},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTheme(L"Fonts", Theme("<fonts><buddylist><group>" + c.font + "</group></buddylist></fonts>"));
        Use(L"Fonts", true, true, false);
        const BLColsFonts loaded = Load();
        BLColsFonts others = loaded;
        // The group font is copied back from Baseline, so the next check proves no other field
        // changed even when the group font did.
        others.groupFont = Baseline().groupFont;
        EXPECT_TRUE(SameRecord(Baseline(), others)) << "only the group font may change";
        if (!c.changes) {
            EXPECT_TRUE(SameRecord(Baseline(), loaded));
            continue;
        }
        EXPECT_EQ(-MulDiv(c.points, dpi, 72), loaded.groupFont.lfHeight);
        EXPECT_EQ(DEFAULT_CHARSET, loaded.groupFont.lfCharSet);
        EXPECT_STREQ(c.face ? c.face : message.lfFaceName, loaded.groupFont.lfFaceName);
    }
}

struct ModeCase {
    const char* mode;
    bool tiles;
};

TEST_F(BLThemeTest, BackgroundPartsTileOrStretchAsTheModeSays)
{
    // Matching the mode ignores case, as TILE shows. Any other word, including an empty one, falls
    // back to Stretch.
    const ModeCase cases[] = {
        {"tile", true}, {"TILE", true}, {"Stretch", false}, {"diagonal", false}, {"", false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(LoadPictureTheme(std::string("<buddy><background><mode>") + c.mode +
                                     "</mode><rect>0,0,2,1</rect></background></buddy>"));
        EXPECT_EQ(c.tiles ? ThemeMode::Tile : ThemeMode::Stretch, ThemePartMode(ThemePart::BuddyBackground));
        // On an 8 by 1 canvas, tiling the 2 by 1 red-blue part gives red at x 0,2,4,6 and blue at
        // 1,3,5,7. Stretching widens each pixel to four, red on 0-3 and blue on 4-7, possibly
        // blended where they meet.
        TestCanvas canvas(8, 1, kGreen);
        const RECT dest = {0, 0, 8, 1};
        ASSERT_TRUE(DrawThemePart(canvas.Dc(), ThemePart::BuddyBackground, dest));
        // Tiled, the red-blue pair repeats; stretched, red fills the left
        // half and blue the right.
        EXPECT_TRUE(Reddish(canvas.At(0, 0)));
        EXPECT_TRUE(Blueish(canvas.At(7, 0)));
        if (c.tiles) {
            EXPECT_EQ(kBlue, canvas.At(1, 0));
            EXPECT_EQ(kRed, canvas.At(6, 0));
        } else {
            EXPECT_GT(GetRValue(canvas.At(1, 0)), GetBValue(canvas.At(1, 0)));
            EXPECT_GT(GetBValue(canvas.At(6, 0)), GetRValue(canvas.At(6, 0)));
        }
    }
}

struct RectCase {
    const char* rect;
    bool kept;
    RECT expected;
};

TEST_F(BLThemeTest, RectanglesOutsideThePictureAreClippedOrDropped)
{
    // Rects come back as left,top,right,bottom clipped to the 4 by 2 picture. For 2,1,10,10 the
    // right is 2+10=12, cut to 4, and the bottom 1+10=11, cut to 2. For -3,-3,4,4 the span is -3
    // to 1, kept as 0,0,1,1. A zero or negative size, a start at or past the edge, or three
    // numbers drop the part.
    const RectCase cases[] = {
        {"1,0,2,2", true, {1, 0, 3, 2}},
        {"2,1,10,10", true, {2, 1, 4, 2}},
        {"-3,-3,4,4", true, {0, 0, 1, 1}},
        {"0,0,0,1", false, {}},
        {"0,0,2,-1", false, {}},
        {"4,0,2,2", false, {}},
        {"100,100,5,5", false, {}},
        {"1,2,3", false, {}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.rect);
        ASSERT_TRUE(LoadPictureTheme(std::string("<status><away><rect>") + c.rect + "</rect></away></status>"));
        RECT rect = {};
        EXPECT_EQ(c.kept, ThemePartRect(ThemePart::StatusAway, rect));
        TestCanvas canvas(16, 16, kGreen);
        // A dropped part must also refuse to draw, so ThemePartRect and DrawThemePart agree on
        // every case.
        EXPECT_EQ(c.kept, DrawThemePart(canvas.Dc(), ThemePart::StatusAway, RECT{0, 0, 16, 16}));
        if (c.kept) {
            EXPECT_TRUE(EqualRect(&c.expected, &rect));
        }
    }
}

TEST_F(BLThemeTest, PresenceIconsAndButtonsAreCutFromThePicture)
{
    ASSERT_TRUE(LoadPictureTheme("<status><available><rect>2,0,1,1</rect></available></status>"
                                 "<buttons><menu><rect>1,0,1,1</rect></menu></buttons>"));
    TestCanvas canvas(16, 16, kWhite);
    ASSERT_TRUE(DrawThemePart(canvas.Dc(), ThemePart::StatusAvailable, RECT{0, 0, 16, 16}));
    // The one green pixel at x 2 is the whole part, so the middle of the 16 by 16 destination
    // shows green.
    EXPECT_EQ(kGreen, canvas.At(8, 8));
    EXPECT_FALSE(DrawThemePart(canvas.Dc(), ThemePart::StatusOffline, RECT{0, 0, 16, 16})) << "not in the map";

    // The icon is wrapped in ScopedIcon so it is destroyed when the test ends. A part absent from
    // the map gives null.
    ScopedIcon icon(CutThemeIcon(ThemePart::ButtonMenu));
    ASSERT_TRUE(icon);
    canvas.Fill(kWhite);
    DrawIconEx(canvas.Dc(), 0, 0, icon.get(), 16, 16, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(kBlue, canvas.At(8, 8));
    EXPECT_EQ(nullptr, CutThemeIcon(ThemePart::ButtonAway));
}

TEST_F(BLThemeTest, NoPictureIsKeptFromAThemeThatGivesNone)
{
    // Every case first loads a working picture theme, then changes settings or files and loads
    // again. The earlier picture must not survive that second load.
    const std::string map = "<background><rect>0,0,2,1</rect></background>";
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the picture switched off", [&] { Use(L"Pic", true, true, false); }},
        {"no theme", [&] { Use(L"", true, true, true); }},
        {"a theme without picture",
         [&] {
             WriteTheme(L"Plain", Theme("<colors/>"));
             Use(L"Plain", true, true, true);
         }},
        {"a picture that does not decode",
         [&] {
             WriteTheme(L"Bad", PictureTheme(map));
             WriteFileBytes(folder.File(L"Themes\\App\\Bad\\pic.bmp"), "BM not really a picture");
             Use(L"Bad", true, true, true);
         }},
        {"a picture name that leaves the theme",
         [&] {
             // The name climbs out of its own folder to the Pic theme's picture, which exists from
             // the earlier load. Only a refusal of names that leave the theme folder keeps that
             // picture from loading.
             WriteTheme(L"Climb", Theme("<image><name>..\\Pic\\pic.bmp</name></image>"));
             Use(L"Climb", true, true, true);
         }},
        {"a broken config.xml",
         [&] {
             WriteTheme(L"Broken", "<theme><colors><buddylist>");
             Use(L"Broken", true, true, true);
         }},
        {"a theme that is gone", [&] { Use(L"Gone", true, true, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadPictureTheme(map));
        c.change();
        // Cases with colours switched on must still leave the record at Baseline, since none of
        // these themes supplies usable colours.
        EXPECT_TRUE(SameRecord(Baseline(), Load()));
        EXPECT_FALSE(ThemePictureLoaded());
        TestCanvas canvas(4, 4, kGreen);
        // A refused draw must leave the canvas untouched, still green.
        EXPECT_FALSE(DrawThemePart(canvas.Dc(), ThemePart::WindowBackground, RECT{0, 0, 4, 4}));
        EXPECT_EQ(kGreen, canvas.At(0, 0));
    }
}

TEST_F(BLThemeTest, BrokenOrEscapingThemesChangeNoColour)
{
    const std::string colours = "<colors><buddylist><group><text><normal>10,20,30</normal></text></group>"
                                "</buddylist></colors>";
    // A config.xml outside "Themes\App\" that a climbing name would reach.
    ASSERT_TRUE(CreateFolderPath(folder.File(L"Themes\\Outside\\")));
    ASSERT_TRUE(WriteFileBytes(folder.File(L"Themes\\Outside\\config.xml"), Theme(colours)));
    WriteTheme(L"Broken", "<theme>" + colours);
    WriteTheme(L"WrongRoot", "<skin>" + colours + "</skin>");
    const wchar_t* names[] = {L"Broken", L"WrongRoot", L"..\\Outside", L"..", L"Missing"};
    for (const wchar_t* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        Use(name, true, true, true);
        EXPECT_TRUE(SameRecord(Baseline(), Load()));
    }
}

TEST_F(BLThemeTest, ThemeFoldersAreListedByTheirConfig)
{
    // Only subfolders holding config.xml are listed, so NoConfig and the loose file are left out.
    // The order ignores case, putting alpha before Zeta.
    WriteTheme(L"Zeta", Theme(""));
    WriteTheme(L"alpha", Theme(""));
    ASSERT_TRUE(CreateFolderPath(folder.File(L"Themes\\App\\NoConfig\\")));
    ASSERT_TRUE(WriteFileBytes(folder.File(L"Themes\\App\\loose.xml"), Theme("")));
    EXPECT_EQ((std::vector<std::wstring>{L"alpha", L"Zeta"}), ListBuddyListThemes());
    EXPECT_EQ(folder.File(L"Themes\\App\\"), BuddyListThemesFolder());

    // 260 characters is the longest valid name, so 261 fails. Empty names, dots alone, either
    // slash, a drive colon and control characters such as tab are refused.
    struct NameCase {
        std::wstring name;
        bool valid;
    } names[] = {
        {L"Ocean", true}, {L"Night Sky 2", true}, {L"", false}, {L".", false}, {L"..", false},
        {L"a\\b", false}, {L"a/b", false}, {L"C:x", false}, {std::wstring(260, L'x'), true},
        {std::wstring(261, L'x'), false}, {L"tab\there", false},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(c.valid, IsThemeFolderName(c.name)) << testing::PrintToString(c.name);
}

// The themes that ship, as the build copies them beside the program (the
// 64-bit build's bin\ beside tests\, the 32-bit one's dist\ at the top).
std::wstring ShippedThemesFolder()
{
    for (const wchar_t* relative : {L"..\\bin\\Themes\\App\\", L"..\\..\\..\\dist\\Themes\\App\\"}) {
        const std::wstring folder = ExeFolder() + relative;
        if (FolderExists(folder))
            return folder;
    }
    // An empty result makes ShippedThemesSupplyEveryPart fail at its first assertion rather than
    // pass unchecked.
    return std::wstring();
}

TEST_F(BLThemeTest, ShippedThemesSupplyEveryPart)
{
    const std::wstring shipped = ShippedThemesFolder();
    ASSERT_FALSE(shipped.empty());
    for (const wchar_t* name : {L"Harbour", L"Dusk"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // Each shipped theme is copied into the temporary data folder, config.xml and picture.png
        // only, so it loads through the same path as the test's own themes.
        const std::wstring target = folder.File(L"Themes\\App\\") + name + L"\\";
        ASSERT_TRUE(CreateFolderPath(target));
        for (const wchar_t* file : {L"config.xml", L"picture.png"})
            ASSERT_TRUE(CopyFileW((shipped + name + L"\\" + file).c_str(), (target + file).c_str(), FALSE));
        Use(name, true, true, true);
        const BLColsFonts loaded = Load();
        EXPECT_NE(Baseline().listBackground, loaded.listBackground);
        EXPECT_NE(Baseline().groupFont.lfHeight, loaded.groupFont.lfHeight);
        ASSERT_TRUE(ThemePictureLoaded());
        // Every part below kThemePartCount must have a rectangle inside the picture, so a shipped
        // theme missing any part fails here.
        for (int part = 0; part < kThemePartCount; ++part) {
            RECT rect = {};
            EXPECT_TRUE(ThemePartRect(static_cast<ThemePart>(part), rect)) << "part " << part;
        }
    }
    // The listing holds only the two copied themes, sorted.
    EXPECT_EQ((std::vector<std::wstring>{L"Dusk", L"Harbour"}), ListBuddyListThemes());
}

// The main window paints the theme's window background and goes back to its
// own colour when the theme is cleared.
TEST_F(BLThemeTest, MainWindowBackgroundFollowsTheTheme)
{
    // The window is created before the theme loads, so its background is redrawn when the theme
    // changes. After destroying it, SetMainWindow(nullptr) clears the main window setting.
    CMainWnd main;
    ASSERT_TRUE(main.Create(nullptr));
    ASSERT_TRUE(LoadPictureTheme("<background><mode>tile</mode><rect>0,0,2,1</rect></background>"));
    HDC background = MainBackground().Dc();
    ASSERT_NE(nullptr, background);
    // Row 100 lies well inside the background. The tiled red-blue pair repeats every two pixels,
    // so x 0 and 2 are red and x 1 is blue.
    EXPECT_EQ(kRed, GetPixel(background, 0, 100));
    EXPECT_EQ(kBlue, GetPixel(background, 1, 100));
    EXPECT_EQ(kRed, GetPixel(background, 2, 100));

    // Clearing the theme name while the picture flag stays on must still drop the picture,
    // returning both pixels to the window's own colour.
    Use(L"", false, false, true);
    Load();
    EXPECT_FALSE(ThemePictureLoaded());
    EXPECT_EQ(main.BackgroundColor(), GetPixel(MainBackground().Dc(), 0, 100));
    EXPECT_EQ(main.BackgroundColor(), GetPixel(MainBackground().Dc(), 1, 100));
    DestroyWindow(main.Hwnd());
    SetMainWindow(nullptr);
}

} // namespace
