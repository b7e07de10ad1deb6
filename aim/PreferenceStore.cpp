/*
 * Maps dotted preference names onto the settings file: Split gives the section and key of a single
 * value, while a list uses the whole name as its section. ReadText and WriteText store text as raw
 * UTF-16 bytes. Each public read, write and erase asks IsList first, so a list section takes
 * precedence over a single value.
 */
#include "aim/PreferenceStore.h"

#include "base/Ini.h"
#include "base/PasswordProtection.h"

void CPreferenceStore::Split(const std::wstring& name, std::wstring& section, std::wstring& key)
{
    // Split happens at the last dot: "aimcc.a.b" gives section "aimcc.a" and key "b"; a name with
    // no dot uses itself for both.
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos) {
        section = name;
        key = name;
        return;
    }
    section = name.substr(0, dot);
    key = name.substr(dot + 1);
}

std::wstring CPreferenceStore::ReadText(const std::wstring& section, const std::wstring& key) const
{
    const std::vector<BYTE> bytes = ini_.GetBinary(section.c_str(), key.c_str());
    // An odd byte count loses its last byte: 5 bytes give 2 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

bool CPreferenceStore::WriteText(const std::wstring& section, const std::wstring& key, const std::wstring& text) const
{
    // An empty text still has to exist as a key: WriteBinary of nothing
    // writes an empty value.
    static const BYTE kNothing = 0;
    const void* bytes = text.empty() ? static_cast<const void*>(&kNothing) : static_cast<const void*>(text.data());
    return ini_.WriteBinary(section.c_str(), key.c_str(), bytes, static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

bool CPreferenceStore::IsList(const std::wstring& name) const
{
    return ini_.SectionExists(name.c_str());
}

bool CPreferenceStore::ReadValue(const std::wstring& name, std::wstring& value) const
{
    std::wstring section;
    std::wstring key;
    Split(name, section, key);
    value = ReadText(section, key);
    return !value.empty();
}

bool CPreferenceStore::ReadList(const std::wstring& name, std::vector<std::wstring>& items) const
{
    if (!IsList(name))
        return false;
    items.clear();
    // Elements come back in KeyNames order, and the key names themselves are dropped.
    for (const std::wstring& key : ini_.KeyNames(name.c_str()))
        items.push_back(ReadText(name, key));
    return true;
}

bool CPreferenceStore::WriteValue(const std::wstring& name, const std::wstring& value) const
{
    if (IsList(name))
        ini_.DeleteSection(name.c_str());
    std::wstring section;
    std::wstring key;
    Split(name, section, key);
    return WriteText(section, key, value);
}

bool CPreferenceStore::WriteList(const std::wstring& name, const std::vector<std::wstring>& items) const
{
    // Erase first removes the old list (or a single value at the split name), so no key beyond the
    // new length can survive. Its false for a missing name is ignored.
    Erase(name);
    for (size_t i = 0; i < items.size(); ++i) {
        // Elements are keyed "0", "1", … in vector order. The first failed write stops the loop,
        // and the elements before it stay written.
        if (!WriteText(name, std::to_wstring(i), items[i]))
            return false;
    }
    return true;
}

bool CPreferenceStore::WriteProtected(const std::wstring& name, const std::wstring& plain) const
{
    std::wstring text = plain;
    // ProtectText changes text before it is stored; if it fails, nothing is written.
    if (!ProtectText(text, true))
        return false;
    return WriteValue(name, text);
}

bool CPreferenceStore::Erase(const std::wstring& name) const
{
    if (IsList(name))
        return ini_.DeleteSection(name.c_str());
    std::wstring section;
    std::wstring key;
    Split(name, section, key);
    // A missing key answers false without calling DeleteKey.
    if (!ini_.KeyExists(section.c_str(), key.c_str()))
        return false;
    return ini_.DeleteKey(section.c_str(), key.c_str());
}

bool CPreferenceStore::Children(const std::wstring& name, std::vector<std::wstring>& children) const
{
    if (!IsList(name))
        return false;
    children.clear();
    // Children are full dotted names that ReadValue accepts: "N.0" splits back to section N and
    // key "0".
    for (const std::wstring& key : ini_.KeyNames(name.c_str()))
        children.push_back(name + L"." + key);
    return true;
}
