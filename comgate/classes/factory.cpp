// The class table's factories: one per class, made on first request under
// a lock, kept until the process ends.
#include <mutex>

#include "classes.h"
#include "module.h"
#include "object.h"
#include "type_library.h"

namespace comgate {

namespace {

using Creator = IDispatch* (*)();

IDispatch* create_jobs_list() {
    return make_jobs_list();
}
IDispatch* create_comgate_api() {
    return make_comgate_api();
}
IDispatch* create_replication_info() {
    return make_replication_info(nullptr, nullptr);
}
IDispatch* create_rollback_info() {
    return make_rollback_info(nullptr, nullptr);
}
IDispatch* create_report_reader() {
    return make_report_reader();
}
IDispatch* create_api_2() {
    return make_api_2();
}

// In the class table's order.
constexpr Creator kCreators[] = {create_jobs_list,        create_comgate_api,
                                 create_replication_info, create_rollback_info,
                                 create_report_reader,    create_api_2};

class ClassFactory final : public IClassFactory {
  public:
    explicit ClassFactory(Creator creator) : creator_(creator) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == kIidUnknown || iid == kIidClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factories live as long as the process: counting them would keep
    // the module locked for good.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // Aggregation needs a COM runtime to hand the outer object around.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IDispatch* made = creator_();
        if (made == nullptr) return E_OUTOFMEMORY;
        HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }
    HRESULT LockServer(int lock) override {
        if (lock) {
            module_lock();
        } else {
            module_unlock();
        }
        return S_OK;
    }

  private:
    Creator creator_;
};

}  // namespace

IClassFactory* class_factory(const CLSID& clsid) {
    static std::mutex mutex;
    static ClassFactory* factories[std::size(kCreators)] = {};
    const auto& classes = type_library().classes;
    for (size_t i = 0; i < classes.size() && i < std::size(kCreators); ++i) {
        if (!(classes[i].clsid == clsid)) continue;
        std::lock_guard<std::mutex> hold(mutex);
        if (factories[i] == nullptr) factories[i] = new ClassFactory(kCreators[i]);
        return factories[i];
    }
    return nullptr;
}

}  // namespace comgate
