// A sound player for tests: it plays nothing and writes down what it was
// asked to play, each under a device number of its own.
#pragma once

#include "aim/SoundPlayer.h"

#include <string>
#include <vector>

class CFakeSoundPlayer : public ISoundPlayer {
public:
    struct Played {
        std::wstring path;
        bool wave;
        MCIDEVICEID device;
    };

    MCIDEVICEID Play(const std::wstring& path, bool wave, HWND) override
    {
        played.push_back({path, wave, ++nextDevice});
        return nextDevice;
    }
    void Close(MCIDEVICEID device) override { closed.push_back(device); }

    std::vector<std::wstring> PlayedPaths() const
    {
        std::vector<std::wstring> paths;
        for (const Played& sound : played)
            paths.push_back(sound.path);
        return paths;
    }

    std::vector<Played> played;
    std::vector<MCIDEVICEID> closed;
    MCIDEVICEID nextDevice = 0;
};
