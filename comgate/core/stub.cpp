// comgate.pyi from the member table.
#include "stub.h"

#include <sstream>

#include "type_library.h"

namespace comgate {

namespace {

std::string python_type(const TypeRef& type, bool result) {
    switch (type.type) {
        case Type::kBstr:
            return "Optional[str]";
        case Type::kLong:
            return "int";
        case Type::kEnum:
            return result ? type.name : "int";
        case Type::kObject:
            return "Optional[" + python_class_name(type.name) + "]";
        case Type::kVariant:
            return "Any";
        case Type::kVoid:
            break;
    }
    return "None";
}

// What a call returns: the retval, then each [out] and [in, out] value.
std::string result_type(const Member& member) {
    std::vector<std::string> parts;
    if (member.retval.type != Type::kVoid) parts.push_back(python_type(member.retval, true));
    for (const Param& param : member.params)
        if (param.direction != Direction::kIn) parts.push_back("Any");
    if (parts.empty()) return "None";
    if (parts.size() == 1) return parts[0];
    std::string text = "Tuple[";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    return text + "]";
}

void write_doc(std::ostringstream& out, const char* help, const char* indent) {
    if (help != nullptr) {
        out << indent << "\"\"\"" << help << "\"\"\"\n";
    } else {
        out << indent << "...\n";
    }
}

void write_interface(std::ostringstream& out, const Interface& interface) {
    const std::string name = python_class_name(interface.name);
    const CoClass* coclass = find_class(name);
    out << "\nclass " << name << ":\n";
    out << "    \"\"\"" << (coclass != nullptr ? coclass->help : interface.help) << "\"\"\"\n";
    if (coclass != nullptr) out << "    def __init__(self) -> None: ...\n";
    for (const Member& member : interface.members) {
        if (member.hidden) continue;
        if (member.kind == Kind::kMethod) {
            out << "    def " << member.name << "(self";
            for (const Param& param : member.params)
                if (param.direction != Direction::kOut)
                    out << ", " << param.name << ": " << python_type(param.type, false);
            out << ") -> " << result_type(member) << ":\n";
            write_doc(out, member.help, "        ");
        } else if (member.kind == Kind::kGet) {
            out << "    @property\n    def " << member.name << "(self) -> "
                << python_type(member.retval, true) << ":\n";
            write_doc(out, member.help, "        ");
        } else {
            const Member* getter = find_member(interface, member.name, Kind::kGet);
            if (getter == nullptr) {
                // A property that can only be put.
                out << "    @property\n    def " << member.name << "(self) -> NoReturn:\n";
                write_doc(out, member.help, "        ");
            }
            out << "    @" << member.name << ".setter\n    def " << member.name
                << "(self, value: " << python_type(member.params[0].type, false)
                << ") -> None: ...\n";
        }
    }
}

}  // namespace

std::string python_class_name(const char* interface) {
    for (const CoClass& coclass : type_library().classes)
        if (std::string_view(coclass.interface) == interface) return coclass.name;
    return interface;
}

std::string python_stub() {
    const TypeLibrary& library = type_library();
    std::ostringstream out;
    out << "# " << library.help << ": the automation classes of Vantorix.\n"
        << "# Made from the library's member table by comgate-stubgen; do not edit.\n"
        << "from enum import IntEnum\n"
        << "from typing import Any, NoReturn, Optional, Tuple\n\n"
        << "class ComError(Exception):\n"
        << "    \"\"\"A failing HRESULT of a call.\"\"\"\n"
        << "    hresult: int\n";
    for (const Enumeration& enumeration : library.enumerations) {
        out << "\nclass " << enumeration.name << "(IntEnum):\n";
        for (const Enumerator& value : enumeration.values)
            out << "    " << value.name << " = " << value.value << "\n";
    }
    for (const Interface& interface : library.interfaces) write_interface(out, interface);
    out << "\ndef create_object(progid: str) -> Any:\n"
        << "    \"\"\"Makes the class a registered ProgID names.\"\"\"\n";
    return out.str();
}

}  // namespace comgate
