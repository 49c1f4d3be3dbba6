// What faces the outside: scales and the tuning master, the lattice and its lock-free handover,
// page commands, the state text and the status JSON.
#include "ColvaneMotor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "modul/JsonText.h"
#include "modul/VektorKlone.h"
#include "modul/TextZahl.h"
#include "mts/MtsBibliothek.h"

namespace colvane
{

// Steps are cents above the root in ascending order, and the pattern repeats after the period,
// which is 1902 cents for BOHLEN-P instead of 1200. A row's position is the number that scale_fb
// takes and the state text stores, so moving rows would make saved texts select another scale.
const Skala skalen[skalenZahl] = {
    {"MAJOR", 1200, 7, {0, 200, 400, 500, 700, 900, 1100}},
    {"MINOR", 1200, 7, {0, 200, 300, 500, 700, 800, 1000}},
    {"DORIAN", 1200, 7, {0, 200, 300, 500, 700, 900, 1000}},
    {"PHRYGIAN", 1200, 7, {0, 100, 300, 500, 700, 800, 1000}},
    {"HIJAZ", 1200, 7, {0, 100, 400, 500, 700, 800, 1000}},
    {"LYDIAN", 1200, 7, {0, 200, 400, 600, 700, 900, 1100}},
    {"HARM MIN", 1200, 7, {0, 200, 300, 500, 700, 800, 1100}},
    {"PELOG", 1200, 5, {0, 120, 270, 670, 790}},
    {"7-EDO", 1200, 7, {0, 171.4f, 342.9f, 514.3f, 685.7f, 857.1f, 1028.6f}},
    {"BOHLEN-P", 1902, 13, {0, 146.3f, 292.6f, 438.9f, 585.2f, 731.5f, 877.8f, 1024.1f, 1170.4f, 1316.7f, 1463.0f, 1609.3f, 1755.6f}},
};

const char* const wurzelNamen[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

namespace
{
// The words of a command value; numbers as a C scanner would read "%d" and "%f".
std::vector<std::string_view> worte(std::string_view s)
{
    // The words are views into the caller's text, so the list must not outlive it.
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < s.size())
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        const size_t a = i;
        while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        // With trailing blanks both loops end at the same place, and this test keeps an empty word
        // out of the list.
        if (i > a) w.push_back(s.substr(a, i - a));
    }
    return w;
}

// Reads the word as a floating number and cuts it towards zero, so "2.9" gives 2. The 1e9 limit
// keeps the cast inside the range of int, and on failure aus keeps its old value.
bool ganzLesen(std::string_view s, int& aus)
{
    double d = 0;
    if (!vyxquib::zahlLesen(s, d) || std::abs(d) > 1e9) return false;
    aus = (int) d;
    return true;
}

// std::to_chars ignores the locale, so the decimal sign is a point everywhere, and nine
// significant digits bring a float back exactly when the text is loaded.
void zahlAnhaengen(std::string& aus, double v)
{
    char b[64];
    const auto [e, f] = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 9);
    aus.append(b, f == std::errc() ? e : b);
}
} // namespace

// ---- scale ----

void ColvaneMotor::ladeEigeneSkala()
{
    const auto& s = skalen[std::clamp(skalaNr.load(std::memory_order_relaxed), 0, skalenZahl - 1)];
    // Compared before the fields are overwritten. The counter moves only on a real difference, so
    // repeated calls with the same scale keep the voices' remembered offsets.
    if (periodeCent != s.periode || stufenZahl != s.zahl || !std::equal(s.cent, s.cent + s.zahl, stufenCent)) ++skalaStand;
    periodeCent = s.periode;
    stufenZahl = s.zahl;
    std::copy(s.cent, s.cent + s.zahl, stufenCent);
}

void ColvaneMotor::skalaPflegen()
{
    // The exchange pairs with the release stores in befehl and ladeZustand, so the scale number
    // written before the flag is visible here. The flag is cleared even while an outside ladder is
    // active; the choice then waits in skalaNr until setzeFolgeGrundton(false, ...) loads it.
    if (skalaGewaehlt.exchange(false, std::memory_order_acq_rel) && !leiterAktiv)
    {
        ladeEigeneSkala();
        neuStimmen = true;
    }
    if (!folgen && !leiterAktiv) ladeEigeneSkala();
}

// Takes over a ladder from outside and sets leiterAktiv, which holds the own scale back until
// setzeFolgeGrundton is called with false. A null stufen keeps the stored steps while root, count
// and period still change; otherwise at least one value must be readable, since a count of 0 is
// raised to 1.
void ColvaneMotor::setzeSkala(int grundtonNote, const float* stufen, int zahl, float periode, double a4)
{
    zahl = std::clamp(zahl, 1, 72);
    // The negated comparison also catches NaN, which would pass a plain "periode <= 100".
    if (!(periode > 100.0f) || !std::isfinite(periode)) periode = 1200.0f;
    // The second modulo brings negative notes into range: -1 gives 11, not -1.
    const int wurzel = ((grundtonNote % 12) + 12) % 12;
    // Has to be worked out before the fields below are overwritten. A difference of up to half a
    // cent does not ask for retuning.
    bool anders = !leiterAktiv || wurzel != grundton || zahl != stufenZahl || std::abs(periode - periodeCent) > 0.5f;
    if (stufen != nullptr)
        for (int i = 0; i < zahl && !anders; ++i)
        {
            const float s = std::isfinite(stufen[i]) ? stufen[i] : 0.0f;
            anders = std::abs(s - stufenCent[i]) > 0.5f;
        }
    leiterAktiv = true;
    a4Hz = (a4 > 250.0 && a4 < 650.0) ? (float) a4 : 440.0f;
    grundton = wurzel;
    // any change at all (not only one past the half cent above) drops the voices' remembered offsets
    if (zahl != stufenZahl || periode != periodeCent) ++skalaStand;
    stufenZahl = zahl;
    periodeCent = periode;
    if (stufen != nullptr)
        for (int i = 0; i < zahl; ++i)
        {
            const float s = std::isfinite(stufen[i]) ? stufen[i] : 0.0f;
            if (s != stufenCent[i]) ++skalaStand;
            stufenCent[i] = s;
        }
    if (anders) neuStimmen = true;
}

// With f true the current steps stay as they are and just the root moves. With f false an outside
// ladder is dropped and the scale in skalaNr returns.
void ColvaneMotor::setzeFolgeGrundton(bool f, int g)
{
    folgen = f;
    grundton = std::clamp(g, 0, 11);
    if (!f)
    {
        // the own scale, not a fixed one: a loaded or chosen scale survives Follow and Root changes
        leiterAktiv = false;
        ladeEigeneSkala();
        neuStimmen = true;
    }
}

float ColvaneMotor::skalenAbweichung(float hz, float grundHz) const
{
    float c = 0;
    skalenAbweichungen(&hz, 1, grundHz, &c);
    return c;
}

// Gives the signed distance in cents from each frequency to its nearest scale step, positive when
// the step lies above. In MAJOR, 1230 cents over the root leaves 30 inside the period and yields
// -30. Eight values are worked on at a time, and frequencies under 12 Hz count as 12.
VYX_KLONE void ColvaneMotor::skalenAbweichungen(const float* hz, int n, float grundHz, float* cent) const
{
    using F8 = float __attribute__((vector_size(32)));
    using I8 = int32_t __attribute__((vector_size(32)));
    const float g = std::max(grundHz, 8.0f), P = std::max(periodeCent, 100.0f);
    for (int j = 0; j < n; j += 8)
    {
        const int m = std::min(8, n - j);
        F8 a {}, unten {};
        // In a last group of fewer than eight, the spare lanes stay zero; they are calculated
        // along but not written to cent.
        for (int l = 0; l < m; ++l) a[l] = 1200.0f * std::log2(std::max(hz[j + l], 12.0f) / g);
        const F8 q = a / P;
        for (int l = 0; l < 8; ++l) unten[l] = std::floor(q[l]);
        const F8 r = a - unten * P;   // the position inside the period
        // each candidate, octave below to octave above and step by step; a later one wins only
        // when strictly closer
        F8 best = F8 {} + 1e30f;
        // The neighbouring periods are needed near the edges: at 1190 cents in MAJOR the root of
        // the next period is 10 away, while the closest step inside is 90 away. On a tie the first
        // candidate stays, so 100 cents gives -100 and not +100.
        for (int i = -1; i <= 1; ++i)
            for (int s = 0; s < stufenZahl; ++s)
            {
                const F8 k = ((float) i * P + stufenCent[s]) - r;
                // Clearing the sign bit gives the absolute value of all lanes at once, and the
                // comparison yields a mask that picks lane by lane in the next line.
                const I8 naeher = (F8) ((I8) k & 0x7fffffff) < (F8) ((I8) best & 0x7fffffff);   // |k| < |best|
                best = naeher ? k : best;
            }
        // Without any steps best would still hold 1e30, so zero is written instead.
        for (int l = 0; l < m; ++l) cent[j + l] = stufenZahl < 1 ? 0.0f : best[l];
    }
}

// The flag is tested first, so mts is not touched unless mtsAngemeldet is set.
bool ColvaneMotor::hatMeister() const { return mtsAngemeldet && mts->hatMeister(); }

float ColvaneMotor::tonhoehe(int taste, int kanal, float versatz) const
{
    float c = (float) taste + versatz + radBend;
    // Snapping applies to notes without an offset of their own; a voice with a versatz keeps its
    // exact interval. A tuning master goes before the scale.
    if (param(pKeySnap) >= 0.5f && std::abs(versatz) < 0.0001f)
    {
        if (hatMeister())
            c += (float) mts->retuningHalbtoene(std::clamp(taste, 0, 127), kanal & 15);
        else if (stufenZahl > 0 && !(stufenZahl == 7 && std::abs(periodeCent - 1200.0f) <= 1.0f))
        {
            // The reference is the root nearest below or at a4Hz: root 9 gives a4Hz itself, root 0
            // nine semitones less. For a period other than 1200 this anchor decides where the
            // steps fall.
            const float h = skalenAbweichung(a4Hz * std::exp2((c - 69.0f) / 12.0f), a4Hz * std::exp2(((float) grundton - 9.0f) / 12.0f));
            // Cents become semitones. In PELOG on C with no bend, key 62 lies at 200 cents, the
            // nearest step at 270, so c becomes 62.7. Key 64 is 130 cents from its nearest step
            // and stays put.
            if (std::abs(h) < 85.0f) c += h / 100.0f;
        }
    }
    // The fine tuning is added after the snap; added earlier, it would be pulled back onto the
    // step.
    return a4Hz * std::exp2((c + feinHalbtoene.load(std::memory_order_relaxed) - 69.0f) / 12.0f);
}

// ---- page commands ----

void ColvaneMotor::befehl(const std::string& name, const std::string& wert)
{
    const auto w = worte(wert);
    // Puts a command into a ring of 32 slots with one writer and one reader. The slot is filled
    // before the release store of the index, so befehleAusfuehren cannot see a half-written entry.
    // With 31 commands waiting a new one is dropped. Two threads calling this at once could claim
    // the same slot.
    auto einreihen = [this](uint8_t art, int taste, float anschlag) {
        const int s = befehlSchreib.load(std::memory_order_relaxed);
        if (s - befehlLese.load(std::memory_order_acquire) >= 31) return;
        befehle[s & 31] = {art, taste, anschlag};
        befehlSchreib.store(s + 1, std::memory_order_release);
    };
    if (name == "settle") einreihen(3, 0, 0);
    else if (name == "all_off") einreihen(4, 0, 0);
    else if (name == "note_on" || name == "note_off")
    {
        int taste = 36;
        double vel = 0.8;
        // Missing or unreadable words fall back to key 36 and strength 0.8, so a note command is
        // queued even when its value is empty.
        if (!w.empty() && !ganzLesen(w[0], taste)) taste = 36;
        if (name == "note_on" && w.size() > 1 && !vyxquib::zahlLesen(w[1], vel)) vel = 0.8;
        taste = std::clamp(taste, 12, 108);
        if (name == "note_on") einreihen(1, taste, std::clamp((float) vel, 0.05f, 1.0f));
        else einreihen(2, taste, 0);
    }
    else if (name == "scale_fb")
    {
        int i = 0;
        if (w.empty() || !ganzLesen(w[0], i)) return;
        // The number goes first and the flag second; in the other order skalaPflegen could take
        // the flag and load the old scale.
        skalaNr.store(std::clamp(i, 0, skalenZahl - 1));
        skalaGewaehlt.store(true, std::memory_order_release);
    }
    else if (name == "lat_gain" || name == "lat_pin")
    {
        int i = 0;
        double v = 0;
        // Everything is checked before the lock, so an incomplete command changes nothing. The
        // index counts from 0: index 2 is the third partial.
        if (w.size() < 2 || !ganzLesen(w[0], i) || !vyxquib::zahlLesen(w[1], v) || i < 0 || i >= teiltonZahl) return;
        std::lock_guard<std::mutex> l(sperre);
        if (name == "lat_gain") gitterDb[i] = std::clamp((float) v, -18.0f, 12.0f);
        else gitterPin[i] = (int) v != 0 ? 1 : 0;
        // Called with sperre held, as at the other places that publish, because the sequence
        // counter allows one writer at a time.
        gitterVeroeffentlichen();
    }
    else if (name == "lat_preset")
    {
        // A missing or unknown name leaves the lattice alone. gitterVorgabe takes sperre itself,
        // and std::mutex cannot be locked twice by one thread, so it must not be held here.
        const std::string_view a = w.empty() ? std::string_view {} : w[0];
        if (a == "flat") gitterVorgabe(0);
        else if (a == "odd") gitterVorgabe(1);
        else if (a == "scoop") gitterVorgabe(2);
        else if (a == "pin") gitterVorgabe(4);
    }
}

// Runs the commands that were waiting on entry; those queued meanwhile are left for the next call,
// which bounds the loop.
void ColvaneMotor::befehleAusfuehren()
{
    int r = befehlLese.load(std::memory_order_relaxed);
    const int s = befehlSchreib.load(std::memory_order_acquire);
    for (; r != s; ++r)
    {
        const auto b = befehle[r & 31];
        vyxquib::NotenEreignis e;
        e.a = (uint8_t) b.taste;
        switch (b.art)
        {
            case 1:
                e.typ = 1;
                // The strength becomes a velocity from 1 to 127: 0.8 * 127 = 101.6 is cut to 101.
                e.b = (uint8_t) std::clamp((int) (b.anschlag * 127.0f), 1, 127);
                ereignis(e);
                break;
            case 2:
                e.typ = 0;
                e.b = 64;
                ereignis(e);
                break;
            case 3:
                rastenLoesen();
                break;
            case 4:
                for (auto& v : stimmen)
                    if (v.aktiv) loslassen(v);
                break;
            default: break;
        }
    }
    // Stored after the loop, because the release hands the slots back to the writer, which may
    // overwrite them from then on.
    befehlLese.store(r, std::memory_order_release);
}

// ---- lattice and fit ----

void ColvaneMotor::gitterVeroeffentlichen()
{
    // An odd counter means that a write is under way, an even one that the lattice is whole. The
    // caller holds sperre, so a plain load and store are enough to advance it.
    const uint32_t f = gitterFolge.load(std::memory_order_relaxed);
    gitterFolge.store(f + 1, std::memory_order_relaxed);
    // Keeps the values below from becoming visible ahead of the odd counter; a reader could
    // otherwise accept a mixture of old and new.
    std::atomic_thread_fence(std::memory_order_release);
    for (int k = 0; k < teiltonZahl; ++k)
    {
        gitterDbA[k].store(gitterDb[k], std::memory_order_relaxed);
        gitterPinA[k].store(gitterPin[k], std::memory_order_relaxed);
    }
    gitterFolge.store(f + 2, std::memory_order_release);
}

void ColvaneMotor::gitterUebernehmen()
{
    // A copy taken while the message thread writes is retried; after four tries the previous
    // lattice stays for this block rather than the audio thread waiting.
    float db[teiltonZahl];
    uint8_t pin[teiltonZahl];
    for (int versuch = 0; versuch < 4; ++versuch)
    {
        const uint32_t a = gitterFolge.load(std::memory_order_acquire);
        if (a & 1u) continue;
        for (int k = 0; k < teiltonZahl; ++k)
        {
            db[k] = gitterDbA[k].load(std::memory_order_relaxed);
            pin[k] = gitterPinA[k].load(std::memory_order_relaxed);
        }
        // Holds the copying before the second look at the counter. If the counter moved in
        // between, the copy may be mixed and is thrown away.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (gitterFolge.load(std::memory_order_relaxed) != a) continue;
        // The audio copy is touched only once the local one has proved whole.
        for (int k = 0; k < teiltonZahl; ++k)
        {
            if (db[k] != gitterDbAudio[k])
            {
                gitterDbAudio[k] = db[k];
                // The power is worked out just for gains that changed. Anything at or below -17.5
                // dB becomes true silence, whereas -18 dB taken literally would still leave a
                // factor of about 0.126.
                gitterLin[k] = db[k] <= -17.5f ? 0.0f : std::pow(10.0f, db[k] / 20.0f);
            }
            pinAudio[k] = pin[k];
        }
        return;
    }
}

// Rebuilds the whole lattice from 0 dB and no pins, so nothing of an earlier setting survives, and
// art 0 simply stays flat. The first two partials remain at 0 dB in every preset. With art 1,
// partial 5 gets +4.5 and partial 4 gets -11.
void ColvaneMotor::gitterVorgabe(int art)
{
    std::lock_guard<std::mutex> l(sperre);
    std::fill(std::begin(gitterDb), std::end(gitterDb), 0.0f);
    std::fill(std::begin(gitterPin), std::end(gitterPin), (uint8_t) 0);
    for (int k = 1; k <= teiltonZahl; ++k)
    {
        float& g = gitterDb[k - 1];
        switch (art)
        {
            case 1:
                if (k >= 3) g = (k % 2 == 1) ? 4.5f : -11.0f;
                break;
            case 2:
                if (k >= 3 && k <= 8) g = -6.5f;
                else if (k >= 9 && k <= 18) g = 3.5f;
                break;
            case 3:
                if (k >= 5) g = std::abs(std::sin((float) (k - 1) * 1.7f)) * 5.5f;
                break;
            case 4:
                if (k == 3 || k == 4 || k == 6 || k == 8 || k == 12)
                {
                    g = 3.5f;
                    gitterPin[k - 1] = 1;
                }
                break;
            default: break;
        }
    }
    gitterVeroeffentlichen();
}

void ColvaneMotor::setzeGitter(const float* db)
{
    std::lock_guard<std::mutex> l(sperre);
    // The finite test comes first because std::clamp lets NaN through. The pins are left as they
    // are.
    for (int k = 0; k < teiltonZahl; ++k) gitterDb[k] = std::isfinite(db[k]) ? std::clamp(db[k], -18.0f, 12.0f) : 0.0f;
    gitterVeroeffentlichen();
}

void ColvaneMotor::setzeFaktor(float f) { ausgabeFaktor.store(std::isfinite(f) ? std::clamp(f, 0.25f, 4.0f) : 1.0f); }

// The message is kept for status 3 and emptied for the others. Status 0 also forgets the label and
// the fine tuning, but not the lattice.
void ColvaneMotor::setzeFitStatus(int status, const std::string& meldung)
{
    std::lock_guard<std::mutex> l(sperre);
    fitZustand = status;
    fitMeldung = status == 3 ? meldung : std::string {};
    if (status == 0)
    {
        fitText.clear();
        feinHalbtoene.store(0.0f);
    }
}

// Gains, pins, factor, fine tuning and label change under one lock, so zustand and anzeigeJson see
// a fit either whole or not at all.
void ColvaneMotor::fitAnwenden(const float* gainsDb, const uint8_t* pins, float fein, const std::string& label)
{
    {
        std::lock_guard<std::mutex> l(sperre);
        for (int k = 0; k < teiltonZahl; ++k)
        {
            gitterDb[k] = std::isfinite(gainsDb[k]) ? std::clamp(gainsDb[k], -18.0f, 12.0f) : 0.0f;
            gitterPin[k] = pins[k] ? 1 : 0;
        }
        gitterVeroeffentlichen();
        ausgabeFaktor.store(1.0f);
        feinHalbtoene.store(std::isfinite(fein) ? std::clamp(fein, -0.5f, 0.5f) : 0.0f);
        fitText = label;
        fitMeldung.clear();
        fitZustand = 2;
    }
    // Raised last, so that whoever reacts to it finds the new lattice already published.
    neuStart.store(true);
}

int ColvaneMotor::fitStatus()
{
    std::lock_guard<std::mutex> l(sperre);
    return fitZustand;
}

std::string ColvaneMotor::fitLabel()
{
    std::lock_guard<std::mutex> l(sperre);
    return fitText;
}

// ---- state text ----

std::string ColvaneMotor::zustand()
{
    std::lock_guard<std::mutex> l(sperre);
    // Scale number, gains, pins, factor and the optional FIT part are written in the order in
    // which ladeZustand reads them; the values carry no names, so both must change together.
    std::string s = "COLVANELAT1 " + std::to_string(skalaNr.load());
    for (float g : gitterDb)
    {
        s += ' ';
        zahlAnhaengen(s, g);
    }
    for (uint8_t p : gitterPin) s += p ? " 1" : " 0";
    s += ' ';
    zahlAnhaengen(s, ausgabeFaktor.load());
    // The fine tuning travels with the label. A text without a label loads with a fine tuning of
    // 0.
    if (!fitText.empty())
    {
        s += " FIT \"";
        for (char c : fitText)
        {
            // Quotes and backslashes get a backslash in front, so a quote inside the label does
            // not end it on loading.
            if (c == '"' || c == '\\') s += '\\';
            s += c;
        }
        s += "\" ";
        zahlAnhaengen(s, feinHalbtoene.load());
    }
    return s;
}

void ColvaneMotor::ladeZustand(const std::string& text)
{
    if (text.empty()) return;
    // A reader that fails once fails for the rest of the text, as a stream would: a
    // truncated text keeps the values it no longer reaches.
    size_t pos = 0;
    bool gut = true;
    auto wort = [&](std::string_view& aus) {
        if (!gut) return false;
        while (pos < text.size() && std::isspace((unsigned char) text[pos])) ++pos;
        const size_t a = pos;
        while (pos < text.size() && !std::isspace((unsigned char) text[pos])) ++pos;
        aus = std::string_view(text).substr(a, pos - a);
        if (aus.empty()) gut = false;
        return gut;
    };
    // Reads the next word as a number. An unreadable word blocks all later reads through gut, so
    // the values after it cannot slip into the wrong fields.
    auto zahl = [&](double& aus) {
        std::string_view w;
        const size_t merk = pos;
        if (!wort(w)) return false;
        if (!vyxquib::zahlLesen(w, aus))
        {
            pos = merk;
            gut = false;
        }
        return gut;
    };
    std::string_view kopf;
    if (!wort(kopf) || kopf != "COLVANELAT1") return;

    double d = 0;
    if (zahl(d))
    {
        skalaNr.store(std::clamp((int) d, 0, skalenZahl - 1));
        skalaGewaehlt.store(true, std::memory_order_release);
    }
    std::lock_guard<std::mutex> l(sperre);
    for (float& g : gitterDb)
        if (zahl(d)) g = std::clamp((float) d, -18.0f, 12.0f);
    for (uint8_t& p : gitterPin)
        if (zahl(d)) p = (int) d != 0 ? 1 : 0;
    if (zahl(d)) ausgabeFaktor.store(std::clamp((float) d, 0.25f, 4.0f));

    // Unlike the lattice, the fit does not keep its old values: without a readable FIT part the
    // label ends up empty, the fine tuning 0 and the status 0.
    fitText.clear();
    double fein = 0;
    std::string_view w;
    const size_t merk = pos;
    if (wort(w) && w == "FIT")
    {
        while (pos < text.size() && std::isspace((unsigned char) text[pos])) ++pos;
        if (pos < text.size() && text[pos] == '"')
        {
            std::string label;
            bool zu = false;
            for (++pos; pos < text.size(); ++pos)
            {
                char c = text[pos];
                // A character after a backslash is taken as it stands, so an escaped quote does
                // not close the label.
                if (c == '\\' && pos + 1 < text.size()) c = text[++pos];
                else if (c == '"')
                {
                    zu = true;
                    ++pos;
                    break;
                }
                label += c;
            }
            // A label whose closing quote is missing is discarded, and no fine tuning is read
            // after it.
            if (zu)
            {
                fitText = label;
                if (!zahl(fein)) fein = 0;
            }
        }
    }
    else
        pos = merk;
    if (!std::isfinite(fein)) fein = 0;
    feinHalbtoene.store(std::clamp((float) fein, -0.5f, 0.5f));
    // A label of more than 192 bytes is dropped whole, and the status then becomes 0.
    if (fitText.size() > 192) fitText.clear();
    fitZustand = fitText.empty() ? 0 : 2;
    gitterVeroeffentlichen();
    neuStart.store(true);
}

// ---- status JSON ----

std::string ColvaneMotor::anzeigeJson()
{
    // Each block copies its data under its own lock and lets go before the text is built, so
    // neither lock is held during formatting and the two are never held together.
    ColvaneAnzeige a;
    {
        std::lock_guard<std::mutex> l(anzeigeSperre);
        a = anzeige;
    }
    float db[teiltonZahl];
    uint8_t pin[teiltonZahl];
    int status;
    std::string label, meldung;
    {
        std::lock_guard<std::mutex> l(sperre);
        meldung = fitMeldung;
        std::copy(std::begin(gitterDb), std::end(gitterDb), db);
        std::copy(std::begin(gitterPin), std::end(gitterPin), pin);
        status = fitZustand;
        label = fitText;
    }
    const int skala = std::clamp(skalaNr.load(), 0, skalenZahl - 1);
    namespace J = vyxquib::json;
    std::string s;
    s.reserve(2048);
    // Writes a comma after the value, whereas the direct J:: calls leave it to the literal that
    // follows. A new last field must not go through here, or the JSON would end in a comma.
    auto feld = [&](const char* n, double v, int stellen) {
        s += '"';
        s += n;
        s += "\":";
        J::fest(s, v, stellen);
        s += ',';
    };
    s += '{';
    feld("loopX", a.loopX, 3);
    feld("loopY", a.loopY, 3);
    feld("trip", a.trip, 3);
    feld("ret", a.ret, 3);
    feld("hit", a.hit, 3);
    feld("sc", a.sc, 3);
    s += "\"latched\":";
    J::ganz(s, a.latched);
    s += ",\"note\":";
    J::ganz(s, a.note);
    s += ',';
    feld("f0", a.f0, 2);
    s += "\"scRoot\":";
    J::ganz(s, std::clamp(a.grundton, 0, 11));
    s += ',';
    feld("scPeriod", a.periode, 1);
    s += "\"fbScale\":";
    J::ganz(s, skala);
    s += ",\"scLabel\":";
    J::text(s, std::string(wurzelNamen[std::clamp(a.grundton, 0, 11)]) + " " + (a.leiter ? "TESSICK" : skalen[skala].name));
    s += ",\"fitState\":";
    J::ganz(s, status);
    std::string sauber;
    for (char c : label)
        if ((unsigned char) c >= 32) sauber += c;
    s += ",\"fitLabel\":";
    J::text(s, sauber);
    s += ",\"fitMsg\":";
    J::text(s, meldung);
    s += ',';
    // A negative stellen writes whole numbers, and letzte leaves out the comma after the closing
    // bracket.
    auto liste = [&](const char* n, const float* v, int zahl, int stellen, bool letzte) {
        s += '"';
        s += n;
        s += "\":[";
        for (int i = 0; i < zahl; ++i)
        {
            if (i) s += ',';
            if (stellen < 0) J::ganz(s, (long long) v[i]);
            else J::fest(s, v[i], stellen);
        }
        s += letzte ? "]" : "],";
    };
    float pins[teiltonZahl];
    for (int k = 0; k < teiltonZahl; ++k) pins[k] = pin[k];
    liste("dc", a.dc, teiltonZahl, 1, false);
    liste("amp", a.amp, teiltonZahl, 3, false);
    liste("ping", a.ping, 6, 2, false);
    liste("uDb", db, teiltonZahl, 1, false);
    liste("uPin", pins, teiltonZahl, -1, false);
    liste("scCents", a.stufen, std::clamp(a.stufenZahl, 1, 36), 1, true);
    s += '}';
    return s;
}

} // namespace colvane
