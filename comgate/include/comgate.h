/* comgate: the automation server of Vantorix (libcomgate.so).
 *
 * Scripts and programs drive a controller through objects instead of the C
 * API's functions: two session classes (comgate_api, qmt_api_2), a jobs
 * list, a report reader and information objects of replication, rollback
 * and schedule fields. Every operation ends in one of the 36 qmt_ functions
 * of libjobctl.so, which the library binds by itself when it is loaded
 * (<RootDir>/Console/Bin/libjobctl.so, RootDir from HKEY_LOCAL_MACHINE
 * "SOFTWARE\Vantorix"); without jobctl the library still loads, registers
 * and makes objects, whose operations then report QMT_API_ERROR.
 *
 * The objects keep the automation conventions of their Windows form:
 * reference counts, HRESULT results, [out, retval] pointers, BSTR texts
 * (UTF-16, length-prefixed; a null BSTR differs from an empty one),
 * VARIANTs and one-dimensional SAFEARRAYs of VARIANTs. No COM runtime is
 * emulated: C++ programs use the interfaces below, scripts the Python
 * module "comgate", which is made from the same member table. */
#ifndef COMGATE_H
#define COMGATE_H

#include <stdint.h>

#include "jobctl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define COMGATE_API __attribute__((visibility("default")))

/* ---- Automation types -------------------------------------------------------- */

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef int32_t DISPID;
typedef uint16_t VARTYPE;
typedef char16_t* BSTR;
typedef double DATE; /* days since 1899-12-30 00:00, local time */

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define SELFREG_E_CLASS ((HRESULT)0x80040201)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)
#define RPC_E_WRONG_THREAD ((HRESULT)0x8001010E)
#define FAILED(hr) ((HRESULT)(hr) < 0)

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_VARIANT = 12,
    VT_ARRAY = 0x2000
};

struct SAFEARRAY;
#ifdef __cplusplus
struct IDispatch;
#else
typedef struct IDispatch IDispatch;
#endif

typedef struct VARIANT {
    VARTYPE vt;
    union {
        LONG lVal;
        double dblVal;
        DATE date;
        BSTR bstrVal;
        IDispatch* pdispVal; /* a reference the VARIANT holds */
        struct SAFEARRAY* parray;
    };
} VARIANT;

/* One dimension of VARIANTs, lower bound 0 unless made otherwise. */
typedef struct SAFEARRAY {
    uint32_t count;
    int32_t lower_bound;
    VARIANT* data;
} SAFEARRAY;

/* QMT_STATUS, the C API's status values, comes from jobctl.h: the classes
 * pass them through unchanged. */

/* ---- BSTR, VARIANT and SAFEARRAY helpers ------------------------------------- */

/* A new BSTR of a UTF-8 text (null for null); invalid bytes become U+FFFD. */
COMGATE_API BSTR comgate_bstr_from_utf8(const char* text);
COMGATE_API BSTR comgate_bstr_from_utf16(const char16_t* text, uint32_t length);
/* A new UTF-8 text (free()) of a BSTR; null for a null BSTR. */
COMGATE_API char* comgate_bstr_to_utf8(BSTR text);
COMGATE_API uint32_t comgate_bstr_length(BSTR text);
COMGATE_API void comgate_bstr_free(BSTR text);
COMGATE_API void comgate_variant_init(VARIANT* value);
/* Frees what the VARIANT holds and leaves it VT_EMPTY. */
COMGATE_API void comgate_variant_clear(VARIANT* value);
COMGATE_API SAFEARRAY* comgate_safearray_create(uint32_t count);
COMGATE_API void comgate_safearray_destroy(SAFEARRAY* array);

/* ---- Module entries ------------------------------------------------------------ */

COMGATE_API HRESULT DllCanUnloadNow(void);
COMGATE_API HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object);
COMGATE_API HRESULT DllRegisterServer(void);
COMGATE_API HRESULT DllUnregisterServer(void);

#ifdef __cplusplus
}

/* ---- Interfaces (C++): IDispatch's entries, then the members in order --------- */

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

  protected:
    ~IUnknown() = default;
};

enum : uint16_t { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };

/* Arguments of Invoke in declaration order (not reversed); [out] and
 * [in, out] arguments are overwritten in place. */
struct DISPPARAMS {
    VARIANT* args;
    uint32_t count;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, uint32_t locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, uint32_t count,
                                  uint32_t locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, const IID& iid, uint32_t locale, uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, void* exception_info,
                           uint32_t* argument_error) = 0;

  protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;

  protected:
    ~IClassFactory() = default;
};

struct Iqmt_replication_info;
struct Iqmt_rollback_info;
struct Iqmt_schedule_info;
struct Iqmt_report_reader;
struct Iqmt_jobs_list;
struct Iqmt_api_2;

typedef LONG QMT_JOB_STATES;
typedef LONG QMT_JOB_STAGES;
typedef LONG QMT_JOB_DIRECTION;
typedef LONG QMT_JOB_LOGIC;
typedef LONG QMT_RUN_TYPE;
typedef LONG QMT_RUN_OPTION;
typedef LONG QMT_OPERATION_TYPES;

struct Icomgate_api : IDispatch {
    virtual HRESULT connect(BSTR controller, BSTR user, BSTR password, BSTR scrambled_password,
                            BSTR domain, LONG use_ssl, QMT_STATUS* status) = 0;
    virtual HRESULT disconnect() = 0;
    virtual HRESULT get_error_msg(BSTR* error_msg) = 0;
    virtual HRESULT init_jobs_list(LONG state, BSTR job_id, BSTR name, BSTR satellite,
                                   QMT_STATUS* status) = 0;
    virtual HRESULT get_next_job_info(Iqmt_replication_info* replication_info, VARIANT* got_to_end,
                                      QMT_STATUS* status) = 0;
    virtual HRESULT free_jobs_list(QMT_STATUS* status) = 0;
    virtual HRESULT do_command(BSTR buff, QMT_STATUS* status) = 0;
    virtual HRESULT submit(BSTR quals, VARIANT* job_id, QMT_STATUS* status) = 0;
    virtual HRESULT resubmit(BSTR quals, BSTR existing_job_id, VARIANT* job_id,
                             QMT_STATUS* status) = 0;
    virtual HRESULT hold_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT resume_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT abort_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT nothing_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT delete_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT get_report(BSTR quals, BSTR job_id, BSTR report_type, VARIANT* report_file,
                               QMT_STATUS* status) = 0;
    virtual HRESULT get_report_reader(BSTR job_id, BSTR report_name,
                                      Iqmt_report_reader* report_reader, QMT_STATUS* status) = 0;
    virtual HRESULT get_rollback_info(Iqmt_rollback_info* rollback_info, QMT_STATUS* status) = 0;
    virtual HRESULT read_next_job(VARIANT* qmt_operation_type_value, VARIANT* got_to_end,
                                  QMT_STATUS* status) = 0;
    virtual HRESULT get_replication_info(Iqmt_replication_info* replication_info,
                                         QMT_STATUS* status) = 0;
    virtual HRESULT set_deployment_mode(LONG use_deployment_mode, BSTR deployment_user,
                                        BSTR deployment_domain, QMT_STATUS* status) = 0;
    virtual HRESULT set_port(LONG port, QMT_STATUS* status) = 0;
    virtual HRESULT scramble_password(BSTR password, BSTR* scrambled_password) = 0;
    virtual HRESULT preview_job(BSTR job_id, VARIANT* confirmation_info, QMT_STATUS* status) = 0;
    virtual HRESULT confirm_job(BSTR job_id, VARIANT confirmation_info, LONG confirm,
                                QMT_STATUS* status) = 0;

  protected:
    ~Icomgate_api() = default;
};

struct Iqmt_api_2 : IDispatch {
    virtual HRESULT get_controller(BSTR* value) = 0;
    virtual HRESULT put_controller(BSTR value) = 0;
    virtual HRESULT get_user(BSTR* value) = 0;
    virtual HRESULT put_user(BSTR value) = 0;
    virtual HRESULT put_password(BSTR value) = 0;
    virtual HRESULT get_scrambled_password(BSTR* value) = 0;
    virtual HRESULT put_scrambled_password(BSTR value) = 0;
    virtual HRESULT get_domain(BSTR* value) = 0;
    virtual HRESULT put_domain(BSTR value) = 0;
    virtual HRESULT get_use_ssl(LONG* value) = 0;
    virtual HRESULT put_use_ssl(LONG value) = 0;
    virtual HRESULT get_port(LONG* value) = 0;
    virtual HRESULT put_port(LONG value) = 0;
    virtual HRESULT get_use_deployment_mode(LONG* value) = 0;
    virtual HRESULT put_use_deployment_mode(LONG value) = 0;
    virtual HRESULT connect(QMT_STATUS* status) = 0;
    virtual HRESULT disconnect(QMT_STATUS* status) = 0;
    virtual HRESULT get_last_error(BSTR* err_msg) = 0;
    virtual HRESULT create_jobs_list(Iqmt_jobs_list* jobs_list, QMT_STATUS* status) = 0;
    virtual HRESULT do_command(BSTR cmd, QMT_STATUS* status) = 0;
    virtual HRESULT hold_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT resume_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT abort_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT delete_job(BSTR quals, BSTR job_id, QMT_STATUS* status) = 0;
    virtual HRESULT preview_job(BSTR job_id, VARIANT* confirmation_info, QMT_STATUS* status) = 0;
    virtual HRESULT confirm_job(BSTR job_id, BSTR confirmation_info, LONG confirm,
                                QMT_STATUS* status) = 0;
    virtual HRESULT submit_job(BSTR quals, VARIANT* job_id, QMT_STATUS* status) = 0;
    virtual HRESULT resubmit_job(BSTR quals, BSTR existing_job_id, VARIANT* job_id,
                                 QMT_STATUS* status) = 0;
    virtual HRESULT get_job_report(BSTR quals, BSTR job_id, BSTR report_type, VARIANT* report,
                                   QMT_STATUS* status) = 0;

  protected:
    ~Iqmt_api_2() = default;
};

struct Iqmt_jobs_list : IDispatch {
    virtual HRESULT get_private_handle(LONG* value) = 0;
    virtual HRESULT get_filter_job_id(BSTR* value) = 0;
    virtual HRESULT put_filter_job_id(BSTR value) = 0;
    virtual HRESULT get_filter_name(BSTR* value) = 0;
    virtual HRESULT put_filter_name(BSTR value) = 0;
    virtual HRESULT get_filter_father_id(BSTR* value) = 0;
    virtual HRESULT put_filter_father_id(BSTR value) = 0;
    virtual HRESULT get_filter_satellite(BSTR* value) = 0;
    virtual HRESULT put_filter_satellite(BSTR value) = 0;
    virtual HRESULT get_filter_state(LONG* value) = 0;
    virtual HRESULT put_filter_state(LONG value) = 0;
    virtual HRESULT get_filter_job_type(LONG* value) = 0;
    virtual HRESULT put_filter_job_type(LONG value) = 0;
    virtual HRESULT get_job_type(QMT_OPERATION_TYPES* value) = 0;
    virtual HRESULT get_eol(LONG* value) = 0;
    virtual HRESULT get_fol(LONG* value) = 0;
    virtual HRESULT get_count(LONG* value) = 0;
    virtual HRESULT query(QMT_STATUS* status) = 0;
    virtual HRESULT first(QMT_STATUS* status) = 0;
    virtual HRESULT prev(QMT_STATUS* status) = 0;
    virtual HRESULT next(QMT_STATUS* status) = 0;
    virtual HRESULT last(QMT_STATUS* status) = 0;
    virtual HRESULT get_replication_info(Iqmt_replication_info** value) = 0;
    virtual HRESULT get_rollback_info(Iqmt_rollback_info** value) = 0;
    virtual HRESULT get_job_id(BSTR* value) = 0;
    virtual HRESULT attach(Iqmt_api_2* api_2, QMT_STATUS* status) = 0;

  protected:
    ~Iqmt_jobs_list() = default;
};

struct Iqmt_report_reader : IDispatch {
    virtual HRESULT get_private_handle(LONG* value) = 0;
    virtual HRESULT read_line(VARIANT* pLine, LONG* pEnd_of_file) = 0;
    virtual HRESULT close() = 0;
    virtual HRESULT rewind() = 0;

  protected:
    ~Iqmt_report_reader() = default;
};

/* The information interfaces: one read-only property per row of their
 * tables (comgate_info_properties.h). */
#include "comgate_info_properties.h"

#define COMGATE_INFO_GETTER(id, name, type, family, constant, help) \
    virtual HRESULT get_##name(type* value) = 0;

struct Iqmt_replication_info : IDispatch {
    COMGATE_REPLICATION_INFO_PROPERTIES(COMGATE_INFO_GETTER)

  protected:
    ~Iqmt_replication_info() = default;
};

struct Iqmt_rollback_info : IDispatch {
    COMGATE_ROLLBACK_INFO_PROPERTIES(COMGATE_INFO_GETTER)

  protected:
    ~Iqmt_rollback_info() = default;
};

struct Iqmt_schedule_info : IDispatch {
    COMGATE_SCHEDULE_INFO_PROPERTIES(COMGATE_INFO_GETTER)

  protected:
    ~Iqmt_schedule_info() = default;
};

#undef COMGATE_INFO_GETTER

#endif /* __cplusplus */

#endif
