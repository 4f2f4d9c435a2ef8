// The jobs list: a query's jobs, each with its own copy of the job's
// information handle, walked forwards and backwards.
#include <vector>

#include "classes.h"
#include "jobctl_binding.h"
#include "object.h"

namespace comgate {

namespace {

constexpr LONG kDefaultJobTypes = QMT_REPLICATION | QMT_REPLICATION_ROLLBACK;

QMT_STATUS status_of(int status) {
    return static_cast<QMT_STATUS>(status);
}

// One job found: its own handle (null when the copy failed).
struct Entry {
    job_info* handle = nullptr;
};

class JobsList final : public Object<Iqmt_jobs_list>, public SessionTarget {
  public:
    JobsList() : Object("Iqmt_jobs_list") {}
    ~JobsList() override {
        clear();
        for (BSTR text : {filter_job_id_, filter_name_, filter_father_id_, filter_satellite_})
            comgate_bstr_free(text);
    }

    HRESULT get_private_handle(LONG* value) override { return give(value, number_); }
    HRESULT get_filter_job_id(BSTR* value) override { return give_text(value, filter_job_id_); }
    HRESULT put_filter_job_id(BSTR value) override { return store(&filter_job_id_, value); }
    HRESULT get_filter_name(BSTR* value) override { return give_text(value, filter_name_); }
    HRESULT put_filter_name(BSTR value) override { return store(&filter_name_, value); }
    HRESULT get_filter_father_id(BSTR* value) override {
        return give_text(value, filter_father_id_);
    }
    HRESULT put_filter_father_id(BSTR value) override { return store(&filter_father_id_, value); }
    HRESULT get_filter_satellite(BSTR* value) override {
        return give_text(value, filter_satellite_);
    }
    HRESULT put_filter_satellite(BSTR value) override { return store(&filter_satellite_, value); }
    HRESULT get_filter_state(LONG* value) override { return give(value, filter_state_); }
    HRESULT put_filter_state(LONG value) override {
        filter_state_ = value;
        return S_OK;
    }
    HRESULT get_filter_job_type(LONG* value) override { return give(value, filter_job_type_); }
    HRESULT put_filter_job_type(LONG value) override {
        filter_job_type_ = value;
        return S_OK;
    }

    HRESULT get_job_type(QMT_OPERATION_TYPES* value) override {
        return give(value, type_of(current_handle()));
    }
    HRESULT get_eol(LONG* value) override {
        return give(value, entries_.empty() || position_ >= entries_.size() ? 1 : 0);
    }
    HRESULT get_fol(LONG* value) override {
        return give(value, entries_.empty() || position_ == 0 ? 1 : 0);
    }
    HRESULT get_count(LONG* value) override {
        return give(value, static_cast<LONG>(entries_.size()));
    }

    HRESULT query(QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        clear();
        Narrow job_id(filter_job_id_), name(filter_name_), satellite(filter_satellite_),
            father(filter_father_id_);
        const JobctlSlots& api = jobctl();
        int result = call(api.qmt_init_jobs_list_query_definition, filter_state_, filter_job_type_,
                          job_id.get(), name.get(), satellite.get(), father.get(), &definition_);
        if (result != QMT_API_SUCCESS) {
            definition_ = nullptr;
            *status = status_of(result);
            return S_OK;
        }
        result = call(api.qmt_get_jobs_list, definition_, 1, &list_, session);
        if (result != QMT_API_SUCCESS) {
            call(api.qmt_free_query_definition, definition_);
            definition_ = nullptr;
            list_ = nullptr;
            *status = status_of(result);
            return S_OK;
        }
        *status = status_of(read_entries());
        position_ = 0;
        return S_OK;
    }

    HRESULT first(QMT_STATUS* status) override {
        return moved(status, !entries_.empty() && (position_ = 0, true));
    }
    HRESULT last(QMT_STATUS* status) override {
        return moved(status, !entries_.empty() && (position_ = entries_.size() - 1, true));
    }
    HRESULT next(QMT_STATUS* status) override {
        return moved(status,
                     !entries_.empty() && position_ < entries_.size() && (++position_, true));
    }
    HRESULT prev(QMT_STATUS* status) override {
        return moved(status, !entries_.empty() && position_ > 0 && (--position_, true));
    }

    HRESULT get_replication_info(Iqmt_replication_info** value) override {
        return companion(value, &replication_, QMT_REPLICATION, [&] {
            return make_replication_info(static_cast<Iqmt_jobs_list*>(this), &replication_);
        });
    }
    HRESULT get_rollback_info(Iqmt_rollback_info** value) override {
        return companion(value, &rollback_, QMT_REPLICATION_ROLLBACK, [&] {
            return make_rollback_info(static_cast<Iqmt_jobs_list*>(this), &rollback_);
        });
    }

    HRESULT get_job_id(BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        char id[JOBCTL_JOB_ID_BUFFER] = {};
        if (job_info* handle = current_handle()) call(jobctl().qmt_get_job_id, handle, id);
        id[JOBCTL_JOB_ID_BUFFER - 1] = '\0';
        *value = new_bstr(id);
        return S_OK;
    }

    HRESULT attach(Iqmt_api_2* api_2, QMT_STATUS* status) override {
        if (status == nullptr) return E_POINTER;
        if (api_2 == nullptr) {
            *status = QMT_API_ERROR;
            return S_OK;
        }
        return api_2->create_jobs_list(this, status);
    }

  private:
    template <class T>
    static HRESULT give(T* out, T value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    static HRESULT give_text(BSTR* out, BSTR value) {
        if (out == nullptr) return E_POINTER;
        *out = copy_bstr(value);
        return S_OK;
    }
    static HRESULT store(BSTR* field, BSTR value) {
        comgate_bstr_free(*field);
        *field = copy_bstr(value);
        return S_OK;
    }
    static HRESULT moved(QMT_STATUS* status, bool moved) {
        if (status == nullptr) return E_POINTER;
        *status = moved ? QMT_API_SUCCESS : QMT_API_ERROR;
        return S_OK;
    }

    job_info* current_handle() const {
        return position_ < entries_.size() ? entries_[position_].handle : nullptr;
    }

    static LONG type_of(job_info* handle) {
        int type = QMT_REPLICATION;
        if (handle != nullptr) call(jobctl().qmt_get_job_type, handle, &type);
        return type;
    }

    // Walks the C API's list into entries; the last C API status.
    int read_entries() {
        const JobctlSlots& api = jobctl();
        int count = 0;
        int status = call(api.qmt_get_number_of_jobs, list_, &count);
        if (status != QMT_API_SUCCESS || count <= 0) return status;
        int at_end = 0;
        while (at_end == 0 && status == QMT_API_SUCCESS) {
            int type = QMT_REPLICATION;
            job_info* handle = nullptr;
            char* id = nullptr;
            status = call(api.qmt_get_next_job_info, list_, &handle, &id, &type, &at_end);
            if (status != QMT_API_SUCCESS || handle == nullptr) continue;
            Entry entry;
            if (call(api.qmt_copy_job_info, handle, &entry.handle) != QMT_API_SUCCESS)
                entry.handle = nullptr;
            entries_.push_back(entry);
        }
        return status;
    }

    void clear() {
        const JobctlSlots& api = jobctl();
        // Companions may still point at an entry's handle: they show nothing now.
        if (replication_ != nullptr) replication_->job = nullptr;
        if (rollback_ != nullptr) rollback_->job = nullptr;
        for (Entry& entry : entries_)
            if (entry.handle != nullptr) call(api.qmt_free_job_info, &entry.handle);
        entries_.clear();
        if (list_ != nullptr) call(api.qmt_free_job_list, list_);
        if (definition_ != nullptr) call(api.qmt_free_query_definition, definition_);
        list_ = nullptr;
        definition_ = nullptr;
        position_ = 0;
    }

    // The companion of a kind, re-pointed at the current job; E_FAIL when
    // the current job is missing or of the other kind.
    template <class I, class Make>
    HRESULT companion(I** value, JobView** field, int wanted_type, Make make) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        job_info* handle = current_handle();
        if (handle == nullptr || type_of(handle) != wanted_type) return E_FAIL;
        if (*field == nullptr) {
            I* made = make();
            *field = dynamic_cast<JobView*>(made);
            *value = made;
        } else {
            I* held = dynamic_cast<I*>(*field);
            held->AddRef();
            *value = held;
        }
        (*field)->job = handle;
        return S_OK;
    }

    JobView* rollback_ = nullptr;     // no reference: the companion holds one on us
    JobView* replication_ = nullptr;  // likewise
    query_definition* definition_ = nullptr;
    job_list* list_ = nullptr;
    BSTR filter_job_id_ = new_bstr("");
    BSTR filter_name_ = new_bstr("");
    BSTR filter_father_id_ = new_bstr("");
    BSTR filter_satellite_ = new_bstr("");
    LONG filter_job_type_ = kDefaultJobTypes;
    LONG filter_state_ = 0;
    std::vector<Entry> entries_;
    size_t position_ = 0;  // entries_.size() is the end position
    const LONG number_ = next_object_number();
};

}  // namespace

Iqmt_jobs_list* make_jobs_list() {
    return new JobsList();
}

}  // namespace comgate
