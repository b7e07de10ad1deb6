// What features above the session layer hear from every connection. Several
// features hear the same events (the log today; toasts, the buddy event view
// and info tips as they come), so each subscribes for itself instead of the
// connection knowing them. Observers are called on the GUI thread in the
// order they subscribed.
#pragma once

#include "aimcc/include/AccCore.h"

#include <string>
#include <vector>

class CAIMConnection;

class IConnectionObserver {
public:
    // A buddy's property changed (event 209): `before` is the buddy as it
    // was, `now` as it is.
    virtual void OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                                long property) = 0;
    // A preference of the AIM layer changed (`name` as the layer gives it).
    virtual void OnPreferenceChanged(CAIMConnection* connection, const std::wstring& name) = 0;
    // An account finished signing on: its own settings sections apply now.
    virtual void OnSignedOn(CAIMConnection* /*connection*/) {}
    // The primary account went away or came back (or turned invisible).
    virtual void OnOwnPresenceChanged(CAIMConnection* /*connection*/, bool /*away*/) {}
    // Another user offers a session that waits for the user's answer (the
    // layer's state 50); `mode` is the session's AccImMode. Most features
    // have nothing to ask.
    virtual void OnImSessionOffered(CAIMConnection*, AIMCC::IAccImSession*, long /*mode*/) {}
    // An offered session ended before it was answered (withdrawn, or gone
    // with the connection).
    virtual void OnImSessionClosed(CAIMConnection*, AIMCC::IAccImSession*) {}

protected:
    ~IConnectionObserver() = default;
};

// An observer subscribes once; unsubscribing one that is not there does
// nothing.
void SubscribeToConnections(IConnectionObserver* observer);
void UnsubscribeFromConnections(IConnectionObserver* observer);

// The observers in the order they subscribed. A connection iterates a copy,
// so an observer may unsubscribe while it is called.
std::vector<IConnectionObserver*> ConnectionObservers();
