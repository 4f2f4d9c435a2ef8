#!/usr/bin/env python3
"""Submits a job definition to a connection server through the client library.

  nl_submit.py LIBDIR PORT USER PASSWORD-FILE DEFINITION [JOB-PASSWORD-FILE]

The definition is a cf text; a line "Password=@" in it is replaced by the
password (the job's own when given, else the logon's), enciphered as the
job file keeps it. Prints the new job's id.
Stands in for the C API's submit verb until that verb exists.
"""
import ctypes
import sys


def main():
    libdir, port, user, password_file, definition = sys.argv[1:6]
    job_password_file = sys.argv[6] if len(sys.argv) > 6 else password_file
    base = ctypes.CDLL(f"{libdir}/libbaselib.so", mode=ctypes.RTLD_GLOBAL)
    link = ctypes.CDLL(f"{libdir}/libnodelink.so")
    with open(password_file) as f:
        password = f.read().strip()
    with open(job_password_file) as f:
        job_password = f.read().strip()
    text = open(definition, encoding="utf-8").read()
    if "Password=@" in text:
        out = ctypes.c_char_p()
        # The road's hosts keep the default key phrase of cf files.
        if not base.conf_encrypt_string(job_password.encode(), b"Devidi", ctypes.byref(out)):
            sys.exit("cannot encipher the password")
        text = text.replace("Password=@", "Password=" + out.value.decode())
    body = text.encode("utf-8") + b"\xff"

    base.err_get_error_msg.restype = ctypes.c_char_p
    link.nodelink_allocate_session.restype = ctypes.c_void_p
    session = ctypes.c_void_p(link.nodelink_allocate_session(1))
    link.nodelink_set_session_connect_info(session, b"127.0.0.1", int(port))
    link.nodelink_set_session_credentials(session, user.encode(), password.encode(), None)
    link.nodelink_set_session_ssl(session, 1, 0, None, None, None, None, None, None)
    if not link.nodelink_connect(session):
        sys.exit("connect: " + base.err_get_error_msg().decode(errors="replace"))
    job_id = ctypes.create_string_buffer(52)
    if not link.nodelink_submit(session, body, len(body), job_id, None):
        sys.exit("submit: " + base.err_get_error_msg().decode(errors="replace"))
    print(job_id.value.decode())
    link.nodelink_disconnect(session)


if __name__ == "__main__":
    main()
