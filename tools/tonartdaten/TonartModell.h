#pragma once
// The key model's five networks, made as template matchers from a table of key profiles:
// the first layer correlates each rotated profile with a centred major or minor template
// (a unit and its negation, so the value passes the rectifier), the second sums them per
// mode with the band's weight, the output scales the two sums into the key scores.
#include <array>
#include <string>
#include <vector>

namespace tonart
{

constexpr int modellNetze = 5;
constexpr int modellEingaenge = 419;
constexpr int modellVerdeckt = 256;
constexpr int modellBaender = 17;
constexpr int modellKopfLaenge = 350;

// The profile names in input order.
extern const std::array<const char*, modellBaender> modellBandNamen;

// One row of the profile table.
struct Profil
{
    int netz = 0;
    int band = 0;          // index into modellBandNamen
    bool wurzel = false;   // the square-root part of the input instead of the plain one
    double gewicht = 1;
    int modus = 0;         // 0 major, 1 minor
    std::array<double, 12> werte{};
};

// Per network: the scale of its scores and the offsets of the major and minor halves.
struct NetzArt
{
    double staerke = 1;
    double mbiasDur = 0, mbiasMoll = 0;
};

struct ProfilTabelle
{
    std::array<NetzArt, modellNetze> netze{};
    std::vector<Profil> profile;
};

// Parses the profile table; throws with the line number on a malformed line.
ProfilTabelle profileLesen(const std::string& text);

// The floats of one network in file order (w0, b0, w3, b3, w5, b5, bias, mbias).
std::vector<float> netzGewichte(const ProfilTabelle& t, int netz);

// The whole data file: header length, JSON header, then the five networks.
std::string modellDatei(const ProfilTabelle& t);

} // namespace tonart
