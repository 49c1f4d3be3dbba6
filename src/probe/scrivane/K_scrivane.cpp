/*
 * Stands between the host, the page and the sound engine behind dsp. Parameters and audio pass
 * through to the engine, with values that are not finite and repeated work selections held back.
 * Text commands arrive through extra or hostDatei and meet in ausfuehren, which passes them to the
 * engine, the view flags, the folder thread or the analysis. The page polls anzeigeJson, which
 * sends the cell table in full only if its hash has changed or a view command asked for it, and
 * otherwise just says that it is the same.
 */
#include "K_scrivane.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include "ScrivaneParameter.h"
#include "ZellTabelle.h"
#include "modul/JsonText.h"
#include "modul/TextZahl.h"

namespace vyxvst
{
namespace
{
// Up to n numbers from the blank-separated words of s; missing or unreadable ones count as
// 0, and so does everything after the first word that is no number.
void zahlenLesen(const std::string& s, double* aus, int n)
{
    for (int i = 0; i < n; ++i) aus[i] = 0;
    size_t a = 0;
    for (int i = 0; i < n; ++i)
    {
        while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
        size_t e = a;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
        if (e == a) return;
        double v;
        if (!vyxquib::zahlLesen(std::string_view(s).substr(a, e - a), v)) return;
        aus[i] = v;
        a = e;
    }
}

// The analysis message as the page shows it: quote and backslash escaped, control bytes
// dropped, everything beyond ASCII as \u escapes (the browser bridge keeps ASCII only).
void meldungAnhaengen(std::string& aus, const std::string& text)
{
    // The loop has no step of its own: naechstes reads a whole character and moves i past it.
    for (size_t i = 0; i < text.size();)
    {
        const auto c = vyxquib::json::detail::naechstes(text, i);
        if (c == '"' || c == '\\')
        {
            aus += '\\';
            aus += (char) c;
        }
        else if (c >= 0x20) vyxquib::json::asciiZeichen(aus, c);
    }
}
} // namespace

K_scrivane::K_scrivane()
    : KernInstrumentT(vyxquib::scrivaneErzeugen()),
      anzeigeTabelle(vyxquib::abzugGroesse, 0.0f),
      ordnerFaden([this](const std::string& pfad) { analyseStarten(pfad); })
{
    // Looked up once, since setzeParam compares against them on each call. befehl counts on the
    // six further arguments following ca0 directly, and istVerborgen on the command parameters
    // lying between cmd and cseq.
    idxWerk = dsp->paramIndex("werk");
    idxCmd = dsp->paramIndex("cmd");
    idxCa0 = dsp->paramIndex("ca0");
    idxCseq = dsp->paramIndex("cseq");
    idxAmode = dsp->paramIndex("amode");
    idxAhop = dsp->paramIndex("ahop");
}

K_scrivane::~K_scrivane()
{
    // The folder thread goes first, because its callback can start an analysis. The analysis
    // thread is then moved out under the lock but joined without it; joining while holding the
    // lock would hang if that thread still wanted it.
    ordnerFaden.anhalten();
    std::thread faden;
    {
        std::lock_guard<std::mutex> l(auftragSperre);
        faden = std::move(analyseFaden);
    }
    if (faden.joinable()) faden.join();
}

std::unique_ptr<Kern> K_scrivane::erzeugen() { return std::make_unique<K_scrivane>(); }

void K_scrivane::setzeParam(int index, float wert)
{
    // A value that is not finite never reaches a conversion or the engine.
    if (!std::isfinite(wert)) return;
    // Mode and hop are also kept in atomics, beside the engine's own copy, and still go on to the
    // engine below.
    if (index == idxAmode) analyseModus.store((int) std::lround(wert));
    if (index == idxAhop) analyseRahmenMs.store(wert);
    if (index == idxWerk)
    {
        // A repeated work number is dropped before it reaches the engine. presetGewaehlt and
        // ladeZustand note the number too, so a host that echoes it does not select the work again
        // over the state just loaded. NaN means that none is known yet.
        const float alt = letztesWerk.load();
        if (!std::isnan(alt) && alt == wert) return;
        letztesWerk.store(wert);
    }
    dsp->setzeParam(index, wert);
}

void K_scrivane::rechne(float* l, float* r, int n)
{
    // An offline render may block, so it waits until the work is ready and no block is computed
    // without it. In live operation this wait would stall the audio thread.
    if (offline.load(std::memory_order_relaxed))
        dsp->werkAbwarten();
    dsp->rechne(l, r, n);
}

bool K_scrivane::istVerborgen(int index) { return index == vyxquib::spTuning || (index >= idxCmd && index <= idxCseq); }

bool K_scrivane::istGanzzahlig(int index) { return dsp->paramArt(index) != vyxquib::paramStetig; }

void K_scrivane::presetGewaehlt(int index)
{
    // Noted before loading, so an echo of the same number that arrives meanwhile is already
    // dropped by setzeParam.
    letztesWerk.store((float) index);
    dsp->presetLaden(index);
}

std::string K_scrivane::zustand()
{
    std::string text;
    dsp->zustandText(text);
    return text + ordnerFaden.zustand();
}

void K_scrivane::ladeZustand(const std::string& text)
{
    // The folder thread takes its own part out of the text and returns the rest for the engine,
    // the reverse of how zustand joins them.
    const std::string eigen = ordnerFaden.zustandSetzen(text);
    dsp->zustandLaden(eigen);
    if (eigen.size() >= 7 && eigen.compare(0, 7, "VYXSC1 ") == 0)
    {
        double w[1];
        // Reads the word after the seven header characters: "VYXSC1 12 ..." yields 12. Only a
        // whole number within the range of works is noted; anything else leaves letztesWerk as it
        // was.
        zahlenLesen(eigen.substr(7, eigen.find(' ', 7) - 7), w, 1);
        if (w[0] >= 0 && w[0] < vyxquib::scrivaneWerke && w[0] == std::floor(w[0])) letztesWerk.store((float) w[0]);
    }
}

// The first number is the command code, which must round to 1 to 255, and the next seven are its
// arguments. Missing arguments count as 0, and a code outside the range drops the whole command.
void K_scrivane::befehl(const std::string& wert)
{
    double z[8];
    zahlenLesen(wert, z, 8);
    if (!(z[0] >= 0.5 && z[0] < 255.5)) return;
    const long c = std::lround(z[0]);
    // Arguments, code and counter belong together; the lock keeps two commands from mixing theirs.
    // The counter is written after the others, so by the time it changes they are in place.
    std::lock_guard<std::mutex> l(befehlSperre);
    for (int i = 0; i < 7; ++i) dsp->setzeParam(idxCa0 + i, (float) z[i + 1]);
    dsp->setzeParam(idxCmd, (float) c);
    // The counter differs from one command to the next, so a repeated command can still be told
    // apart. It wraps to 1 at 16000000, below 2^24, up to which a float holds each whole number
    // exactly.
    befehlZaehler = befehlZaehler >= 16000000 ? 1 : befehlZaehler + 1;
    dsp->setzeParam(idxCseq, (float) befehlZaehler);
    dsp->setzeParam(idxCmd, 0);
}

void K_scrivane::hostDatei(const std::string& name, const std::string& pfad)
{
    // A path from the host is registered as allowed first and then skips the check that extra
    // makes for commands from the page.
    seitenPfade.erlauben(pfad);
    ausfuehren(name, pfad);
}

void K_scrivane::extra(const std::string& name, const std::string& wert)
{
    // "mod" also comes on the audio thread: it carries no path and takes no lock.
    if (name != "mod" && !seitenPfade.befehlPruefen("scrivane", name, wert)) return;
    ausfuehren(name, wert);
}

// Common end point of both entries; it checks no paths itself, so callers must have done that. A
// dropped file comes back in here as "sample", which starts the analysis and marks the file in
// folder slot 0.
void K_scrivane::ausfuehren(const std::string& name, const std::string& wert)
{
    if (name == "cmd") befehl(wert);
    else if (name == "sicht")
    {
        double z[3];
        zahlenLesen(wert, z, 3);
        // Three flags: page visible, which table, which kind of display. "1 0 1" shows the first
        // table in the second kind. neuSenden then forces a full table, since the page may hold
        // none for this view.
        sichtbar.store(z[0] != 0);
        sichtTabelle.store(z[1] != 0);
        sichtArt.store(z[2] != 0);
        neuSenden.store(1);
    }
    else if (name == "mod")
    {
        // Also on the audio thread (the mod wheel): parsed in place, nothing allocated.
        double v = 0;
        // from_chars writes into v without a string copy or locale. Unreadable or non-finite input
        // sets the modulation to 0.
        const auto r = std::from_chars(wert.data(), wert.data() + wert.size(), v);
        dsp->setzeModulation(r.ec == std::errc() && std::isfinite(v) ? v : 0.0);
    }
    else if (name == "sample")
    {
        analyseStarten(wert);
        ordnerFaden.ordner().markieren(0, wert);
    }
    else if (name == "ordner") ordnerFaden.ordner().befehl(wert);
    else if (name == "abwurf")
        ordnerFaden.abwurf(wert, [this](const std::string& pfad) { ausfuehren("sample", pfad); }, "");
}

std::string K_scrivane::anzeigeJson()
{
    namespace json = vyxquib::json;
    using namespace vyxquib;
    if (sichtbar.load() == 0)
    {
        // A hidden page gets only the folder part, which spares computing the table. That part
        // starts with a comma, which substr(1) removes. If nothing is left to tell, the result is
        // an empty string.
        const std::string od = ordnerFaden.json();
        const std::string s = seitenPfade.jsonEinfuegen(od.empty() ? std::string("{}") : "{" + od.substr(1) + "}");
        return s == "{}" ? std::string() : s;
    }
    const int k = sichtTabelle.load() ? 1 : 0, art = sichtArt.load() ? 1 : 0;
    int nfr = 1;
    float fms = 10;
    std::string s;
    {
        std::lock_guard<std::mutex> l(tabellenSperre);
        dsp->tabelleKopieren(anzeigeTabelle.data(), &nfr, &fms);
        // The frame count goes into table indices below, so it is forced into the valid range
        // first.
        nfr = std::clamp(nfr, 1, rahmenMax);
        if (!std::isfinite(fms) || fms < 0) fms = 0;
        // The page gets 2 to 192 columns. Up to 192 frames each column is one frame; beyond that
        // the frames are sampled evenly, with the first and last included. A single frame fills
        // both columns.
        const int nc = std::clamp(nfr, 2, 192);
        const unsigned long long P = 0x100000001B3ull;
        // The hash takes in frame count, frame length, table and kind as well as the cells and the
        // mask, so a change in one of them triggers a full send.
        unsigned long long h = ((0x14650FB0739D0383ull ^ (unsigned long long) nfr) * P) ^ (unsigned long long) (art + 2 * k);
        h *= P;
        h = (h ^ (unsigned long long) (fms * 100.0f)) * P;
        std::string zeilen;
        zeilen.reserve(32 * (2 * (size_t) nc + 3));
        static const char* ziffern = "0123456789abcdef";
        for (int q = 0; q < zellZahl; ++q)
        {
            if (q) zeilen += ',';
            zeilen += '"';
            for (int j = 0; j < nc; ++j)
            {
                const int u = nfr > 1 ? (int) std::lround((double) j * (nfr - 1) / (nc - 1)) : 0;
                float v = anzeigeTabelle[(size_t) (art ? abzugVerhaeltnis(k, u, q) : abzugPegel(k, u, q))];
                if (!std::isfinite(v)) v = 0;
                float b;
                // Kind 0 is linear from 0 to 1. The other is logarithmic over ten octaves, from
                // 1/16 to 64: 1/16 gives 1, 1 gives 103 and 64 gives 255, while 0 is kept for
                // values below 0.0005.
                if (art == 0) b = std::round(v * 255);
                else b = v < 0.0005f ? 0 : std::round(1 + std::log2(std::max(v, 0.0625f) * 16) * 254 / 10);
                const int byte = (int) std::clamp(b, 0.0f, 255.0f);
                h = (h ^ (unsigned long long) (7 * (q * nc + j) + byte)) * P;
                zeilen += ziffern[byte >> 4];
                zeilen += ziffern[byte & 15];
            }
            zeilen += '"';
        }
        int maske[zellZahl];
        for (int i = 0; i < zellZahl; ++i)
        {
            const float m = anzeigeTabelle[(size_t) (abzugMaske + i)];
            maske[i] = (int) std::lround(std::isfinite(m) ? std::min(std::max(m, 0.0f), 1.0f) * 100 : 0.0f);
            h = (h ^ (unsigned long long) (maske[i] * 8 | i)) * P;
        }
        // Shortened so that the page's JavaScript can hold the number exactly; the comparison
        // below uses the full hash.
        const unsigned long long rev = h % 1000000007ull;
        // The exchange stands first so that a pending request is used up even when the hash has
        // changed as well.
        const bool voll = neuSenden.exchange(0) == 1 || h != letzteRev;
        s = "{\"rev\":" + std::to_string(rev);
        if (voll)
        {
            letzteRev = h;
            s += ",\"k\":" + std::to_string(k) + ",\"art\":" + std::to_string(art) + ",\"nfr\":" + std::to_string(nfr) + ",\"fms\":";
            json::fest(s, fms, 2);
            s += ",\"nc\":" + std::to_string(nc) + ",\"mask\":[";
            for (int i = 0; i < zellZahl; ++i) s += (i ? "," : "") + std::to_string(maske[i]);
            s += "],\"d\":[" + zeilen + "]";
        }
        else
            s += ",\"gleich\":1";
    }
    // The first two entries carry floats as raw bits; memcpy turns them back without breaking the
    // aliasing rules.
    int32_t bits[96] = {};
    dsp->anzeigeWerte(bits, 96);
    float pos, nv;
    std::memcpy(&pos, &bits[0], 4);
    std::memcpy(&nv, &bits[1], 4);
    s += ",\"pos\":";
    json::fest(s, std::isfinite(pos) ? pos : 0.0f, 2);
    s += ",\"nv\":" + std::to_string(std::isfinite(nv) ? (int) std::clamp(nv, 0.0f, 8.0f) : 0);
    s += ",\"busy\":" + std::to_string(beschaeftigt.load());
    s += ",\"st\":\"";
    meldungAnhaengen(s, statusMeldung());
    s += "\",\"stn\":" + std::to_string(statusZaehler.load());
    // Appended without a separator, as this part brings its own leading comma when it is not
    // empty.
    s += ordnerFaden.json();
    s += '}';
    return seitenPfade.jsonEinfuegen(std::move(s));
}

std::string K_scrivane::statusMeldung()
{
    // Returns a copy made under the lock, so the caller can escape the text while another thread
    // sets a new one.
    std::lock_guard<std::mutex> l(statusSperre);
    return statusText;
}

} // namespace vyxvst
