// A window's command table: every command id it handles, the feature the
// command leads to, and the member that runs it. The same table answers
// whether a menu item may be enabled and runs the item when it is chosen, so
// an item can only be enabled when something runs it.
#pragma once

#include "base/Features.h"

#include <windows.h>

#include <cstddef>

template <class Owner>
struct CommandEntry {
    UINT id;
    Feature feature;
    // Takes the command id, so one member can run a family of commands.
    // Null for a command whose feature is not built into the program yet.
    void (Owner::*run)(UINT id);
};

template <class Owner>
class CCommandTable {
public:
    template <size_t N>
    constexpr CCommandTable(const CommandEntry<Owner> (&entries)[N]) : entries_(entries), count_(N)
    {
    }

    const CommandEntry<Owner>* Find(UINT id) const
    {
        for (size_t i = 0; i < count_; ++i) {
            if (entries_[i].id == id)
                return &entries_[i];
        }
        return nullptr;
    }

    // Whether `id` runs in this build: it is listed, something runs it and
    // its feature exists.
    bool Available(UINT id, const CFeatureSet& features) const
    {
        const CommandEntry<Owner>* entry = Find(id);
        return entry && entry->run && features.Has(entry->feature);
    }

    // Runs `id` on `owner` when it is available; false otherwise.
    bool Run(Owner& owner, UINT id, const CFeatureSet& features) const
    {
        if (!Available(id, features))
            return false;
        (owner.*Find(id)->run)(id);
        return true;
    }

private:
    const CommandEntry<Owner>* entries_;
    size_t count_;
};
