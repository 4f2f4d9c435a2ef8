// What the classes know of each other. Objects link to each other only
// through these types, reached by a checked cast of an interface pointer
// that a client passes: a foreign object, or a number a script makes up,
// can never become a place to write.
#pragma once

#include <cstdio>

#include "comgate.h"
#include "jobctl.h"

namespace comgate {

// An information or schedule object: the job handle its properties read.
// The handle belongs to whoever set it (a job list or a list entry).
class JobView {
  public:
    job_info* job = nullptr;

  protected:
    virtual ~JobView() = default;
};

// A report reader: takes over an open report file.
class ReportTarget {
  public:
    virtual void take_file(FILE* file) = 0;

  protected:
    virtual ~ReportTarget() = default;
};

// A jobs list: the session it queries with (a copy; the list does not own it).
class SessionTarget {
  public:
    session_handle session = nullptr;

  protected:
    virtual ~SessionTarget() = default;
};

// The class factory of a class of the class table, made on first request
// and kept for the module's life; null for anything else.
IClassFactory* class_factory(const CLSID& clsid);

// Information objects made by another object (owner): the new object holds
// a reference on its owner and clears *owner_field when it goes. Both null
// for an object a client makes. The new object has one reference.
Iqmt_replication_info* make_replication_info(IUnknown* owner, JobView** owner_field);
Iqmt_rollback_info* make_rollback_info(IUnknown* owner, JobView** owner_field);
Icomgate_api* make_comgate_api();
Iqmt_api_2* make_api_2();
Iqmt_jobs_list* make_jobs_list();
Iqmt_report_reader* make_report_reader();

}  // namespace comgate
