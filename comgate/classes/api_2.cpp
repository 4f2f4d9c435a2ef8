// qmt_api_2: the second-generation session class. Connection settings are
// properties, listing goes through qmt_jobs_list, and every C API call is
// guarded: anything thrown, or a function jobctl did not provide, ends the
// call with QMT_API_ERROR.
#include <cstdio>
#include <exception>

#include "classes.h"
#include "jobctl_binding.h"
#include "object.h"
#include "session_common.h"

namespace comgate {

namespace {

constexpr int kResultBuffer = 256;
constexpr int kErrorBuffer = 1024;
constexpr LONG kDefaultPort = 2837;
constexpr LONG kLargestPort = 65535;

QMT_STATUS status_of(int status) {
    return static_cast<QMT_STATUS>(status);
}

// Runs body; QMT_API_ERROR when it throws. A hardware fault is not caught:
// on Linux it cannot be survived safely.
template <class Body>
int guarded(Body body) {
    try {
        return body();
    } catch (...) {
        return QMT_API_ERROR;
    }
}

// Calls a function that returns nothing; QMT_API_ERROR when it is missing.
template <class Function, class... Args>
int call_void(Function function, Args... args) {
    if (function == nullptr) return QMT_API_ERROR;
    function(args...);
    return QMT_API_SUCCESS;
}

class Api2 final : public Object<Iqmt_api_2> {
  public:
    Api2() : Object("Iqmt_api_2") {}
    ~Api2() override {
        end_session();
        for (BSTR text : {controller_, user_, scrambled_password_, domain_})
            comgate_bstr_free(text);
    }

    HRESULT get_controller(BSTR* value) override { return give(value, controller_); }
    HRESULT put_controller(BSTR value) override { return store(&controller_, value); }
    HRESULT get_user(BSTR* value) override { return give(value, user_); }
    HRESULT put_user(BSTR value) override { return store(&user_, value); }
    HRESULT get_scrambled_password(BSTR* value) override {
        return give(value, scrambled_password_);
    }
    HRESULT put_scrambled_password(BSTR value) override {
        return store(&scrambled_password_, value);
    }
    HRESULT get_domain(BSTR* value) override { return give(value, domain_); }
    HRESULT put_domain(BSTR value) override { return store(&domain_, value); }
    HRESULT get_use_ssl(LONG* value) override { return give(value, use_ssl_); }
    HRESULT put_use_ssl(LONG value) override {
        use_ssl_ = value;
        return S_OK;
    }
    HRESULT get_port(LONG* value) override { return give(value, port_); }
    HRESULT get_use_deployment_mode(LONG* value) override {
        return give(value, use_deployment_mode_);
    }

    // Only the scrambled form is kept.
    HRESULT put_password(BSTR value) override {
        std::string text;
        bool sized = false, made = false;
        guarded([&] { return scramble(Narrow(value).get(), &text, &sized, &made); });
        if (!sized) return S_FALSE;
        if (made) {
            comgate_bstr_free(scrambled_password_);
            scrambled_password_ = new_bstr(text);
        }
        return S_OK;
    }

    // The port reaches the C API on the putting thread; a port outside
    // 0..65535 is refused rather than cut to another port.
    HRESULT put_port(LONG value) override {
        if (value < 0 || value > kLargestPort) return E_INVALIDARG;
        int status =
            guarded([&] { return call_void(jobctl().qmt_set_port, static_cast<uint16_t>(value)); });
        if (status == QMT_API_SUCCESS) port_ = value;
        return S_OK;
    }

    HRESULT put_use_deployment_mode(LONG value) override {
        int status = guarded([&] {
            call(jobctl().qmt_set_deployment_mode, value, Narrow(user_).get(),
                 Narrow(domain_).get());
            return jobctl().qmt_set_deployment_mode != nullptr ? QMT_API_SUCCESS : QMT_API_ERROR;
        });
        if (status == QMT_API_SUCCESS) use_deployment_mode_ = value;
        return S_OK;
    }

    // The clear password is never passed: the scrambled one always is.
    HRESULT connect(QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = status_of(guarded([&] {
            end_session();
            const JobctlSlots& api = jobctl();
            call_void(api.qmt_set_use_ssl, static_cast<int>(use_ssl_));
            call(api.qmt_set_deployment_mode, use_deployment_mode_, Narrow(user_).get(),
                 Narrow(domain_).get());
            return call(api.qmt_connect, Narrow(controller_).get(), Narrow(user_).get(),
                        static_cast<const char*>(nullptr), Narrow(scrambled_password_).get(),
                        Narrow(domain_).get(), &session_);
        }));
        return S_OK;
    }

    HRESULT disconnect(QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = status_of(guarded([&] {
            end_session();
            return QMT_API_SUCCESS;
        }));
        return S_OK;
    }

    HRESULT get_last_error(BSTR* err_msg) override {
        if (err_msg == nullptr) return E_POINTER;
        char text[kErrorBuffer] = "";
        int status =
            guarded([&] { return call_void(jobctl().qmt_get_error_msg, text, kErrorBuffer); });
        *err_msg = status == QMT_API_SUCCESS ? new_bstr(text)
                                             : new_bstr(module_path() + " - internal error");
        return S_OK;
    }

    // Gives a jobs list of ours this object's session.
    HRESULT create_jobs_list(Iqmt_jobs_list* jobs_list, QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        auto* target = dynamic_cast<SessionTarget*>(jobs_list);
        if (target == nullptr || session_ == nullptr) {
            *status = QMT_API_ERROR;
            return S_OK;
        }
        target->session = session_;
        *status = QMT_API_SUCCESS;
        return S_OK;
    }

    HRESULT do_command(BSTR cmd, QMT_STATUS* status) override {
        return run(status,
                   [&] { return call(jobctl().qmt_do_command, Narrow(cmd).get(), session_); });
    }
    HRESULT hold_job(BSTR quals, BSTR job_id, QMT_STATUS* status) override {
        return verb(jobctl().qmt_hold_job, quals, job_id, status);
    }
    HRESULT resume_job(BSTR quals, BSTR job_id, QMT_STATUS* status) override {
        return verb(jobctl().qmt_resume_job, quals, job_id, status);
    }
    HRESULT abort_job(BSTR quals, BSTR job_id, QMT_STATUS* status) override {
        return verb(jobctl().qmt_abort_job, quals, job_id, status);
    }
    HRESULT delete_job(BSTR quals, BSTR job_id, QMT_STATUS* status) override {
        return verb(jobctl().qmt_delete_job, quals, job_id, status);
    }

    HRESULT preview_job(BSTR job_id, VARIANT* confirmation_info, QMT_STATUS* status) override {
        if (confirmation_info == nullptr) return E_POINTER;
        std::string text;
        bool got = false;
        HRESULT hr =
            run(status, [&] { return fetch_preview(session_, Narrow(job_id).get(), &text, &got); });
        if (got) set_bstr(confirmation_info, new_bstr(text));
        return hr;
    }

    HRESULT confirm_job(BSTR job_id, BSTR confirmation_info, LONG confirm,
                        QMT_STATUS* status) override {
        return run(status, [&] {
            if (confirmation_info == nullptr) return static_cast<int>(QMT_API_ERROR);
            Narrow text(confirmation_info);
            return call(jobctl().qmt_confirm_job_preview_buffer, session_, Narrow(job_id).get(),
                        text.get(), static_cast<int>(text.size()), static_cast<int>(confirm));
        });
    }

    HRESULT submit_job(BSTR quals, VARIANT* job_id, QMT_STATUS* status) override {
        if (job_id == nullptr) return E_POINTER;
        char id[kResultBuffer] = "";
        HRESULT hr = run(
            status, [&] { return call(jobctl().qmt_submit, Narrow(quals).get(), id, session_); });
        set_bstr(job_id, new_bstr(status != nullptr && *status == QMT_API_SUCCESS ? id : ""));
        return hr;
    }

    HRESULT resubmit_job(BSTR quals, BSTR existing_job_id, VARIANT* job_id,
                         QMT_STATUS* status) override {
        if (job_id == nullptr) return E_POINTER;
        char id[kResultBuffer] = "";
        HRESULT hr = run(status, [&] {
            return call(jobctl().qmt_resubmit, Narrow(quals).get(), Narrow(existing_job_id).get(),
                        id, session_);
        });
        set_bstr(job_id, new_bstr(status != nullptr && *status == QMT_API_SUCCESS ? id : ""));
        return hr;
    }

    // The report as one text, each line ending in CR LF, empty lines dropped.
    HRESULT get_job_report(BSTR quals, BSTR job_id, BSTR report_type, VARIANT* report,
                           QMT_STATUS* status) override {
        if (report == nullptr || status == nullptr) return E_POINTER;
        FILE* file = std::tmpfile();
        if (file == nullptr) {
            *status = QMT_API_ERROR;
            return S_OK;
        }
        std::string text;
        *status = status_of(guarded([&] {
            return call(jobctl().qmt_get_report_to_user_stream, Narrow(quals).get(),
                        Narrow(job_id).get(), Narrow(report_type).get(), file, session_);
        }));
        if (*status != QMT_API_SUCCESS || !read_report_lines(file, &text)) text.clear();
        set_bstr(report, new_bstr(text));
        std::fclose(file);
        return S_OK;
    }

  private:
    static HRESULT give(BSTR* out, BSTR value) {
        if (out == nullptr) return S_OK;  // a null out pointer is ignored
        *out = copy_bstr(value);
        return S_OK;
    }
    static HRESULT give(LONG* out, LONG value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    static HRESULT store(BSTR* field, BSTR value) {
        comgate_bstr_free(*field);
        *field = copy_bstr(value);
        return S_OK;
    }

    template <class Body>
    static HRESULT run(QMT_STATUS* status, Body body) {
        if (status == nullptr) return E_POINTER;
        *status = status_of(guarded(body));
        return S_OK;
    }

    template <class Verb>
    HRESULT verb(Verb function, BSTR quals, BSTR job_id, QMT_STATUS* status) {
        return run(status, [&] {
            return call(function, Narrow(quals).get(), Narrow(job_id).get(), session_);
        });
    }

    void end_session() {
        if (session_ != nullptr && jobctl().qmt_disconnect != nullptr)
            jobctl().qmt_disconnect(session_);
        session_ = nullptr;
    }

    session_handle session_ = nullptr;
    BSTR controller_ = nullptr;
    BSTR user_ = nullptr;
    BSTR scrambled_password_ = nullptr;
    BSTR domain_ = nullptr;
    LONG use_ssl_ = 0;
    LONG use_deployment_mode_ = 0;
    LONG port_ = kDefaultPort;
};

}  // namespace

Iqmt_api_2* make_api_2() {
    return new Api2();
}

}  // namespace comgate
