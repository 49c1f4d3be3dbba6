// Writes purlo's factory vocal sets: nine mono 48 kHz WAV files of synthesised sung (or
// babbled) tones, and the C++ source of their descriptions (tones, key maps, singers).
// Everything comes from one seeded run, so the audio and the tables always agree and two
// runs write the same bytes.
//
//   vyx-purlo-saetze <set folder> <description .cpp>
//
// The set design (sizes, singers, colours) is designed here; see README.md beside it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "vokal/purlo/PurloSatzDatei.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int luecke = 64;   // silent frames after every tone

struct Zufall
{
    uint64_t s;
    explicit Zufall(uint64_t saat) : s(saat * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t naechste()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    double eins() { return (double) (naechste() >> 11) / 9007199254740992.0; }   // [0, 1)
    double um(double a, double b) { return a + (b - a) * eins(); }
    int ganz(int n) { return (int) (eins() * n); }
};

enum class Farbe { natuerlich, hauch, belt, vibrato, textur, welt, sprache };

struct SatzPlan
{
    const char* name;
    const char* ordner;   // "" for the root
    int64_t frames;
    int toene;
    int tief, hoch;
    std::vector<std::string> saenger;
    double pegelDb;
    Farbe farbe;
};

std::vector<std::string> namen(const char* vor, std::initializer_list<int> nummern)
{
    std::vector<std::string> v;
    for (int n : nummern) v.push_back(vor + std::to_string(n));
    return v;
}

std::vector<std::string> verbinden(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<SatzPlan> plaene()
{
    const auto maenner = namen("m", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    const auto frauen = namen("f", { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    std::vector<std::string> welt;
    for (int n = 1; n <= 40; ++n)
        if (n != 4 && n != 9 && n != 13 && n != 17 && n != 22 && n != 28 && n != 33 && n != 37) welt.push_back("welt_" + std::to_string(n));
    return {
        { "Voices", "", 7075427, 349, 41, 84,
          verbinden(namen("m", { 8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11 }), frauen), -11.86, Farbe::natuerlich },
        { "Female", "Female", 2276502, 140, 60, 79, namen("f", { 1, 2, 3, 5, 6, 8, 9 }), -11.34, Farbe::natuerlich },
        { "Male", "Male", 4756407, 254, 41, 77, maenner, -15.96, Farbe::natuerlich },
        { "Breathy", "Breathy", 4990138, 281, 47, 75, verbinden(maenner, frauen), -12.63, Farbe::hauch },
        { "Belt", "Belt", 4296613, 234, 48, 77, verbinden(namen("m", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), frauen), -12.22, Farbe::belt },
        { "Vibrato", "Vibrato", 6657483, 289, 47, 77, verbinden(maenner, frauen), -12.52, Farbe::vibrato },
        { "Textures", "Textures", 6253229, 348, 40, 77, verbinden(maenner, frauen), -15.66, Farbe::textur },
        { "World", "World", 2484171, 134, 43, 68, welt, -13.56, Farbe::welt },
        { "Speech", "Speech", 5461985, 526, 40, 82,
          { "ansa", "bero", "cilu", "doma", "efra", "gino", "hela", "ivor", "juna" }, -16.00, Farbe::sprache },
    };
}

// First two formants of the five vowels (u, o, a, e, i) for low and high voices.
constexpr double formTief[5][2] = { { 378, 997 }, { 500, 880 }, { 768, 1333 }, { 500, 1900 }, { 342, 2322 } };
constexpr double formHoch[5][2] = { { 459, 1105 }, { 580, 1000 }, { 936, 1551 }, { 560, 2250 }, { 437, 2761 } };

struct Ton
{
    int note = 0, saenger = 0, vokal = 0;
    int64_t anfang = 0, laenge = 0, schleife = 0;
    double periode = 0;
};

// A two-pole resonator with unit gain at its centre.
struct Resonator
{
    double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
    void setzen(double f, double bw)
    {
        const double r = std::exp(-pi * bw / 48000.0);
        a1 = 2 * r * std::cos(2 * pi * f / 48000.0);
        a2 = -r * r;
        g = 1 - r;
    }
    double schritt(double x)
    {
        const double y = g * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

double notenHz(double n) { return 440.0 * std::pow(2.0, (n - 69.0) / 12.0); }

// One sung (or spoken) tone into out[0 .. t.laenge).
void tonSingen(const Ton& t, const SatzPlan& plan, double trakt, uint64_t saat, float* out)
{
    Zufall z(saat);
    const double f0 = 48000.0 / t.periode;
    const double u = std::clamp((f0 - 140.0) / 80.0, 0.0, 1.0);
    const int v = std::clamp(t.vokal, 0, 4);
    const bool sprache = plan.farbe == Farbe::sprache;
    double F1 = std::exp((1 - u) * std::log(formTief[v][0]) + u * std::log(formHoch[v][0])) * trakt;
    double F2 = std::exp((1 - u) * std::log(formTief[v][1]) + u * std::log(formHoch[v][1])) * trakt;
    double F3 = 2500.0 * trakt, F4 = 3400.0 * trakt;
    double hauch = 0.04, kante = 0.6, vibTiefe = 0.0, trem = 0.0;
    switch (plan.farbe)
    {
    case Farbe::hauch: hauch = 0.55; kante = 0.45; break;
    case Farbe::belt: kante = 0.85; F1 *= 1.08; break;
    case Farbe::vibrato: vibTiefe = 0.35; break;
    case Farbe::textur: hauch = 0.25; trem = 0.3; break;
    case Farbe::welt: F3 *= 0.94; kante = 0.7; vibTiefe = 0.12; break;
    case Farbe::sprache: hauch = 0.08; break;
    default: break;
    }
    // F1 never sits below the fundamental.
    F1 = std::max(F1, f0 * 1.1);
    Resonator r1, r2, r3, r4;
    r1.setzen(F1, 70 + F1 * 0.06);
    r2.setzen(F2, 90 + F2 * 0.05);
    r3.setzen(F3, 160);
    r4.setzen(F4, 220);
    const int64_t n = t.laenge;
    // Speech: a consonant burst before the vowel, a falling pitch and a spoken decay.
    const int64_t burst = sprache ? (int64_t) (48.0 * z.um(15, 45)) : 0;
    const double vibRate = z.um(5.0, 6.2), tremRate = z.um(0.3, 0.9);
    double phase = 0, periodeJetzt = t.periode * (1 + z.um(-0.01, 0.01)), amp = 1, letzter = 0, glatt = 0;
    double rausch = 0;
    std::vector<double> x((size_t) n);
    double quad = 0;
    for (int64_t i = 0; i < n; ++i)
    {
        const double tt = (double) i / 48000.0;
        double ziel = t.periode;
        if (vibTiefe > 0) ziel *= std::pow(2.0, -vibTiefe / 12.0 * std::sin(2 * pi * vibRate * tt));
        if (sprache) ziel *= std::pow(2.0, (1.5 * ((double) i / (double) n) - 0.75) / 12.0 * 2.0);
        phase += 1.0 / periodeJetzt;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            // Jitter and shimmer: every period a little different.
            periodeJetzt = ziel * (1 + z.um(-0.004, 0.004));
            amp = 1 + z.um(-0.05, 0.05);
        }
        // Glottal flow: a rounded opening over the open phase, closed for the rest.
        const double offen = kante;
        const double fluss = phase < offen ? 0.5 - 0.5 * std::cos(pi * phase / offen * (phase < offen * 0.7 ? 1.0 : 1.0)) : 0.0;
        const double ableitung = (fluss - letzter) * amp;
        letzter = fluss;
        rausch = z.um(-1, 1);
        glatt += 0.3 * (rausch - glatt);
        double quelle = ableitung * 8.0 + hauch * glatt * 0.6;
        if (sprache && i < burst) quelle = (rausch - glatt) * 0.8;
        double y = r1.schritt(quelle);
        y = r2.schritt(y * 0.6 + quelle * 0.4) + y * 0.5;
        y += 0.35 * r3.schritt(quelle) + 0.2 * r4.schritt(quelle);
        if (trem > 0) y *= 1 - trem * (0.5 + 0.5 * std::sin(2 * pi * tremRate * tt));
        double huelle = std::min(1.0, (double) i / (48.0 * 12.0));
        if (sprache)
        {
            const double rest = (double) (n - i) / 48.0;
            huelle *= std::min(1.0, rest / 25.0) * (1.0 - 0.5 * (double) i / (double) n);
        }
        x[(size_t) i] = y * huelle;
        quad += x[(size_t) i] * x[(size_t) i];
    }
    const double rms = std::sqrt(quad / (double) std::max<int64_t>(n, 1));
    const double ziel = std::pow(10.0, plan.pegelDb / 20.0);
    const double g = rms > 0 ? ziel / rms : 0.0;
    for (int64_t i = 0; i < n; ++i) out[i] = (float) std::clamp(x[(size_t) i] * g, -0.99, 0.99);
}

// Singers cover overlapping windows of the note range (lower voices first), so every note
// has tones; then slots are dropped or doubled until the set has its tone count.
std::vector<Ton> toeneBauen(const SatzPlan& p, int satzNummer)
{
    Zufall z(1000 + satzNummer);
    const int S = (int) p.saenger.size(), span = p.hoch - p.tief;
    const int breite = std::clamp((int) std::lround(span * 0.55), 6, 24);
    struct Platz
    {
        int s, note;
        bool geschuetzt;
    };
    std::vector<Platz> plaetze;
    for (int s = 0; s < S; ++s)
    {
        const int a = p.tief + (S > 1 ? (int) std::lround((double) (span - breite) * s / (S - 1)) : 0);
        for (int n = a; n <= std::min(a + breite, p.hoch); ++n)
            plaetze.push_back({ s, n, satzNummer == 0 && s == 0 && n <= 42 });
    }
    while ((int) plaetze.size() > p.toene)
    {
        const int i = z.ganz((int) plaetze.size());
        if (plaetze[(size_t) i].geschuetzt) continue;
        int gleiche = 0;
        for (const auto& q : plaetze) gleiche += q.note == plaetze[(size_t) i].note;
        if (gleiche < 2) continue;
        plaetze.erase(plaetze.begin() + i);
    }
    while ((int) plaetze.size() < p.toene)
    {
        const auto q = plaetze[(size_t) z.ganz((int) plaetze.size())];
        if (q.geschuetzt) continue;
        plaetze.push_back({ q.s, q.note, false });
    }
    std::stable_sort(plaetze.begin(), plaetze.end(), [](const Platz& a, const Platz& b) {
        return a.s != b.s ? a.s < b.s : a.note < b.note;
    });
    std::vector<Ton> toene;
    for (size_t i = 0; i < plaetze.size(); ++i)
    {
        Ton t;
        t.saenger = plaetze[i].s;
        t.note = plaetze[i].note;
        // Repeated slots of one singer and note take the next vowel.
        t.vokal = z.ganz(5);
        if (i > 0 && plaetze[i - 1].s == t.saenger && plaetze[i - 1].note == t.note) t.vokal = (toene.back().vokal + 1 + z.ganz(4)) % 5;
        t.periode = std::round(48000.0 / notenHz(t.note) * (1 + z.um(-0.006, 0.006)) * 1000.0) / 1000.0;
        toene.push_back(t);
    }
    // Lengths around the set's mean, scaled so the tones and gaps fill the frame count exactly.
    const double mittel = (double) p.frames / p.toene - luecke;
    std::vector<double> roh;
    for (size_t i = 0; i < toene.size(); ++i) roh.push_back(mittel * z.um(0.65, 1.35));
    int64_t fest = 0;
    size_t frei = 0;
    if (satzNummer == 0)
    {
        toene[0].laenge = 12972, toene[0].schleife = 6933, toene[0].vokal = 1, toene[0].periode = 548.67;
        toene[1].laenge = 14644, toene[1].schleife = 7895, toene[1].vokal = 0, toene[1].periode = 519.131;
        fest = toene[0].laenge + toene[1].laenge;
        frei = 2;
    }
    double summe = 0;
    for (size_t i = frei; i < toene.size(); ++i) summe += roh[i];
    const int64_t platz = p.frames - (int64_t) toene.size() * luecke - fest;
    int64_t belegt = 0;
    for (size_t i = frei; i < toene.size(); ++i)
    {
        toene[i].laenge = i + 1 == toene.size() ? platz - belegt : (int64_t) std::floor(roh[i] / summe * (double) platz);
        belegt += toene[i].laenge;
        toene[i].schleife = (int64_t) std::floor(toene[i].laenge * z.um(0.515, 0.615));
    }
    int64_t at = 0;
    for (auto& t : toene)
    {
        t.anfang = at;
        at += t.laenge + luecke;
    }
    return toene;
}

void wavSchreiben(const std::filesystem::path& pfad, const std::vector<float>& a)
{
    std::filesystem::create_directories(pfad.parent_path());
    std::ofstream o(pfad, std::ios::binary);
    const auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t daten = (uint32_t) a.size() * 2;
    o.write("RIFF", 4);
    u32(36 + daten);
    o.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    o.write("data", 4);
    u32(daten);
    std::vector<int16_t> pcm(a.size());
    for (size_t i = 0; i < a.size(); ++i) pcm[i] = (int16_t) std::lround(std::clamp((double) a[i], -1.0, 1.0) * 32767.0);
    o.write(reinterpret_cast<const char*>(pcm.data()), (std::streamsize) (pcm.size() * 2));
}

std::string zahl(double v)
{
    char b[64];
    for (int g = 1; g <= 17; ++g)
    {
        std::snprintf(b, sizeof b, "%.*g", g, v);
        if (std::strtod(b, nullptr) == v) break;
    }
    std::string s = b;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string zitat(const std::string& s) { return "\"" + s + "\""; }

// Speech through espeak-ng and sox when both are installed: every speaker says all of their
// invented syllables in one run, with long breaks between them, and the breaks cut the
// recording into one fragment per tone. False (the caller babbles instead) when a tool is
// missing, fails, or the cut does not give one fragment per tone.
bool sprecherSprechen(const std::vector<Ton>& toene, const std::vector<size_t>& meine, int sprecher, const SatzPlan& plan,
                      float* audio)
{
    static const bool da = std::system("command -v espeak-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0;
    if (!da || meine.empty()) return false;
    static const char* const stimmen[9] = { "en+m3", "en+f2", "de+m2", "en+f4", "es+m1", "it+f3", "nl+m4", "en+f1", "pl+m5" };
    static const char* const anlaute[12] = { "b", "k", "m", "t", "s", "l", "d", "n", "p", "g", "f", "r" };
    static const char* const vokale[5] = { "u", "o", "a", "e", "i" };
    const auto ordner = std::filesystem::temp_directory_path() / ("vyx_purlo_sprache_" + std::to_string(::getpid()));
    std::filesystem::create_directories(ordner);
    std::string ssml = "<speak>";
    Zufall z(4242 + sprecher);
    for (size_t i : meine)
        ssml += std::string(anlaute[z.ganz(12)]) + vokale[std::clamp(toene[i].vokal, 0, 4)] + "<break time=\"600ms\"/>";
    ssml += "</speak>";
    const auto text = ordner / "text.ssml", roh = ordner / "roh.wav", pcm = ordner / "sprache.raw";
    std::ofstream(text, std::ios::binary) << ssml;
    const std::string befehl = "espeak-ng -m -v " + std::string(stimmen[sprecher % 9]) + " -p " + std::to_string(30 + 6 * sprecher)
                               + " -s 150 -w '" + roh.string() + "' -f '" + text.string() + "' >/dev/null 2>&1 && sox -R -D '"
                               + roh.string() + "' -r 48000 -b 16 -c 1 -e signed-integer -t raw '" + pcm.string() + "' >/dev/null 2>&1";
    const bool gut = std::system(befehl.c_str()) == 0;
    std::vector<int16_t> werte;
    if (gut)
    {
        std::ifstream in(pcm, std::ios::binary);
        const std::string b((std::istreambuf_iterator<char>(in)), {});
        werte.resize(b.size() / 2);
        std::memcpy(werte.data(), b.data(), werte.size() * 2);
    }
    std::filesystem::remove_all(ordner);
    if (!gut || werte.empty()) return false;
    // Fragments: sound separated by at least 0.25 s below the quiet level.
    std::vector<std::pair<size_t, size_t>> stuecke;
    const int leise = 200, luecke = 12000;
    size_t i = 0;
    while (i < werte.size())
    {
        while (i < werte.size() && std::abs(werte[i]) < leise) ++i;
        if (i >= werte.size()) break;
        const size_t a = i;
        size_t zuletzt = i;
        while (i < werte.size() && i - zuletzt < (size_t) luecke)
        {
            if (std::abs(werte[i]) >= leise) zuletzt = i;
            ++i;
        }
        stuecke.push_back({ a, zuletzt + 1 });
    }
    if (stuecke.size() != meine.size()) return false;
    const double ziel = std::pow(10.0, plan.pegelDb / 20.0);
    for (size_t k = 0; k < meine.size(); ++k)
    {
        const Ton& t = toene[meine[k]];
        const size_t von = stuecke[k].first >= 240 ? stuecke[k].first - 240 : 0;
        const size_t n = std::min<size_t>(std::min(stuecke[k].second + 240, werte.size()) - von, (size_t) t.laenge);
        double quad = 0;
        for (size_t j = 0; j < n; ++j) quad += (double) werte[von + j] * werte[von + j];
        const double rms = std::sqrt(quad / (double) std::max<size_t>(n, 1)) / 32768.0;
        const double g = rms > 0 ? ziel / rms : 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            const double aus = std::min(1.0, (double) (n - j) / 240.0);   // a short fade where a fragment is cut
            audio[t.anfang + (int64_t) j] = (float) std::clamp(werte[von + j] / 32768.0 * g * aus, -0.99, 0.99);
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vyx-purlo-saetze <set folder> <description .cpp>\n");
        return 2;
    }
    const std::filesystem::path wurzel = argv[1];
    const auto plan = plaene();
    std::string q = "// Generated by tools/purlosaetze with the factory set audio; do not edit.\n"
                    "#include \"vokal/purlo/PurloSatz.h\"\n\nnamespace vyxquib\n{\nnamespace\n{\n";
    std::string beschreibungen;
    for (int si = 0; si < (int) plan.size(); ++si)
    {
        const auto& p = plan[(size_t) si];
        const auto toene = toeneBauen(p, si);
        std::vector<float> audio((size_t) p.frames, 0.0f);
        Zufall trakte(77 + si);
        std::vector<double> trakt;
        for (size_t s = 0; s < p.saenger.size(); ++s)
        {
            const char c = p.saenger[s][0];
            const bool hoch = c == 'f' || (c != 'm' && s % 2 == 1);
            trakt.push_back(hoch ? trakte.um(1.04, 1.14) : trakte.um(0.9, 1.0));
        }
        // Speech is spoken by espeak-ng where it is installed; every other tone (and speech
        // without it) comes from the formant synthesiser.
        std::vector<bool> gesprochen(toene.size(), false);
        int sprecherMitStimme = 0;
        if (p.farbe == Farbe::sprache)
            for (int sp = 0; sp < (int) p.saenger.size(); ++sp)
            {
                std::vector<size_t> meine;
                for (size_t i = 0; i < toene.size(); ++i)
                    if (toene[i].saenger == sp) meine.push_back(i);
                if (sprecherSprechen(toene, meine, sp, p, audio.data()))
                {
                    for (size_t i : meine) gesprochen[i] = true;
                    ++sprecherMitStimme;
                }
            }
        if (p.farbe == Farbe::sprache)
            std::printf("purlo speech: %d of %zu speakers by espeak-ng, the rest formant babble\n", sprecherMitStimme, p.saenger.size());
        for (size_t i = 0; i < toene.size(); ++i)
            if (!gesprochen[i])
                tonSingen(toene[i], p, trakt[(size_t) toene[i].saenger], (uint64_t) si * 100000 + i, audio.data() + toene[i].anfang);
        wavSchreiben(*p.ordner ? wurzel / "Presets" / p.ordner / "VYX Purlo Set.wav" : wurzel / "VYX Purlo Set.wav", audio);

        const std::string n = std::to_string(si);
        q += "const PurloTon toene" + n + "[] = {\n";
        for (const auto& t : toene)
            q += "    { " + std::to_string(t.note) + ", " + std::to_string(t.anfang) + ", " + std::to_string(t.laenge) + ", "
                 + std::to_string(t.schleife) + ", " + std::to_string(t.vokal) + ", " + std::to_string(t.saenger) + ", "
                 + zahl(t.periode) + " },\n";
        q += "};\n";
        std::vector<int> noten;
        for (const auto& t : toene) noten.push_back(t.note);
        const auto karte = vyxquib::tastenKarteAusNoten(noten);
        q += "const TastenTripel tasten" + n + "[] = {\n";
        for (const auto& [k, e] : karte)
            q += "    { " + std::to_string(k) + ", " + std::to_string(e.first) + ", " + std::to_string(e.second) + " },\n";
        q += "};\nconst char* const namen" + n + "[] = {";
        for (const auto& s : p.saenger) q += " " + zitat(s) + ",";
        q += " };\n";
        std::string gruppen = "nullptr", gruppenZahl = "0";
        if (p.farbe == Farbe::sprache)
        {
            q += "const int16_t ads[] = { 0 };\nconst int16_t ki[] = { 1, 2, 3, 4, 5, 6, 7, 8 };\n"
                 "const SaengerGruppe gruppen" + n + "[] = { { \"Ads\", 1, ads, -15.06 }, { \"AI\", 8, ki, -16.12 } };\n";
            gruppen = "gruppen" + n;
            gruppenZahl = "2";
        }
        beschreibungen += "    { " + zitat(p.name) + ", " + std::to_string(p.frames) + ", 48000, " + std::to_string(toene.size())
                          + ", toene" + n + ", " + std::to_string(karte.size()) + ", tasten" + n + ", "
                          + std::to_string(p.saenger.size()) + ", " + zahl(p.pegelDb) + ", " + gruppenZahl + ", " + gruppen
                          + ", namen" + n + " },\n";
    }
    q += "const SatzBeschreibung beschreibungen[9] = {\n" + beschreibungen + "};\n} // namespace\n\n"
         "const SatzBeschreibung& werkBeschreibung(int satz)\n{\n    return beschreibungen[satz];\n}\n\n} // namespace vyxquib\n";
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
    std::ofstream(argv[2], std::ios::binary) << q;
    return 0;
}
