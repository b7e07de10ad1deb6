/*
 * Puts a system IStream behind IAccStream: either a file opened read-only or a memory stream over
 * a copy of given bytes. Each method translates its arguments and calls the inner stream, and
 * writing is always refused.
 */
#include "aimcc/src/Stream.h"

#include <shlwapi.h>

#include <new>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

HRESULT CAccStream::OpenFile(const wchar_t* path, IAccStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (!path || !*path)
        return E_INVALIDARG;
    ComPtr<IStream> file;
    // The FALSE create flag opens only an existing file. STGM_SHARE_DENY_WRITE stops others from
    // writing to it while this stream is open.
    HRESULT hr = SHCreateStreamOnFileEx(path, STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                        nullptr, &file);
    if (FAILED(hr))
        return hr;
    auto* created = new (std::nothrow) CAccStream(file);
    if (!created)
        return E_OUTOFMEMORY;
    *stream = created;
    return S_OK;
}

HRESULT CAccStream::FromBytes(const uint8_t* data, size_t size, IAccStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // SHCreateMemStream takes a UINT size, so anything above 32 bits is refused. Null data is
    // accepted only when the size is 0.
    if (size > 0xFFFFFFFFu || (!data && size))
        return E_INVALIDARG;
    ComPtr<IStream> memory;
    // Attach takes over the reference SHCreateMemStream returns. A null result is reported as out
    // of memory.
    memory.Attach(SHCreateMemStream(data, static_cast<UINT>(size)));
    if (!memory)
        return E_OUTOFMEMORY;
    auto* created = new (std::nothrow) CAccStream(memory);
    if (!created)
        return E_OUTOFMEMORY;
    *stream = created;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccStream::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccStream, IAccStream), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (!buffer && size)
        return E_POINTER;
    return stream_->Read(buffer, size, read);
}

HRESULT STDMETHODCALLTYPE CAccStream::Write(const void*, ULONG, ULONG* written)
{
    if (written)
        *written = 0;
    // Writes are always refused, and `written` reports that no bytes were written.
    return STG_E_ACCESSDENIED;
}

HRESULT STDMETHODCALLTYPE CAccStream::Seek(LONGLONG offset, DWORD origin, ULONGLONG* position)
{
    // An origin past STREAM_SEEK_END is rejected before reaching the inner stream. For example,
    // Seek(-10, STREAM_SEEK_END) on 100 bytes yields position 90.
    if (origin > STREAM_SEEK_END)
        return E_INVALIDARG;
    LARGE_INTEGER move = {};
    move.QuadPart = offset;
    ULARGE_INTEGER now = {};
    HRESULT hr = stream_->Seek(move, origin, &now);
    if (SUCCEEDED(hr) && position)
        *position = now.QuadPart;
    return hr;
}

HRESULT STDMETHODCALLTYPE CAccStream::get_Size(ULONGLONG* size)
{
    if (!size)
        return E_POINTER;
    STATSTG stat = {};
    // STATFLAG_NONAME asks for no name, so no string is allocated and none needs freeing.
    HRESULT hr = stream_->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    *size = stat.cbSize.QuadPart;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccStream::get_Position(ULONGLONG* position)
{
    if (!position)
        return E_POINTER;
    // A zero move from the current point reports the position without changing it.
    return Seek(0, STREAM_SEEK_CUR, position);
}

HRESULT STDMETHODCALLTYPE CAccStream::get_StartPosition(ULONGLONG* position)
{
    if (!position)
        return E_POINTER;
    *position = 0;
    return S_OK;
}

HRESULT CAccStream::GetProperty(long, VARIANT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace AIMCC
