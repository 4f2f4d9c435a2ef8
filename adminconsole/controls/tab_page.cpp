/*
 * Builds a tab page's window from its dialog template and decides how far the events of its
 * controls travel. CreatePage has to succeed before ValidatePage or EnablePage has anything to
 * work on. Each event enters through ProcessEvent, which sorts it with KindOf, lets the page
 * handle it and then passes it to GetForwardTarget if the flag for its kind is set. A page that is
 * destroyed while on a tab reports to its holder, which drops its entry.
 */
#include "controls/tab_page.h"

#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/tglbtn.h>
#include <wx/treectrl.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"

namespace {

enum class EventKind { Other, Command, Notification, ControlEvent };

// The standard controls' commands, as the page's own controls send them.
bool IsControlCommand(wxEventType type) {
    // Filled on the first call, because the toolkit gives out event type numbers at run time; for
    // the same reason they cannot be the cases of a switch.
    static const wxEventType kCommands[] = {
        wxEVT_BUTTON,           wxEVT_CHECKBOX, wxEVT_RADIOBUTTON,
        wxEVT_CHOICE,           wxEVT_COMBOBOX, wxEVT_COMBOBOX_DROPDOWN,
        wxEVT_COMBOBOX_CLOSEUP, wxEVT_LISTBOX,  wxEVT_LISTBOX_DCLICK,
        wxEVT_CHECKLISTBOX,     wxEVT_TEXT,     wxEVT_TEXT_ENTER,
        wxEVT_TEXT_MAXLEN,      wxEVT_MENU,     wxEVT_TOGGLEBUTTON,
        wxEVT_SLIDER,           wxEVT_SPINCTRL, wxEVT_SCROLLBAR};
    for (wxEventType command : kCommands) {
        if (type == command) return true;
    }
    return false;
}

EventKind KindOf(wxEvent& event) {
    if (!event.IsCommandEvent()) return EventKind::Other;
    wxEventType type = event.GetEventType();
    // Events that belong to the whole window chain keep their way up.
    if (type == wxEVT_UPDATE_UI || type == wxEVT_CHILD_FOCUS || type == wxEVT_HELP ||
        type == wxEVT_DETAILED_HELP || type == wxEVT_CONTEXT_MENU) {
        return EventKind::Other;
    }
    // Has to come before the command list, since wxNotifyEvent is itself a command event. A
    // wxSpinEvent of type wxEVT_SPINCTRL therefore counts as a notification, although its type is
    // in that list.
    if (dynamic_cast<wxNotifyEvent*>(&event) != nullptr) return EventKind::Notification;
    if (IsControlCommand(type)) return EventKind::Command;
    return EventKind::ControlEvent;
}

}  // namespace

CTabPageES::CTabPageES() : ui::TemplateHost(nullptr) {}

CTabPageES::CTabPageES(int templateId) : ui::TemplateHost(nullptr), templateId_(templateId) {}

CTabPageES::CTabPageES(const ui::DialogTemplate& dialogTemplate)
    : ui::TemplateHost(&dialogTemplate), templateId_(dialogTemplate.id) {}

CTabPageES::~CTabPageES() {
    if (holder_ != nullptr) holder_->ForgetPage(this);
}

BOOL CTabPageES::CreatePage(wxWindow* parent) {
    // A second call changes nothing, so OnInitDialog runs once for a window.
    if (GetHandle() != nullptr) return TRUE;
    if (GetTemplate() == nullptr) SetTemplate(ui::FindDialogTemplate(templateId_));
    const ui::DialogTemplate* dialog = GetTemplate();
    if (dialog == nullptr || parent == nullptr) return FALSE;
    if (!Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)) return FALSE;
    Hide();
    // Dialog units are converted with the window's own font, so the window must exist by now.
    SetSize(ConvertDialogToPixels(wxSize(dialog->cx, dialog->cy)));
    BuildControls();
    Bind(wxEVT_CHAR_HOOK, &CTabPageES::OnCharHook, this);
    // Runs last because it fills controls that must already be there. Its result is not used:
    // FALSE does not undo the page.
    OnInitDialog();
    return TRUE;
}

BOOL CTabPageES::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CTabPageES::ValidatePage() {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CTabPageES::ValidatePage()");
    BOOL valid = TRUE;
    if (GetHandle() != nullptr && !m_bViewOnly) valid = UpdateData(TRUE);
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CTabPageES::ValidatePage()");
    return valid;
}

BOOL CTabPageES::SavePage() {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CTabPageES::SavePage()");
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CTabPageES::SavePage()");
    return TRUE;
}

void CTabPageES::EnablePage(BOOL enable) {
    if (GetHandle() != nullptr) EnableWindowChildren(this, enable);
}

wxWindow* CTabPageES::GetForwardTarget() const {
    wxWindow* parent = GetParent();
    // A page on a tab strip is the strip's child; it works for the strip's
    // parent.
    if (dynamic_cast<wxBookCtrlBase*>(parent) != nullptr) parent = parent->GetParent();
    return parent;
}

// Forwarding does not depend on whether the page handled the event. Once there is a target, its
// answer replaces the page's own.
bool CTabPageES::ProcessEvent(wxEvent& event) {
    EventKind kind = KindOf(event);
    if (kind == EventKind::Other) return wxPanel::ProcessEvent(event);
    // The page's own handling first, never handed up by the toolkit.
    int propagation = event.StopPropagation();
    bool handled = wxPanel::ProcessEvent(event);
    // Gives back the level saved above, so that the target's parents can still receive a forwarded
    // event.
    event.ResumePropagation(propagation);
    bool forward = (kind == EventKind::Command && m_bForwardCommands) ||
                   (kind == EventKind::Notification && m_bForwardNotify) ||
                   (kind == EventKind::ControlEvent && m_bForwardCmdMsg);
    wxWindow* target = forward ? GetForwardTarget() : nullptr;
    if (target == nullptr) return handled;
    // Clears a skip left by the page's handlers, so that the target starts with a fresh event.
    event.Skip(false);
    return target->GetEventHandler()->ProcessEvent(event);
}

void CTabPageES::OnCharHook(wxKeyEvent& event) {
    // Returning without Skip ends the key here, before an enclosing dialog can take it as cancel.
    if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_ESCAPE) return;
    HandleEnterAsTab(event);
}
