// The Python module "comgate": every class of the member table by name,
// its members as methods and properties, the enumerations as IntEnum.
// [out] and [in, out] values come back after the retval as a tuple; a
// failing HRESULT raises comgate.ComError; S_FALSE gives None. Apartment
// classes answer only on the thread that made them.
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "automation.h"
#include "module.h"
#include "stub.h"
#include "type_library.h"

namespace py = pybind11;
using namespace comgate;

namespace {

constexpr size_t kInterfaces = 7;

// The Python object of each of our objects that Python holds, so that an
// object handed out twice is the same Python object.
std::map<IDispatch*, PyObject*> g_live;

// One reference on an object of ours and the thread it answers on.
struct Wrapper {
    IDispatch* dispatch = nullptr;
    const Interface* interface = nullptr;
    std::thread::id home;
    bool any_thread = false;

    Wrapper() = default;
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;
    ~Wrapper() {
        if (dispatch == nullptr) return;
        g_live.erase(dispatch);
        // Releasing may end a session: no Python is touched meanwhile.
        py::gil_scoped_release unlocked;
        dispatch->Release();
    }
};

template <size_t N>
struct Typed : Wrapper {};

py::object g_com_error;
std::map<std::string, py::object> g_enums;
std::array<py::object (*)(IDispatch*, const Interface*), kInterfaces> g_wrappers;

size_t interface_index(const Interface* interface) {
    return static_cast<size_t>(interface - type_library().interfaces.data());
}

[[noreturn]] void raise_com_error(HRESULT hr, const std::string& what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    py::object error = g_com_error(what + " failed with HRESULT " + code);
    error.attr("hresult") = static_cast<uint32_t>(hr);
    PyErr_SetObject(g_com_error.ptr(), error.ptr());
    throw py::error_already_set();
}

// Takes over one reference on dispatch.
py::object wrap(IDispatch* dispatch, const Interface* interface) {
    if (dispatch == nullptr) return py::none();
    auto live = g_live.find(dispatch);
    if (live != g_live.end()) {
        dispatch->Release();  // the live wrapper holds one already
        return py::reinterpret_borrow<py::object>(live->second);
    }
    py::object made = g_wrappers[interface_index(interface)](dispatch, interface);
    g_live[dispatch] = made.ptr();
    return made;
}

template <size_t N>
py::object wrap_as(IDispatch* dispatch, const Interface* interface) {
    auto* object = new Typed<N>();
    object->dispatch = dispatch;
    object->interface = interface;
    object->home = std::this_thread::get_id();
    const CoClass* coclass = find_class(python_class_name(interface->name));
    object->any_thread = coclass != nullptr && std::string_view(coclass->threading) == "Both";
    return py::cast(object, py::return_value_policy::take_ownership);
}

// The interface of an object a VARIANT holds, by asking it.
const Interface* interface_of(IDispatch* dispatch) {
    for (const Interface& interface : type_library().interfaces) {
        void* probe = nullptr;
        if (dispatch->QueryInterface(interface.iid, &probe) == S_OK) {
            static_cast<IUnknown*>(probe)->Release();
            return &interface;
        }
    }
    return nullptr;
}

py::object from_date(DATE date) {
    py::module_ datetime = py::module_::import("datetime");
    double days = std::floor(date);
    double fraction = std::fabs(date - days);
    if (date < 0) fraction = std::fabs(date - std::ceil(date));
    py::object base = datetime.attr("datetime")(1899, 12, 30);
    return base + datetime.attr("timedelta")(py::arg("days") = date < 0 ? std::ceil(date) : days,
                                             py::arg("seconds") = std::round(fraction * 86400.0));
}

// Converts and frees what the VARIANT holds.
py::object take_variant(VARIANT* value, const TypeRef& declared) {
    py::object result = py::none();
    switch (value->vt) {
        case VT_I4:
            result = py::int_(value->lVal);
            if (declared.type == Type::kEnum) {
                py::object members = g_enums[declared.name].attr("_value2member_map_");
                if (members.contains(result)) result = members[result];
            }
            break;
        case VT_R8:
            result = py::float_(value->dblVal);
            break;
        case VT_DATE:
            result = from_date(value->date);
            break;
        case VT_BSTR:
            if (value->bstrVal != nullptr)
                result = py::str(utf8_of(
                    std::u16string_view(value->bstrVal, comgate_bstr_length(value->bstrVal))));
            break;
        case VT_DISPATCH: {
            const Interface* interface =
                declared.type == Type::kObject ? find_interface(declared.name) : nullptr;
            if (value->pdispVal != nullptr && interface == nullptr)
                interface = interface_of(value->pdispVal);
            if (interface != nullptr) {
                result = wrap(value->pdispVal, interface);
                value->vt = VT_EMPTY;  // the wrapper holds the reference now
            }
            break;
        }
        default:
            if (value->vt == (VT_ARRAY | VT_VARIANT) && value->parray != nullptr) {
                py::list items;
                for (uint32_t i = 0; i < value->parray->count; ++i)
                    items.append(take_variant(&value->parray->data[i], TypeRef{Type::kVariant}));
                result = items;
            }
            break;
    }
    comgate_variant_clear(value);
    return result;
}

double to_date(py::handle when) {
    py::module_ datetime = py::module_::import("datetime");
    py::object delta = when - datetime.attr("datetime")(1899, 12, 30);
    return delta.attr("total_seconds")().cast<double>() / 86400.0;
}

// A Python value as the VARIANT a parameter of the declared type takes.
// The VARIANT borrows objects: it holds no reference of its own on them.
void put_variant(py::handle item, const TypeRef& declared, VARIANT* out) {
    comgate_variant_init(out);
    if (item.is_none()) {
        out->vt = declared.type == Type::kVariant ? VT_NULL : VT_EMPTY;
        return;
    }
    if (py::isinstance<Wrapper>(item)) {
        out->vt = VT_DISPATCH;
        out->pdispVal = item.cast<Wrapper&>().dispatch;
        return;
    }
    if (declared.type == Type::kObject) {
        // Anything else reaches the method as no object, which it refuses.
        out->vt = VT_EMPTY;
        return;
    }
    if (py::isinstance<py::str>(item) &&
        (declared.type == Type::kBstr || declared.type == Type::kVariant)) {
        std::u16string wide = utf16_of(item.cast<std::string>());
        set_bstr(out, comgate_bstr_from_utf16(wide.data(), static_cast<uint32_t>(wide.size())));
        return;
    }
    if (py::isinstance<py::int_>(item) && declared.type != Type::kBstr) {
        long long number = item.cast<long long>();
        if (number < INT32_MIN || number > INT32_MAX)
            throw py::value_error("value out of the range of a long");
        set_long(out, static_cast<LONG>(number));
        return;
    }
    if (declared.type == Type::kVariant) {
        py::module_ datetime = py::module_::import("datetime");
        if (py::isinstance<py::float_>(item)) {
            out->vt = VT_R8;
            out->dblVal = item.cast<double>();
            return;
        }
        if (py::isinstance(item, datetime.attr("datetime"))) {
            out->vt = VT_DATE;
            out->date = to_date(item);
            return;
        }
    }
    throw py::type_error("unsupported argument type " + std::string(py::str(item.get_type())));
}

// Frees what put_variant made (objects are borrowed, not freed).
void free_argument(VARIANT* value) {
    if (value->vt == VT_DISPATCH) {
        comgate_variant_init(value);
        return;
    }
    comgate_variant_clear(value);
}

bool same_variant(const VARIANT& a, const VARIANT& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void check_thread(const Wrapper& self) {
    if (!self.any_thread && std::this_thread::get_id() != self.home)
        raise_com_error(RPC_E_WRONG_THREAD, self.interface->name);
}

py::object call_member(Wrapper& self, const Member& member, const py::tuple& args) {
    check_thread(self);
    size_t wanted = 0;
    for (const Param& param : member.params)
        if (param.direction != Direction::kOut) ++wanted;
    if (args.size() != wanted)
        throw py::type_error(std::string(member.name) + "() takes " + std::to_string(wanted) +
                             " arguments");
    std::vector<VARIANT> values(member.params.size()), given(member.params.size());
    size_t next = 0;
    for (size_t i = 0; i < member.params.size(); ++i) {
        comgate_variant_init(&values[i]);
        if (member.params[i].direction != Direction::kOut)
            put_variant(args[next++], member.params[i].type, &values[i]);
        given[i] = values[i];
    }
    VARIANT result;
    comgate_variant_init(&result);
    HRESULT hr;
    {
        py::gil_scoped_release unlocked;
        hr = member.invoke(self.dispatch, values.data(), &result);
    }
    std::vector<py::object> outs;
    for (size_t i = 0; i < member.params.size(); ++i) {
        const Param& param = member.params[i];
        if (param.direction == Direction::kIn) {
            free_argument(&values[i]);
            continue;
        }
        // An [in, out] value the method replaced is ours to free as well.
        if (!same_variant(values[i], given[i])) free_argument(&given[i]);
        outs.push_back(take_variant(&values[i], param.type));
    }
    if (FAILED(hr)) {
        comgate_variant_clear(&result);
        raise_com_error(hr, std::string(self.interface->name) + "." + member.name);
    }
    py::object retval = hr == S_FALSE ? (comgate_variant_clear(&result), py::object(py::none()))
                                      : take_variant(&result, member.retval);
    if (outs.empty()) return retval;
    py::tuple all(outs.size() + (member.retval.type != Type::kVoid ? 1 : 0));
    size_t at = 0;
    if (member.retval.type != Type::kVoid) all[at++] = retval;
    for (py::object& out : outs) all[at++] = out;
    return all;
}

// A new object of a class, made through its class factory.
IDispatch* create(const CoClass& coclass) {
    IClassFactory* factory = nullptr;
    HRESULT hr =
        DllGetClassObject(&coclass.clsid, &kIidClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) raise_com_error(hr, coclass.name);
    IDispatch* dispatch = nullptr;
    hr = factory->CreateInstance(nullptr, kIidDispatch, reinterpret_cast<void**>(&dispatch));
    factory->Release();
    if (FAILED(hr)) raise_com_error(hr, coclass.name);
    return dispatch;
}

template <size_t N>
void bind_interface(py::module_& module, const Interface& interface) {
    const std::string name = python_class_name(interface.name);
    const CoClass* coclass = find_class(name);
    py::class_<Typed<N>, Wrapper> cls(module, name.c_str(),
                                      coclass != nullptr ? coclass->help : interface.help);
    if (coclass != nullptr) {
        // A new object through the class factory; its Python object is
        // recorded as live once made.
        cls.def(py::init([coclass]() {
            IDispatch* dispatch = create(*coclass);
            auto* object = new Typed<N>();
            object->dispatch = dispatch;
            object->interface = find_interface(coclass->interface);
            object->home = std::this_thread::get_id();
            object->any_thread = std::string_view(coclass->threading) == "Both";
            return object;
        }));
    }
    std::set<std::string> hidden;
    for (const Member& member : interface.members) {
        const char* doc = member.help != nullptr ? member.help : "";
        if (member.hidden) hidden.insert(member.name);
        if (member.kind == Kind::kMethod) {
            cls.def(
                member.name,
                [&member](Wrapper& self, py::args args) { return call_member(self, member, args); },
                doc);
            continue;
        }
        if (member.kind == Kind::kPut && find_member(interface, member.name, Kind::kGet) != nullptr)
            continue;
        const Member* getter = member.kind == Kind::kGet ? &member : nullptr;
        const Member* putter = find_member(interface, member.name, Kind::kPut);
        py::cpp_function get;
        if (getter != nullptr) {
            get = py::cpp_function(
                [getter](Wrapper& self) { return call_member(self, *getter, py::tuple()); });
        } else {
            std::string put_only = member.name;
            get = py::cpp_function([put_only](Wrapper&) -> py::object {
                throw py::attribute_error(put_only + " can only be set");
            });
        }
        py::cpp_function set;
        if (putter != nullptr)
            set = py::cpp_function([putter](Wrapper& self, py::object value) {
                call_member(self, *putter, py::make_tuple(value));
            });
        cls.def_property(member.name, get, set, doc);
    }
    // Hidden members work but are not offered.
    cls.def("__dir__", [hidden](py::object self) {
        py::list names;
        for (py::handle name : py::module_::import("builtins").attr("object").attr("__dir__")(self))
            if (hidden.count(name.cast<std::string>()) == 0) names.append(name);
        return names;
    });
    g_wrappers[N] = &wrap_as<N>;
}

template <size_t... N>
void bind_interfaces(py::module_& module, std::index_sequence<N...>) {
    const auto& interfaces = type_library().interfaces;
    (bind_interface<N>(module, interfaces[N]), ...);
}

}  // namespace

PYBIND11_MODULE(comgate, module) {
    module.doc() = type_library().help;
    // Docstrings are the help strings alone.
    py::options options;
    options.disable_function_signatures();
    py::dict namespace_;
    g_com_error = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "comgate.ComError", "A failing HRESULT of a call.", PyExc_Exception, nullptr));
    g_com_error.attr("hresult") = 0;
    module.attr("ComError") = g_com_error;

    py::object int_enum = py::module_::import("enum").attr("IntEnum");
    for (const Enumeration& enumeration : type_library().enumerations) {
        py::list values;
        for (const Enumerator& value : enumeration.values)
            values.append(py::make_tuple(value.name, value.value));
        py::object made = int_enum(enumeration.name, values, py::arg("module") = "comgate");
        g_enums[enumeration.name] = made;
        module.attr(enumeration.name) = made;
    }

    py::class_<Wrapper>(module, "_Object", "An object of the automation server.");
    if (type_library().interfaces.size() != kInterfaces)
        throw std::runtime_error("comgate: member table changed");
    bind_interfaces(module, std::make_index_sequence<kInterfaces>{});

    module.def(
        "create_object",
        [](const std::string& progid) {
            IDispatch* dispatch = nullptr;
            const char* interface = nullptr;
            HRESULT hr = create_registered(progid, &dispatch, &interface);
            if (FAILED(hr)) raise_com_error(hr, progid);
            return wrap(dispatch, find_interface(interface));
        },
        "Makes the class a registered ProgID names.");

    // The enumerations must outlive every call; drop them before Python ends.
    py::module_::import("atexit").attr("register")(py::cpp_function([] {
        g_enums.clear();
        g_com_error = py::object();
    }));
}
