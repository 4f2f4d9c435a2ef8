/* launchers: the programs that keep the servers running.
 *
 * The service hosts hubservice (the connection server's supervisor) and
 * planservice (the scheduler's service function) run a server library's
 * function as a service of the host; the scheduler starts one launcher per
 * daemon (intakelauncher, runnerlauncher, historylauncher, planapilauncher),
 * each running one scheduler function in a process of its own; perflauncher
 * runs the performance sampler the same way as a service of its own
 * ("-install", "-uninstall" as planservice).
 *
 * Each program is a small launcher that binds the system's libraries by
 * path and then calls its entry here, in liblaunchers.so; an entry returns
 * the program's exit status. */
#ifndef LAUNCHERS_H
#define LAUNCHERS_H

#ifdef __cplusplus
extern "C" {
#endif

#define LAUNCHERS_API __attribute__((visibility("default")))

/* The service hosts: the command line as the program got it. */
LAUNCHERS_API int hubservice_run(int argc, char** argv);
LAUNCHERS_API int planservice_run(int argc, char** argv);

/* The scheduler's daemon launchers; they take no arguments. */
LAUNCHERS_API int intakelauncher_run(int argc, char** argv);
LAUNCHERS_API int runnerlauncher_run(int argc, char** argv);
LAUNCHERS_API int historylauncher_run(int argc, char** argv);
LAUNCHERS_API int planapilauncher_run(int argc, char** argv);
/* The performance sampler's service: no argument runs it, "-install" and
 * "-uninstall" define it. */
LAUNCHERS_API int perflauncher_run(int argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif
