/*
 * Turns smiley set items of the AIM layer into SmileySet values. LoadSmileySet tries the user's
 * own set item first, then asks the session for the default set item by its identifier. SetOf
 * loads either, reads from its content object when it has one, and turns a set without smileys
 * into null so the next source is tried. SmileySetOfItem reads each child's picture file and
 * shortcuts.
 */
#include "conversation/SmileySet.h"

#include "aim/AccValues.h"
#include "aimcc/include/AccCore.h"
#include "base/ComTypes.h"
#include "conversation/AccChatValues.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace {

// The default set's identifier among the layer's expression items.
constexpr wchar_t kDefaultSetId[] = L"AgHSlWs=";

std::shared_ptr<const SmileySet> SetOf(AIMCC::IAccBartItem* item)
{
    // A failed Load gives null, the same as an empty set.
    if (!item || FAILED(item->Load()))
        return nullptr;
    ComPtr<AIMCC::IAccBartItem> content = ReadObject<AIMCC::IAccBartItem>(item, AIMCC::AccBartProp::Content);
    // The content object is read when present, else the item's own children.
    auto set = std::make_shared<SmileySet>(SmileySetOfItem(content ? content.Get() : item));
    if (set->smileys.empty())
        return nullptr;
    return set;
}

} // namespace

SmileySet SmileySetOfItem(AIMCC::IAccBartItem* item)
{
    SmileySet set;
    long count = 0;
    // A failing child count leaves the set empty.
    if (!item || FAILED(item->get_ChildCount(&count)))
        return set;
    for (long i = 0; i < count; ++i) {
        ComPtr<AIMCC::IAccBartItem> child;
        // A child that cannot be fetched is skipped, and the others still count.
        if (FAILED(item->GetChild(i, &child)) || !child)
            continue;
        Smiley smiley;
        smiley.pictureFile = ReadText(child.Get(), AIMCC::AccBartProp::SmileyPicture, AccRead::Exact);
        smiley.shortcuts = ReadTextList(child.Get(), AIMCC::AccBartProp::SmileyShortcuts);
        // An empty shortcut would match between any two characters.
        smiley.shortcuts.erase(std::remove(smiley.shortcuts.begin(), smiley.shortcuts.end(), std::wstring()),
                               smiley.shortcuts.end());
        if (smiley.pictureFile.empty() || smiley.shortcuts.empty())
            continue;
        set.smileys.push_back(std::move(smiley));
    }
    return set;
}

std::shared_ptr<const SmileySet> LoadSmileySet(AIMCC::IAccUser* self, AIMCC::IAccSession* session)
{
    if (ComPtr<AIMCC::IAccBartItem> own = ExpressionItemOf(self, AIMCC::AccUserProp::SmileySet)) {
        if (std::shared_ptr<const SmileySet> set = SetOf(own.Get()))
            return set;
    }
    if (!session)
        return nullptr;
    ComPtr<AIMCC::IAccBartItem> fallback;
    ScopedBstr id(kDefaultSetId);
    // With no usable own set, and either no session or no default item, the result is null.
    if (FAILED(session->GetBartItem(AIMCC::AccBartType::SmileySet, id.get(), &fallback)) || !fallback)
        return nullptr;
    return SetOf(fallback.Get());
}
