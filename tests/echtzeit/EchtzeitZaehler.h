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

struct Zaehlung
{
    int anzahl[artZahl] = {};
    const char* erster = nullptr;   // name of the first call caught
    void* rahmen[rahmenMax] = {};   // its call stack
    int tiefe = 0;
    bool drinnen = false;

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
