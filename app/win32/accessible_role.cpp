/*
 * Answers WM_GETOBJECT with a COM object that wraps the standard client object of a window and
 * replaces the role it reports for itself. AccessibleObjectWithRole creates the standard object,
 * hands its reference to a RoleOverride, lets LresultFromObject encode that for the client and
 * then drops its own reference. From there the reference count decides the lifetime: the last
 * Release frees the wrapper and the standard object together. The other IAccessible methods pass
 * their arguments and results through unchanged.
 */
#include "accessible_role.h"

#include <oleacc.h>

namespace app::win32 {
namespace {

// Interface ids are taken with __uuidof: the toolchain's import library of
// oleacc.dll also defines IID_IAccessible, as a stub of code, which the
// linker may pick instead of the id.

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// Forwards every call to the standard object but get_accRole of itself.
class RoleOverride final : public IAccessible {
 public:
  // Takes over the caller's reference to `standard` without an AddRef; the caller must not release
  // it afterwards.
  RoleOverride(IAccessible* standard, LONG role) : standard_(standard), role_(role) {}

  // IUnknown: this object stands for the standard one's IAccessible and
  // IDispatch; its other interfaces (IEnumVARIANT for the children, IOleWindow)
  // are the standard object's own.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // These three must lead back to this object: a client handed the standard one here would read
    // the role that is being replaced.
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch)) ||
        IsEqualIID(iid, __uuidof(IAccessible))) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // The pointer returned here carries a reference on the standard object, not on references_, so
    // it stays valid even after this wrapper is gone.
    return standard_->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    // Interlocked, so that calls from several threads cannot lose a count.
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      // Must come before the delete, after which standard_ can no longer be read.
      standard_->Release();
      delete this;
    }
    // `left` is a local copy because the object may already be deleted.
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argument) override {
    return standard_->Invoke(id, iid, lcid, flags, params, result, exception, argument);
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    // Only VT_I4 with CHILDID_SELF means the window itself. A child id such as 1 goes to the
    // standard object, so children keep their own roles.
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    if (role == nullptr) return E_INVALIDARG;
    // The type tag tells the client to read lVal; for the window Convert that is
    // ROLE_SYSTEM_DIALOG.
    role->vt = VT_I4;
    role->lVal = role_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    // A child object comes back unwrapped, so the replaced role does not spread to it.
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // The string is allocated by the standard object and passes straight to the client, which
    // frees it; the same holds for the other BSTR results.
    return standard_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    // If the answer is CHILDID_SELF, the client applies it to the object it asked, which is this
    // wrapper, and so still gets the replaced role.
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // Private, so that the object can only be destroyed by Release and not by an outside delete or
  // by leaving a scope.
  ~RoleOverride() = default;

  // One owned reference, given back by the last Release.
  IAccessible* standard_;
  LONG role_;
  // Starts at 1 for the creator, which must call Release once.
  LONG references_ = 1;
};

}  // namespace

LRESULT AccessibleObjectWithRole(HWND window, WPARAM wparam, LPARAM lparam, LONG role) {
  // Only the low 32 bits carry the object id. OBJID_CLIENT is -4, and both 0x00000000FFFFFFFC and
  // 0xFFFFFFFFFFFFFFFC become -4 after the cast, so sign extension does not matter.
  if (static_cast<LONG>(lparam) != OBJID_CLIENT)
    return DefWindowProcW(window, WM_GETOBJECT, wparam, lparam);
  IAccessible* standard = nullptr;
  // On failure the window still answers, with the default object and its ordinary role.
  if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&standard))))
    return DefWindowProcW(window, WM_GETOBJECT, wparam, lparam);
  auto* object = new RoleOverride(standard, role);
  // Takes the references it needs for the client. A failure comes back as an error code in the
  // result, which is returned as it is.
  const LRESULT result = LresultFromObject(__uuidof(IAccessible), wparam, object);
  // Drops the creator's reference. If nobody else took one, the count goes from 1 to 0 and both
  // objects are freed here.
  object->Release();
  return result;
}

}  // namespace app::win32
