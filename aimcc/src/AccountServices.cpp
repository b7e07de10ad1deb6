/*
 * COM objects for an account's client information, security and stored IMs. Each one answers
 * QueryInterface through a QISearch table and serves properties by id through GetProperty and
 * PutProperty. The stored-IM object forwards retrieval to the session it was built with until
 * Detach clears that pointer.
 */
#include "aimcc/src/AccountServices.h"

#include "aimcc/src/Session.h"

#include <shlwapi.h>

namespace AIMCC {

// ---------------------------------------------------------------------------
// CAccClientInfo
// ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CAccClientInfo::QueryInterface(REFIID riid, void** object)
{
    // QISearch walks the table until it reaches the empty entry at the end.
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccClientInfo, IAccClientInfo), {}};
    return QISearch(this, table, riid, object);
}

HRESULT CAccClientInfo::GetProperty(long id, VARIANT* value)
{
    if (id == AccClientInfoProp::Description)
        return CVariant::Text(description_).CopyTo(value);
    // The version ids form a range, and the offset from VersionMajor picks the slot, so
    // VersionMajor + 2 reads version_[2].
    if (id >= AccClientInfoProp::VersionMajor && id <= AccClientInfoProp::VersionBuild)
        return CVariant::Int(version_[id - AccClientInfoProp::VersionMajor]).CopyTo(value);
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CAccClientInfo::PutProperty(long id, const VARIANT& value)
{
    if (id == AccClientInfoProp::Description) {
        std::wstring text;
        // A value that does not convert leaves the old description in place.
        if (!VariantToText(value, text))
            return DISP_E_TYPEMISMATCH;
        description_ = text;
        return S_OK;
    }
    if (id >= AccClientInfoProp::VersionMajor && id <= AccClientInfoProp::VersionBuild) {
        long number = 0;
        if (!VariantToLong(value, number))
            return DISP_E_TYPEMISMATCH;
        // Each part goes to the server as 16 bits.
        if (number < 0 || number > 0xFFFF)
            return E_INVALIDARG;
        // 65535 is stored and 70000 was rejected above, so the narrowing cast never truncates.
        version_[id - AccClientInfoProp::VersionMajor] = static_cast<unsigned short>(number);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// ---------------------------------------------------------------------------
// CAccSecurity
// ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CAccSecurity::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccSecurity, IAccSecurity), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccSecurity::Initialize(long)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccSecurity::UseCertificate(long)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccSecurity::ImportCertificate(BSTR, BSTR)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAccSecurity::RemoveCertificates()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccSecurity::GetCertificateDescription(BSTR, BSTR* description)
{
    return CopyToBstr(L"", description);
}

HRESULT CAccSecurity::GetProperty(long, VARIANT*)
{
    // This object has no readable properties, so every id answers DISP_E_MEMBERNOTFOUND.
    return DISP_E_MEMBERNOTFOUND;
}

// ---------------------------------------------------------------------------
// CAccImStorage
// ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CAccImStorage::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccImStorage, IAccImStorage), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccImStorage::RetrieveStored(VARIANT, long* requestId)
{
    // The id is zeroed before the session check, so a caller that gets E_UNEXPECTED after Detach
    // still reads 0.
    if (!requestId)
        return E_POINTER;
    *requestId = 0;
    if (!session_)
        return E_UNEXPECTED;
    // The request id comes from the session's RetrieveOfflineIms, which is called through
    // ComBoundary.
    return ComBoundary([&] { return session_->RetrieveOfflineIms(requestId); });
}

HRESULT CAccImStorage::GetProperty(long, VARIANT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace AIMCC
