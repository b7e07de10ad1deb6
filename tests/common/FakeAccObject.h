// One of the AIM layer's objects as far as a reader of its numbered
// properties sees it: a table of values, each answered with S_OK (or the
// answer a test sets), and DISP_E_MEMBERNOTFOUND for any other property.
// The interface's own methods are left to the class that derives from it.
#pragma once

#include "aim/AccObject.h"
#include "base/ComTypes.h"

#include <map>

template <typename Interface>
class CFakeAccObject : public AIMCC::CAccObject<Interface> {
public:
    CFakeAccObject() = default;

    // VariantCopy takes its source as non-const but does not change it.
    void Set(long id, const VARIANT& value) { VariantCopy(properties_[id].get(), const_cast<VARIANT*>(&value)); }
    void Set(long id, const wchar_t* text) { Set(id, ScopedVariant(text).value()); }
    void Set(long id, long number)
    {
        ScopedVariant value;
        value.get()->vt = VT_I4;
        value.get()->lVal = number;
        Set(id, value.value());
    }
    void SetDate(long id, double date)
    {
        ScopedVariant value;
        value.get()->vt = VT_DATE;
        value.get()->date = date;
        Set(id, value.value());
    }
    // What get_Property answers for the properties it holds.
    void SetAnswer(HRESULT answer) { answer_ = answer; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Property(long id, VARIANT* value) override
    {
        VariantInit(value);
        const auto found = properties_.find(id);
        if (found == properties_.end())
            return DISP_E_MEMBERNOTFOUND;
        if (FAILED(answer_))
            return answer_;
        const HRESULT hr = VariantCopy(value, found->second.get());
        return FAILED(hr) ? hr : answer_;
    }
    HRESULT STDMETHODCALLTYPE put_Property(long, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestProperty(long, long*) override { return E_NOTIMPL; }

private:
    std::map<long, ScopedVariant> properties_;
    HRESULT answer_ = S_OK;
};
