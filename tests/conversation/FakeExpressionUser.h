// A buddy with expression items, and a message, as the AIM layer hands
// them to a conversation view: plain in-process objects with the layer's interfaces
// and numbered properties set by the test.
#pragma once

#include "aimcc/include/AccCore.h"
#include "tests/common/FakeAccObject.h"

#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace expression_fake {

using Microsoft::WRL::ComPtr;

class Stream : public CFakeAccObject<AIMCC::IAccStream> {
public:
    explicit Stream(std::string bytes) : bytes_(std::move(bytes)) {}
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override
    {
        const ULONG count = static_cast<ULONG>(std::min<size_t>(size, bytes_.size() - at_));
        memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        if (read)
            *read = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Size(ULONGLONG* size) override
    {
        *size = bytes_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Position(ULONGLONG* position) override
    {
        *position = at_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StartPosition(ULONGLONG* position) override
    {
        *position = 0;
        return S_OK;
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

class Item : public CFakeAccObject<AIMCC::IAccBartItem> {
public:
    HRESULT STDMETHODCALLTYPE Load() override { return loads ? S_OK : E_FAIL; }
    HRESULT STDMETHODCALLTYPE get_ChildCount(long* count) override
    {
        *count = static_cast<long>(children.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChild(long index, AIMCC::IAccBartItem** child) override
    {
        if (index < 0 || static_cast<size_t>(index) >= children.size())
            return E_INVALIDARG;
        return children[static_cast<size_t>(index)].CopyTo(child);
    }

    // A child item (a smiley of a set) with its picture and shortcuts.
    Item* AddSmiley(const std::wstring& picture, const std::vector<std::wstring>& shortcuts)
    {
        ComPtr<Item> child;
        *child.ReleaseAndGetAddressOf() = new Item();
        if (!picture.empty())
            child->Set(AIMCC::AccBartProp::SmileyPicture, picture);
        child->SetTexts(AIMCC::AccBartProp::SmileyShortcuts, shortcuts);
        children.push_back(child);
        return child.Get();
    }

    std::vector<ComPtr<Item>> children;
    bool loads = true;
};

class User : public CFakeAccObject<AIMCC::IAccUser> {
public:
    HRESULT STDMETHODCALLTYPE get_GroupCount(long* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGroup(long, AIMCC::IAccGroup**) override { return E_INVALIDARG; }

    // Gives the user an expression item with a cached file and an id.
    Item* AddItem(long property, const std::wstring& path, const std::wstring& id = L"0A0B0C")
    {
        ComPtr<Item> item;
        *item.ReleaseAndGetAddressOf() = new Item();
        item->Set(AIMCC::AccBartProp::Id, id);
        if (!path.empty())
            item->Set(AIMCC::AccBartProp::Path, path);
        SetObject(property, item.Get());
        return item.Get();
    }
};

// A message answers its flags even when the test sets none.
class Message : public CFakeAccObject<AIMCC::IAccIm> {
public:
    Message() { Set(AIMCC::AccImProp::Flags, 0L); }
    HRESULT STDMETHODCALLTYPE GetConvertedText(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetText(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AttachStream(BSTR, AIMCC::IAccStream*) override { return E_NOTIMPL; }
};

} // namespace expression_fake
