/*
 * Keeps the tabs in a vector in strip order, with active_ as the front tab's index or -1 when the
 * list is empty. Add, Remove and Move keep active_ on the same page while that page remains, so
 * the window can mirror each change into its control by index. A tab blinks while its picture is
 * one of the two flash pictures. FlashTick swaps those two pictures, and SetImage will not
 * overwrite them without force.
 */
#include "conversation/GroupTabList.h"

#include <algorithm>

namespace {

// Presence values that StateImage maps to the available and away pictures; any other value, or an
// empty optional, gives the offline picture.
constexpr long kAvailable = 1;
constexpr long kAway = 3;

bool Blinking(int image)
{
    return image == kTabImageFlashOn || image == kTabImageFlashOff;
}

} // namespace

int CGroupTabList::IndexOf(Page page) const
{
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].page == page)
            return static_cast<int>(i);
    }
    return -1;
}

int CGroupTabList::Add(Page page, const std::wstring& text, int image)
{
    if (const int index = IndexOf(page); index >= 0)
        return index;
    tabs_.push_back(Tab{page, text, image});
    if (active_ < 0)
        active_ = 0;
    return Count() - 1;
}

CGroupTabList::Removal CGroupTabList::Remove(Page page)
{
    Removal removal;
    removal.index = IndexOf(page);
    if (removal.index < 0) {
        removal.newActive = active_;
        return removal;
    }
    // Example: tabs A B C D with C in front. Removing A shifts C down to 1, and removing D leaves
    // it at 2. Removing C itself brings D, the new last tab, to the front.
    removal.wasActive = removal.index == active_;
    tabs_.erase(tabs_.begin() + removal.index);
    if (tabs_.empty())
        active_ = -1;
    else if (removal.wasActive)
        active_ = Count() - 1;
    else if (active_ > removal.index)
        --active_;
    removal.newActive = active_;
    return removal;
}

int CGroupTabList::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count())
        return -1;
    if (from == to)
        return to;
    // The front tab is remembered by page because erase and insert shift indexes. Moving 0 to 3 in
    // A B C D with B in front gives B C D A, with the front index now 0.
    const Page front = ActivePage();
    Tab moving = std::move(tabs_[static_cast<size_t>(from)]);
    tabs_.erase(tabs_.begin() + from);
    tabs_.insert(tabs_.begin() + to, std::move(moving));
    active_ = IndexOf(front);
    return to;
}

bool CGroupTabList::Activate(int index)
{
    if (index < 0 || index >= Count())
        return false;
    active_ = index;
    return Blinking(tabs_[static_cast<size_t>(index)].image);
}

int CGroupTabList::Cycle(int step) const
{
    if (Count() < 2 || active_ < 0)
        return -1;
    // In C++ a negative left side gives a negative %, so Count() is added before the second %.
    // Front 0 of 3 with step -1 gives (-1 + 3) % 3 = 2, the last tab.
    return ((active_ + step) % Count() + Count()) % Count();
}

bool CGroupTabList::Update(int index, const std::wstring& text, int image, bool force)
{
    if (index < 0 || index >= Count())
        return false;
    tabs_[static_cast<size_t>(index)].text = text;
    return SetImage(index, image, force);
}

bool CGroupTabList::SetImage(int index, int image, bool force)
{
    if (index < 0 || index >= Count())
        return false;
    Tab& tab = tabs_[static_cast<size_t>(index)];
    if (tab.image == image || (Blinking(tab.image) && !force))
        return false;
    tab.image = image;
    return true;
}

bool CGroupTabList::MarkIncoming(Page page)
{
    const int index = IndexOf(page);
    // The front tab never starts blinking, and a tab already blinking keeps its phase.
    if (index < 0 || index == active_ || IsFlashing(index))
        return false;
    tabs_[static_cast<size_t>(index)].image = kTabImageFlashOn;
    return true;
}

std::vector<int> CGroupTabList::FlashTick()
{
    std::vector<int> changed;
    if (Count() < 2)
        return changed;
    for (size_t i = 0; i < tabs_.size(); ++i) {
        int& image = tabs_[i].image;
        if (!Blinking(image))
            continue;
        image = image == kTabImageFlashOn ? kTabImageFlashOff : kTabImageFlashOn;
        changed.push_back(static_cast<int>(i));
    }
    return changed;
}

bool CGroupTabList::IsFlashing(int index) const
{
    return index >= 0 && index < Count() && Blinking(tabs_[static_cast<size_t>(index)].image);
}

int CGroupTabList::StateImage(std::optional<long> presence)
{
    if (presence == kAvailable)
        return kTabImageAvailable;
    if (presence == kAway)
        return kTabImageAway;
    return kTabImageOffline;
}

CGroupTabList::TitleKind CGroupTabList::TitleRule(int count, bool foreground, int unreadTotal)
{
    if (count == 1 || (foreground && count > 0))
        return TitleKind::kConversation;
    return unreadTotal > 0 ? TitleKind::kCountUnread : TitleKind::kCount;
}

int CGroupTabList::DropIndex(int from, int over, bool rightHalf, int count)
{
    if (count <= 0 || from < 0 || from >= count)
        return -1;
    // The place in the list as it would be with the dragged tab still in
    // it; taking the tab out first shifts the places after it by one.
    int slot = over < 0 || over >= count ? count : over + (rightHalf ? 1 : 0);
    // Example: with five tabs, tab 1 dropped on the right half of tab 3 gives slot 4, less one for
    // the removed tab, so it lands at 3. Dropped past the end, slot 5 becomes 4.
    if (slot > from)
        --slot;
    return std::clamp(slot, 0, count - 1);
}
