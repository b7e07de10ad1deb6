/*
 * Passes heap-allocated link texts through posted window messages, recording each pointer in a
 * process-wide set guarded by one mutex. PostInternalLink adds the pointer before posting, and
 * TakeInternalLink removes it before freeing, so each text is freed once and only when it came
 * from this code.
 */
#include "base/InternalLinkPost.h"

#include "base/AppMessageIds.h"

#include <memory>
#include <mutex>
#include <set>

namespace {

std::mutex& LinksLock()
{
    static std::mutex lock;
    return lock;
}

// The texts posted and not yet taken.
std::set<const std::wstring*>& Outstanding()
{
    static std::set<const std::wstring*> links;
    return links;
}

} // namespace

bool PostInternalLink(HWND window, const std::wstring& link)
{
    auto text = std::make_unique<std::wstring>(link);
    {
        std::lock_guard<std::mutex> guard(LinksLock());
        // Registered before the post, because the receiving window may take the text before
        // PostMessageW returns.
        Outstanding().insert(text.get());
    }
    if (PostMessageW(window, kAppMessage, reinterpret_cast<WPARAM>(text.get()), kAppInternalLink)) {
        text.release();
        return true;
    }
    std::lock_guard<std::mutex> guard(LinksLock());
    Outstanding().erase(text.get());
    return false;
}

bool TakeInternalLink(WPARAM wParam, std::wstring& link)
{
    const auto* text = reinterpret_cast<const std::wstring*>(wParam);
    {
        std::lock_guard<std::mutex> guard(LinksLock());
        if (!text || Outstanding().erase(text) == 0)
            return false;
    }
    std::unique_ptr<const std::wstring> owned(text);
    link = *owned;
    return true;
}
