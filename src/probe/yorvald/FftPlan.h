#pragma once
// Complex FFT of any length for the spectral job: mixed radix 4, 2 and odd factors up to
// 64, Bluestein's chirp-z for lengths with a larger prime factor. Unnormalised both ways;
// built per call on the job thread, never shared between threads.
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace yorvald
{

using Komplex = std::complex<double>;

class FftPlan
{
public:
    // Builds the plan of length n (factors, twiddles or the chirp filter).
    explicit FftPlan(std::size_t n);
    ~FftPlan();
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;

    // Transforms n values; forward uses exp(-2 pi i jk/n). ein and aus may be the same array.
    void ausfuehren(const Komplex* ein, Komplex* aus, bool invers) const;

    // Length, the radices in the order applied and whether the chirp-z path is used.
    std::size_t laenge() const { return n; }
    const std::vector<int>& faktorListe() const { return faktoren; }
    bool istBluestein() const { return bluestein; }
    std::size_t innenLaenge() const { return m; }

private:
    void schritt(Komplex* aus, const Komplex* ein, std::size_t l, std::size_t stride, std::size_t index, bool invers) const;
    Komplex dreh(std::size_t k, bool invers) const { return invers ? std::conj(drehfaktoren[k]) : drehfaktoren[k]; }

    std::size_t n = 0;
    std::vector<int> faktoren;
    std::vector<Komplex> drehfaktoren;
    bool bluestein = false;
    std::size_t m = 1;
    std::unique_ptr<FftPlan> innen;
    std::vector<Komplex> chirp;
    std::vector<Komplex> filterSpektrum;
};

// The smallest 2^a 3^b 5^c at least n; n <= 6 unchanged.
std::size_t glatteGroesse(std::size_t n);

} // namespace yorvald
