/*
 * Keeps the subscribers in a function-local static list. Subscribing ignores null and duplicates,
 * unsubscribing removes every match, and readers get the list as a copy.
 */
#include "aim/ConnectionObserver.h"

#include <algorithm>

namespace {

std::vector<IConnectionObserver*>& Observers()
{
    static std::vector<IConnectionObserver*> observers;
    return observers;
}

} // namespace

void SubscribeToConnections(IConnectionObserver* observer)
{
    auto& observers = Observers();
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void UnsubscribeFromConnections(IConnectionObserver* observer)
{
    auto& observers = Observers();
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

std::vector<IConnectionObserver*> ConnectionObservers()
{
    return Observers();
}
