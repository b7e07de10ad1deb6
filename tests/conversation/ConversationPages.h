// What a conversation window's view and editor are, under the fake browser
// control: the fake page behind each, and the blocks the view's page was
// handed to show.
#pragma once

#include "conversation/ChatWnd.h"
#include "tests/html/FakeBrowser.h"

#include <string>
#include <vector>

// The fake page of the browser control `browser` created; null before it
// has one.
inline FakeDocument* PageOf(CIEBrowser& browser)
{
    IWebBrowser2* control = browser.WebBrowser();
    for (const auto& fake : FakeBrowserRegistration::Created()) {
        if (control && static_cast<IWebBrowser2*>(fake.Get()) == control)
            return fake->Document();
    }
    return nullptr;
}

// The HTML of every block the window's view was handed, in order.
inline std::vector<std::wstring> Blocks(CChatWnd& window)
{
    std::vector<std::wstring> html;
    if (FakeDocument* page = PageOf(window.View())) {
        for (const ScriptCall& call : page->scriptCalls) {
            if (call.name == L"AddMsg")
                html.push_back(call.arguments.at(0));
        }
    }
    return html;
}
