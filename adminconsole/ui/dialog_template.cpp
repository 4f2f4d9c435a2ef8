/*
 * Turns template tables into widgets and keeps two registries beside them. CreateControls sorts a
 * template's controls and hands them one by one to CreateControl, which converts the rectangle,
 * makes the widget, records the ControlSpec it came from and applies the flags. The widget map
 * drops an entry when its widget is destroyed, and the catalogue is filled and emptied by
 * CataloguedTemplates objects as they come and go. Both registries hold plain pointers, so the
 * templates must outlive the entries that refer to them.
 */
#include "ui/dialog_template.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

// Flags and kind add up: a RichEdit is multi-line with or without kControlMultiline, a plain Edit
// only with it.
long EditStyle(const ControlSpec& spec) {
    long style = 0;
    if (spec.flags & kControlReadOnly) style |= wxTE_READONLY;
    if (spec.flags & kControlMultiline) style |= wxTE_MULTILINE;
    switch (spec.kind) {
        case ControlKind::RichEdit:
            style |= wxTE_MULTILINE | wxTE_RICH2;
            break;
        case ControlKind::PasswordEdit:
            style |= wxTE_PASSWORD;
            break;
        default:
            break;
    }
    return style;
}

wxWindow* NewWidget(wxWindow* parent, const ControlSpec& spec, const wxPoint& at,
                    const wxSize& size) {
    // A negative id, such as a label's -1, lets the toolkit choose one.
    wxWindowID id = spec.id >= 0 ? spec.id : wxID_ANY;
    wxString text = wxString::FromUTF8(spec.text != nullptr ? spec.text : "");
    switch (spec.kind) {
        case ControlKind::PushButton:
        case ControlKind::OwnerDrawn:
            return new wxButton(parent, id, text, at, size);
        case ControlKind::DefPushButton: {
            auto* button = new wxButton(parent, id, text, at, size);
            button->SetDefault();
            return button;
        }
        case ControlKind::CheckBox:
            return new wxCheckBox(parent, id, text, at, size);
        case ControlKind::ThreeState:
            return new wxCheckBox(parent, id, text, at, size,
                                  wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
        case ControlKind::RadioButton:
        case ControlKind::AutoRadioButton:
            // wxRB_GROUP opens a group that the radio buttons made next join until another carries
            // it, so the order of creation decides the grouping.
            return new wxRadioButton(parent, id, text, at, size, spec.groupStart ? wxRB_GROUP : 0);
        case ControlKind::GroupBox:
            return new wxStaticBox(parent, id, text, at, size);
        case ControlKind::Static:
            // Without automatic resizing the label keeps the template's rectangle when its text
            // changes.
            return new wxStaticText(parent, id, text, at, size, wxST_NO_AUTORESIZE);
        case ControlKind::EtchedLine:
            // The longer side sets the direction: 200 by 2 pixels gives a horizontal line, 2 by 80
            // a vertical one, and a square counts as horizontal.
            return new wxStaticLine(parent, id, at, size,
                                    size.x >= size.y ? wxLI_HORIZONTAL : wxLI_VERTICAL);
        case ControlKind::Edit:
        case ControlKind::RichEdit:
        case ControlKind::PasswordEdit:
            return new wxTextCtrl(parent, id, text, at, size, EditStyle(spec));
        case ControlKind::NumberEdit:
            return new wxTextCtrl(parent, id, text, at, size, EditStyle(spec),
                                  wxTextValidator(wxFILTER_DIGITS));
        case ControlKind::ComboBox:
            return new wxComboBox(parent, id, text, at, size, 0, nullptr, wxCB_DROPDOWN);
        case ControlKind::List:
            return new wxListCtrl(parent, id, at, size, wxLC_REPORT);
        case ControlKind::Tree:
            return new wxTreeCtrl(parent, id, at, size, wxTR_DEFAULT_STYLE);
    }
    // Each enumerator returns above, so only a value outside the enum gets here; CreateControl
    // passes the null on.
    return nullptr;
}

// A multi-line button, check box or radio button breaks its text into
// lines at the control's width, as a label does. The toolkit offers no call
// for it: the text is the button's child label, told to wrap through GTK
// (found in the process, where the toolkit has loaded it).
void WrapButtonText(wxWindow* widget) {
    using BinChild = void* (*)(void*);
    using SetLineWrap = void (*)(void*, int);
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    // The four lookups run on the first call and their results are kept, nulls included. If one is
    // missing, the text is left unwrapped.
    static auto binChild = reinterpret_cast<BinChild>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
    static auto setLineWrap =
        reinterpret_cast<SetLineWrap>(dlsym(RTLD_DEFAULT, "gtk_label_set_line_wrap"));
    static auto labelType = reinterpret_cast<TypeOf>(dlsym(RTLD_DEFAULT, "gtk_label_get_type"));
    static auto isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    if (binChild == nullptr || setLineWrap == nullptr || labelType == nullptr || isA == nullptr)
        return;
    void* button = widget->GetHandle();
    void* label = button != nullptr ? binChild(button) : nullptr;
    // A button can hold a child other than a label, and the setter accepts only a GtkLabel, hence
    // the type check first.
    if (label != nullptr && isA(label, labelType())) setLineWrap(label, 1);
}

// Edits are left out because for them the same flag means lines of input, which EditStyle handles.
bool BreaksIntoLines(const ControlSpec& spec) {
    if ((spec.flags & kControlMultiline) == 0) return false;
    switch (spec.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
        case ControlKind::ThreeState:
        case ControlKind::RadioButton:
        case ControlKind::AutoRadioButton:
            return true;
        default:
            return false;
    }
}

// Widgets and the template controls they were made from; an entry leaves
// with its widget. Windows live on the GUI thread only.
std::unordered_map<const wxWindow*, const ControlSpec*>& SpecsOfWidgets() {
    static std::unordered_map<const wxWindow*, const ControlSpec*> specs;
    return specs;
}

}  // namespace

const ControlSpec* ControlSpecOf(const wxWindow* widget) {
    auto found = SpecsOfWidgets().find(widget);
    return found != SpecsOfWidgets().end() ? found->second : nullptr;
}

void SetControlSpec(wxWindow* widget, const ControlSpec* spec) {
    if (widget == nullptr) return;
    auto& specs = SpecsOfWidgets();
    if (spec == nullptr) {
        specs.erase(widget);
        return;
    }
    // The second member is true only when the widget was not yet in the map, so replacing a spec
    // does not add another destroy handler.
    if (specs.insert_or_assign(widget, spec).second) {
        widget->Bind(wxEVT_DESTROY, [widget](wxWindowDestroyEvent& event) {
            // Destroy events of child windows travel up to their parents, so without this
            // comparison a dying child would remove its parent's entry. Erasing matters because a
            // later widget may be given the same address.
            if (event.GetEventObject() == widget) SpecsOfWidgets().erase(widget);
            event.Skip();
        });
    }
}

wxWindow* CreateControl(wxWindow* parent, const ControlSpec& spec) {
    // Both conversions use the parent's font. With an average character 8 pixels wide and 16 high,
    // a control of 50 by 14 units becomes 50 * 8 / 4 = 100 by 14 * 16 / 8 = 28 pixels.
    wxPoint at = parent->ConvertDialogToPixels(wxPoint(spec.rect.x, spec.rect.y));
    wxSize size = parent->ConvertDialogToPixels(wxSize(spec.rect.cx, spec.rect.cy));
    // A combo box's height in a template includes its dropped-down list;
    // the closed box keeps the toolkit's own height.
    if (spec.kind == ControlKind::ComboBox) size.y = wxDefaultCoord;
    wxWindow* widget = NewWidget(parent, spec, at, size);
    if (widget == nullptr) return nullptr;
    // The address of the caller's spec is stored, so spec must not be a temporary.
    SetControlSpec(widget, &spec);
    if (BreaksIntoLines(spec)) WrapButtonText(widget);
    if (spec.flags & kControlDisabled) widget->Disable();
    if (spec.flags & kControlHidden) widget->Hide();
    return widget;
}

void CreateControls(wxWindow* parent, const DialogTemplate& dialog) {
    // Windows are walked by Tab in the order they were made.
    std::vector<const ControlSpec*> order;
    // Pointers into the template are sorted, not copies, because CreateControl keeps the address
    // of the spec it is given.
    for (const ControlSpec& spec : dialog.controls) order.push_back(&spec);
    // The stable sort keeps table order among equal values: tab orders 2, 0, 0 create the second
    // control, then the third, then the first.
    std::stable_sort(order.begin(), order.end(), [](const ControlSpec* a, const ControlSpec* b) {
        return a->tabOrder < b->tabOrder;
    });
    for (const ControlSpec* spec : order) CreateControl(parent, *spec);
}

namespace {

// Filled by the static constructors of the libraries as they load: guarded,
// and made on first use so that it outlives every module's destructors.
struct Catalogue {
    std::mutex lock;
    std::vector<CataloguedTemplate> entries;
};

Catalogue& TheCatalogue() {
    static auto* catalogue = new Catalogue;
    return *catalogue;
}

}  // namespace

CataloguedTemplates::CataloguedTemplates(std::initializer_list<const DialogTemplate*> templates,
                                         const char* source)
    : templates_(templates) {
    Add(source);
}

CataloguedTemplates::CataloguedTemplates(std::span<const DialogTemplate> templates,
                                         const char* source) {
    // These addresses point into the caller's array, which has to stay in place as long as this
    // object.
    for (const DialogTemplate& dialog : templates) templates_.push_back(&dialog);
    Add(source);
}

void CataloguedTemplates::Add(const char* source) {
    Catalogue& catalogue = TheCatalogue();
    std::lock_guard<std::mutex> guard(catalogue.lock);
    // One lock covers the whole loop, so the templates of one object stay together in the list.
    for (const DialogTemplate* dialog : templates_) catalogue.entries.push_back({dialog, source});
}

CataloguedTemplates::~CataloguedTemplates() {
    Catalogue& catalogue = TheCatalogue();
    std::lock_guard<std::mutex> guard(catalogue.lock);
    // Entries are found again by the address of their template; the source name plays no part.
    std::erase_if(catalogue.entries, [this](const CataloguedTemplate& entry) {
        return std::find(templates_.begin(), templates_.end(), entry.dialog) != templates_.end();
    });
}

// The caller gets a copy made under the lock and can walk it while other modules register. The
// template pointers in it are good only while their modules stay loaded.
std::vector<CataloguedTemplate> CataloguedTemplates::All() {
    Catalogue& catalogue = TheCatalogue();
    std::lock_guard<std::mutex> guard(catalogue.lock);
    return catalogue.entries;
}

}  // namespace ui
