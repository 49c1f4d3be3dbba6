#pragma once
// harpik's string: a ring of up to 32 cells under a discrete wave equation with loss and
// smoothing, the strike shapes that set it, and its energy. Plain functions, so the page
// and the tests compute the same numbers.
#include <cstdint>

namespace vyxmuster
{

constexpr int saitenPlatz = 32;

// The finishing mix of harpik's hashes (with the last xor-shift).
uint64_t harpikMischen(uint64_t x);
// A value in -1..1 from a hash.
double harpikEinheit(uint64_t h);

// Strike shape 0..5 (Triangle, Pulse, Ramp, Hammer, Random, Dipole) over n cells (4..32)
// around cell mitte with width breite, mean-free and scaled to a peak of 1; cells from n
// on are 0.
void harpikForm(int form, int n, double mitte, double breite, uint64_t saat, double* aus);
// Sub-steps per tick for wave speed c: the smallest count that keeps c / count <= 0.8.
int harpikTeile(double c);
// One tick of the string: harpikTeile(c) sub-steps with loss and smoothing spread over them.
void harpikSchritt(double* u, double* o, int n, double c, double verlust, double glaettung);
// Kinetic plus potential energy at step factor lambda; never below 0.
double harpikEnergie(const double* u, const double* o, int n, double lambda);

} // namespace vyxmuster
