// The common part of every object: reference counting that holds the
// module lock, QueryInterface for IUnknown, IDispatch and the default
// interface, and IDispatch answered from the member table.
#pragma once

#include <atomic>

#include "automation.h"
#include "module.h"
#include "type_library.h"

namespace comgate {

// Calls one member of an interface by dispid, as IDispatch::Invoke does.
HRESULT dispatch_invoke(const Interface& interface, IDispatch* self, DISPID id, uint16_t flags,
                        DISPPARAMS* params, VARIANT* result);
HRESULT dispatch_ids_of_names(const Interface& interface, const char16_t** names, uint32_t count,
                              DISPID* ids);

template <class Iface>
class Object : public Iface {
  public:
    explicit Object(const char* interface_name) : interface_(*find_interface(interface_name)) {
        module_lock();
    }
    virtual ~Object() { module_unlock(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == kIidUnknown || iid == kIidDispatch || iid == interface_.iid) {
            *object = static_cast<Iface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override {
        uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, uint32_t, void** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID&, const char16_t** names, uint32_t count, uint32_t,
                          DISPID* ids) override {
        return dispatch_ids_of_names(interface_, names, count, ids);
    }
    HRESULT Invoke(DISPID id, const IID&, uint32_t, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, void*, uint32_t*) override {
        return dispatch_invoke(interface_, this, id, flags, params, result);
    }

  private:
    const Interface& interface_;
    std::atomic<uint32_t> references_{1};
};

}  // namespace comgate
