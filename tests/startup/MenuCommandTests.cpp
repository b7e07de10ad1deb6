// The menus of the main window walked item by item against its command
// table: an item is enabled only when something runs it, and the items of a
// feature this build lacks stay grey.
#include "app/Program.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "buddylist/MainWnd.h"
#include "conversation/ChatMenuBar.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class MenuCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetLangModule(lang.get());
    }
    void TearDown() override
    {
        if (main.Hwnd())
            DestroyWindow(main.Hwnd());
        SetLangModule(nullptr);
        Settings().SetPath(nullptr);
    }

    // Opens every popup of the menu bar as the window would, and calls
    // `check` with each command item's id and whether it is enabled.
    template <class Check>
    void WalkMenu(Check check)
    {
        HMENU bar = main.Menu();
        ASSERT_TRUE(bar);
        const int popups = GetMenuItemCount(bar);
        ASSERT_GT(popups, 0);
        for (int position = 0; position < popups; ++position) {
            HMENU popup = GetSubMenu(bar, position);
            ASSERT_TRUE(popup);
            main.OnInitMenuPopup(popup, position);
            for (int i = 0; i < GetMenuItemCount(popup); ++i) {
                const UINT id = GetMenuItemID(popup, i);
                if (id == 0 || id == static_cast<UINT>(-1))
                    continue; // separators and the colour submenu
                check(id, !(GetMenuState(popup, i, MF_BYPOSITION) & MF_GRAYED));
            }
        }
    }

    TempFolder folder;
    ScopedModule lang;
    CMainWnd main;
};

TEST_F(MenuCommandTest, EveryEnabledItemRunsAndMissingFeaturesAreGrey)
{
    main.SetFeatures(CProgram::BuiltFeatures());
    ASSERT_TRUE(main.Create(nullptr));
    int items = 0;
    WalkMenu([&](UINT id, bool enabled) {
        ++items;
        const auto* entry = CMainWnd::Commands().Find(id);
        if (enabled) {
            EXPECT_TRUE(entry && entry->run) << "item " << id << " is enabled but nothing runs it";
        }
        if (entry && !main.Features().Has(entry->feature)) {
            EXPECT_FALSE(enabled) << "item " << id << " leads to a feature this build lacks";
        }
    });
    EXPECT_GT(items, 30);
    // A command of a missing feature does nothing even when sent directly,
    // and the table says so.
    EXPECT_TRUE(CMainWnd::Commands().Available(101, main.Features())) << "new IM window";
    EXPECT_TRUE(CMainWnd::Commands().Available(210, main.Features())) << "settings window";
    EXPECT_FALSE(CMainWnd::Commands().Available(207, main.Features())) << "screen name format window";
    EXPECT_TRUE(CMainWnd::Commands().Available(110, main.Features())) << "exit";
}

TEST_F(MenuCommandTest, AFeatureThatIsBuiltMakesItsItemRunnable)
{
    // The table's own rule, independent of any window: listed, run by a
    // member, and its feature present.
    CFeatureSet none;
    CFeatureSet withSettings{Feature::Settings};
    for (UINT id = 100; id < 500; ++id) {
        const auto* entry = CMainWnd::Commands().Find(id);
        if (!entry)
            continue;
        const bool own = entry->feature == Feature::None;
        EXPECT_EQ(own && entry->run != nullptr, CMainWnd::Commands().Available(id, none)) << id;
        if (entry->run && entry->feature == Feature::Settings) {
            EXPECT_TRUE(CMainWnd::Commands().Available(id, withSettings)) << id;
        }
    }
}

TEST(ConversationMenuTest, ItemsOfMissingFeaturesAreGreyed)
{
    TempFolder folder;
    ScopedModule lang(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetLangModule(lang.get());
    const UINT fed[] = {CChatMenuBar::kSendFilesItem, CChatMenuBar::kSendFolderItem, CChatMenuBar::kLogsItem};
    CFeatureSet all;
    for (int f = 0; f < static_cast<int>(Feature::Count); ++f)
        all.Add(static_cast<Feature>(f));
    const struct {
        CFeatureSet features;
        bool greyed;
    } cases[] = {{CProgram::BuiltFeatures(), true}, {all, false}};
    for (const auto& c : cases) {
        CChatMenuBar bar;
        HMENU menu = bar.Build(CChatMenuBar::Checks(), folder.Path(), false, c.features);
        ASSERT_TRUE(menu);
        for (UINT id : fed) {
            const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
            ASSERT_NE(static_cast<UINT>(-1), state) << id;
            EXPECT_EQ(c.greyed, (state & MF_GRAYED) != 0) << id;
        }
        EXPECT_FALSE(GetMenuState(menu, CChatMenuBar::kCloseItem, MF_BYCOMMAND) & MF_GRAYED);
        // Chat rooms are built: inviting works in every build.
        EXPECT_FALSE(GetMenuState(menu, CChatMenuBar::kInviteItem, MF_BYCOMMAND) & MF_GRAYED);
    }
    SetLangModule(nullptr);
}

} // namespace
