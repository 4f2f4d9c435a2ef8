// comgate_api: the first-generation session class. Every setting is an
// argument, and job lists are walked through a stack of pending queries.
#include <cstdio>
#include <vector>

#include "classes.h"
#include "jobctl_binding.h"
#include "object.h"
#include "session_common.h"

namespace comgate {

namespace {

constexpr int kResultBuffer = 256;
constexpr int kErrorBuffer = 1024;
constexpr int kAllJobTypes = QMT_REPLICATION | QMT_REPLICATION_ROLLBACK;
constexpr LONG kLargestPort = 65535;

// A query definition and the job list fetched with it, both owned, and
// the information objects pointed at the list's job (one reference each).
struct PendingQuery {
    query_definition* definition = nullptr;
    job_list* list = nullptr;
    std::vector<JobView*> views;
};

QMT_STATUS status_of(int status) {
    return static_cast<QMT_STATUS>(status);
}

class ComgateApi final : public Object<Icomgate_api> {
  public:
    ComgateApi() : Object("Icomgate_api") {}
    ~ComgateApi() override {
        while (!queries_.empty()) pop_query();
        disconnect();
    }

    HRESULT connect(BSTR controller, BSTR user, BSTR password, BSTR scrambled_password, BSTR domain,
                    LONG use_ssl, QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        disconnect();
        const JobctlSlots& api = jobctl();
        if (api.qmt_set_use_ssl != nullptr) api.qmt_set_use_ssl(use_ssl);
        *status = status_of(call(api.qmt_connect, Narrow(controller).get(), Narrow(user).get(),
                                 Narrow(password).get(), Narrow(scrambled_password).get(),
                                 Narrow(domain).get(), &session_));
        return S_OK;
    }

    HRESULT disconnect() override {
        if (session_ != nullptr && jobctl().qmt_disconnect != nullptr)
            jobctl().qmt_disconnect(session_);
        session_ = nullptr;
        return S_OK;
    }

    HRESULT get_error_msg(BSTR* error_msg) override {
        if (error_msg == nullptr) return E_POINTER;
        char text[kErrorBuffer] = "";
        if (jobctl().qmt_get_error_msg != nullptr) jobctl().qmt_get_error_msg(text, sizeof text);
        *error_msg = new_bstr(text);
        return S_OK;
    }

    HRESULT init_jobs_list(LONG state, BSTR job_id, BSTR name, BSTR satellite,
                           QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        const JobctlSlots& api = jobctl();
        PendingQuery query;
        int result = call(api.qmt_init_jobs_list_query_definition, state, kAllJobTypes,
                          Narrow(job_id).get(), Narrow(name).get(), Narrow(satellite).get(),
                          static_cast<const char*>(nullptr), &query.definition);
        if (result == QMT_API_SUCCESS) {
            result = call(api.qmt_get_jobs_list, query.definition, 1, &query.list, session_);
            if (result == QMT_API_SUCCESS) {
                queries_.push_back(query);
            } else {
                call(api.qmt_free_query_definition, query.definition);
            }
        }
        *status = status_of(result);
        return S_OK;
    }

    HRESULT get_next_job_info(Iqmt_replication_info* replication_info, VARIANT* got_to_end,
                              QMT_STATUS* status) override {
        if (status == nullptr || got_to_end == nullptr) return E_POINTER;
        int at_end = 1;
        if (queries_.empty()) {
            *status = QMT_API_ERROR;
        } else {
            const JobctlSlots& api = jobctl();
            job_info* handle = nullptr;
            char* id = nullptr;
            int type = QMT_REPLICATION;
            int result =
                call(api.qmt_get_next_job_info, queries_.back().list, &handle, &id, &type, &at_end);
            JobView* view = dynamic_cast<JobView*>(replication_info);
            if (view == nullptr) {
                *status = QMT_API_ERROR;
                return S_OK;
            }
            (void)result;  // the current job's status is the one reported
            *status =
                status_of(call(api.qmt_get_current_job_info, queries_.back().list, &view->job));
            keep(view);
        }
        set_long(got_to_end, at_end);
        return S_OK;
    }

    HRESULT free_jobs_list(QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = queries_.empty() ? QMT_API_ERROR : status_of(pop_query());
        return S_OK;
    }

    HRESULT do_command(BSTR buff, QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = status_of(call(jobctl().qmt_do_command, Narrow(buff).get(), session_));
        return S_OK;
    }

    HRESULT submit(BSTR quals, VARIANT* job_id, QMT_STATUS* status) override {
        if (status == nullptr || job_id == nullptr) return E_POINTER;
        char id[kResultBuffer] = "";
        *status = status_of(call(jobctl().qmt_submit, Narrow(quals).get(), id, session_));
        set_bstr(job_id, new_bstr(*status == QMT_API_SUCCESS ? id : ""));
        return S_OK;
    }

    HRESULT resubmit(BSTR quals, BSTR existing_job_id, VARIANT* job_id,
                     QMT_STATUS* status) override {
        if (status == nullptr || job_id == nullptr) return E_POINTER;
        char id[kResultBuffer] = "";
        *status = status_of(call(jobctl().qmt_resubmit, Narrow(quals).get(),
                                 Narrow(existing_job_id).get(), id, session_));
        set_bstr(job_id, new_bstr(*status == QMT_API_SUCCESS ? id : ""));
        return S_OK;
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
    HRESULT nothing_job(BSTR, BSTR, QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = QMT_API_ERROR;
        return S_OK;
    }
    HRESULT delete_job(BSTR quals, BSTR job_id, QMT_STATUS* status) override {
        return verb(jobctl().qmt_delete_job, quals, job_id, status);
    }

    HRESULT get_report(BSTR quals, BSTR job_id, BSTR report_type, VARIANT* report_file,
                       QMT_STATUS* status) override {
        if (status == nullptr || report_file == nullptr) return E_POINTER;
        char file[kResultBuffer] = "";
        *status = status_of(call(jobctl().qmt_get_job_report, Narrow(quals).get(),
                                 Narrow(job_id).get(), Narrow(report_type).get(), file, session_));
        file[kResultBuffer - 1] = '\0';
        set_bstr(report_file, new_bstr(*status == QMT_API_SUCCESS ? file : ""));
        return S_OK;
    }

    HRESULT get_report_reader(BSTR job_id, BSTR report_name, Iqmt_report_reader* report_reader,
                              QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = QMT_API_ERROR;
        auto* reader = dynamic_cast<ReportTarget*>(report_reader);
        if (reader == nullptr) return S_OK;
        FILE* file = std::tmpfile();
        if (file == nullptr) return S_OK;
        reader->take_file(file);
        *status = status_of(call(jobctl().qmt_get_report_to_user_stream,
                                 static_cast<const char*>(nullptr), Narrow(job_id).get(),
                                 Narrow(report_name).get(), file, session_));
        std::rewind(file);
        return S_OK;
    }

    HRESULT get_rollback_info(Iqmt_rollback_info* rollback_info, QMT_STATUS* status) override {
        return point_at_current(dynamic_cast<JobView*>(rollback_info), status);
    }

    HRESULT read_next_job(VARIANT* type_value, VARIANT* got_to_end, QMT_STATUS* status) override {
        if (status == nullptr || type_value == nullptr || got_to_end == nullptr) return E_POINTER;
        int type = QMT_REPLICATION;
        int at_end = 1;
        if (queries_.empty()) {
            *status = QMT_API_ERROR;
        } else {
            job_info* handle = nullptr;
            char* id = nullptr;
            *status = status_of(call(jobctl().qmt_get_next_job_info, queries_.back().list, &handle,
                                     &id, &type, &at_end));
        }
        set_long(type_value, type);
        set_long(got_to_end, at_end);
        return S_OK;
    }

    HRESULT get_replication_info(Iqmt_replication_info* replication_info,
                                 QMT_STATUS* status) override {
        return point_at_current(dynamic_cast<JobView*>(replication_info), status);
    }

    HRESULT set_deployment_mode(LONG use_deployment_mode, BSTR deployment_user,
                                BSTR deployment_domain, QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = status_of(call(jobctl().qmt_set_deployment_mode, use_deployment_mode,
                                 Narrow(deployment_user).get(), Narrow(deployment_domain).get()));
        return S_OK;
    }

    // A port outside 0..65535 is refused rather than cut to another port.
    HRESULT set_port(LONG port, QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = QMT_API_ERROR;
        if (port < 0 || port > kLargestPort || jobctl().qmt_set_port == nullptr) return S_OK;
        jobctl().qmt_set_port(static_cast<uint16_t>(port));
        *status = QMT_API_SUCCESS;
        return S_OK;
    }

    HRESULT scramble_password(BSTR password, BSTR* scrambled_password) override {
        if (scrambled_password == nullptr) return E_POINTER;
        std::string text;
        bool sized = false, made = false;
        scramble(Narrow(password).get(), &text, &sized, &made);
        if (made) *scrambled_password = new_bstr(text);
        return S_OK;
    }

    HRESULT preview_job(BSTR job_id, VARIANT* confirmation_info, QMT_STATUS* status) override {
        if (status == nullptr || confirmation_info == nullptr) return E_POINTER;
        std::string text;
        bool got = false;
        *status = status_of(fetch_preview(session_, Narrow(job_id).get(), &text, &got));
        if (got) set_bstr(confirmation_info, new_bstr(text));
        return S_OK;
    }

    HRESULT confirm_job(BSTR job_id, VARIANT confirmation_info, LONG confirm,
                        QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        *status = QMT_API_ERROR;
        if (confirmation_info.vt != VT_BSTR || confirmation_info.bstrVal == nullptr) return S_OK;
        Narrow text(confirmation_info.bstrVal);
        *status =
            status_of(call(jobctl().qmt_confirm_job_preview_buffer, session_, Narrow(job_id).get(),
                           text.get(), static_cast<int>(text.size()), static_cast<int>(confirm)));
        return S_OK;
    }

  private:
    template <class Verb>
    HRESULT verb(Verb function, BSTR quals, BSTR job_id, QMT_STATUS* status) {
        if (status == nullptr) return E_POINTER;
        *status = status_of(call(function, Narrow(quals).get(), Narrow(job_id).get(), session_));
        return S_OK;
    }

    HRESULT point_at_current(JobView* view, QMT_STATUS* status) {
        if (status == nullptr) return E_POINTER;
        if (view == nullptr || queries_.empty()) {
            *status = QMT_API_ERROR;
            return S_OK;
        }
        *status =
            status_of(call(jobctl().qmt_get_current_job_info, queries_.back().list, &view->job));
        keep(view);
        return S_OK;
    }

    // The top query keeps the object alive, so that freeing the query can
    // leave it showing nothing rather than a freed handle.
    void keep(JobView* view) {
        std::vector<JobView*>& views = queries_.back().views;
        for (JobView* kept : views)
            if (kept == view) return;
        dynamic_cast<IUnknown*>(view)->AddRef();
        views.push_back(view);
    }

    // Frees the top query: the status of freeing its definition.
    int pop_query() {
        PendingQuery query = queries_.back();
        queries_.pop_back();
        job_info* current = nullptr;
        call(jobctl().qmt_get_current_job_info, query.list, &current);
        for (JobView* view : query.views) {
            if (view->job == current) view->job = nullptr;
            dynamic_cast<IUnknown*>(view)->Release();
        }
        call(jobctl().qmt_free_job_list, query.list);
        return call(jobctl().qmt_free_query_definition, query.definition);
    }

    session_handle session_ = nullptr;
    std::vector<PendingQuery> queries_;
};

}  // namespace

Icomgate_api* make_comgate_api() {
    return new ComgateApi();
}

}  // namespace comgate
