// The features a command can lead to, and which of them this build has.
//
// Menus and buttons name the feature behind each command in their command
// tables (ui/CommandTable.h). The composition root says which features
// exist; a command whose feature is missing is greyed, so nothing the user
// can click does nothing.
#pragma once

#include <bitset>
#include <initializer_list>

enum class Feature {
    None, // the window itself handles the command
    NewImWindow,
    ChatRooms,
    DirectIm,
    Warnings,
    Broadcast,
    FileTransfer,
    FileSharing,
    LogManager,
    BuddyEventView,
    BuddyInfo,
    BuddyPanel,
    GroupEditor,
    ProfileEditor,
    AwayMessages,
    StatusMenu,
    ScreenNameFormat,
    Expressions,
    IconPicker,
    ColourPicker,
    BuddyListToolbar,
    Settings,
    AppLock,
    AimLinks,
    AboutBox,
    Count
};

class CFeatureSet {
public:
    CFeatureSet() = default;
    CFeatureSet(std::initializer_list<Feature> features)
    {
        for (Feature feature : features)
            Add(feature);
    }

    void Add(Feature feature) { bits_.set(static_cast<size_t>(feature)); }
    // The window's own commands (Feature::None) are always there.
    bool Has(Feature feature) const { return feature == Feature::None || bits_.test(static_cast<size_t>(feature)); }

private:
    std::bitset<static_cast<size_t>(Feature::Count)> bits_;
};
