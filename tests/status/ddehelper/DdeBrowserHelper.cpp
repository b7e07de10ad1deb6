// A stand-in web browser for the tests of the web page status window: a
// top-level window of a browser's class and a DDE server that answers
// "WWW_GetWindowInfo" as that browser does.
//
// usage: DdeBrowserHelper <window class> <window title> <DDE service> <reply> <ready event>
// It sets the named event once both are up and ends when its window closes.
#include <windows.h>

#include <ddeml.h>

#include <string>

namespace {

DWORD g_instance = 0;
HSZ g_service = nullptr;
HSZ g_topic = nullptr;
std::string g_reply;

HDDEDATA CALLBACK OnDde(UINT type, UINT format, HCONV, HSZ topic, HSZ item, HDDEDATA, ULONG_PTR, ULONG_PTR)
{
    switch (type) {
    case XTYP_CONNECT:
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DdeCmpStringHandles(topic, g_topic) == 0));
    case XTYP_REQUEST: {
        if (format != CF_TEXT)
            return nullptr;
        // The answer's size is what it holds, without a terminating NUL: a
        // reader has to keep within it.
        return DdeCreateDataHandle(g_instance, reinterpret_cast<LPBYTE>(&g_reply[0]),
                                   static_cast<DWORD>(g_reply.size()), 0, item, CF_TEXT, 0);
    }
    default:
        return nullptr;
    }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::string Narrow(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6)
        return 2;
    const wchar_t* windowClass = argv[1];
    const wchar_t* title = argv[2];
    g_reply = Narrow(argv[4]);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = windowClass;
    if (!RegisterClassW(&wc))
        return 3;
    HWND hwnd = CreateWindowExW(0, windowClass, title, WS_OVERLAPPEDWINDOW, 40, 40, 320, 200, nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd)
        return 4;
    if (DdeInitializeW(&g_instance, OnDde, APPCLASS_STANDARD | CBF_SKIP_ALLNOTIFICATIONS, 0) != DMLERR_NO_ERROR)
        return 5;
    g_service = DdeCreateStringHandleW(g_instance, argv[3], CP_WINUNICODE);
    g_topic = DdeCreateStringHandleW(g_instance, L"WWW_GetWindowInfo", CP_WINUNICODE);
    if (!DdeNameService(g_instance, g_service, nullptr, DNS_REGISTER))
        return 6;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[5]);
    if (ready) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DdeNameService(g_instance, g_service, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(g_instance, g_service);
    DdeFreeStringHandle(g_instance, g_topic);
    DdeUninitialize(g_instance);
    return 0;
}
