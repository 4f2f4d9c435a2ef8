// The information objects: read-only views of one job whose every property
// asks the C API for one field of the job's information handle.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classes.h"
#include "jobctl_binding.h"
#include "object.h"

namespace comgate {

namespace {

enum class Family {
    kInt,
    kBool,
    kText,
    kBigText,
    kBigNumber,
    kIntList,
    kTextList,
    kIntText,
    kDate,
    kJobId,
    kReports,
    kSchedule,
    kHandle,
    kZero,
    kNothing
};

// The names of the existing-reports mask, one per bit from bit 0 up.
constexpr const char* kReportNames[] = {
    "general",       "transfer",      "pre_center",     "pre_edge", "post_center", "post_edge",
    "deleted_files", "deleted_files", "excluded_files", "recorder", "reloader"};
constexpr int kReportsMaskField = 2229;
constexpr int kTransferReportsField = 2230;
constexpr int kTransferBit = 2;
// Room for any 64-bit count in decimal and its terminator.
constexpr int kBigTextSize = 32;

// A VARIANT holding an array of count VARIANTs filled by fill(i, element).
template <class Fill>
HRESULT make_array(VARIANT* value, uint32_t count, Fill fill) {
    comgate_variant_init(value);
    SAFEARRAY* array = comgate_safearray_create(count);
    if (array == nullptr) return S_FALSE;
    for (uint32_t i = 0; i < count; ++i) fill(i, &array->data[i]);
    value->vt = VT_ARRAY | VT_VARIANT;
    value->parray = array;
    return S_OK;
}

HRESULT make_text_array(VARIANT* value, const std::vector<std::string>& texts) {
    return make_array(value, static_cast<uint32_t>(texts.size()),
                      [&](uint32_t i, VARIANT* element) { set_bstr(element, new_bstr(texts[i])); });
}

// What information and schedule objects share: their owner, the handle
// they show, and the property families.
template <class Iface>
class InfoObject : public Object<Iface>, public JobView {
  public:
    InfoObject(const char* interface, IUnknown* owner, JobView** owner_field)
        : Object<Iface>(interface), owner_(owner), owner_field_(owner_field) {
        if (owner_ != nullptr) owner_->AddRef();
    }
    ~InfoObject() override {
        if (owner_field_ != nullptr) *owner_field_ = nullptr;
        if (owner_ != nullptr) owner_->Release();
    }

  protected:
    template <Family F, class T>
    HRESULT read(int constant, T* value) {
        if (value == nullptr) return E_POINTER;
        follow_owner();
        if constexpr (F == Family::kInt || F == Family::kBool) {
            *value = read_int(F, constant);
        } else if constexpr (F == Family::kText) {
            char* text = nullptr;
            if (job != nullptr)
                call(jobctl().qmt_get_string_value_by_api_const, job, constant, &text);
            *value = new_bstr(text);
        } else if constexpr (F == Family::kBigText) {
            *value = new_bstr(read_big(constant));
        } else if constexpr (F == Family::kBigNumber) {
            *value = big_number(read_big(constant));
        } else if constexpr (F == Family::kIntList) {
            return read_int_list(constant, value);
        } else if constexpr (F == Family::kTextList) {
            return make_text_array(value, read_texts(constant));
        } else if constexpr (F == Family::kIntText) {
            *value = job != nullptr ? new_bstr(std::to_string(read_int(Family::kInt, constant)))
                                    : nullptr;
        } else if constexpr (F == Family::kDate) {
            read_date(constant, value);
        } else if constexpr (F == Family::kJobId) {
            *value = new_bstr(read_job_id());
        } else if constexpr (F == Family::kReports) {
            return make_text_array(value, report_names());
        } else if constexpr (F == Family::kSchedule) {
            return schedule(value);
        } else if constexpr (F == Family::kHandle) {
            *value = number_;
        } else if constexpr (F == Family::kZero) {
            *value = 0;
        }
        return S_OK;
    }

    // A schedule object shows its owner's job as it is now: a handle the
    // owner was given earlier may be gone.
    virtual void follow_owner() {}
    // The first mask of the report names: 0 for replication jobs, all bits
    // for rollback jobs, which have no mask field.
    virtual LONG initial_report_mask() const { return 0; }
    // Makes the schedule object, or re-points the one a client still holds.
    virtual HRESULT schedule(Iqmt_schedule_info** value) {
        *value = nullptr;
        return E_NOTIMPL;
    }

  private:
    LONG read_int(Family family, int constant) const {
        int value = 0;
        if (job == nullptr) return 0;
        if (family == Family::kBool) {
            call(jobctl().qmt_get_bool_value_by_api_const, job, constant, &value);
        } else {
            call(jobctl().qmt_get_int_value_by_api_const, job, constant, &value);
        }
        return value;
    }

    std::string read_big(int constant) const {
        char text[kBigTextSize] = "";
        if (job != nullptr) call(jobctl().qmt_get_big_int_value_by_api_const, job, constant, text);
        text[kBigTextSize - 1] = '\0';
        return text;
    }

    // A count beyond a long's range is held at its largest value rather
    // than wrapped into a wrong one.
    static LONG big_number(const std::string& text) {
        errno = 0;
        long long value = std::strtoll(text.c_str(), nullptr, 10);
        if (value > INT32_MAX) return INT32_MAX;
        if (value < INT32_MIN) return INT32_MIN;
        return static_cast<LONG>(value);
    }

    HRESULT read_int_list(int constant, VARIANT* value) const {
        int* values = nullptr;
        int count = 0;
        if (job != nullptr)
            call(jobctl().qmt_get_int_vector_by_api_const, job, constant, &values, &count);
        if (values == nullptr || count < 0) count = 0;
        return make_array(value, static_cast<uint32_t>(count),
                          [&](uint32_t i, VARIANT* element) { set_long(element, values[i]); });
    }

    std::vector<std::string> read_texts(int constant) const {
        std::vector<std::string> texts;
        char** list = nullptr;
        if (job == nullptr || call(jobctl().qmt_get_strings_vector_by_api_const, job, constant,
                                   &list) != QMT_API_SUCCESS)
            return texts;
        for (size_t i = 0; list != nullptr && list[i] != nullptr; ++i) texts.emplace_back(list[i]);
        return texts;
    }

    void read_date(int constant, VARIANT* value) const {
        comgate_variant_init(value);
        LONG seconds = read_int(Family::kInt, constant);
        if (seconds == 0) {
            set_null(value);
            return;
        }
        value->vt = VT_DATE;
        value->date = automation_date(seconds);
    }

    std::string read_job_id() const {
        char id[JOBCTL_JOB_ID_BUFFER] = {};
        if (job != nullptr) call(jobctl().qmt_get_job_id, job, id);
        id[JOBCTL_JOB_ID_BUFFER - 1] = '\0';
        return id;
    }

    std::vector<std::string> report_names() const {
        int mask = initial_report_mask();
        if (job != nullptr)
            call(jobctl().qmt_get_int_value_by_api_const, job, kReportsMaskField, &mask);
        std::vector<std::string> names;
        for (size_t bit = 0; bit < std::size(kReportNames); ++bit)
            if (mask & (1 << bit)) names.emplace_back(kReportNames[bit]);
        if (!(mask & kTransferBit) && !read_texts(kTransferReportsField).empty())
            names.emplace_back("transfer");
        return names;
    }

    IUnknown* owner_;
    JobView** owner_field_;
    const LONG number_ = next_object_number();
};

#define COMGATE_INFO_GETTER(id, name, type, family, constant, help)  \
    HRESULT get_##name(type* value) override {                       \
        return this->template read<Family::family>(constant, value); \
    }

class ScheduleInfo final : public InfoObject<Iqmt_schedule_info> {
  public:
    // owner_view is the owner itself, which this object keeps alive.
    ScheduleInfo(IUnknown* owner, JobView* owner_view, JobView** owner_field)
        : InfoObject("Iqmt_schedule_info", owner, owner_field), owner_view_(owner_view) {}
    COMGATE_SCHEDULE_INFO_PROPERTIES(COMGATE_INFO_GETTER)

  protected:
    void follow_owner() override { job = owner_view_->job; }

  private:
    JobView* owner_view_;
};

// The schedule object of an information object: one while a client holds
// it, showing the information object's current job.
template <class Iface>
class ScheduledInfo : public InfoObject<Iface> {
  public:
    using InfoObject<Iface>::InfoObject;

  protected:
    HRESULT schedule(Iqmt_schedule_info** value) override {
        *value = nullptr;
        if (schedule_ == nullptr) {
            auto* made = new ScheduleInfo(static_cast<Iface*>(this), this, &schedule_);
            schedule_ = made;
            schedule_object_ = made;
            *value = made;  // the reference the object was made with
        } else {
            schedule_object_->AddRef();
            *value = schedule_object_;
        }
        schedule_->job = this->job;
        return S_OK;
    }

  private:
    // No reference: the schedule object holds one on us, and clears
    // schedule_ when it goes.
    JobView* schedule_ = nullptr;
    Iqmt_schedule_info* schedule_object_ = nullptr;
};

class ReplicationInfo final : public ScheduledInfo<Iqmt_replication_info> {
  public:
    ReplicationInfo(IUnknown* owner, JobView** owner_field)
        : ScheduledInfo("Iqmt_replication_info", owner, owner_field) {}
    COMGATE_REPLICATION_INFO_PROPERTIES(COMGATE_INFO_GETTER)
};

class RollbackInfo final : public ScheduledInfo<Iqmt_rollback_info> {
  public:
    RollbackInfo(IUnknown* owner, JobView** owner_field)
        : ScheduledInfo("Iqmt_rollback_info", owner, owner_field) {}
    COMGATE_ROLLBACK_INFO_PROPERTIES(COMGATE_INFO_GETTER)

  protected:
    LONG initial_report_mask() const override { return -1; }
};

#undef COMGATE_INFO_GETTER

}  // namespace

Iqmt_replication_info* make_replication_info(IUnknown* owner, JobView** owner_field) {
    return new ReplicationInfo(owner, owner_field);
}

Iqmt_rollback_info* make_rollback_info(IUnknown* owner, JobView** owner_field) {
    return new RollbackInfo(owner, owner_field);
}

}  // namespace comgate
