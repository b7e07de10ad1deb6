// Delay-load patching against hooktarget.dll, a module built beside the suite
// that delay-loads PlaySoundW the way the browser frame does (and imports the
// tick count as usual, which no patch may touch). Each export calls through
// its import, so what the export returns is what the patched module would
// see.
#include "html/APIHooks.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <vector>

namespace {

using TickFunction = DWORD(WINAPI*)();
using SoundFunction = BOOL(WINAPI*)(LPCWSTR, DWORD);

DWORD WINAPI FixedTick()
{
    return 42;
}

std::vector<DWORD> g_soundFlags;

BOOL WINAPI RecordingPlaySound(LPCWSTR, HMODULE, DWORD flags)
{
    g_soundFlags.push_back(flags);
    return TRUE;
}

void* SystemPlaySound()
{
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"winmm.dll"), "PlaySoundW"));
}

class APIHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryW((ExeFolder() + L"hooktarget.dll").c_str());
        ASSERT_TRUE(module);
        tick = Export<TickFunction>("TargetTickCount");
        sound = Export<SoundFunction>("TargetPlaySound");
        ASSERT_TRUE(tick && sound);
    }

    template <typename Function>
    Function Export(const char* name)
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    void* SoundSlot() { return DelayLoadedFunction(module, "winmm.dll", "PlaySoundW"); }

    HMODULE module = nullptr;
    TickFunction tick = nullptr;
    SoundFunction sound = nullptr;
};

TEST_F(APIHooksTest, ADelayLoadPatchHoldsFromTheFirstCallAndGivesBackTheRealFunction)
{
    // Before the import was ever bound: what comes back is the real
    // function, not the loader's stub that would bind the slot again.
    g_soundFlags.clear();
    void* previous = CAPIHookBase::PatchDelayLoad(module, "WINMM.dll", "PlaySoundW",
                                                  reinterpret_cast<void*>(&RecordingPlaySound));
    ASSERT_TRUE(previous);
    EXPECT_EQ(SystemPlaySound(), previous);
    EXPECT_EQ(reinterpret_cast<void*>(&RecordingPlaySound), SoundSlot());
    EXPECT_TRUE(sound(L"first", SND_ALIAS));
    EXPECT_TRUE(sound(L"second", SND_ALIAS));
    EXPECT_EQ((std::vector<DWORD>{SND_ALIAS, SND_ALIAS}), g_soundFlags) << "the patch stays after the first call";
    // A second patch with the same replacement finds it there already.
    EXPECT_EQ(nullptr, CAPIHookBase::PatchDelayLoad(module, "winmm.dll", "PlaySoundW",
                                                    reinterpret_cast<void*>(&RecordingPlaySound)));

    // Patching the real function back restores the module.
    EXPECT_EQ(SystemPlaySound(), CAPIHookBase::PatchDelayLoad(module, "winmm.dll", "PlaySoundW", previous));
    EXPECT_EQ(SystemPlaySound(), SoundSlot());
    EXPECT_FALSE(sound(L"velmora-no-such-sound", SND_ALIAS | SND_NODEFAULT));
    EXPECT_EQ(2u, g_soundFlags.size());
}

TEST_F(APIHooksTest, WhatCannotBePatchedIsLeftAlone)
{
    void* current = SoundSlot();
    ASSERT_TRUE(current);
    std::vector<BYTE> notAnImage(4096, 0);
    notAnImage[0] = 'M';
    notAnImage[1] = 'Z';
    static const BYTE kData[16] = {};
    const struct {
        HMODULE module;
        const char* dll;
        const char* function;
        void* replacement;
    } cases[] = {
        {nullptr, "winmm.dll", "PlaySoundW", reinterpret_cast<void*>(&RecordingPlaySound)},
        {reinterpret_cast<HMODULE>(notAnImage.data()), "winmm.dll", "PlaySoundW",
         reinterpret_cast<void*>(&RecordingPlaySound)},
        {module, "nosuch.dll", "PlaySoundW", reinterpret_cast<void*>(&RecordingPlaySound)},
        {module, "winmm.dll", "NoSuchFunction", reinterpret_cast<void*>(&RecordingPlaySound)},
        // An ordinary import is not a delay-load slot: it stays as linked.
        {module, "kernel32.dll", "GetTickCount", reinterpret_cast<void*>(&FixedTick)},
        // The replacement has to be code.
        {module, "winmm.dll", "PlaySoundW", const_cast<BYTE*>(kData)},
        {module, "winmm.dll", "PlaySoundW", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nullptr, CAPIHookBase::PatchDelayLoad(c.module, c.dll, c.function, c.replacement))
            << c.dll << "!" << c.function;
        EXPECT_EQ(current, SoundSlot()) << c.dll << "!" << c.function;
    }
    EXPECT_NE(42u, tick()) << "the module still calls the system's tick count";
    // A module that is not loaded gives no handle: nothing to install into.
    CIEFrameHook hook;
    EXPECT_FALSE(hook.Install(GetModuleHandleW(L"not-loaded-here.dll")));
    EXPECT_EQ(nullptr, hook.Previous());
}

TEST_F(APIHooksTest, BrowserClicksAreSilencedAndOtherSoundsPassOn)
{
    // The frame's hook, put into our module's delay-loaded import.
    ASSERT_TRUE(IEFrameHook().Install(module));
    EXPECT_TRUE(sound(L"Navigating", SND_ALIAS | SND_NODEFAULT));
    EXPECT_TRUE(sound(L"ActivatingDocument", SND_ALIAS | SND_NODEFAULT));
    EXPECT_TRUE(sound(L"anything", SND_FILENAME | SND_ALIAS | SND_NOSTOP | SND_NODEFAULT | SND_ASYNC));
    // Anything else reaches the system, which knows no such sound.
    EXPECT_FALSE(sound(L"velmora-no-such-sound", SND_ALIAS | SND_NODEFAULT));
    // A resource id is not a name, even when it would read as one.
    EXPECT_FALSE(sound(MAKEINTRESOURCEW(5), SND_RESOURCE | SND_NODEFAULT));
}

} // namespace
