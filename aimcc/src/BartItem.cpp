/*
 * Implements the expression item object. The two factories build either an inline item, which
 * holds its own text, or a data item, which names server data by its reference and owner. Each
 * item registers with its session when built and unregisters when destroyed, unless Detach cleared
 * the session first. A data item's reads go to the session's cache; a miss answers ACC_E_PENDING,
 * and StartRequest hands the item to the session so it can fetch the bytes. Items never have
 * children.
 */
#include "aimcc/src/BartItem.h"

#include "aimcc/src/Session.h"
#include "aimcc/src/Stream.h"

#include <shlwapi.h>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

CAccBartItem::CAccBartItem(CAccSession* session, BartRef ref, std::wstring content, std::wstring owner,
                           bool isInline)
    : session_(session), ref_(std::move(ref)), content_(std::move(content)), owner_(std::move(owner)),
      inline_(isInline)
{
    // A null session skips registration here, and the destructor skips the matching ForgetItem.
    if (session_)
        session_->TrackItem(this);
}

CAccBartItem::~CAccBartItem()
{
    if (session_)
        session_->ForgetItem(this);
}

ComPtr<CAccBartItem> CAccBartItem::Inline(CAccSession* session, long type, std::wstring content)
{
    ComPtr<CAccBartItem> item;
    BartRef ref;
    ref.type = type;
    *item.ReleaseAndGetAddressOf() = new CAccBartItem(session, std::move(ref), std::move(content), L"", true);
    return item;
}

ComPtr<CAccBartItem> CAccBartItem::Data(CAccSession* session, BartRef ref, std::wstring owner)
{
    ComPtr<CAccBartItem> item;
    *item.ReleaseAndGetAddressOf() = new CAccBartItem(session, std::move(ref), L"", std::move(owner), false);
    return item;
}

HRESULT STDMETHODCALLTYPE CAccBartItem::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccBartItem, IAccBartItem), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccBartItem::Load()
{
    if (inline_)
        return S_OK;
    if (!session_)
        return E_UNEXPECTED;
    std::vector<uint8_t> bytes;
    // Load only probes the cache and throws the bytes away. A miss answers ACC_E_PENDING without
    // starting a fetch; StartRequest does the fetching.
    return session_->CachedBartData(ref_, bytes) ? S_OK : ACC_E_PENDING;
}

HRESULT STDMETHODCALLTYPE CAccBartItem::get_ChildCount(long* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccBartItem::GetChild(long, IAccBartItem** child)
{
    if (!child)
        return E_POINTER;
    *child = nullptr;
    return E_INVALIDARG;
}

HRESULT CAccBartItem::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccBartProp::Type:
        return CVariant::Int(ref_.type).CopyTo(value);
    case AccBartProp::Shown:
        // An inline item counts as shown when its text is non-empty; a data item counts as shown
        // when IsCustomBart accepts its reference.
        return CVariant::Bool(inline_ ? !content_.empty() : IsCustomBart(ref_)).CopyTo(value);
    case AccBartProp::Id:
        // Inline items carry no hash, so their Id is an empty string.
        return CVariant::Text(inline_ ? std::wstring() : HexOf(ref_.hash)).CopyTo(value);
    case AccBartProp::Content:
        // A data item answers S_OK here and leaves value untouched.
        return inline_ ? CVariant::Text(content_).CopyTo(value) : S_OK;
    case AccBartProp::Data:
    case AccBartProp::Stream:
    case AccBartProp::Path: {
        if (inline_)
            return S_OK;
        if (!session_)
            return E_UNEXPECTED;
        std::vector<uint8_t> bytes;
        // All three properties check the cache first, so Path and Stream become available only
        // once the bytes are cached.
        if (!session_->CachedBartData(ref_, bytes))
            return ACC_E_PENDING;
        if (id == AccBartProp::Data)
            return CVariant::Bytes(bytes).CopyTo(value);
        std::wstring path = session_->BartCachePath(ref_);
        if (id == AccBartProp::Path)
            return CVariant::Text(path).CopyTo(value);
        ComPtr<IAccStream> stream;
        // An open failure is passed to the caller as it is.
        HRESULT hr = CAccStream::OpenFile(path.c_str(), &stream);
        if (FAILED(hr))
            return hr;
        return CVariant::Object(stream.Get()).CopyTo(value);
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CAccBartItem::StartRequest(long id, long* requestId)
{
    if (!session_)
        return E_UNEXPECTED;
    // Only these four properties can be requested. The session receives this item and writes the
    // request id.
    if (id != AccBartProp::Data && id != AccBartProp::Content && id != AccBartProp::Stream && id != AccBartProp::Path)
        return E_INVALIDARG;
    return session_->RequestBartData(this, id, requestId);
}

} // namespace AIMCC
