// One of the AIM layer's objects as far as a reader of its numbered
// properties sees it: a table of values, each answered with S_OK (or the
// answer a test sets), ACC_E_PENDING for those marked as still on the
// network, and for any other property what Unlisted says (by default
// DISP_E_MEMBERNOTFOUND). The interface's own methods are left to the class
// that derives from it.
#pragma once

#include "aim/AccObject.h"
#include "aimcc/include/AccCore.h"
#include "base/ComTypes.h"

#include <map>
#include <set>
#include <string>
#include <vector>

template <typename Interface>
class CFakeAccObject : public AIMCC::CAccObject<Interface> {
public:
    CFakeAccObject() = default;

    // VariantCopy takes its source as non-const but does not change it.
    void Set(long id, const VARIANT& value) { VariantCopy(properties_[id].get(), const_cast<VARIANT*>(&value)); }
    void Set(long id, const wchar_t* text) { Set(id, ScopedVariant(text).value()); }
    // The whole text, even with a NUL inside.
    void Set(long id, const std::wstring& text) { Set(id, ScopedVariant(text).value()); }
    void Set(long id, long number)
    {
        ScopedVariant value;
        value.get()->vt = VT_I4;
        value.get()->lVal = number;
        Set(id, value.value());
    }
    void SetFlag(long id, bool flag) { Set(id, ScopedVariant(flag).value()); }
    void SetDate(long id, double date)
    {
        ScopedVariant value;
        value.get()->vt = VT_DATE;
        value.get()->date = date;
        Set(id, value.value());
    }
    // An array of BSTRs, as the layer hands out lists of texts.
    void SetTexts(long id, const std::vector<std::wstring>& texts)
    {
        ScopedVariant value;
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
        if (!array)
            return;
        value.get()->vt = VT_ARRAY | VT_BSTR;
        value.get()->parray = array;
        for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
            const ScopedBstr text(texts[static_cast<size_t>(i)]);
            SafeArrayPutElement(array, &i, text.get()); // copies the string
        }
        Set(id, value.value());
    }
    // Another of the layer's objects; the table holds a reference to it.
    void SetObject(long id, IDispatch* object)
    {
        ScopedVariant value;
        value.get()->vt = VT_DISPATCH;
        value.get()->pdispVal = object;
        if (object)
            object->AddRef();
        Set(id, value.value());
    }
    void Clear(long id) { properties_.erase(id); }
    // A pending property answers ACC_E_PENDING until it is no longer marked.
    void SetPending(long id, bool pending = true)
    {
        if (pending)
            pending_.insert(id);
        else
            pending_.erase(id);
    }
    // What get_Property answers for the properties it holds.
    void SetAnswer(HRESULT answer) { answer_ = answer; }

    // The value held for the property; null when it holds none.
    const VARIANT* Find(long id) const
    {
        const auto found = properties_.find(id);
        return found == properties_.end() ? nullptr : &found->second.value();
    }
    long GetLong(long id, long def = 0) const
    {
        const VARIANT* value = Find(id);
        return value && value->vt == VT_I4 ? value->lVal : def;
    }
    bool GetBool(long id, bool def) const
    {
        const VARIANT* value = Find(id);
        return value && value->vt == VT_BOOL ? value->boolVal != VARIANT_FALSE : def;
    }

    // The layer's objects are also reached as IDispatch and as IAccObject.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object && (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, __uuidof(AIMCC::IAccObject)))) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        return AIMCC::CAccObject<Interface>::QueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Property(long id, VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        VariantInit(value);
        if (pending_.count(id))
            return AIMCC::ACC_E_PENDING;
        const auto found = properties_.find(id);
        if (found == properties_.end())
            return Unlisted(id, value);
        if (FAILED(answer_))
            return answer_;
        const HRESULT hr = VariantCopy(value, found->second.get());
        return FAILED(hr) ? hr : answer_;
    }
    HRESULT STDMETHODCALLTYPE put_Property(long, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestProperty(long, long*) override { return E_NOTIMPL; }

protected:
    // The answer for a property the table does not hold: a fake with values
    // it works out when asked fills `value` here.
    virtual HRESULT Unlisted(long, VARIANT*) { return DISP_E_MEMBERNOTFOUND; }

private:
    std::map<long, ScopedVariant> properties_;
    std::set<long> pending_;
    HRESULT answer_ = S_OK;
};
