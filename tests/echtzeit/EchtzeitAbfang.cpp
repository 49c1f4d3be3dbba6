// The calls the audio thread must not make, caught inside the test program: definitions
// here take the place of the C library's for every caller in the process (the program
// exports them), count the call when the calling thread counts, and forward to the C
// library. Allocation forwards to the C library's own allocator entry points; the rest
// to the next definition, looked up once at start-up. No C library header is included,
// so the parameter types can stay opaque.
#include <cstddef>
#include <dlfcn.h>
#include <execinfo.h>
#include "EchtzeitZaehler.h"

namespace vyxtest::echtzeit
{
namespace
{
thread_local Zaehlung* aktiv = nullptr;
} // namespace

void zaehlen(Zaehlung* z) { aktiv = z; }

#ifdef VYX_ECHTZEIT_OHNE_ABFANG
bool abfangAktiv() { return false; }
#else
bool abfangAktiv() { return true; }
#endif
} // namespace vyxtest::echtzeit

#ifndef VYX_ECHTZEIT_OHNE_ABFANG

using namespace vyxtest::echtzeit;

namespace
{
void zaehle(Art art, const char* name)
{
    Zaehlung* z = aktiv;
    if (z == nullptr || z->drinnen)
        return;
    z->drinnen = true;
    if (z->summe() == 0)
    {
        z->erster = name;
        z->tiefe = backtrace(z->rahmen, rahmenMax);
    }
    ++z->anzahl[art];
    z->drinnen = false;
}

// A mutex lock the counting thread lets through (Zaehlung::erlaubt); notes its place
// when asked to. Not inlined, so the frames above it are the same for every caller:
// 0 here, 1 pthread_mutex_lock, then its caller and that one's.
[[gnu::noinline]] bool sperreErlaubt(const void* mutex)
{
    Zaehlung* z = aktiv;
    if (z == nullptr || z->drinnen || (z->erlaubt == nullptr && z->gesehen == nullptr))
        return false;
    z->drinnen = true;
    void* r[4] = {};
    const int t = backtrace(r, 4);
    const Sperrort hier{mutex, {t > 2 ? r[2] : nullptr, t > 3 ? r[3] : nullptr}};
    if (z->gesehen != nullptr && z->gesehenZahl < z->gesehenMax)
        z->gesehen[z->gesehenZahl++] = hier;
    const bool frei = z->erlaubt != nullptr && z->erlaubtGenommen < z->erlaubtMax && hier == *z->erlaubt;
    if (frei)
        ++z->erlaubtGenommen;
    z->drinnen = false;
    return frei;
}

// The next definition of a caught call, in the C library.
void* naechste(const char* name) { return dlsym(RTLD_NEXT, name); }

template <typename F>
struct Echt
{
    const char* name;
    F f = nullptr;
    F operator()()
    {
        if (f == nullptr)
            f = reinterpret_cast<F>(naechste(name));
        return f;
    }
};

using IntZeiger = int (*)(void*);
using IntZeigerZeiger = int (*)(void*, void*);
using IntZeigerZeigerZeiger = int (*)(void*, void*, const void*);
using IntZeigerZeigerIntZeiger = int (*)(void*, void*, int, const void*);
using IntZeigerIntZeiger = int (*)(void*, int, const void*);
using IntIntInt = int (*)(int, int);
using IntIntIntLong = int (*)(int, int, long);
using IntIntLong = int (*)(int, long);
using IntTextIntUint = int (*)(const char*, int, unsigned);
using IntText = int (*)(const char*);
using ZeigerAbbild = void* (*)(void*, size_t, int, int, int, long);
using IntZeigerGroesse = int (*)(void*, size_t);
using IntKonstZeigerZeiger = int (*)(const void*, void*);
using IntIntIntKonstZeigerZeiger = int (*)(int, int, const void*, void*);
using IntUint = int (*)(unsigned);

Echt<IntZeiger> echtMutexLock{"pthread_mutex_lock"};
Echt<IntZeiger> echtRwRd{"pthread_rwlock_rdlock"};
Echt<IntZeiger> echtRwWr{"pthread_rwlock_wrlock"};
Echt<IntZeigerZeiger> echtCondWait{"pthread_cond_wait"};
Echt<IntZeigerZeigerZeiger> echtCondTimed{"pthread_cond_timedwait"};
Echt<IntZeigerZeigerIntZeiger> echtCondClock{"pthread_cond_clockwait"};
Echt<IntZeiger> echtSemWait{"sem_wait"};
Echt<IntZeigerZeiger> echtSemTimed{"sem_timedwait"};
Echt<IntZeigerIntZeiger> echtSemClock{"sem_clockwait"};
Echt<IntIntInt> echtFlock{"flock"};
Echt<IntIntIntLong> echtLockf{"lockf"};
Echt<IntKonstZeigerZeiger> echtNanosleep{"nanosleep"};
Echt<IntIntIntKonstZeigerZeiger> echtClockNanosleep{"clock_nanosleep"};
Echt<IntUint> echtUsleep{"usleep"};
Echt<IntTextIntUint> echtShmOpen{"shm_open"};
Echt<IntText> echtShmUnlink{"shm_unlink"};
Echt<IntIntLong> echtFtruncate{"ftruncate"};
Echt<ZeigerAbbild> echtMmap{"mmap"};
Echt<IntZeigerGroesse> echtMunmap{"munmap"};

// Looks every forward up before main, so no lookup (and its allocation) happens while a
// thread counts.
[[gnu::constructor]] void allesNachschlagen()
{
    const void* alle[] = {(const void*) echtMutexLock(), (const void*) echtRwRd(), (const void*) echtRwWr(),
                          (const void*) echtCondWait(), (const void*) echtCondTimed(), (const void*) echtCondClock(),
                          (const void*) echtSemWait(), (const void*) echtSemTimed(), (const void*) echtSemClock(),
                          (const void*) echtFlock(), (const void*) echtLockf(), (const void*) echtNanosleep(),
                          (const void*) echtClockNanosleep(), (const void*) echtUsleep(), (const void*) echtShmOpen(),
                          (const void*) echtShmUnlink(), (const void*) echtFtruncate(), (const void*) echtMmap(),
                          (const void*) echtMunmap()};
    (void) alle;
    void* r[4];
    backtrace(r, 4);   // loads the unwinder now rather than at the first caught call
}
} // namespace

// The program is built with hidden visibility; the catching definitions must be exported
// all the same, or a shared library (a plug-in opened with dlopen among them) binds to
// the C library's instead.
#pragma GCC visibility push(default)
extern "C"
{
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n)
{
    zaehle(allokation, "malloc");
    return __libc_malloc(n);
}
void free(void* p)
{
    if (p != nullptr)
        zaehle(freigabe, "free");
    __libc_free(p);
}
void* calloc(size_t a, size_t b)
{
    zaehle(allokation, "calloc");
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n)
{
    zaehle(allokation, "realloc");
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n)
{
    zaehle(allokation, "memalign");
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n)
{
    zaehle(allokation, "aligned_alloc");
    return __libc_memalign(a, n);
}
void* valloc(size_t n)
{
    zaehle(allokation, "valloc");
    return __libc_memalign(4096, n);
}
void* pvalloc(size_t n)
{
    zaehle(allokation, "pvalloc");
    return __libc_memalign(4096, (n + 4095) & ~size_t{4095});
}
int posix_memalign(void** ziel, size_t a, size_t n)
{
    zaehle(allokation, "posix_memalign");
    if (a < sizeof(void*) || (a & (a - 1)) != 0)
        return 22; // EINVAL
    void* p = __libc_memalign(a, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *ziel = p;
    return 0;
}

int pthread_mutex_lock(void* m)
{
    if (!sperreErlaubt(m))
        zaehle(sperre, "pthread_mutex_lock");
    return echtMutexLock()(m);
}
int pthread_rwlock_rdlock(void* l)
{
    zaehle(sperre, "pthread_rwlock_rdlock");
    return echtRwRd()(l);
}
int pthread_rwlock_wrlock(void* l)
{
    zaehle(sperre, "pthread_rwlock_wrlock");
    return echtRwWr()(l);
}
int pthread_cond_wait(void* c, void* m)
{
    zaehle(sperre, "pthread_cond_wait");
    return echtCondWait()(c, m);
}
int pthread_cond_timedwait(void* c, void* m, const void* t)
{
    zaehle(sperre, "pthread_cond_timedwait");
    return echtCondTimed()(c, m, t);
}
int pthread_cond_clockwait(void* c, void* m, int uhr, const void* t)
{
    zaehle(sperre, "pthread_cond_clockwait");
    return echtCondClock()(c, m, uhr, t);
}
int sem_wait(void* s)
{
    zaehle(sperre, "sem_wait");
    return echtSemWait()(s);
}
int sem_timedwait(void* s, void* t)
{
    zaehle(sperre, "sem_timedwait");
    return echtSemTimed()(s, t);
}
int sem_clockwait(void* s, int uhr, const void* t)
{
    zaehle(sperre, "sem_clockwait");
    return echtSemClock()(s, uhr, t);
}
int flock(int fd, int op)
{
    zaehle(sperre, "flock");
    return echtFlock()(fd, op);
}
int lockf(int fd, int cmd, long laenge)
{
    zaehle(sperre, "lockf");
    return echtLockf()(fd, cmd, laenge);
}
int nanosleep(const void* t, void* rest)
{
    zaehle(schlaf, "nanosleep");
    return echtNanosleep()(t, rest);
}
int clock_nanosleep(int uhr, int flags, const void* t, void* rest)
{
    zaehle(schlaf, "clock_nanosleep");
    return echtClockNanosleep()(uhr, flags, t, rest);
}
int usleep(unsigned us)
{
    zaehle(schlaf, "usleep");
    return echtUsleep()(us);
}
int shm_open(const char* name, int flags, unsigned modus)
{
    zaehle(abbildung, "shm_open");
    return echtShmOpen()(name, flags, modus);
}
int shm_unlink(const char* name)
{
    zaehle(abbildung, "shm_unlink");
    return echtShmUnlink()(name);
}
int ftruncate(int fd, long laenge)
{
    zaehle(abbildung, "ftruncate");
    return echtFtruncate()(fd, laenge);
}
void* mmap(void* a, size_t n, int schutz, int flags, int fd, long versatz)
{
    zaehle(abbildung, "mmap");
    return echtMmap()(a, n, schutz, flags, fd, versatz);
}
int munmap(void* a, size_t n)
{
    zaehle(abbildung, "munmap");
    return echtMunmap()(a, n);
}
} // extern "C"
#pragma GCC visibility pop

#endif
