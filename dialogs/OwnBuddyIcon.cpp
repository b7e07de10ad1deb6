/*
 * Checks a picture file against the icon limits, turns it into the account's icon by writing its
 * bytes to a session preference, and keeps the recently used pictures as numbered keys in one
 * settings section. JudgeIconFile gives a verdict without any user interface, and CheckIconFile
 * turns a refusal into the matching message box. SetBuddyIconFromFile reads the file whole before
 * any write, so a read failure leaves the preference as it was. AddRecentIcon shifts the stored
 * entries down one key before it writes the newest path at key "0", which RecentIcon then reads
 * back.
 */
#include "dialogs/OwnBuddyIcon.h"

#include "aim/AccValues.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Folders.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/PictureSize.h"

#include <cstdlib>
#include <optional>

namespace {

constexpr wchar_t kRecentIcons[] = L"RecentIcons";
// RecentIcon returns an empty string for any stored path of this length or more, while
// AddRecentIcon writes paths of any length.
constexpr size_t kMaxRecentPath = 259;

std::wstring RecentKey(int index)
{
    return std::to_wstring(index);
}

} // namespace

IconFileVerdict JudgeIconFile(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    // A path that does not exist or names a directory gets WrongSize, the same verdict as an
    // unreadable picture, so the user sees the size message.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)
        || (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return IconFileVerdict::WrongSize;
    // The byte limit is checked from the attributes alone, before ReadPictureSize opens the file;
    // a nonzero high part means 4 GiB or more. For example, 7169 bytes gives TooLarge.
    if (attributes.nFileSizeHigh != 0 || attributes.nFileSizeLow > kMaxIconFileBytes)
        return IconFileVerdict::TooLarge;
    PictureInfo picture;
    picture.path = path;
    if (!ReadPictureSize(picture))
        return IconFileVerdict::WrongSize;
    // A bottom-up bitmap gives its height as a negative number.
    const int width = std::abs(picture.width);
    const int height = std::abs(picture.height);
    // Each side must lie in 15..64 inclusive: 64x48 fits, while 65x48 or 14x14 gives WrongSize.
    if (width < kMinIconSide || width > kMaxIconSide || height < kMinIconSide || height > kMaxIconSide)
        return IconFileVerdict::WrongSize;
    return IconFileVerdict::Fits;
}

bool CheckIconFile(HWND owner, const std::wstring& path)
{
    switch (JudgeIconFile(path)) {
    case IconFileVerdict::Fits:
        return true;
    case IconFileVerdict::TooLarge:
        ShowErrorBox(owner, IDS_ICON_FILE_TOO_LARGE, MB_ICONINFORMATION);
        return false;
    case IconFileVerdict::WrongSize:
    // Any value outside the named verdicts falls through to the size message as well.
    default:
        ShowErrorBox(owner, IDS_ICON_SIZE_REFUSED, MB_ICONINFORMATION);
        return false;
    }
}

bool SetBuddyIconFromFile(HWND owner, AIMCC::IAccSession* session, const wchar_t* preference,
                          const std::wstring& path)
{
    ScopedVariant value;
    // With an empty path nothing is read, and the value is written just as it was constructed.
    if (!path.empty()) {
        const std::optional<std::string> bytes = ReadSmallFile(path, kMaxIconFileBytes);
        // No bytes from ReadSmallFile, an empty file, or a failed copy into the variant all end in
        // the same not-changed message, and nothing is written.
        if (!bytes || bytes->empty() || !value.AssignBytes(bytes->data(), bytes->size())) {
            ShowErrorBox(owner, IDS_ICON_NOT_CHANGED, MB_ICONERROR);
            return false;
        }
    }
    if (FAILED(WritePreference(session, preference, value.value()))) {
        ShowErrorBox(owner, IDS_ICON_NOT_CHANGED, MB_ICONERROR);
        return false;
    }
    return true;
}

std::wstring RecentIcon(int index)
{
    if (index < 0 || index >= kRecentIconCount)
        return std::wstring();
    std::wstring path = Settings().GetString(kRecentIcons, RecentKey(index).c_str());
    return path.size() < kMaxRecentPath ? path : std::wstring();
}

void AddRecentIcon(const std::wstring& path)
{
    const CIni& ini = Settings();
    // The walk goes from the second-to-last key down to 0, so each entry is copied to index+1
    // before that key is overwritten; with 8 keys, key 6 goes to key 7 first and the old key 7 is
    // lost. An empty key is not copied, so the key above it keeps its old value.
    for (int index = kRecentIconCount - 2; index >= 0; --index) {
        const std::wstring value = ini.GetString(kRecentIcons, RecentKey(index).c_str());
        if (!value.empty())
            ini.WriteString(kRecentIcons, RecentKey(index + 1).c_str(), value.c_str());
    }
    ini.WriteString(kRecentIcons, RecentKey(0).c_str(), path.c_str());
}

void ClearRecentIcons()
{
    // The section is deleted only when it exists.
    if (Settings().SectionExists(kRecentIcons))
        Settings().DeleteSection(kRecentIcons);
}
