// CAccBartItem: an expression item (buddy icon, status text or link, sound,
// wallpaper, smiley set) of a user or of this account. Items whose value the
// server sends inline (status text and link) carry it in property 6. Items
// kept by the server as data are named by their hash: their bytes (property
// 5), file (8) and stream (7) answer ACC_E_PENDING until the session has them
// in its cache, and RequestProperty fetches them (event 120). An item is a
// value: the session makes a fresh one for each read, so an old one keeps
// naming the item it was made for.
#pragma once

#include "aimcc/src/ComBase.h"
#include "aimcc/src/Transport.h"

#include <wrl/client.h>

#include <string>

namespace AIMCC {

class CAccSession;

class CAccBartItem final : public CAccObject<IAccBartItem> {
public:
    // An inline item (status text or link).
    static Microsoft::WRL::ComPtr<CAccBartItem> Inline(CAccSession* session, long type, std::wstring content);
    // A data item of `owner` (the screen name it is fetched for; empty for
    // this account's own or an item named by the client).
    static Microsoft::WRL::ComPtr<CAccBartItem> Data(CAccSession* session, BartRef ref, std::wstring owner);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE Load() override;
    HRESULT STDMETHODCALLTYPE get_ChildCount(long* count) override;
    HRESULT STDMETHODCALLTYPE GetChild(long index, IAccBartItem** child) override;

    const BartRef& Ref() const { return ref_; }
    const std::wstring& Owner() const { return owner_; }
    void Detach() { session_ = nullptr; }

private:
    CAccBartItem(CAccSession* session, BartRef ref, std::wstring content, std::wstring owner, bool isInline);
    ~CAccBartItem() override;
    HRESULT GetProperty(long id, VARIANT* value) override;
    HRESULT StartRequest(long id, long* requestId) override;

    CAccSession* session_;
    BartRef ref_;
    std::wstring content_;
    std::wstring owner_;
    bool inline_;
};

} // namespace AIMCC
