// The parts of a natively drawn toast: the icon at the left, the close box
// at the top right, the title and the text beside the icon. A click is
// judged by the part it lands on, so the layout is plain arithmetic that
// the painter and the mouse share.
#pragma once

#include <windows.h>

enum class ToastPart { None, Icon, Info, Close };

struct NativeToastLayout {
    RECT icon{};
    RECT close{};
    RECT title{};
    RECT text{};
};

NativeToastLayout LayoutNativeToast(SIZE client);

// The title and the text together answer Info: both stand for the toast's
// main link.
ToastPart HitTestNativeToast(const NativeToastLayout& layout, POINT at);
