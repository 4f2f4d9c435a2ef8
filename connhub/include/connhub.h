/* connhub: the connection server that every host runs.
 *
 * The library is a shareable image of two functions: 1 is the supervisor,
 * run inside the connection service's host, which keeps one worker process
 * alive; 2 is the worker, run by the worker's host program hubworker, which
 * listens on the server port and serves each connection on a thread of its
 * own. Functions return 1 for success and 0 for failure with the reason on
 * the calling thread's error stack. */
#ifndef CONNHUB_H
#define CONNHUB_H

#include <baselib/base.h>
#include <baselib/conf.h>

struct cv_net_handle;

#ifdef __cplusplus
extern "C" {
#endif

#define CONNHUB_API __attribute__((visibility("default")))

/* The service: the listener of the worker (a debug mask, or NULL), the
 * order to the worker to stop, and the applications check. */
CONNHUB_API int listener(const char* debug_mask);
CONNHUB_API int stop_connhub(void);
CONNHUB_API int vxs_get_connected_applications(void);

/* One connection, served to its end on the calling thread; the handle is
 * freed. 1 when a handler handed the connection to another process. */
CONNHUB_API int server_entry(struct cv_net_handle* connection);

/* The server side of an express session after its hand-over, run by the
 * express host program (as the connected user) on the connection it was
 * given: the express client's file requests (put and get in place, file
 * existence, make directory), until the client closes. Received files are
 * staged in attachment_dir. 1 when the client ended the session; the
 * handle stays the caller's. */
CONNHUB_API int serve_express_session(struct cv_net_handle* connection, const char* attachment_dir);

/* The express session's own requests in the commands family (13), for
 * symbolic links sent as links. MAKE_LINK makes one at its name (replacing
 * a file or a link there, never a directory); the answer is the plain
 * success or failure answer. READ_LINK asks whether a name is a link: the
 * success answer carries LINK_TEXT, empty when it is not one. PACE_SENDS
 * holds what the server sends on the session to PACE_RATE bytes a second
 * (the job's bandwidth limit on a transfer towards the client). SET_TIME
 * gives the file FILE_NAME the modification (and access) time
 * TIME_SECONDS (a decimal string, since the epoch) and TIME_NANOSECONDS;
 * GET_TIME answers a file's modification time in the same two fields. A
 * peer that refuses them has only whole seconds (internal functions 4 and
 * 15).
 *
 * A large file put in parts survives a broken session: PART_OPEN names the
 * target (FILE_NAME) and its source's identity (PART_SIZE, TIME_SECONDS,
 * TIME_NANOSECONDS); the server keeps the data in a partial file beside the
 * target whose name carries that identity, drops partial files of the same
 * target made for another identity, and answers how much it holds
 * (PART_KEPT) and the MD5 of that prefix (PART_DIGEST, hex). PART_WRITE
 * writes PART_DATA at PART_OFFSET (at most the end of what is kept; the
 * rest is cut). PART_FINISH compares the whole partial file with the
 * source's PART_DIGEST and only then renames it over the target with the
 * source's time; a mismatch deletes it.
 *
 * A large file got in parts: PART_FACTS answers a file's PART_SIZE, times
 * and the PART_DIGEST of its first PART_KEPT bytes; PART_READ answers
 * PART_DATA, at most PART_LENGTH bytes from PART_OFFSET.
 *
 * Small files go many to a request: PUT_BATCH carries, for each file,
 * FILE_NAME (the target), FILE_MODE, TIME_SECONDS, TIME_NANOSECONDS and its
 * whole contents in PART_DATA. The success answer has one BATCH_RESULT for
 * each file in order: empty when the file is in place with that mode and
 * time and flushed to disk, else why it is not. The client may send the
 * next batch before this one's answer.
 *
 * GET_BATCH asks for small files by FILE_NAME, after BATCH_LINKS (1 when
 * links go as links). The success answer has, for each file in order,
 * either a BATCH_RESULT (empty, then FILE_MODE, TIME_SECONDS,
 * TIME_NANOSECONDS and the whole contents in PART_DATA; else why it cannot
 * be had), or the bare code BATCH_ALONE (ask for it alone: a link, a large
 * or unreadable file) or BATCH_LATER (the answer is full: ask again).
 *
 * A large file put as one stream: STREAM_OPEN is PART_OPEN with the file
 * check (STREAM_CHECK: GMAC of AES-128-GCM with an all-zero key and nonce,
 * 32 hex digits) in place of the MD5, over the kept prefix. STREAM_PUT names PART_OFFSET (the
 * kept end, or less to cut it) and STREAM_LENGTH, the rest of the source;
 * its first answer says whether the bytes may come (a failure ends it
 * there). Then exactly STREAM_LENGTH raw bytes follow on the session,
 * outside any message, and a second answer says whether all were written.
 * STREAM_FINISH compares the check of the whole partial file with the
 * source's STREAM_CHECK and, only when they match, flushes it and renames
 * it over the target with the source's time. A client that cannot send
 * the bytes it announced closes the session; the partial file keeps what
 * came. */
enum {
    CONNHUB_EXPRESS_MAKE_LINK = 1420,
    CONNHUB_EXPRESS_LINK_NAME = 1421, /* string: the link's place */
    CONNHUB_EXPRESS_LINK_TEXT = 1422, /* string: what the link says */
    CONNHUB_EXPRESS_READ_LINK = 1423,
    CONNHUB_EXPRESS_PACE_SENDS = 1424,
    CONNHUB_EXPRESS_PACE_RATE = 1425, /* int: bytes a second, above 0 */
    CONNHUB_EXPRESS_SET_TIME = 1426,
    CONNHUB_EXPRESS_GET_TIME = 1427,
    CONNHUB_EXPRESS_FILE_NAME = 1428,        /* string */
    CONNHUB_EXPRESS_TIME_SECONDS = 1429,     /* string: decimal seconds */
    CONNHUB_EXPRESS_TIME_NANOSECONDS = 1430, /* int: 0 to 999999999 */
    CONNHUB_EXPRESS_PART_OPEN = 1431,
    CONNHUB_EXPRESS_PART_WRITE = 1432,
    CONNHUB_EXPRESS_PART_FINISH = 1433,
    CONNHUB_EXPRESS_PART_FACTS = 1434,
    CONNHUB_EXPRESS_PART_READ = 1435,
    CONNHUB_EXPRESS_PART_SIZE = 1436,   /* string: decimal bytes */
    CONNHUB_EXPRESS_PART_KEPT = 1437,   /* string: decimal bytes */
    CONNHUB_EXPRESS_PART_DIGEST = 1438, /* string: MD5, 32 hex digits */
    CONNHUB_EXPRESS_PART_OFFSET = 1439, /* string: decimal bytes */
    CONNHUB_EXPRESS_PART_DATA = 1440,   /* binary */
    CONNHUB_EXPRESS_PART_LENGTH = 1441, /* int: bytes, at most 4 MiB */
    CONNHUB_EXPRESS_PUT_BATCH = 1442,
    CONNHUB_EXPRESS_FILE_MODE = 1443,    /* int: permission bits */
    CONNHUB_EXPRESS_BATCH_RESULT = 1444, /* string: empty, or the failure */
    CONNHUB_EXPRESS_GET_BATCH = 1445,
    CONNHUB_EXPRESS_BATCH_LINKS = 1446, /* int: 1 when links go as links */
    CONNHUB_EXPRESS_BATCH_ALONE = 1447, /* bare code */
    CONNHUB_EXPRESS_BATCH_LATER = 1448, /* bare code */
    CONNHUB_EXPRESS_STREAM_OPEN = 1449,
    CONNHUB_EXPRESS_STREAM_CHECK = 1450, /* string: 32 hex digits */
    CONNHUB_EXPRESS_STREAM_PUT = 1451,
    CONNHUB_EXPRESS_STREAM_LENGTH = 1452, /* string: decimal bytes */
    CONNHUB_EXPRESS_STREAM_FINISH = 1453,
    CONNHUB_EXPRESS_PARTIAL_TAG = 1454,
    CONNHUB_EXPRESS_TAG = 1455 /* string: the job's tag of its partial copies */
};

/* The hosts that submitted jobs named (the hosts file): new texts in the
 * caller's array of room for 8000, which free_satellite_host_list frees. */
CONNHUB_API int get_satellite_host_list(char** hosts, int* count);
CONNHUB_API int free_satellite_host_list(char** hosts, int count);

/* The job-file keys of a basic and of a detailed job query: fixed rows for
 * consoles. */
CONNHUB_API extern const cf_key_def basic_query_job_cf_table[];
CONNHUB_API extern const int basic_query_keys_number;
CONNHUB_API extern const cf_key_def detailed_query_job_cf_table[];
CONNHUB_API extern const int detailed_query_keys_number;

#ifdef __cplusplus
}
#endif

#endif
