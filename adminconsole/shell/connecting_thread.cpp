#include "shell/connecting_thread.h"

#include <wx/app.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "baselib/registry.h"
#include "core/shell/edition_words.h"
#include "shell/window_text.h"
#include "ui/dialog.h"
#include "ui/resources.h"
#include "ui/threads.h"
#include "ui/window_thread.h"

namespace {

using ui::ControlKind;

// Two controls: a dialog with only one child stretches it over itself.
constexpr ui::ControlSpec kConnectingControls[] = {
    {IDC_CONNECTING_TEXT, ControlKind::Static, "", false, 0, {10, 10, 180, 10}},
    {-1, ControlKind::EtchedLine, "", false, 1, {10, 24, 180, 1}},
};
constexpr ui::DialogTemplate kConnectingDialogs[] = {
    {IDD_CONNECTING, "Connecting", 200, 34, kConnectingControls},
};
constexpr ui::ResourceTable kConnectingTable{.dialogs = kConnectingDialogs};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kConnectingTable); }
    ~Registration() { ui::Resources::Unregister(ui::ModuleOf(this)); }
};
Registration g_registration;

// The worker and the caller that gave it up agree on who releases.
std::mutex g_releaseLock;

std::vector<err_stack_entry> CurrentErrors() {
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count = 0;
    std::vector<err_stack_entry> errors;
    if (err_get_stack_desc(&entries, &bytes, &count) && entries != nullptr && count > 0) {
        errors.assign(entries, entries + count);
    }
    return errors;
}

void SetErrors(const std::vector<err_stack_entry>& errors) {
    err_set_stack_desc(errors.data(), static_cast<int>(errors.size() * sizeof(err_stack_entry)),
                       static_cast<int>(errors.size()));
}

// The progress window: shown without a loop of its own, since the wait for
// the worker serves the events.
class ProgressWindow : public ui::Dialog {
  public:
    ProgressWindow(wxWindow* parent, const CString& text)
        : ui::Dialog(IDD_CONNECTING, parent), text_(text) {}
    BOOL OnInitDialog() override {
        ui::Dialog::OnInitDialog();
        if (wxWindow* label = GetDlgItem(IDC_CONNECTING_TEXT)) label->SetLabel(text_);
        SetTitle(GetProductName());
        ReplaceWindowTextJ5ToQMT(this);
        return TRUE;
    }
    // Nothing to cancel: a connect cannot be cut short.
    void OnCancel() override {}

  private:
    CString text_;
};

}  // namespace

CString CConnectingThread::ProgressText() const {
    if (m_mode == kRetrievingJobs) return CString::Format("Retrieving %s Jobs...", m_serverName);
    return CString::Format("Connecting to %s...", m_serverName);
}

BOOL CConnectingThread::InitInstance() {
    if (!registryKey_.empty()) new_reg_set_key(registryKey_.c_str());
    return TRUE;
}

int CConnectingThread::Run() {
    m_running = true;
    err_clear_error_stack();
    int result = connect_();
    errors_ = CurrentErrors();
    result_ = result;
    m_running = false;
    std::lock_guard lock(g_releaseLock);
    done_ = true;
    if (abandoned_ && release_) release_();
    return 0;
}

int CConnectingThread::RunConnect(const CString& server, int mode, BOOL showWindow, wxWindow* owner,
                                  const std::function<int()>& connect,
                                  const std::function<void()>& release, bool* abandoned,
                                  std::chrono::milliseconds longest) {
    if (abandoned != nullptr) *abandoned = false;
    if (!ui::IsMainThread() || wxTheApp == nullptr || !wxTheApp->IsGUI()) return connect();
    auto worker = std::make_shared<CConnectingThread>();
    worker->m_serverName = server;
    worker->m_mode = mode;
    worker->m_noWindow = !showWindow;
    worker->connect_ = connect;
    worker->release_ = release;
    if (const char* key = new_reg_get_key()) worker->registryKey_ = key;

    std::optional<ProgressWindow> window;
    if (showWindow) {
        window.emplace(owner, worker->ProgressText());
        if (window->CreateFromTemplate()) {
            window->CentreOnParent();
            window->Show();
        }
    }
    std::optional<ui::ThreadWindowsDisabler> disabled;
    disabled.emplace(ui::CurrentWindowThread(), window ? &*window : nullptr);
    if (!worker->Start()) {
        disabled.reset();
        window.reset();
        return connect();
    }
    worker->WaitForEnd(longest);
    disabled.reset();
    window.reset();
    {
        std::lock_guard lock(g_releaseLock);
        if (!worker->done_) {
            worker->abandoned_ = true;
            if (abandoned != nullptr) *abandoned = true;
            err_set_error(ERR_GEN_GENERAL, "the center did not answer the connection in time");
            return 0;
        }
    }
    SetErrors(worker->errors_);
    return worker->result_;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_connectingdialogs{kConnectingDialogs};
}  // namespace
