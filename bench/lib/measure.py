#!/usr/bin/env python3
"""Runs one command and appends what it cost to a file, as one line of key=value pairs.

    measure.py OUT -- COMMAND [ARG...]

The counters are the command's own, not those of this script or of a shell:
- wall: seconds from fork to exit;
- user, sys: CPU seconds of all its threads (wait4);
- read_bytes, write_bytes, cancelled_write_bytes, syscr, syscw: /proc/PID/io, read while
  the command is a zombie, so that every thread that ever ran is counted. read_bytes is
  what it made the device read; write_bytes what it dirtied, whoever writes it back;
- hwm_kib: the high-water mark of its resident memory (VmHWM), read when it stops at its
  exit under ptrace. wait4's ru_maxrss would be useless here: it keeps the size of this
  Python process, which the child was until it called exec.
The command's standard streams are those of this script. The exit status is the command's.
"""
import ctypes
import os
import signal
import sys
import time

PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACEEXEC = 0x10
PTRACE_O_TRACEEXIT = 0x40
PTRACE_EVENT_EXEC = 4
PTRACE_EVENT_EXIT = 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]


def ptrace(request, pid, data=0):
    if libc.ptrace(request, pid, None, ctypes.c_void_p(data)) == -1:
        raise OSError(ctypes.get_errno(), f"ptrace {request}")


def read_fields(path, keys):
    values = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in keys:
                values[key] = int(value.split()[0])
    return values


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit("usage: measure.py OUT -- COMMAND [ARG...]")
    out, command = sys.argv[1], sys.argv[3:]

    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            ptrace(PTRACE_TRACEME, 0)
            os.execvp(command[0], command)
        finally:
            os._exit(127)

    # The child stops once, right after exec; from then on only its exit stops it, and any
    # exec of its own (a shell that execs the measured tool), which must not be taken for
    # a SIGTRAP sent to it.
    _, status = os.waitpid(pid, 0)
    if not os.WIFSTOPPED(status):
        sys.exit(f"measure.py: {command[0]} did not start")
    ptrace(PTRACE_SETOPTIONS, pid, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC)
    ptrace(PTRACE_CONT, pid)
    hwm = 0
    while True:
        _, status = os.waitpid(pid, 0)
        if not os.WIFSTOPPED(status):
            # Killed before it could stop at its exit, and already reaped.
            sys.exit(f"measure.py: {command[0]} was killed by signal {os.WTERMSIG(status)}")
        if os.WSTOPSIG(status) == signal.SIGTRAP and status >> 16 == PTRACE_EVENT_EXIT:
            hwm = read_fields(f"/proc/{pid}/status", {"VmHWM"}).get("VmHWM", 0)
            ptrace(PTRACE_CONT, pid)
            break
        if os.WSTOPSIG(status) == signal.SIGTRAP and status >> 16 == PTRACE_EVENT_EXEC:
            ptrace(PTRACE_CONT, pid)
            continue
        # Any other stop is a signal for the command: pass it on.
        ptrace(PTRACE_CONT, pid, os.WSTOPSIG(status))

    os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - start
    io = read_fields(f"/proc/{pid}/io", {"read_bytes", "write_bytes", "cancelled_write_bytes",
                                         "syscr", "syscw"})
    _, status, usage = os.wait4(pid, 0)

    fields = {"wall": f"{wall:.3f}", "user": f"{usage.ru_utime:.3f}",
              "sys": f"{usage.ru_stime:.3f}", "hwm_kib": hwm}
    fields.update(io)
    with open(out, "a") as f:
        f.write(" ".join(f"{k}={v}" for k, v in fields.items()) + "\n")
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


main()
