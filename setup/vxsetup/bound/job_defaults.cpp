/*
 * Brings a console's job defaults file and its rollback file up to date, creating either one when
 * it is missing. Each file goes through its own ConfHandle: key tables are added first, existing
 * contents are read in, selected fields are set, and the result is written back to the same path.
 * The edition decides which extra fields are touched and whether readable copies are made.
 * Failures are logged to the session and returned as false, which ends the update at that point.
 */
#include "job_defaults.h"

#include <locale.h>

#include <clocale>
#include <cstdio>

#include "keytables.h"
#include "plantables.h"

namespace vxsetup {

namespace {

constexpr int32_t kFilterVersion = 175;
constexpr int32_t kReplicationVersion = 504;
constexpr int32_t kCvmBufferSize = 118;
constexpr int32_t kUnicastEngine = 108;
constexpr double kReplicationVersionNumber = 2.027;

// The nine time-outs: general, WAN and LAN send, receive and connect.
constexpr struct {
    // The field's number in the key tables, as conf_set_int_field_by_const expects it.
    int32_t constant;
    int32_t value;
} kTimeouts[] = {{1101, 0},  {1102, 0}, {1103, 0}, {1104, 60}, {1105, 60},
                 {1106, 60}, {1107, 0}, {1108, 0}, {1109, 0}};

// "%2.3f" in the C locale, whatever the environment's decimal point.
std::string replication_version() {
    // uselocale switches the calling thread only, so other threads keep their number format. If
    // newlocale fails, the text is formatted in the current locale.
    locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = c_locale != static_cast<locale_t>(0) ? uselocale(c_locale) : nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "%2.3f", kReplicationVersionNumber);
    // The earlier locale goes back before freelocale, since a locale still in use must not be
    // freed.
    if (previous != nullptr) uselocale(previous);
    if (c_locale != static_cast<locale_t>(0)) freelocale(c_locale);
    return text;
}

bool set_int(Session& session, const ConfHandle& handle, int32_t constant, int32_t value) {
    if (conf_set_int_field_by_const(handle.get(), constant, value)) return true;
    session.info("Failed to write defaults file\n" + error_text());
    return false;
}

}  // namespace

// Reading comes before writing so that an existing file's values are carried into the new one; a
// missing file is written from the handle as it stands.
bool refresh_file(Session& session, const ConfHandle& handle, const std::string& path) {
    if (exists(path) && !conf_read_file_to_handle(handle.get(), path.c_str())) {
        session.info("Failed to read configuration file <" + path + "> with error <" +
                     error_text() + ">");
        return false;
    }
    if (!conf_write(handle.get(), path.c_str())) {
        session.info("Failed to write defaults file\n" + error_text());
        return false;
    }
    return true;
}

// The steps are not undone on failure: if the rollback file cannot be refreshed, the defaults file
// has already been rewritten.
bool update_job_defaults(Session& session, const std::string& defaults_file,
                         const std::string& rollback_file, Edition edition) {
    ConfHandle defaults;
    if (!defaults.ok()) {
        session.info("Failed to allocate configuration file handle\n" + error_text());
        return false;
    }
    if (!defaults.add_table(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number())) {
        session.info("Failed to set job configuration table\n" + error_text());
        return false;
    }
    if (!defaults.add_table(get_plantables_file_table(), get_Num_PlantablesFile())) {
        session.info("Failed to set scheduler configuration table\n" + error_text());
        return false;
    }
    // Only a new file gets these two values, 1 and "2.027"; an existing file keeps whatever it
    // holds for them.
    if (!exists(defaults_file)) {
        if (!set_int(session, defaults, kFilterVersion, 1)) return false;
        if (!conf_set_string_field_by_const(defaults.get(), kReplicationVersion,
                                            replication_version().c_str())) {
            session.info("Failed to write defaults file\n" + error_text());
            return false;
        }
    } else if (!conf_read_file_to_handle(defaults.get(), defaults_file.c_str())) {
        session.info("Failed to read configuration file <" + defaults_file + "> with error <" +
                     error_text() + ">");
        return false;
    }
    // Only an engine value of 0 is replaced: 0 becomes 2, while 1 stays 1. A failed lookup is
    // tolerated, and its error is cleared so that it does not linger on the stack for later
    // messages.
    if (edition == Edition::kJ5) {
        int32_t engine = 0;
        if (conf_get_int_field_by_const(defaults.get(), kUnicastEngine, &engine) && engine == 0 &&
            !set_int(session, defaults, kUnicastEngine, 2))
            return false;
        err_clear_error_stack();
    }
    // Set on every run, so values edited in an existing file are overwritten: 1104 to 1106 return
    // to 60 and the rest to 0.
    for (const auto& timeout : kTimeouts)
        if (!set_int(session, defaults, timeout.constant, timeout.value)) return false;
    if (edition == Edition::kQmt && !set_int(session, defaults, kCvmBufferSize, 98304))
        return false;
    if (!conf_write(defaults.get(), defaults_file.c_str())) {
        session.info("Failed to write defaults file\n" + error_text());
        return false;
    }
    // The console's defaults are root's alone (they hold passwords); the
    // accounts that submit from them read the copy without the secrets.
    const cf_key_def* tables[] = {keytables_get_job_cf_table(), get_plantables_file_table()};
    // Parallel to tables: each count belongs to the table at the same index, and the 2 passed
    // below is the length of both arrays.
    int counts[] = {keytables_get_job_cf_keys_number(), get_Num_PlantablesFile()};
    if (edition == Edition::kQmt &&
        !keytables_write_public_copy(defaults_file.c_str(), tables, counts, 2)) {
        session.info("Failed to write the readable copy of the defaults file\n" + error_text());
        return false;
    }
    // A fresh handle, because the rollback file has its own key table and must not pick up the job
    // fields set above.
    ConfHandle rollback;
    if (!rollback.add_table(GetEdgeRolbckTable(), GetEdgeRolbckNum())) {
        session.info("Failed to set job configuration table\n" + error_text());
        return false;
    }
    if (!refresh_file(session, rollback, rollback_file)) return false;
    const cf_key_def* rollback_tables[] = {GetEdgeRolbckTable()};
    int rollback_counts[] = {GetEdgeRolbckNum()};
    if (edition == Edition::kQmt &&
        !keytables_write_public_copy(rollback_file.c_str(), rollback_tables, rollback_counts, 1)) {
        session.info("Failed to write the readable copy of the defaults file\n" + error_text());
        return false;
    }
    return true;
}

}  // namespace vxsetup
