// A stream of the AIM layer over bytes in memory, read from where the reader
// seeks: how a direct-IM item's bytes reach a conversation.
#pragma once

#include "tests/common/FakeAccObject.h"

#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <string>

// Serves a byte string held in memory as an AIM layer stream. Make builds one, Seek sets the read
// position, and each Read copies bytes from that position and moves it forward. The size is the
// string's length, the start position is always zero, and Write is not implemented.
class CFakeAccStream : public CFakeAccObject<AIMCC::IAccStream> {
public:
    static Microsoft::WRL::ComPtr<CFakeAccStream> Make(std::string bytes)
    {
        Microsoft::WRL::ComPtr<CFakeAccStream> stream;
        *stream.GetAddressOf() = new CFakeAccStream();
        stream->bytes = std::move(bytes);
        return stream;
    }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override
    {
        // Reads at most what lies past the position, and nothing when the position is at or past
        // the end. For example, with 10 bytes at position 8, a request for 5 copies 2.
        const size_t count = std::min<size_t>(size, bytes.size() - std::min<size_t>(position, bytes.size()));
        memcpy(buffer, bytes.data() + position, count);
        position += count;
        *read = static_cast<ULONG>(count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG offset, DWORD, ULONGLONG* at) override
    {
        // The origin argument is not used, so every offset counts from the start.
        position = static_cast<size_t>(offset);
        if (at)
            *at = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Size(ULONGLONG* size) override
    {
        *size = bytes.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Position(ULONGLONG* at) override
    {
        *at = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StartPosition(ULONGLONG* at) override
    {
        *at = 0;
        return S_OK;
    }

    std::string bytes;
    size_t position = 0;
};

