#pragma once
// Counts what the calling thread must not do on the audio thread: allocate or free,
// take a blocking lock or wait, sleep, or map and lock files. The calls are caught by
// definitions in the test program itself (EchtzeitAbfang.cpp), which forward to the C
// library; only a thread that switched counting on is counted. This header includes
// nothing, so the catching unit never sees the C library's own declarations.

namespace vyxtest::echtzeit
{

enum Art : int
{
    allokation = 0, // malloc, calloc, realloc, aligned forms (operator new ends here)
    freigabe,       // free of a non-null pointer (operator delete ends here)
    sperre,         // mutex and rwlock locks, condition and semaphore waits, flock, lockf
    schlaf,         // nanosleep, clock_nanosleep, usleep
    abbildung,      // shm_open, shm_unlink, ftruncate, mmap, munmap
    artZahl
};

constexpr int rahmenMax = 48;

// Where a mutex was locked: the mutex and the two return addresses above the caught
// pthread_mutex_lock (its caller and the caller's caller).
struct Sperrort
{
    const void* mutex = nullptr;
    void* ort[2] = {};

    bool operator==(const Sperrort&) const = default;
};

struct Zaehlung
{
    int anzahl[artZahl] = {};
    const char* erster = nullptr;   // name of the first call caught
    void* rahmen[rahmenMax] = {};   // its call stack
    int tiefe = 0;
    bool drinnen = false;

    // Up to erlaubtMax mutex locks at exactly this place are let through, uncounted.
    const Sperrort* erlaubt = nullptr;
    int erlaubtMax = 0;
    int erlaubtGenommen = 0;
    // When set, the places of the first gesehenMax mutex locks (counted as usual).
    Sperrort* gesehen = nullptr;
    int gesehenMax = 0;
    int gesehenZahl = 0;

    int summe() const
    {
        int s = 0;
        for (int a = 0; a < artZahl; ++a)
            s += anzahl[a];
        return s;
    }
};

// Counts the calling thread's calls into z from now on; null stops counting.
void zaehlen(Zaehlung* z);
// False in builds whose sanitizer catches the same calls itself (nothing is counted).
bool abfangAktiv();

} // namespace vyxtest::echtzeit
