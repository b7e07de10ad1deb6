/*
 * Encodes and decodes the FEEDBAG SNAC bodies and implements the FeedbagList lookups over a flat
 * vector of items keyed by (group ID, item ID). Each item goes on the wire as name, group ID, item
 * ID, class ID and a size-prefixed attribute block, and ReadItem and WriteItem mirror that order.
 * Groups and Buddies first follow the order attributes of the root and group items, then append
 * whatever those lists leave out. The privacy answers come from the PD-info item's mode together
 * with the permit- and deny-class items.
 */
#include "aimcc/oscar/Feedbag.h"

#include "aimcc/oscar/ScreenName.h"

#include <algorithm>
#include <set>

namespace oscar::feedbag {

namespace {

// name (u16 + bytes), group, item, class, attribute size: the least an item takes.
constexpr size_t kMinItemSize = 10;

bool ReadItems(ByteReader& r, size_t count, std::vector<Item>& items)
{
    // Every item takes at least kMinItemSize bytes, so a count that cannot fit is refused before
    // reserve allocates for it: with 25 bytes left, a count of 3 fails because 25 / 10 = 2.
    if (count > r.Remaining() / kMinItemSize)
        return false;
    items.reserve(count);
    // The loop stops as soon as the reader fails, and the result is r.Ok(), so a truncated item
    // makes the whole read false even though `items` may already hold the items read before it.
    for (size_t i = 0; i < count && r.Ok(); ++i)
        items.push_back(ReadItem(r));
    return r.Ok();
}

} // namespace

std::vector<uint16_t> Item::Order() const
{
    std::vector<uint16_t> ids;
    if (const Tlv* t = attributes.Find(attr::kOrder)) {
        // IDs are big-endian pairs; `i + 1 < size` drops a trailing odd byte, so a 5-byte value
        // yields two IDs.
        for (size_t i = 0; i + 1 < t->value.size(); i += 2)
            ids.push_back(static_cast<uint16_t>(t->value[i] << 8 | t->value[i + 1]));
    }
    return ids;
}

void Item::SetOrder(const std::vector<uint16_t>& ids)
{
    if (ids.empty()) {
        attributes.Remove(attr::kOrder);
        return;
    }
    attributes.Set(attr::kOrder, EncodeU16s(ids));
}

Item Item::Root(const std::vector<uint16_t>& groupOrder)
{
    Item item;
    // The defaults leave the name empty and both IDs 0, which is the key IsRoot checks for.
    item.classId = itemclass::kGroup;
    item.SetOrder(groupOrder);
    return item;
}

Item Item::Group(std::string_view name, uint16_t groupId, const std::vector<uint16_t>& buddyOrder)
{
    Item item;
    item.name.assign(name);
    item.groupId = groupId;
    item.classId = itemclass::kGroup;
    item.SetOrder(buddyOrder);
    return item;
}

Item Item::Buddy(std::string_view screenName, uint16_t groupId, uint16_t itemId)
{
    Item item;
    item.name.assign(screenName);
    item.groupId = groupId;
    item.itemId = itemId;
    item.classId = itemclass::kBuddy;
    return item;
}

Item Item::Permit(std::string_view screenName, uint16_t itemId)
{
    // Built as a group-0 buddy and then given its own class, so permit and deny entries share the
    // buddy layout.
    Item item = Buddy(screenName, 0, itemId);
    item.classId = itemclass::kPermit;
    return item;
}

Item Item::Deny(std::string_view screenName, uint16_t itemId)
{
    Item item = Buddy(screenName, 0, itemId);
    item.classId = itemclass::kDeny;
    return item;
}

Item Item::PdInfo(uint16_t itemId, uint8_t mode)
{
    Item item;
    item.itemId = itemId;
    item.classId = itemclass::kPdInfo;
    item.attributes.AddU8(attr::kPdMode, mode);
    // Visible to every class of user: a narrower mask would hide the owner
    // from people the lists let through.
    item.attributes.AddU32(attr::kPdMask, 0xFFFFFFFF);
    return item;
}

void WriteItem(ByteWriter& w, const Item& item)
{
    w.String16(item.name);
    w.U16(item.groupId);
    w.U16(item.itemId);
    w.U16(item.classId);
    // The field order here must match ReadItem exactly, because nothing on the wire marks where
    // one field ends except the name and attribute length prefixes.
    WriteTlvSized(w, item.attributes);
}

Item ReadItem(ByteReader& r)
{
    Item item;
    item.name = r.String16();
    item.groupId = r.U16();
    item.itemId = r.U16();
    item.classId = r.U16();
    item.attributes = ReadTlvSized(r);
    return item;
}

std::vector<uint16_t> RightsReply::MaxItemsPerClass() const
{
    std::vector<uint16_t> limits;
    if (const Tlv* t = tlvs.Find(0x0004)) {
        ByteReader r(t->value);
        // Only whole u16s are read, so an odd trailing byte is ignored; entry i is the limit for
        // class ID i.
        while (r.Remaining() >= 2)
            limits.push_back(r.U16());
    }
    return limits;
}

Bytes Encode(const RightsReply& m)
{
    ByteWriter w;
    WriteTlvRest(w, m.tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, RightsReply& m)
{
    ByteReader r(body);
    m.tlvs = ReadTlvRest(r);
    return r.Ok();
}

Bytes Encode(const QueryIfModified& m)
{
    ByteWriter w;
    w.U32(m.lastModified);
    w.U16(m.count);
    return w.Take();
}

bool Decode(const Bytes& body, QueryIfModified& m)
{
    ByteReader r(body);
    m.lastModified = r.U32();
    // One byte left after the timestamp is read as a u8 count, and anything else as a u16; an
    // empty remainder makes the u16 read fail, so Ok() returns false.
    if (r.Remaining() == 1)
        m.count = r.U8();
    else
        m.count = r.U16();
    return r.Ok();
}

Bytes Encode(const Reply& m)
{
    ByteWriter w;
    w.U8(m.version);
    w.U16(static_cast<uint16_t>(m.items.size()));
    for (const Item& item : m.items)
        WriteItem(w, item);
    // The timestamp is written only when set, which is how a non-final part of a split reply is
    // encoded; Decode treats a body that ends right after the items as having none.
    if (m.lastModified)
        w.U32(*m.lastModified);
    return w.Take();
}

bool Decode(const Bytes& body, Reply& m)
{
    ByteReader r(body);
    m.version = r.U8();
    uint16_t count = r.U16();
    m.items.clear();
    if (!r.Ok() || !ReadItems(r, count, m.items))
        return false;
    // Reset before the remainder is checked, so a timestamp from an earlier decode into the same
    // struct does not survive into a reply part that lacks one.
    m.lastModified.reset();
    if (r.Remaining() == 0)
        return true;
    m.lastModified = r.U32();
    return r.Done();
}

Bytes Encode(const ItemList& m)
{
    return EncodeRecords(m.items, WriteItem);
}

bool Decode(const Bytes& body, ItemList& m)
{
    return DecodeRecords(body, m.items, ReadItem);
}

Bytes Encode(const Status& m)
{
    return EncodeU16s(m.codes);
}

bool Decode(const Bytes& body, Status& m)
{
    return DecodeU16s(body, m.codes);
}

Bytes Encode(const StartCluster& m)
{
    ByteWriter w;
    if (m.flags)
        w.U32(*m.flags);
    return w.Take();
}

bool Decode(const Bytes& body, StartCluster& m)
{
    ByteReader r(body);
    // Fewer than four bytes leaves the flags unset and still decodes as success; bytes past the
    // first four are not checked.
    m.flags.reset();
    if (r.Remaining() >= 4)
        m.flags = r.U32();
    return r.Ok();
}

const Item* FeedbagList::Find(uint16_t groupId, uint16_t itemId) const
{
    for (const Item& item : items)
        if (item.groupId == groupId && item.itemId == itemId)
            return &item;
    return nullptr;
}

Item* FeedbagList::Find(uint16_t groupId, uint16_t itemId)
{
    for (Item& item : items)
        if (item.groupId == groupId && item.itemId == itemId)
            return &item;
    return nullptr;
}

const Item* FeedbagList::FindGroup(std::string_view name) const
{
    for (const Item& item : items)
        if (item.IsGroup() && item.name == name)
            return &item;
    return nullptr;
}

const Item* FeedbagList::FindBuddy(std::string_view screenName) const
{
    // The wanted name is normalised once, and each stored name is normalised again as it is
    // compared.
    std::string wanted = NormalizeScreenName(screenName);
    for (const Item& item : items)
        if (item.IsBuddy() && NormalizeScreenName(item.name) == wanted)
            return &item;
    return nullptr;
}

const Item* FeedbagList::FindBuddy(std::string_view screenName, uint16_t groupId) const
{
    std::string wanted = NormalizeScreenName(screenName);
    for (const Item& item : items)
        if (item.IsBuddy() && item.groupId == groupId && NormalizeScreenName(item.name) == wanted)
            return &item;
    return nullptr;
}

std::vector<const Item*> FeedbagList::Groups() const
{
    std::vector<const Item*> groups;
    std::set<uint16_t> seen;
    if (const Item* root = Root()) {
        for (uint16_t id : root->Order()) {
            const Item* group = Find(id, 0);
            // A root order entry counts only if (id, 0) exists and is a real group, and only once:
            // with order [3, 1, 3] and groups 1, 2 and 3 stored, the result is 3, 1, 2. The root
            // itself never appears, since IsGroup needs a nonzero group ID.
            if (group && group->IsGroup() && seen.insert(id).second)
                groups.push_back(group);
        }
    }
    for (const Item& item : items)
        if (item.IsGroup() && seen.insert(item.groupId).second)
            groups.push_back(&item);
    return groups;
}

std::vector<const Item*> FeedbagList::Buddies(uint16_t groupId) const
{
    std::vector<const Item*> buddies;
    std::set<uint16_t> seen;
    if (const Item* group = Find(groupId, 0)) {
        for (uint16_t id : group->Order()) {
            const Item* buddy = Find(groupId, id);
            // The same rule applies inside a group: listed item IDs must resolve to buddies of
            // this group, duplicates are skipped, and unlisted buddies follow in stored order.
            if (buddy && buddy->IsBuddy() && seen.insert(id).second)
                buddies.push_back(buddy);
        }
    }
    for (const Item& item : items)
        if (item.IsBuddy() && item.groupId == groupId && seen.insert(item.itemId).second)
            buddies.push_back(&item);
    return buddies;
}

uint16_t FeedbagList::NewGroupId() const
{
    std::set<uint16_t> used;
    for (const Item& item : items)
        used.insert(item.groupId);
    // The search runs from 1 to 0x7FFF with a 32-bit counter. Every item's group ID counts as
    // used, buddies' included, so an ID carried only by orphaned buddies is never handed out
    // again.
    for (uint32_t id = 1; id <= 0x7FFF; ++id)
        if (!used.count(static_cast<uint16_t>(id)))
            return static_cast<uint16_t>(id);
    return 0;
}

uint16_t FeedbagList::NewItemId() const
{
    std::set<uint16_t> used;
    // Item IDs are collected across all groups, so a new ID is unique for the whole list and not
    // just for one group.
    for (const Item& item : items)
        used.insert(item.itemId);
    for (uint32_t id = 1; id <= 0x7FFF; ++id)
        if (!used.count(static_cast<uint16_t>(id)))
            return static_cast<uint16_t>(id);
    return 0;
}

bool FeedbagList::Insert(const Item& item)
{
    // The key check keeps (group ID, item ID) unique, which is why Update and Remove only need to
    // touch the first match.
    if (Find(item.groupId, item.itemId))
        return false;
    items.push_back(item);
    return true;
}

bool FeedbagList::Update(const Item& item)
{
    Item* existing = Find(item.groupId, item.itemId);
    if (!existing)
        return false;
    *existing = item;
    return true;
}

bool FeedbagList::Remove(uint16_t groupId, uint16_t itemId)
{
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const Item& item) { return item.groupId == groupId && item.itemId == itemId; });
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

const Item* FeedbagList::PdInfo() const
{
    for (const Item& item : items)
        if (item.classId == itemclass::kPdInfo)
            return &item;
    return nullptr;
}

uint8_t FeedbagList::PdMode() const
{
    const Item* info = PdInfo();
    // A missing item or missing attribute reads as permit all, and so does any value outside 1 to
    // 5: a stored 0 or 6 becomes 1.
    uint8_t mode = info ? info->attributes.U8(attr::kPdMode).value_or(pdmode::kPermitAll) : pdmode::kPermitAll;
    return mode >= pdmode::kPermitAll && mode <= pdmode::kPermitOnList ? mode : pdmode::kPermitAll;
}

Privacy FeedbagList::PrivacySettings() const
{
    Privacy privacy;
    privacy.mode = PdMode();
    for (const Item& item : items) {
        // Names are collected from every group exactly as stored, without normalising them.
        if (item.classId == itemclass::kPermit)
            privacy.permit.push_back(item.name);
        else if (item.classId == itemclass::kDeny)
            privacy.deny.push_back(item.name);
    }
    return privacy;
}

const Item* FeedbagList::FindInClass(uint16_t classId, std::string_view screenName) const
{
    for (const Item& item : items)
        if (item.classId == classId && SameScreenName(item.name, screenName))
            return &item;
    return nullptr;
}

bool FeedbagList::Allows(std::string_view screenName) const
{
    switch (PdMode()) {
    case pdmode::kDenyAll:
        return false;
    case pdmode::kPermitSome:
        return FindInClass(itemclass::kPermit, screenName) != nullptr;
    case pdmode::kDenySome:
        return FindInClass(itemclass::kDeny, screenName) == nullptr;
    case pdmode::kPermitOnList:
        // "Permit on list" means any buddy item in any group, found through FindBuddy's normalised
        // comparison.
        return FindBuddy(screenName) != nullptr;
    default:
        // This case covers kPermitAll; PdMode never returns a value outside the known range.
        return true;
    }
}

} // namespace oscar::feedbag
