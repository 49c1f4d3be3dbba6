// vyxbus: look at and write the leader bus from a shell.
//
//   vyxbus [--name N] dump [A|B|C|D|all]
//   vyxbus [--name N] write A|B|C|D [--root 0..11] [--edo N | --steps c1,c2,...] [--period C]
//          [--a4 HZ] [--sections N] [--every Q] [--chord n1,n2,...] [--octave -3..3]
//          [--heartbeat now|left|AGE_MS] [--chain MODE:v0,v1,...]
//   vyxbus [--name N] beat A|B|C|D SECONDS     keep the slot's heartbeat fresh for a while
//   vyxbus [--name N] remove                   unlink the section (tests only)
//
// --name (or VYX_LEITERBUS_NAME) picks another section, so tests stay off a real session.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/LeiterBus.h"

using namespace vyxvst;

namespace
{

// Accepts the text only if from_chars consumed all of it, so "4.5" passes while "4.5x", " 4" and
// an empty text fail. On "4.5x" aus already holds 4.5 although the result is false, so callers
// must check the result first.
bool zahl(std::string_view t, double& aus)
{
    const auto r = std::from_chars(t.data(), t.data() + t.size(), aus);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Same whole-text rule as zahl, but for base 10 integers: "4.0" fails because parsing stops at the
// dot, and a number beyond long long fails through r.ec.
bool ganz(std::string_view t, long long& aus)
{
    const auto r = std::from_chars(t.data(), t.data() + t.size(), aus);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Splits at commas. One bad element makes ok false for good, and the list still grows, so the
// result may be used only when ok is true. "1,,2" fails on its empty middle, "1,2," gives two
// values because the loop ends on the empty rest, and an empty text gives an empty list with ok
// true.
std::vector<double> liste(std::string_view t, bool& ok)
{
    std::vector<double> werte;
    ok = true;
    while (!t.empty())
    {
        const size_t k = t.find(',');
        double w = 0;
        ok = ok && zahl(t.substr(0, k), w);
        werte.push_back(w);
        t = k == std::string_view::npos ? std::string_view {} : t.substr(k + 1);
    }
    return werte;
}

// Maps A..D, a..d or 0..3 to the channel index 0..3; any other text, longer ones included, gives
// -1.
int kanalVon(std::string_view t)
{
    if (t.size() == 1 && t[0] >= 'A' && t[0] <= 'D')
        return t[0] - 'A';
    if (t.size() == 1 && t[0] >= 'a' && t[0] <= 'd')
        return t[0] - 'a';
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '3')
        return t[0] - '0';
    return -1;
}

void abschnittZeigen(const char* titel, const BusAbschnitt& a)
{
    std::printf("  %s: beginn %.6g root %d steps %d period %.4g brauchbar %s\n    cents", titel, a.beginn,
                int(a.grundton), int(a.stufenZahl), double(a.periodeCent), abschnittBrauchbar(a) ? "yes" : "no");
    // The headline above shows stufenZahl as it stands, but the loop needs a bound inside
    // stufenCent: -5 prints no cents, and a count above busStufenMax prints busStufenMax of them.
    const int n = a.stufenZahl < 0 ? 0 : (a.stufenZahl > busStufenMax ? busStufenMax : a.stufenZahl);
    for (int i = 0; i < n; ++i)
        std::printf(" %.6g", double(a.stufenCent[i]));
    uint8_t noten[busAkkordMax];
    const int k = akkordNotenVon(a, noten);
    std::printf("\n    chord %d:", k);
    for (int i = 0; i < k; ++i)
        std::printf(" %d", int(noten[i]));
    std::printf("\n");
}

// Prints one channel, or all of them when nur is negative. Section data comes from a private copy,
// while sequence, heartbeat and octave are read live from the bus, so with a busy writer they can
// be newer than the copy.
int dump(BusKopf* kopf, int nur)
{
    std::printf("section %s magie 0x%08x groesse %u version %u\n", busName().c_str(), kopf->magie, kopf->groesse,
                kopf->version);
    const int64_t jetzt = jetztMs();
    for (int k = 0; k < busKanalZahl; ++k)
    {
        if (nur >= 0 && k != nur)
            continue;
        const BusPlatz* p = busPlatz(kopf, k);
        auto kopie = std::make_unique<BusPlatz>();
        uint32_t s = 0;
        const bool ok = busLesen(p, kopie.get(), &s);
        const int64_t herz = herzschlagLesen(p);
        // Any value may stand on the bus: an age beyond 64 bits is shown as such.
        int64_t alter = 0;
        const std::string alterText = __builtin_sub_overflow(jetzt, herz, &alter) ? std::string("out of range")
                                                                                   : std::to_string(alter) + " ms";
        std::printf("channel %c: sequenz %u generation %u heartbeat %lld (%s, age %s) octave %d\n", 'A' + k,
                    sequenzLesen(p), kopie->generation, static_cast<long long>(herz),
                    leiterLebt(p, jetzt) ? "alive" : "no leader", alterText.c_str(), oktaveLesen(kopf, k));
        if (!ok)
        {
            std::printf("  (no consistent copy: writer busy)\n");
            continue;
        }
        // The chain travels packed inside the basis section, where schreiben puts it with
        // kettenBitsSetzen.
        const Kettenwort kw = Kettenwort::entpacken(kettenBitsVon(kopie->basis));
        std::printf("  a4 %.6g (raw %.6g) abschnittZahl %d chain %d:", a4Von(*kopie), double(kopie->a4Hz),
                    int(kopie->abschnittZahl), int(kw.modus));
        for (int e = 0; e < ebenenZahl; ++e)
            std::printf(" %d", int(kw.versatz[e]));
        std::printf("\n");
        abschnittZeigen("basis", kopie->basis);
        // The bound comes from abschnittZahlVon, not from the raw abschnittZahl printed above,
        // which a write with --sections can set beyond the array.
        for (int i = 0; i < abschnittZahlVon(*kopie); ++i)
        {
            char titel[32];
            std::snprintf(titel, sizeof titel, "abschnitt %d", i);
            abschnittZeigen(titel, kopie->abschnitte[i]);
        }
    }
    return 0;
}

// Returns 2 so that callers can report and leave in one statement; main passes it on as the exit
// code.
int fehler(const char* text)
{
    std::fprintf(stderr, "vyxbus: %s\n", text);
    return 2;
}

// Builds a whole slot image in private memory and touches the bus only after every option has
// parsed, so a bad option leaves the channel as it was. Options apply from left to right. The
// image starts from defaults, not from the slot's present content, so an option left out falls
// back to its default.
int schreiben(BusKopf* kopf, int kanal, const std::vector<std::string_view>& a)
{
    auto bild = std::make_unique<BusPlatz>();
    std::memset(bild.get(), 0, sizeof(BusPlatz));
    BusAbschnitt vorlage {};
    vorlage.grundton = 0;
    vorlage.periodeCent = 1200.0f;
    vorlage.stufenZahl = 12;
    // Twelve equal steps from 0 to 1100 cents; the 1200 that closes the octave is held in
    // periodeCent, not as a step.
    for (int i = 0; i < 12; ++i)
        vorlage.stufenCent[i] = 100.0f * i;
    bild->a4Hz = 440.0f;
    long long abschnitte = 0, oktave = 0;
    double alle = 4.0;
    int64_t herz = jetztMs();
    Kettenwort kette;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const std::string_view opt = a[i];
        // Options come in name and value pairs, so a name at the end of the list has nothing to
        // read.
        if (i + 1 >= a.size())
            return fehler("option without value");
        const std::string_view w = a[++i];
        bool ok = true;
        double d = 0;
        long long n = 0;
        // Parsing is part of the condition: a value that does not parse falls through the chain to
        // the last else and is reported there as malformed.
        if (opt == "--root" && ganz(w, n))
            vorlage.grundton = static_cast<int32_t>(n);
        else if (opt == "--edo" && ganz(w, n) && n >= 1 && n <= busStufenMax)
        {
            vorlage.stufenZahl = static_cast<int32_t>(n);
            // Uses the period known at this point, so --period must come before --edo to shape the
            // steps. With 1200 cents, --edo 5 gives 0, 240, 480, 720, 960; a later --period 600
            // changes only periodeCent. Entries past n are zeroed.
            for (int s = 0; s < busStufenMax; ++s)
                vorlage.stufenCent[s] = s < n ? static_cast<float>(vorlage.periodeCent * s / n) : 0.0f;
        }
        else if (opt == "--steps")
        {
            const auto werte = liste(w, ok);
            if (!ok || werte.empty() || werte.size() > static_cast<size_t>(busStufenMax))
                return fehler("bad --steps");
            vorlage.stufenZahl = static_cast<int32_t>(werte.size());
            for (int s = 0; s < busStufenMax; ++s)
                vorlage.stufenCent[s] = s < vorlage.stufenZahl ? static_cast<float>(werte[s]) : 0.0f;
        }
        else if (opt == "--period" && zahl(w, d))
            vorlage.periodeCent = static_cast<float>(d);
        else if (opt == "--a4" && zahl(w, d))
            bild->a4Hz = static_cast<float>(d);
        else if (opt == "--sections" && ganz(w, n))
            abschnitte = n;
        else if (opt == "--every" && zahl(w, d))
            alle = d;
        else if (opt == "--octave" && ganz(w, n))
            oktave = n;
        else if (opt == "--chord")
        {
            const auto werte = liste(w, ok);
            if (!ok || werte.size() > static_cast<size_t>(busAkkordMax))
                return fehler("bad --chord");
            // An empty value is allowed here, unlike for --steps, and gives a chord of no notes.
            vorlage.akkordZahl = static_cast<int32_t>(werte.size());
            for (size_t s = 0; s < werte.size(); ++s)
                vorlage.akkordNoten[s] = static_cast<uint8_t>(werte[s]);
        }
        else if (opt == "--heartbeat")
        {
            if (w == "now")
                herz = jetztMs();
            else if (w == "left")
                herz = 0;
            else if (!ganz(w, n) || __builtin_sub_overflow(jetztMs(), static_cast<int64_t>(n), &herz))
                return fehler("bad --heartbeat");
        }
        else if (opt == "--chain")
        {
            // "2:10,20" sets mode 2, versatz[0] to 10 and versatz[1] to 20; levels not listed keep
            // the value they had.
            const size_t k = w.find(':');
            long long m = 0;
            if (k == std::string_view::npos || !ganz(w.substr(0, k), m))
                return fehler("bad --chain (MODE:v0,v1,...)");
            const auto werte = liste(w.substr(k + 1), ok);
            if (!ok || werte.size() > static_cast<size_t>(ebenenZahl))
                return fehler("bad --chain delays");
            kette.modus = static_cast<KettenModus>(m);
            for (size_t e = 0; e < werte.size(); ++e)
                kette.versatz[e] = static_cast<uint8_t>(werte[e]);
        }
        else
            return fehler("unknown or malformed option");
    }
    bild->basis = vorlage;
    // Must follow the copy of vorlage, which would overwrite the bits. A chain that gueltig
    // rejects is written as 0 without an error. The sections below copy vorlage, so they do not
    // receive these bits.
    kettenBitsSetzen(bild->basis, kette.gueltig() ? kette.packen() : 0);
    // --sections may be outside 0..64 on purpose: followers must cope with it.
    bild->abschnittZahl = static_cast<int32_t>(abschnitte);
    // Only the entries really filled are limited to the array; abschnittZahl keeps the requested
    // number.
    const long long echt = abschnitte < 0 ? 0 : (abschnitte > busAbschnittMax ? busAbschnittMax : abschnitte);
    for (long long i = 0; i < echt; ++i)
    {
        bild->abschnitte[i] = vorlage;
        bild->abschnitte[i].beginn = alle * static_cast<double>(i + 1);
        // Each section moves the root up seven steps modulo 12: from root 0 the sections get 7, 2,
        // 9 and so on. With the default spacing of 4 they begin at 4, 8, 12.
        bild->abschnitte[i].grundton = static_cast<int32_t>((vorlage.grundton + 7 * (i + 1)) % 12);
    }
    bild->herzschlagMs = herz;
    BusPlatz* ziel = busPlatz(kopf, kanal);
    busSchreiben(ziel, bild.get());
    herzschlagSetzen(ziel, herz);
    // The octave is set through kopf and the channel, apart from the slot image. Clamping happens
    // before the cast to int, so a huge value ends at 3 instead of wrapping.
    oktaveSetzen(kopf, kanal, static_cast<int>(oktave < -3 ? -3 : (oktave > 3 ? 3 : oktave)));
    std::printf("channel %c written: sequenz %u generation %u\n", 'A' + kanal, sequenzLesen(ziel), ziel->generation);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> a(argv + 1, argv + argc);
    if (a.size() >= 2 && a[0] == "--name")
    {
        // Has to run before busName and leiterBus are called, so the chosen name is in place when
        // they need it. --name is recognised only as the first argument.
        setenv("VYX_LEITERBUS_NAME", std::string(a[1]).c_str(), 1);
        a.erase(a.begin(), a.begin() + 2);
    }
    if (a.empty())
        return fehler("usage: vyxbus [--name N] dump|write|beat|remove ...");
    if (a[0] == "remove")
    {
        // Handled before leiterBus, so removing does not map the section first.
        busEntfernen(busName());
        return 0;
    }
    BusKopf* kopf = leiterBus();
    if (kopf == nullptr)
        return fehler("cannot map the leader bus");
    if (a[0] == "dump")
    {
        int nur = -1;
        // Without a channel, or with "all", the assignment is skipped and nur stays -1, which dump
        // takes as every channel; a -1 from kanalVon is an error instead.
        if (a.size() >= 2 && a[1] != "all" && (nur = kanalVon(a[1])) < 0)
            return fehler("channel must be A..D");
        return dump(kopf, nur);
    }
    if (a[0] == "write" && a.size() >= 2)
    {
        const int k = kanalVon(a[1]);
        if (k < 0)
            return fehler("channel must be A..D");
        return schreiben(kopf, k, {a.begin() + 2, a.end()});
    }
    if (a[0] == "beat" && a.size() == 3)
    {
        const int k = kanalVon(a[1]);
        double sekunden = 0;
        if (k < 0 || !zahl(a[2], sekunden) || sekunden < 0)
            return fehler("usage: beat A..D SECONDS");
        // Fractions count down to the millisecond: 0.5 runs for 500 ms, and 0 ends without setting
        // a heartbeat.
        const int64_t ende = jetztMs() + static_cast<int64_t>(sekunden * 1000.0);
        while (jetztMs() < ende)
        {
            // Renews only the heartbeat, about every 10 ms, and leaves the slot's other content to
            // earlier writes. After the loop the last value stays and starts to age.
            herzschlagSetzen(busPlatz(kopf, k), jetztMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    // Also reached by known commands with the wrong number of arguments, such as beat without
    // SECONDS.
    return fehler("usage: vyxbus [--name N] dump|write|beat|remove ...");
}
