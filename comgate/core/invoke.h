// Invokers of the member table, made from the interfaces' member function
// pointers: each VARIANT argument is checked against the C++ parameter it
// feeds, and an [out, retval] parameter lands in the result VARIANT.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "automation.h"
#include "comgate.h"

namespace comgate::invoke_detail {

inline bool is_missing(const VARIANT& v) {
    return v.vt == VT_EMPTY || v.vt == VT_NULL;
}

template <class T, class = void>
struct Slot;

template <>
struct Slot<BSTR> {
    BSTR held = nullptr;
    bool load(VARIANT* args, size_t i, bool) {
        if (args[i].vt == VT_BSTR) held = args[i].bstrVal;
        return args[i].vt == VT_BSTR || is_missing(args[i]);
    }
    BSTR value() { return held; }
};

template <>
struct Slot<LONG> {
    LONG held = 0;
    bool load(VARIANT* args, size_t i, bool) {
        held = args[i].lVal;
        return args[i].vt == VT_I4;
    }
    LONG value() { return held; }
};

template <>
struct Slot<VARIANT> {
    VARIANT held{};
    bool load(VARIANT* args, size_t i, bool) {
        held = args[i];
        return true;
    }
    VARIANT value() { return held; }
};

// An object argument: one of our interfaces, or null (a foreign or missing
// object reaches the method as null).
template <class I>
struct Slot<I*, std::enable_if_t<std::is_base_of_v<IDispatch, I>>> {
    I* held = nullptr;
    bool load(VARIANT* args, size_t i, bool) {
        if (args[i].vt == VT_DISPATCH && args[i].pdispVal != nullptr)
            held = dynamic_cast<I*>(args[i].pdispVal);
        return args[i].vt == VT_DISPATCH || is_missing(args[i]);
    }
    I* value() { return held; }
};

// [out, retval] pointers: a local the result VARIANT receives.
template <class T>
struct RetvalSlot {
    T held{};
    bool load(VARIANT*, size_t, bool retval) { return retval; }
    T* value() { return &held; }
};

template <>
struct Slot<BSTR*> : RetvalSlot<BSTR> {
    void store(VARIANT* result) { set_bstr(result, held); }
};
template <>
struct Slot<LONG*> : RetvalSlot<LONG> {
    void store(VARIANT* result) { set_long(result, held); }
};
template <>
struct Slot<QMT_STATUS*> : RetvalSlot<QMT_STATUS> {
    void store(VARIANT* result) { set_long(result, held); }
};
template <class I>
struct Slot<I**, std::enable_if_t<std::is_base_of_v<IDispatch, I>>> : RetvalSlot<I*> {
    void store(VARIANT* result) {
        result->vt = VT_DISPATCH;
        result->pdispVal = this->held;
    }
};

// A VARIANT pointer is the retval or an [out] / [in, out] argument.
template <>
struct Slot<VARIANT*> {
    VARIANT local{};
    VARIANT* target = nullptr;
    bool load(VARIANT* args, size_t i, bool retval) {
        target = retval ? &local : &args[i];
        return true;
    }
    VARIANT* value() { return target; }
    void store(VARIANT* result) { *result = local; }
};

template <bool Retval, class C, class... A, size_t... I>
HRESULT call(C* object, HRESULT (C::*method)(A...), VARIANT* args, VARIANT* result,
             std::index_sequence<I...>) {
    constexpr size_t count = sizeof...(A);
    (void)args;  // members without parameters read none
    std::tuple<Slot<A>...> slots;
    if (!(std::get<I>(slots).load(args, I, Retval && I + 1 == count) && ...))
        return DISP_E_TYPEMISMATCH;
    HRESULT hr = (object->*method)(std::get<I>(slots).value()...);
    if constexpr (Retval && count > 0) {
        if (hr == S_OK) std::get<count - 1>(slots).store(result);
    }
    return hr;
}

template <bool Retval, class C, class... A>
HRESULT call_member(HRESULT (C::*method)(A...), IDispatch* self, VARIANT* args, VARIANT* result) {
    C* object = dynamic_cast<C*>(self);
    if (object == nullptr) return E_NOINTERFACE;
    return call<Retval>(object, method, args, result, std::index_sequence_for<A...>{});
}

}  // namespace comgate::invoke_detail

namespace comgate {

template <auto Method, bool Retval>
HRESULT invoke_member(IDispatch* self, VARIANT* args, VARIANT* result) {
    return invoke_detail::call_member<Retval>(Method, self, args, result);
}

}  // namespace comgate
