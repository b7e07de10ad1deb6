/*
 * Caches window-property lookups per thread in a four-entry ring. Each entry is stamped with a
 * generation shared by all threads, and every set or removal bumps it, so older entries stop
 * matching.
 */
#include "ui/WindowObjects.h"

#include <atomic>

namespace {

std::atomic<unsigned> g_generation{0};

struct RememberedLookup {
    HWND hwnd = nullptr;
    const wchar_t* property = nullptr;
    void* object = nullptr;
    unsigned generation = 0;
};

constexpr size_t kRememberedLookups = 4;
// Filled round-robin, with the oldest entry overwritten; null results are remembered too.
thread_local RememberedLookup t_lookups[kRememberedLookups];
thread_local size_t t_nextLookup = 0;

void ObjectsChanged()
{
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

void* FindWindowObject(HWND hwnd, const wchar_t* property)
{
    if (!hwnd)
        return nullptr;
    const unsigned generation = g_generation.load(std::memory_order_acquire);
    // Property names match by pointer, so the same name at another address is simply a miss.
    for (const RememberedLookup& lookup : t_lookups) {
        if (lookup.hwnd == hwnd && lookup.property == property && lookup.generation == generation)
            return lookup.object;
    }
    void* object = GetPropW(hwnd, property);
    t_lookups[t_nextLookup] = {hwnd, property, object, generation};
    t_nextLookup = (t_nextLookup + 1) % kRememberedLookups;
    return object;
}

bool SetWindowObject(HWND hwnd, const wchar_t* property, void* object)
{
    ObjectsChanged();
    return SetPropW(hwnd, property, object) != FALSE;
}

void RemoveWindowObject(HWND hwnd, const wchar_t* property, const void* object)
{
    if (hwnd && IsWindow(hwnd) && GetPropW(hwnd, property) == object)
        RemovePropW(hwnd, property);
    ObjectsChanged();
}
