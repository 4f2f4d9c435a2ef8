/* Multicast of files over UDP.
 *
 * A sender joins an IPv4 multicast group and sends each file as datagrams
 * of a 20-byte big-endian header (session id, type, reserved, file number,
 * packet number, number of packets) and up to "Packet Size" data bytes,
 * repeating the whole file "Send Factor" times so that a receiver can fill
 * the gaps of one pass on the next. A receiver keeps the files it was told
 * to want, writes each packet at its place, and ends at the session-end
 * datagram or after "Server Timeout" seconds of silence, leaving an exit
 * file for its starter. Settings come from a configuration handle bound to
 * the multicast key tables; each thread has its own session. */
#ifndef BASELIB_MULTICAST_H
#define BASELIB_MULTICAST_H

#include <baselib/base.h>
#include <baselib/conf.h>

BASELIB_EXTERN_C_BEGIN

/* Datagram types and sizes. */
enum {
    MC_FILE_START = 0,
    MC_DATA = 1,
    MC_FILE_END = 2,
    MC_SESSION_END = 3,
    MC_HEADER_SIZE = 20,
    MC_MAX_PACKET_SIZE = 65487 /* data bytes that fit one UDP datagram with the header */
};

/* Key constants the module reads. */
enum {
    MC_KEY_SOURCE_FILE = 3,
    MC_KEY_TARGET_FILES_LIST = 9,
    MC_KEY_TTL = 16,
    MC_KEY_TARGET_INDEXES = 203,
    MC_KEY_ADDRESS = 204,
    MC_KEY_PORT = 205,
    MC_KEY_FILE_SEQUENCE_NUMBER = 206,
    MC_KEY_SESSION_ID = 207,
    MC_KEY_SERVER_TIMEOUT = 208,
    MC_KEY_LAST_SENT_PACKET = 209,
    MC_KEY_CF_NAME = 210,
    MC_KEY_EXIT_FILE = 211,
    MC_KEY_SEND_FACTOR = 212,
    MC_KEY_PACKET_SIZE = 213,
    MC_KEY_DEBUG_FILE = 214,
    MC_KEY_DEBUG_MASK = 215,
    MC_KEY_SEND_INTERVAL = 216
};

/* MCT messages of the catalog. */
enum {
    MC_ERR_SOCKET_START = 0x1B01,  /* "failed to start network socket" */
    MC_ERR_SOCKET_CREATE = 0x1B02, /* "failed to create network socket" */
    MC_ERR_INPUT = 0x1B03,         /* "program received invalid input of type <%s>" */
    MC_ERR_SEND = 0x1B04,          /* "failed to send multicast buffer" */
    MC_ERR_RECV = 0x1B05,          /* "failed to receive multicast buffer" */
    MC_ERR_RECV_TIMEOUT = 0x1B06,  /* "got timeout in receive operation" */
    MC_ERR_BUFFER = 0x1B07,        /* "received buffer is smaller than multicast header" */
    MC_ERR_MALLOC = 0x1B09,        /* "error allocating dynamic memory" */
    MC_ERR_FNEXIST = 0x1B0B        /* "source file does not exist <%s>" */
};

/* The receiver's exit file, in the directory that "Exit File" names. */
#define MC_EXIT_FILE_NAME "mc_server_exit.rpl"
#define MC_DEBUG_FILE_NAME "mc_server.log"

/* Sending: set up once, send each file (changing "File Sequence Number" and
 * "Source File" between calls), end the session, close. A failed send
 * releases the session, which must then be set up again. */
BASELIB_API int vx_mc_client_init(conf_handle* config);
BASELIB_API int vx_mc_send_file(conf_handle* config);
BASELIB_API int vx_mc_end_of_data(void);
BASELIB_API int vx_mc_client_close(void);

/* Receiving: one whole session, then the exit file; 1 or 0. */
BASELIB_API int mcastreceiver(conf_handle* config);

/* For tests: the calling thread's receiver discards every k-th data
 * datagram of each file's first pass (0, the default, discards nothing). */
BASELIB_API void vx_mc_set_test_drop(int every);

BASELIB_EXTERN_C_END

#endif
