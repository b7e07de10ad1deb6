/*
 * Holds a message's text in the MIME type it was given and converts it to plain text or HTML each
 * time that form is asked for. Code inside the layer builds messages with Make; interface callers
 * go through Create, which refuses unknown types and takes an empty type as HTML. QueryInterface
 * answers a private IID with the object itself, and Own uses that to get the layer's own object
 * back from an interface pointer. ContentToHtml reduces the VARIANT forms a caller may pass as
 * content to a single HTML string.
 */
#include "aimcc/src/Im.h"

#include <shlwapi.h>

#include <atomic>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kHtml[] = L"text/html";
const wchar_t kXhtml[] = L"application/xhtml+xml";
const wchar_t kPlain[] = L"text/plain";
const wchar_t kRtf[] = L"text/x-aolrtf";

// The lengths are compared first, then the characters, ordinally and ignoring case, so
// "TEXT/PLAIN" matches kPlain. Nothing after a ';' is stripped, so "text/plain; charset=utf-8"
// does not match. HtmlToPlain also uses this to match entity names.
bool SameType(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size()
        && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

bool IsPlain(std::wstring_view mimeType)
{
    return SameType(mimeType, kPlain);
}

// Unique within the process: the client uses it as an HTML element id.
std::wstring NextMessageId()
{
    // The counter is atomic, so ids stay distinct even when messages are made on different
    // threads. It is pre-incremented, so the first id ends in "x1".
    static std::atomic<unsigned long> counter{0};
    return L"accmsg" + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(++counter);
}

} // namespace

// An empty string matches none of the four types. Callers that allow "no type" test for empty
// before calling this.
bool IsKnownMimeType(std::wstring_view mimeType)
{
    return SameType(mimeType, kHtml) || SameType(mimeType, kXhtml) || SameType(mimeType, kPlain)
        || SameType(mimeType, kRtf);
}

// Escapes the four characters that are special in HTML and turns each line break into <br>;
// apostrophes are left alone. For example, "a<b\r\nc" becomes "a&lt;b<br>c". A CR LF pair gives
// one <br> because the LF is skipped, and a lone CR or a lone LF gives one <br> each.
std::wstring PlainToHtml(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\r':
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            out += L"<br>";
            break;
        case L'\n': out += L"<br>"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::wstring HtmlToPlain(std::wstring_view html)
{
    static const struct {
        const wchar_t* name;
        wchar_t c;
    } kEntities[] = {{L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", L' '}};
    std::wstring out;
    size_t i = 0;
    while (i < html.size()) {
        wchar_t c = html[i];
        if (c == L'<') {
            size_t end = html.find(L'>', i);
            // A '<' with no closing '>' ends the conversion, so everything from that '<' onward is
            // dropped.
            if (end == std::wstring_view::npos)
                break;
            // This is the text between the brackets. "br", "BR/" and "br /" count as line breaks,
            // but "bring" does not, because its third character must be a space or a slash.
            std::wstring_view tag = html.substr(i + 1, end - i - 1);
            // A line break stays a line break in plain text.
            if (tag.size() >= 2 && (tag[0] == L'b' || tag[0] == L'B') && (tag[1] == L'r' || tag[1] == L'R')
                && (tag.size() == 2 || tag[2] == L' ' || tag[2] == L'/'))
                out += L"\r\n";
            i = end + 1;
            continue;
        }
        if (c == L'&') {
            size_t end = html.find(L';', i);
            // An entity is decoded only when its ';' is at most 8 characters after the '&'.
            // Otherwise the '&' falls through and is copied as it is. For example, "&#x1F600;"
            // passes this test (end - i is 8) but is refused below.
            if (end != std::wstring_view::npos && end - i <= 8) {
                std::wstring_view name = html.substr(i + 1, end - i - 1);
                bool done = false;
                if (!name.empty() && name[0] == L'#') {
                    bool hex = name.size() > 1 && (name[1] == L'x' || name[1] == L'X');
                    std::wstring digits(name.substr(hex ? 2 : 1));
                    wchar_t* stop = nullptr;
                    unsigned long code = wcstoul(digits.c_str(), &stop, hex ? 16 : 10);
                    // The digits must all be used and give a value from 1 to 0xFFFF, which fits
                    // one wchar_t. "&#65;" gives 'A'; "&#0;", "&#12a;" and "&#x1F600;" stay as
                    // written.
                    if (!digits.empty() && stop && *stop == 0 && code > 0 && code < 0x10000) {
                        out += static_cast<wchar_t>(code);
                        done = true;
                    }
                } else {
                    for (const auto& entity : kEntities) {
                        // Names are matched ignoring case, so "&AMP;" also gives '&'. "&nbsp;"
                        // becomes an ordinary space.
                        if (SameType(name, entity.name)) {
                            out += entity.c;
                            done = true;
                            break;
                        }
                    }
                }
                if (done) {
                    i = end + 1;
                    continue;
                }
            }
        }
        // Any character not consumed above is copied, including a '&' whose name is unknown.
        out += c;
        ++i;
    }
    return out;
}

CAccIm::CAccIm(std::wstring text, std::wstring mimeType, long flags)
    : text_(std::move(text)), mimeType_(std::move(mimeType)), flags_(flags), id_(NextMessageId())
{
    // The time is local time when the object is made. It is what the Time property reports, and
    // SetText does not change it.
    GetLocalTime(&time_);
}

ComPtr<CAccIm> CAccIm::Make(std::wstring text, std::wstring mimeType, long flags)
{
    ComPtr<CAccIm> im;
    *im.ReleaseAndGetAddressOf() = new CAccIm(std::move(text), std::move(mimeType), flags);
    return im;
}

// *im is set to null before any work, so every failure returns it null.
HRESULT CAccIm::Create(BSTR text, BSTR mimeType, IAccIm** im)
{
    if (!im)
        return E_POINTER;
    *im = nullptr;
    return ComBoundary([&]() -> HRESULT {
        std::wstring_view type = BstrView(mimeType);
        if (!type.empty() && !IsKnownMimeType(type))
            return E_INVALIDARG;
        ComPtr<CAccIm> made =
            CAccIm::Make(std::wstring(BstrView(text)), type.empty() ? L"text/html" : std::wstring(type));
        // The caller's reference comes from this QueryInterface; `made` drops its own reference
        // when the lambda returns.
        return made->QueryInterface(IID_PPV_ARGS(im));
    });
}

// Asked through QueryInterface, a message of this layer answers with itself;
// no other object knows the id.
const IID kOwnImId = {0x5A7C1E42, 0x9B3D, 0x4F06, {0x8E, 0x21, 0x6D, 0x40, 0xC3, 0x95, 0x1B, 0x7A}};

// The private IID is checked before the table so that Own can reach the object. Every other IID
// goes to QISearch.
HRESULT STDMETHODCALLTYPE CAccIm::QueryInterface(REFIID riid, void** object)
{
    if (object && IsEqualIID(riid, kOwnImId)) {
        AddRef();
        *object = this;
        return S_OK;
    }
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccIm, IAccIm), {}};
    return QISearch(this, table, riid, object);
}

ComPtr<CAccIm> CAccIm::Own(IAccIm* im)
{
    ComPtr<CAccIm> own;
    // A successful query AddRefs into `own`. A message made elsewhere does not know the IID, so
    // `own` stays null; the HRESULT is not needed because the null pointer says so.
    if (im)
        im->QueryInterface(kOwnImId, reinterpret_cast<void**>(own.GetAddressOf()));
    return own;
}

std::wstring CAccIm::Html() const
{
    // Only plain text is escaped. XHTML and RTF are returned exactly as stored.
    return IsPlain(mimeType_) ? PlainToHtml(text_) : text_;
}

HRESULT STDMETHODCALLTYPE CAccIm::GetConvertedText(BSTR mimeType, BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    return ComBoundary([&]() -> HRESULT {
        std::wstring_view type = BstrView(mimeType);
        // An empty type is refused here, unlike in Create and SetText.
        if (!IsKnownMimeType(type))
            return E_INVALIDARG;
        // For plain text, stored plain text is returned unchanged and anything else goes through
        // HtmlToPlain. Every other known type gets Html(), so asking for "text/x-aolrtf" returns
        // HTML, not RTF.
        if (IsPlain(type))
            return CopyToBstr(IsPlain(mimeType_) ? text_ : HtmlToPlain(text_), text);
        return CopyToBstr(Html(), text);
    });
}

HRESULT STDMETHODCALLTYPE CAccIm::SetText(BSTR text, BSTR mimeType)
{
    return ComBoundary([&]() -> HRESULT {
        std::wstring_view type = BstrView(mimeType);
        // The type is checked before anything is assigned, so a refused call leaves the old text
        // and type in place.
        if (!type.empty() && !IsKnownMimeType(type))
            return E_INVALIDARG;
        text_.assign(BstrView(text));
        mimeType_.assign(type.empty() ? std::wstring_view(kHtml) : type);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CAccIm::AttachStream(BSTR name, IAccStream* stream)
{
    if (!stream)
        return E_POINTER;
    return ComBoundary([&]() -> HRESULT {
        // Names are stored as given. Empty and duplicate names are both kept, and items are never
        // removed.
        items_.emplace_back(std::wstring(BstrView(name)), stream);
        return S_OK;
    });
}

HRESULT CAccIm::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccImProp::Flags:
        return CVariant::Int(flags_).CopyTo(value);
    case AccImProp::Time:
        return CVariant::Date(time_).CopyTo(value);
    // Secure is always reported as false.
    case AccImProp::Secure:
        return CVariant::Bool(false).CopyTo(value);
    case AccImProp::Id:
        return CVariant::Text(id_).CopyTo(value);
    case AccImProp::ItemCount:
        return CVariant::Int(static_cast<long>(items_.size())).CopyTo(value);
    case AccImProp::EmbeddedFlags:
        // Items travel only over a direct connection; the client looks for
        // their placeholders in the text when this is set.
        return CVariant::Int(items_.empty() ? 0 : 0x1).CopyTo(value);
    // Sound returns S_OK without writing to value.
    case AccImProp::Sound:
        return S_OK;
    case AccImProp::MimeType:
        return CVariant::Text(mimeType_).CopyTo(value);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CAccIm::PutProperty(long id, const VARIANT& value)
{
    // Only Flags can be written here; every other id is left to the base class.
    if (id != AccImProp::Flags)
        return CAccObject::PutProperty(id, value);
    long flags = 0;
    // A value that does not convert leaves the flags unchanged.
    if (!VariantToLong(value, flags))
        return DISP_E_TYPEMISMATCH;
    flags_ = flags;
    return S_OK;
}

bool ContentToHtml(const VARIANT& value, std::wstring& html)
{
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        html.clear();
        return true;
    }
    if (value.vt == VT_BSTR) {
        html.assign(BstrView(value.bstrVal));
        return true;
    }
    if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
        return false;
    IUnknown* unknown = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
    // A null object pointer counts as empty content, like VT_EMPTY.
    if (!unknown) {
        html.clear();
        return true;
    }
    ComPtr<IAccIm> im;
    // Any object that answers IAccIm, whether it is ours or not, is asked for its HTML through the
    // interface.
    if (FAILED(unknown->QueryInterface(IID_PPV_ARGS(&im))))
        return false;
    BSTR type = SysAllocString(kHtml);
    BSTR text = nullptr;
    // A failed allocation of the type string becomes E_OUTOFMEMORY, and the function returns
    // false.
    HRESULT hr = type ? im->GetConvertedText(type, &text) : E_OUTOFMEMORY;
    SysFreeString(type);
    if (FAILED(hr))
        return false;
    html.assign(BstrView(text));
    // The converted text belongs to the caller and is freed once it has been copied.
    SysFreeString(text);
    return true;
}

} // namespace AIMCC
