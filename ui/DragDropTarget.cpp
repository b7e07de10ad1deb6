/*
 * Implements IUnknown and IDropTarget for a window class. ParentDropTarget finds a child's parent
 * as a CSubclsWnd of the given kind and hands it out with one added reference. DropHelper makes
 * the shell's drag-image helper object on first use.
 */
#include "ui/DragDropTarget.h"

#include "ui/SubclsWnd.h"

#include <shlguid.h>

HRESULT STDMETHODCALLTYPE CDragDropTarget::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both interfaces are answered with the same pointer, and each success adds a reference.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CDragDropTarget::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE CDragDropTarget::Release()
{
    return static_cast<ULONG>(InterlockedDecrement(&refs_));
}

HRESULT STDMETHODCALLTYPE CDragDropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD*)
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CDragDropTarget::DragOver(DWORD, POINTL, DWORD*)
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CDragDropTarget::DragLeave()
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CDragDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD*)
{
    return E_UNEXPECTED;
}

IDropTargetHelper* CDragDropTarget::DropHelper()
{
    // Creation is tried once; if CoCreateInstance fails, helper_ stays empty and later calls
    // return null without retrying.
    if (!helperTried_) {
        helperTried_ = true;
        CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&helper_));
    }
    return helper_.Get();
}

HRESULT ParentDropTarget(HWND child, int parentKind, IDropTarget** outTarget)
{
    if (!outTarget)
        return E_POINTER;
    *outTarget = nullptr;
    HWND parent = child ? GetParent(child) : nullptr;
    CSubclsWnd* owner = parent ? CSubclsWnd::FromHandle(parent) : nullptr;
    // A missing parent, or a parent of another kind, yields E_NOTIMPL with *outTarget already
    // null.
    if (!owner || owner->Kind() != parentKind)
        return E_NOTIMPL;
    // Also rejects a parent of the right kind that does not derive from CDragDropTarget.
    auto* target = dynamic_cast<CDragDropTarget*>(owner);
    if (!target)
        return E_NOTIMPL;
    target->AddRef();
    *outTarget = target;
    return S_OK;
}

