// What the server's error codes mean to the client: each OSCAR code maps to
// one result of AccCore.h's catalogue, so that the client's messages follow.
#pragma once

#include <windows.h>

#include <cstdint>

namespace AIMCC {

// TLV 0x0008 of a refused login (or of a signoff during sign-on).
HRESULT LoginErrorResult(uint16_t code);
// The code of an error SNAC (xx,01) answering a request: a message that
// could not be sent, a text that could not be fetched, an edit refused.
HRESULT MessageErrorResult(uint16_t code);
// One status code of a buddy-list edit (13,0E).
HRESULT FeedbagStatusResult(uint16_t code);
// The reason TLV of a signoff frame on an established connection.
HRESULT SignoffResult(uint16_t reason);

// A sentence saying what a result of this layer means, for error info and
// logs (the client shows its own language strings by the number). Never
// null; a result the layer does not name gets a general sentence.
const wchar_t* ResultText(HRESULT result);
// Makes that sentence the calling thread's COM error info, so that a caller
// of a failed operation can read why (IErrorInfo); a success clears it.
void SetResultErrorInfo(HRESULT result);

} // namespace AIMCC
