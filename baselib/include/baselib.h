/* baselib: the foundation library of Vantorix.
 *
 * Every program and library of the system binds these exports. Functions
 * return 1 for success and 0 for failure and leave the reason on the calling
 * thread's error stack (errors.h). Texts returned in module buffers belong to
 * the calling thread until its next call that uses the same buffer; heap
 * results are freed by the caller with cv_free or the family's own free
 * function. Each family has a header of its own, included here. */
#ifndef BASELIB_H
#define BASELIB_H

/* Runtime: start-up, errors, tracing, text and values. */
#include <baselib/cvbn.h>         /* large counts */
#include <baselib/debug.h>        /* debug masks and debug output */
#include <baselib/debug_alloc.h>  /* debugging allocator and leak report */
#include <baselib/errors.h>       /* error stack and message catalog */
#include <baselib/frame.h>        /* library start-up and per-thread state */
#include <baselib/hash_table.h>   /* locked hash table */
#include <baselib/lists.h>        /* linked and locked lists, critical sections */
#include <baselib/str_utils.h>    /* string utilities */
#include <baselib/string_lists.h> /* string lists, report lines, code pages */
#include <baselib/sysmsg.h>       /* system error texts */
#include <baselib/utilities.h>    /* hexadecimal text, sleep, prompt, semaphores */
#include <baselib/zltime.h>       /* internal time value and conversions */

/* Digests, ciphers and compression. */
#include <baselib/checksums.h> /* CRC-32 and MD5 */
#include <baselib/cve_ssl.h>   /* OpenSSL: TLS, ciphers, Diffie-Hellman, random */
#include <baselib/des.h>       /* enciphered values and cv_free */
/* The buffer compressor. Its compress() and zlib.h's cannot share a source
 * file: a file that includes zlib.h ahead of this header gets everything
 * but the compressor. */
#ifndef ZLIB_H
#include <baselib/compress.h>
#endif

/* The host: registry, operating system, users, domain. */
#include <baselib/env.h>       /* user and host environment, logon */
#include <baselib/ntenv.h>     /* domain, home directory and share facts */
#include <baselib/os_facts.h>  /* operating system facts */
#include <baselib/registry.h>  /* registry access and command variables */
#include <baselib/scrambler.h> /* password scrambler */

/* Configuration files and command lines. */
#include <baselib/cli.h>         /* command tables, parsing and parse results */
#include <baselib/conf.h>        /* configuration files and the handle cache */
#include <baselib/file_packer.h> /* file packer */
#include <baselib/standard.h>    /* standard form, NT and Unix file specifications */
#include <baselib/tframe.h>      /* time frames */

/* Files and trees. */
#include <baselib/dir.h>         /* searches, file versions, records, translation tables */
#include <baselib/dir_walk.h>    /* directory tree walk */
#include <baselib/fifo.h>        /* record queue files */
#include <baselib/filter.h>      /* include and exclude filters and their forms */
#include <baselib/gen_files.h>   /* generic files, names, facts, streams and locks */
#include <baselib/nt_security.h> /* file security, attribute records, name checks */
#include <baselib/tree_ops.h>    /* removing, copying and building trees */
#include <baselib/uid.h>         /* unique-id bitmap files */

/* Messaging. */
#include <baselib/cv_net.h>       /* socket handles, selection groups, hand-over */
#include <baselib/gm_messages.h>  /* typed messages and the packed error stack */
#include <baselib/multicast.h>    /* multicast of files over UDP */
#include <baselib/net_messages.h> /* network messages and their transport */

/* Processes. */
#include <baselib/api_runner.h>  /* the process runner */
#include <baselib/general_api.h> /* process handles and their parameters */

#endif
