// Preloaded into a program (LD_PRELOAD) to time its way from exec to main: when main is entered
// (the dynamic loader's work and every constructor done) it writes "MAIN <ns>\n" to its standard
// error, the CLOCK_MONOTONIC time in nanoseconds, and ends the process at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

typedef int (*main_function)(int, char **, char **);
typedef int (*start_main_function)(main_function, int, char **, void (*)(void), void (*)(void),
                                   void (*)(void), void *);

static int probe_main(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)argv;
    (void)envp;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length = snprintf(line, sizeof line, "MAIN %lld\n",
                                (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (write(2, line, (size_t)length) != length)
        _exit(1);
    _exit(0);
}

int __libc_start_main(main_function main, int argc, char **argv, void (*init)(void),
                      void (*fini)(void), void (*rtld_fini)(void), void *stack_end)
{
    (void)main;
    const start_main_function next = (start_main_function)dlsym(RTLD_NEXT, "__libc_start_main");
    return next(probe_main, argc, argv, init, fini, rtld_fini, stack_end);
}
