/*
 * Implements a connection point and the enumerators COM asks of it. Advise checks a sink, stores
 * its IDispatch in a map under a fresh cookie, and Unadvise removes it. Sinks hands the
 * event-firing code a copy of the current sinks. EnumConnections and
 * CreateConnectionPointEnumerator return snapshot enumerators that own references to their items,
 * so the enumerators stay valid after the map or the point list changes.
 */
#include "aimcc/src/ConnectionPoint.h"

#include <olectl.h>
#include <shlwapi.h>

#include <new>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

namespace {

// A snapshot enumerator of COM items: CONNECTDATA (whose pUnk it holds) or
// an interface pointer. Items handed out carry their own reference.
template <class IEnum, class Item>
class CEnumSnapshot final : public IEnum {
public:
    // Each item gets its own reference here and gives it up in the destructor, so a sink unadvised
    // while the snapshot lives stays valid.
    explicit CEnumSnapshot(std::vector<Item> items, size_t position = 0) : items_(std::move(items)), position_(position)
    {
        for (Item& item : items_)
            Unknown(item)->AddRef();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        static const QITAB table[] = {QITABENT(CEnumSnapshot, IEnum), {}};
        return QISearch(this, table, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }

    // COM lets `fetched` be null only when one item is asked for. Each item handed out is AddRef'd
    // for the caller to release. With 3 items at position 2, Next(2) returns one item, sets
    // fetched to 1 and returns S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override
    {
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < items_.size()) {
            out[n] = items_[position_++];
            Unknown(out[n])->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // Skipping past the end stops at the end. With 5 items at position 3, Skip(4) finds 2 left,
    // moves to 5 and returns S_FALSE.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        size_t left = items_.size() - position_;
        if (count > left) {
            position_ = items_.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    // The clone copies the items and the current position, and its constructor takes its own
    // references, so either enumerator can be released first.
    HRESULT STDMETHODCALLTYPE Clone(IEnum** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CEnumSnapshot(items_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~CEnumSnapshot()
    {
        for (Item& item : items_)
            Unknown(item)->Release();
    }
    // These overloads let one template count references on either kind of item.
    static IUnknown* Unknown(const CONNECTDATA& data) { return data.pUnk; }
    static IUnknown* Unknown(IConnectionPoint* point) { return point; }

    LONG refs_ = 1;
    std::vector<Item> items_;
    size_t position_;
};

} // namespace

HRESULT STDMETHODCALLTYPE CAccConnectionPoint::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {QITABENT(CAccConnectionPoint, IConnectionPoint), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = owner_;
    owner_->AddRef();
    return S_OK;
}

// The cookie is zeroed first so that every failure leaves 0. A sink must answer the point's
// interface id and also IDispatch, since events are sent through Invoke.
HRESULT STDMETHODCALLTYPE CAccConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    ComPtr<IUnknown> events;
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(events.GetAddressOf()))))
        return CONNECT_E_CANNOTCONNECT;
    // The events are IDispatch calls, whatever interface answered the id.
    ComPtr<IDispatch> dispatch;
    if (FAILED(events.As(&dispatch)))
        return CONNECT_E_CANNOTCONNECT;
    try {
        DWORD id = nextCookie_++;
        sinks_[id] = dispatch;
        *cookie = id;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccConnectionPoint::Unadvise(DWORD cookie)
{
    // erase returns 0 for a cookie not in the map, which becomes CONNECT_E_NOCONNECTION.
    return sinks_.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE CAccConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    if (!connections)
        return E_POINTER;
    *connections = nullptr;
    try {
        // The CONNECTDATA entries only borrow the sink pointers; the enumerator's constructor adds
        // the references they keep.
        std::vector<CONNECTDATA> items;
        for (const auto& sink : sinks_) {
            CONNECTDATA data = {};
            data.pUnk = sink.second.Get();
            data.dwCookie = sink.first;
            items.push_back(data);
        }
        *connections = new CEnumSnapshot<IEnumConnections, CONNECTDATA>(std::move(items));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The copies hold references, so a sink that unadvises during an event does not change or free
// what the caller is iterating.
std::vector<ComPtr<IDispatch>> CAccConnectionPoint::Sinks() const
{
    std::vector<ComPtr<IDispatch>> sinks;
    for (const auto& sink : sinks_)
        sinks.push_back(sink.second);
    return sinks;
}

// Each point listed gets a reference held by the enumerator until the enumerator is released.
HRESULT CreateConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        *out = new CEnumSnapshot<IEnumConnectionPoints, IConnectionPoint*>(points);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace AIMCC
