// Process-local patches of delay-load import slots, for modules of the
// system that we cannot change: the browser control plays a click when a
// page navigates, and the client silences it by rewriting the slot through
// which the browser's module calls PlaySoundW. Nothing outside this process
// and no other import is touched, and no module of ours is ever patched: what
// our own code should do differently, it is written to do.
#pragma once

#include <windows.h>

#include <atomic>

class CAPIHookBase {
public:
    virtual ~CAPIHookBase() = default;

    // Patches `module`; nothing with a null module. True when the previous
    // function is known afterwards.
    virtual bool Install(HMODULE module) = 0;

    // What the module called before the patch (null until installed).
    void* Previous() const { return previous_.load(); }

    // Rewrites the delay-load slot of `functionName` (or "#123": by ordinal)
    // from `dllName` in `module` to `replacement`, and returns the real
    // function the slot stood for. Null, with the slot untouched, when the
    // module is not an image, the import is not there, the slot holds
    // `replacement` already or cannot be written.
    static void* PatchDelayLoad(HMODULE module, const char* dllName, const char* functionName, void* replacement);

protected:
    bool Remember(void* previous);

    std::atomic<void*> previous_{nullptr};
};

// PlaySoundW as the browser frame (version 7 on) delay-loads it: no
// navigation clicks.
class CIEFrameHook : public CAPIHookBase {
public:
    bool Install(HMODULE module) override;
};

// PlaySoundW as the shell helpers delay-load it (older browser versions).
class CShlwapiHook : public CAPIHookBase {
public:
    bool Install(HMODULE module) override;
};

CIEFrameHook& IEFrameHook();
CShlwapiHook& ShlwapiHook();

// What the delay-load slot of `functionName` in `module` holds now (the
// loader's stub until the first call binds it), for checking a patch from
// outside; null when there is no such import.
void* DelayLoadedFunction(HMODULE module, const char* dllName, const char* functionName);

// The browser's sound hook, by the control's major version.
bool InstallBrowserSoundHook(int majorVersion);
