// The host C library's own functions behind the program's wrapped calls.
// The program's calls of these names are redirected to the stand-in layer at link
// time (--wrap); the layer reaches the real ones through these __real_ names.
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <poll.h>
#include <time.h>

extern "C" {
// The extra argument is the mode, which matters only when the flags can create a file; __wrap_open
// passes 0 otherwise.
int __real_open(const char* path, int flags, ...);
int __real_creat(const char* path, mode_t mode);
// For layer code that already has a host path, as WritePng does; the wrapped fopen would map the
// path first.
FILE* __real_fopen(const char* path, const char* mode);
DIR* __real_opendir(const char* path);
int __real_stat(const char* path, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
int __real_access(const char* path, int mode);
int __real_mkdir(const char* path, mode_t mode);
int __real_chmod(const char* path, mode_t mode);
// Reports EPERM as it is, whereas __wrap_chown turns that error into success.
int __real_chown(const char* path, uid_t owner, gid_t group);
int __real_rename(const char* from, const char* to);
int __real_remove(const char* path);
int __real_unlink(const char* path);
// The result has no terminating zero, and a target longer than size is cut without an error.
// __wrap_readlink therefore asks for one byte less than its buffer and terminates the text itself.
ssize_t __real_readlink(const char* path, char* buf, size_t size);
int __real_truncate(const char* path, off_t length);
// A null path stands for the main program, so __wrap_dlopen passes it on unmapped.
void* __real_dlopen(const char* path, int flags);
void* __real_dlsym(void* handle, const char* name);
// __wrap_mount only logs the request and does not call this, so the host's mounts stay untouched.
int __real_mount(const char* source, const char* target, const char* type,
                 unsigned long flags, const void* data);
int __real_system(const char* command);
void __real_sync(void);

ssize_t __real_read(int fd, void* buf, size_t count);
ssize_t __real_write(int fd, const void* buf, size_t count);
int __real_close(int fd);
int __real_ioctl(int fd, unsigned long request, ...);
// Failure is MAP_FAILED, not null.
void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);

int __real_clock_gettime(clockid_t clock, struct timespec* ts);
int __real_gettimeofday(struct timeval* tv, void* tz);
time_t __real_time(time_t* t);
unsigned __real_sleep(unsigned seconds);
int __real_usleep(useconds_t usec);
int __real_nanosleep(const struct timespec* req, struct timespec* rem);
// With TIMER_ABSTIME in flags, req is a point in time on the clock, not a duration. Errors come
// back as the return value and not in errno.
int __real_clock_nanosleep(clockid_t clock, int flags, const struct timespec* req,
                           struct timespec* rem);
int __real_poll(struct pollfd* fds, nfds_t n, int timeout_ms);
int __real_select(int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* timeout);
// The deadline is absolute, on the condition variable's own clock, and a timeout is returned as
// ETIMEDOUT.
int __real_pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                  const struct timespec* abstime);
// Also an absolute deadline, but on CLOCK_REALTIME, and a timeout is -1 with errno set.
int __real_sem_timedwait(sem_t* sem, const struct timespec* abstime);
unsigned __real_alarm(unsigned seconds);
int __real_timer_settime(timer_t timer, int flags, const struct itimerspec* value,
                         struct itimerspec* old);
}
