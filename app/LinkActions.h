// Carries out what links ask for against the running client: the actions of
// aim: links once the buddy list is there, and the client's own vlm:// links
// that toasts post to the notification window.
#pragma once

#include "app/AimUrl.h"
#include "app/PendingActions.h"
#include "base/Features.h"

#include <windows.h>

#include <string>

class CAIMConnection;

class CLinkActions {
public:
    explicit CLinkActions(const CFeatureSet& features) : features_(features) {}

    // Whether actions can run: an account is signed on and the primary's
    // buddy list has arrived.
    bool Ready() const;
    // Carries out one action against the primary account; an action whose
    // lookups fail is dropped, and one the user must see fail says why.
    CPendingActions::Outcome Run(PendingAction& action) const;
    // A "vlm://" link: IM opens the conversation with the buddy, BI the
    // buddy's info (its conversation while there is no info window), ML
    // names an account and does nothing more.
    void OpenInternalLink(const std::wstring& link) const;

private:
    CPendingActions::Outcome AddBuddy(CAIMConnection* connection, PendingAction& action) const;
    void JoinChat(CAIMConnection* connection, const PendingAction& action) const;

    const CFeatureSet& features_;
};
