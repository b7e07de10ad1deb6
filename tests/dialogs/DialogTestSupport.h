// What the editor tests share: the fake browser control and the language
// and media libraries in place, message boxes recorded instead of shown, a
// settings file of their own, and an account of the real acccore.dll that
// is not signed on (it keeps what it is given and checks it as it would on
// line).
#pragma once

#include "aim/AccValues.h"
#include "aimcc/include/AccHelpers.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "tests/html/HtmlTestSupport.h"

#include <wrl/client.h>

#include <string>
#include <vector>

class DialogTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        media_.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetMediaModule(media_.get());
        Boxes().clear();
        SetMessageBoxFunction(&RecordBox);
        // The layer beside the test program, loaded once for the process as the
        // program does.
        static AIMCC::CAccLibrary layer;
        if (!AIMCC::AccApi().Bound()) {
            ASSERT_HRESULT_SUCCEEDED(layer.Load());
        }
        ASSERT_HRESULT_SUCCEEDED(AIMCC::AccCreateSession(session.GetAddressOf()));
        ASSERT_HRESULT_SUCCEEDED(session->put_Identity(ScopedBstr(L"Alice Demo").get()));
    }
    void TearDown() override
    {
        session.Reset();
        SetMessageBoxFunction(nullptr);
        SetMediaModule(nullptr);
        Settings().SetPath(nullptr);
        HtmlTest::TearDown();
    }

    // The texts of the message boxes shown since SetUp.
    static std::vector<std::wstring>& Boxes()
    {
        static std::vector<std::wstring> boxes;
        return boxes;
    }

    // The account's own status message or link ("<none>" without an item).
    std::wstring Presence(long property) const
    {
        Microsoft::WRL::ComPtr<AIMCC::IAccBartItem> item =
            ReadObject<AIMCC::IAccBartItem>(session.Get(), property);
        return item ? ReadText(item.Get(), AIMCC::AccBartProp::Content, AccRead::Exact) : L"<none>";
    }

    TempFolder folder;
    Microsoft::WRL::ComPtr<AIMCC::IAccSession> session;

private:
    static int RecordBox(HWND, const std::wstring& text, UINT)
    {
        Boxes().push_back(text);
        return IDOK;
    }

    ScopedModule media_;
};
