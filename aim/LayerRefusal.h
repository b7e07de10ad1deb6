// Telling the user that the AIM layer would not take a value: a text over
// the layer's length limit (E_INVALIDARG) gets the plain "too long" message,
// anything else the system's text of the result.
#pragma once

#include <windows.h>

#include <string>

std::wstring LayerRefusalText(HRESULT result);
void ShowLayerRefusal(HWND owner, HRESULT result);
