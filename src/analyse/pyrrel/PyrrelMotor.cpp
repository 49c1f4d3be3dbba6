// pyrrel engine control: parameters and programs, scales and key pitches, voices, the page
// command ring, the source hand-over and the reset.
#include "PyrrelMotor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modul/TextZahl.h"

namespace vyxpyrrel
{
namespace
{
// Step offsets in cents above the root. The period itself is not listed, so a table of seven
// entries has its eighth note one period up.
const float s0[] = {0, 100, 300, 500, 700, 800, 1000};
const float s1[] = {0, 200, 300, 500, 700, 800, 1000};
const float s2[] = {0, 200, 300, 500, 700, 800, 1100};
const float s3[] = {0, 100, 400, 500, 700, 800, 1000};
const float s4[] = {0, 200, 300, 500, 700, 900, 1000};
const float s5[] = {0, 200, 400, 500, 700, 900, 1100};
const float s6[] = {0, 100, 300, 500, 600, 800, 1000};
const float s7[] = {0, 120, 270, 670, 790};
const float s8[] = {0, 171.4f, 342.9f, 514.3f, 685.7f, 857.1f, 1028.6f};
const float s9[] = {0, 146.3f, 292.6f, 438.9f, 585.2f, 731.5f, 877.8f, 1024.1f, 1170.4f, 1316.7f, 1463.0f, 1609.3f, 1755.6f};
// The last number must equal the length of its step table, because eigeneSkalaLaden reads exactly
// that many entries through the bare pointer.
const PyrrelSkala skalen[skalenZahl] = {
    {"PHRYGIAN", 1200, s0, 7}, {"MINOR", 1200, s1, 7}, {"HARM MIN", 1200, s2, 7}, {"HIJAZ", 1200, s3, 7},
    {"DORIAN", 1200, s4, 7},   {"MAJOR", 1200, s5, 7}, {"LOCRIAN", 1200, s6, 7},  {"PELOG", 1200, s7, 5},
    {"7-EDO", 1200, s8, 7},    {"BOHLEN-P", 1902, s9, 13}};

// Start phases as fractions of a cycle, all different so that the seven unison copies do not begin
// in step.
const double phasenStart[7] = {0, 0.37, 0.71, 0.19, 0.83, 0.53, 0.09};
// Consecutive notes alternate in sign. The table must keep eight entries, because noteAn indexes
// it with notenZaehler & 7.
const float spreizungen[8] = {-0.5f, 0.5f, -0.25f, 0.25f, -0.66f, 0.66f, -0.12f, 0.12f};

// Using floor keeps negative input in range too: -0.25 gives 0.75.
double frac(double x) { return x - std::floor(x); }

// A whole number from a command value; non-numeric text reads as 0.
double zahlVon(const std::string& s)
{
    double v = 0;
    return vyxquib::zahlLesen(s, v) ? v : 0.0;
}
} // namespace

const PyrrelSkala& pyrrelSkala(int i) { return skalen[std::clamp(i, 0, skalenZahl - 1)]; }

// The order matters: vorbereiten ends in a reset that reads hold, the filter mode and the window
// sizes, so the parameters must already hold their defaults.
PyrrelMotor::PyrrelMotor()
    : kammRing{std::vector<float>(2048), std::vector<float>(2048)},
      stemL(stemRing), stemR(stemRing), subRing(ringLaenge), spektrumRing(1024),
      spektrumRahmen(1024), spektrumBetrag(513)
{
    for (int i = 0; i < paramZahl; ++i) blockWerte[i] = werte[i] = paramZeile(i).standard;
    quellenVorgaben(quellen);
    // The user slot starts as a copy of source 0 but marked not valid, so aktuelleQuelle keeps
    // returning source 0 until a file has been installed.
    nutzerQuelle = quellen[0];
    nutzerQuelle.gueltig = false;
    nutzerQuelle.setzeName("DROP WAV");
    neueQuelle = nutzerQuelle;
    // Partials 0 to 2 sit in the centre; from there the width grows with the index and the sign
    // alternates. k = 13 gives 11/22 with a minus, so -0.5, and full width is reached at k = 24.
    for (int k = 0; k < partialZahl; ++k)
        partialPan[k] = k <= 2 ? 0.0f : std::min((k - 2) / 22.0f, 1.0f) * ((k & 1) ? -1.0f : 1.0f);
    eigeneSkalaLaden();
    vorbereiten();
}

// ---- parameters ----

void PyrrelMotor::setzeParam(int index, float wert)
{
    if (index < 0 || index >= paramZahl) return;
    werte[index] = paramKlemmen(index, wert, werte[index]);
}

float PyrrelMotor::leseParam(int index) const { return index >= 0 && index < paramZahl ? werte[index].load() : 0.0f; }

void PyrrelMotor::presetWaehlen(int i)
{
    const auto& z = preset(i);
    for (int k = 0; k < paramZahl; ++k) werte[k] = paramKlemmen(k, z.werte[k], werte[k]);
    // Raised after the values are written, so a reader that sees the flag also finds the new
    // preset in place.
    tameZuruecksetzen.store(true);
}

void PyrrelMotor::transport(bool l, double t)
{
    laeuft = l;
    // An implausible or NaN tempo leaves the last good one standing, while the running state is
    // taken over regardless.
    if (t > 20.0 && t < 400.0) bpm = t;
}

// ---- scale ----

void PyrrelMotor::setzeSkala(int grundtonNote, const float* stufen, int zahl, float periode, double a4)
{
    eingabeNeu = true;
    // From here on the scale supplied by the caller has priority: a page "scale" command still
    // stores its index, but is not applied until setzeFolgeGrundton clears this flag.
    leiterAktiv.store(true);
    // The second modulo brings negative notes into 0 to 11: -3 becomes 9.
    grundton.store(((grundtonNote % 12) + 12) % 12);
    a4Hz = std::isfinite(a4) && a4 > 250.0 && a4 < 650.0 ? (float) a4 : 440.0f;
    periodeCent.store(std::isfinite(periode) && periode > 100.0f ? periode : 1200.0f);
    // At least one step must remain, since notenFrequenz divides by this count. A non-null stufen
    // must therefore hold at least one entry even when zahl is 0; a null pointer keeps the
    // previous steps.
    const int n = std::clamp(zahl, 1, stufenMax);
    stufenZahl.store(n);
    if (stufen)
        for (int s = 0; s < n; ++s) stufenCent[s] = std::isfinite(stufen[s]) ? stufen[s] : 0.0f;
    frequenzenNeu();
}

// Copies the table chosen by skala into the live scale. Sounding voices keep their pitch until the
// caller runs frequenzenNeu.
void PyrrelMotor::eigeneSkalaLaden()
{
    const auto& z = pyrrelSkala(skala.load());
    periodeCent.store(z.periode);
    stufenZahl.store(std::min(z.zahl, stufenMax));
    for (int s = 0; s < z.zahl; ++s) stufenCent[s] = z.stufen[s];
}

void PyrrelMotor::setzeFolgeGrundton(bool f, int g)
{
    eingabeNeu = true;
    folgen = f;
    leiterAktiv.store(false);
    a4Hz = 440.0f;
    grundton.store(((g % 12) + 12) % 12);
    // The steps have to be reloaded before the retune below, which reads them.
    eigeneSkalaLaden();
    frequenzenNeu();
}

float PyrrelMotor::notenFrequenz(float note, float bend) const
{
    const float a = a4Hz > 300.0f && a4Hz < 600.0f ? a4Hz : 440.0f;
    const float periode = periodeCent.load(std::memory_order_relaxed);
    const int zahl = stufenZahl.load(std::memory_order_relaxed);
    const int g = grundton.load(std::memory_order_relaxed);
    if (!std::isfinite(note)) note = 60.0f;
    if (!std::isfinite(bend)) bend = 0.0f;
    double f;
    // Only whole notes in a scale whose period is not an octave, with more than four steps, go
    // through the step table. Everything else is read as equal-tempered semitones, with any
    // fraction in the note taken as part of the pitch.
    if (std::abs(note - std::round(note)) < 1e-4f && std::abs(periode - 1200.0f) > 1.5f && zahl > 4)
    {
        // Keys count scale steps from g + 60, and floor keeps the step index positive below it.
        // With thirteen steps and g = 0, key 62 gives o = 0, s = 2, so 292.6 cents or about 309.8
        // Hz at a = 440; key 59 gives o = -1, s = 12, so -1902 + 1755.6 = -146.4 cents.
        const int d = (int) std::lround(note) - (g + 60);
        const int o = (int) std::floor((double) d / zahl);
        const int s = std::clamp(d - o * zahl, 0, zahl - 1);
        const double c = o * (double) periode + stufenCent[s] + (bend + bendHalbtoene) * 100.0;
        f = std::pow(2.0, c / 1200.0) * std::pow(2.0, (g + 60 - 69) / 12.0) * a;
    }
    else
        f = std::pow(2.0, (note + bend + bendHalbtoene - 69.0) / 12.0) * a;
    return (float) std::clamp(f, 18.0, 12000.0);
}

// Recomputes the target pitch of active voices after a change of scale or global bend. The stored
// note keeps its fractional offset and each voice keeps its own bend; freqJetzt is left alone.
void PyrrelMotor::frequenzenNeu()
{
    for (auto& v : stimmen)
        if (v.aktiv) v.freqHz = notenFrequenz(v.note, v.bendHalbtoene);
}

// ---- notes ----

void PyrrelMotor::ereignis(const vyxquib::NotenEreignis& e)
{
    eingabeNeu = true;
    switch (e.typ)
    {
        case 1: noteAn(e.a, e.b / 127.0f, std::isfinite(e.wert) ? e.wert : 0.0f); break;
        case 0: noteAus(e.a); break;
        case 4:
            // The two 7-bit halves form a 14-bit value centred on 8192: b = 64, a = 0 gives 0, and
            // both at 0 give -12 semitones.
            bendHalbtoene = ((e.b * 128 + e.a) - 8192) / 8192.0f * 12.0f;
            frequenzenNeu();
            break;
        case 5:
            // Both controllers and notenDruck write the same modulation value, so the latest one
            // wins.
            if (e.a == 1 || e.a == 74) modulation = e.b / 127.0f;
            break;
        default: break;
    }
}

// Starts a note. In mono mode voice 0 is reused and may continue legato; otherwise a free voice is
// taken, or the least important one is stolen and replaced by a fresh one.
void PyrrelMotor::noteAn(int taste, float anschlag, float versatz)
{
    eingabeNeu = true;
    taste = std::clamp(taste, 0, 127);
    // The voice's own bend starts at zero, but notenFrequenz still adds the global bend, so a note
    // struck while the wheel is held is in tune with the others.
    const float f = notenFrequenz((float) taste + versatz, 0.0f);
    const float v = std::clamp(std::isfinite(anschlag) ? anschlag : 0.05f, 0.05f, 1.0f);
    auto phasenSetzen = [](PyrrelStimme& s, int k, int welle) {
        // The voice index shifts the start phases so that voices differ: voice 2, copy 1 starts at
        // 0.26 + 0.37 = 0.63.
        for (int u = 0; u < 7; ++u) s.unisonPhase[u] = s.syncPhase[u] = frac(k * 0.13 + phasenStart[u]);
        for (int j = 0; j < partialZahl; ++j)
            s.partiale.phase[j] = welle == 0 && (obertonNummern[j] & 1) ? M_PI : 0.0;
        s.partiale.seitSetzen = 0;
        s.partiale.laufendeGruppen = 0;
        // No pitch from notenFrequenz can equal -1, as its results lie between 18 and 12000.
        s.merkF = -1.0f;
    };
    const int welle = (int) std::lround(werte[p::osc_wave]);
    if (werte[p::mono] >= 0.5f)
    {
        PyrrelStimme& s = stimmen[0];
        // Legato needs the previous key still down and the voice audible. Phases, envelope time
        // and freqJetzt then carry on and only the target pitch moves; otherwise the voice
        // restarts below.
        const bool legato = s.aktiv && s.gedrueckt && s.pegel > 0.08f;
        const float altPegel = s.pegel;
        s.gedrueckt = true;
        s.taste = taste;
        s.aktiv = true;
        s.bendHalbtoene = 0;
        s.druck = 0;
        s.spreizung = 0;
        s.note = (float) taste + versatz;
        s.freqHz = f;
        s.anschlag = v;
        if (legato)
            s.impuls = std::max(0.72f, s.impuls);
        else
        {
            // The sub phase is about to jump to 0, so the sub's momentary value is handed to a
            // fade-out slot first. Phase 0.25, level 0.5 and sub 0.8 give 1 * 0.5 * 0.8 * 0.45 =
            // 0.18.
            if (altPegel > 0.005f)
                auslaeufe[0] = {true, (float) std::sin(2.0 * M_PI * s.subPhase) * altPegel * werte[p::sub] * 0.45f, 0.0f, 1.0f / 192.0f};
            s.impuls = 1;
            s.einblenden = 0;
            s.anschlagHp = s.funkelHp4 = s.funkelHp2 = Svf();
            s.freqJetzt = f;
            s.zeit = s.loslassZeit = s.pegel = 0;
            s.subPhase = 0;
            s.anschlagPos = 0;
            s.anschlagFertig = false;
            // The same start phases as phasenSetzen would give voice 0. The voice object is not
            // replaced here, so whatever must restart is reset by hand.
            for (int u = 0; u < 7; ++u) s.unisonPhase[u] = s.syncPhase[u] = phasenStart[u];
            for (int j = 0; j < partialZahl; ++j)
                s.partiale.phase[j] = welle == 0 && (obertonNummern[j] & 1) ? M_PI : 0.0;
            s.partiale.seitSetzen = 0;
            s.partiale.laufendeGruppen = 0;
            s.merkF = -1.0f;
        }
        for (int k = 1; k < stimmenZahl; ++k) stimmen[k].gedrueckt = false;
        return;
    }
    int k = -1;
    for (int i = 0; i < stimmenZahl && k < 0; ++i)
        if (!stimmen[i].aktiv) k = i;
    if (k < 0)
    {
        float best = 1e9f;
        for (int i = 0; i < stimmenZahl; ++i)
        {
            // A held key adds 0.5, so released voices tend to go first: released at 0.4 is taken
            // before held at 0.2, which weighs 0.7. A loud tail at 0.9 still outlasts that held
            // voice.
            const float w = (stimmen[i].gedrueckt ? 0.5f : 0.0f) + stimmen[i].pegel;
            if (w < best)
            {
                best = w;
                k = i;
            }
        }
        const PyrrelStimme& alt = stimmen[k];
        // With every slot busy the stolen voice's sub remainder is simply dropped.
        for (auto& a : auslaeufe)
            if (!a.aktiv)
            {
                a = {true, (float) std::sin(2.0 * M_PI * alt.subPhase) * alt.pegel * werte[p::sub] * 0.35f, 0.0f, 1.0f / 192.0f};
                break;
            }
    }
    PyrrelStimme& s = stimmen[k];
    // alt refers to this same voice, so its remainder has to be captured before this line wipes
    // it.
    s = PyrrelStimme();
    s.aktiv = s.gedrueckt = true;
    s.taste = taste;
    s.note = (float) taste + versatz;
    s.freqJetzt = s.freqHz = f;
    s.anschlag = v;
    s.impuls = 1;
    s.spreizung = spreizungen[notenZaehler & 7];
    phasenSetzen(s, k, welle);
    ++notenZaehler;
}

void PyrrelMotor::noteAus(int taste)
{
    eingabeNeu = true;
    // Releases every held voice on this key and records the level reached at that moment. In mono
    // mode voice 0 carries only the latest key, so letting go of an earlier one does not stop it.
    for (auto& s : stimmen)
        if (s.aktiv && s.gedrueckt && s.taste == taste)
        {
            s.loslassPegel = s.pegel;
            s.gedrueckt = false;
            s.loslassZeit = 0;
        }
}

void PyrrelMotor::notenBend(int taste, float halbtoene)
{
    eingabeNeu = true;
    if (!std::isfinite(halbtoene)) return;
    // Released voices still follow the bend while they ring out, as only aktiv is checked.
    for (auto& s : stimmen)
        if (s.aktiv && s.taste == taste)
        {
            s.bendHalbtoene = std::clamp(halbtoene, -48.0f, 48.0f);
            s.freqHz = notenFrequenz(s.note, s.bendHalbtoene);
        }
}

void PyrrelMotor::notenDruck(int taste, float wert)
{
    eingabeNeu = true;
    const float w = std::isfinite(wert) ? std::clamp(wert, 0.0f, 1.0f) : 0.0f;
    for (auto& s : stimmen)
        if (s.aktiv && s.taste == taste) s.druck = w;
    // Pressure also drives the engine-wide modulation, even when no voice plays this key.
    modulation = w;
}

// ---- page commands ----

bool PyrrelMotor::befehlEinreihen(int art, int taste, float wert)
{
    // Ring for one writer and one reader. The counters run on and are masked only for indexing, so
    // befehlZahl must be a power of two. The acquire pairs with the reader's release, so a slot is
    // refilled only after it has been read; a full ring refuses the command.
    const int s = schreibZaehler.load(std::memory_order_relaxed);
    if (s - leseZaehler.load(std::memory_order_acquire) >= befehlZahl) return false;
    befehle[s & (befehlZahl - 1)] = {art, taste, wert};
    // Published last, so the reader never sees a slot that is still being filled.
    schreibZaehler.store(s + 1, std::memory_order_release);
    return true;
}

void PyrrelMotor::befehl(const std::string& name, const std::string& wert)
{
    if (name == "note_on")
    {
        // The form is "key:velocity": "60:0.8" plays key 60 at 0.8, and without a colon the
        // velocity is 0.9.
        const size_t k = wert.find(':');
        const int taste = (int) std::clamp(std::trunc(zahlVon(wert.substr(0, k))), 0.0, 127.0);
        const float v = k == std::string::npos ? 0.9f : (float) std::clamp(zahlVon(wert.substr(k + 1)), 0.05, 1.0);
        befehlEinreihen(1, taste, v);
    }
    else if (name == "note_off")
        befehlEinreihen(2, (int) std::clamp(std::trunc(zahlVon(wert)), 0.0, 127.0), 0);
    else if (name == "pitch_bend")
        befehlEinreihen(3, 0, (float) zahlVon(wert));
    else if (name == "all_off")
        befehlEinreihen(4, 0, 0);
    else if (name == "clear_stem")
    {
        befehlEinreihen(5, 0, 0);
        // The engine clears hold itself when the command is processed; this tells the listener, if
        // one is set, right away.
        if (paramMelden) paramMelden(p::hold, 0.0f);
    }
    else if (name == "scale")
    {
        // The index is the message thread's; the audio thread applies it from the ring.
        skala.store((int) std::clamp(std::trunc(zahlVon(wert)), 0.0, (double) skalenZahl - 1));
        befehlEinreihen(6, 0, 0);
    }
}

void PyrrelMotor::befehleAbarbeiten()
{
    // The flag is taken down before the lock is tried and put back on failure, so a source
    // installed in between is not lost.
    if (neueQuelleDa.exchange(false))
    {
        // Never wait here: a busy lock leaves the source for the next block.
        std::unique_lock<std::mutex> l(quellenSperre, std::try_to_lock);
        if (l.owns_lock())
        {
            nutzerQuelle = neueQuelle;
            ++quellenStand;
        }
        else neueQuelleDa.store(true);
    }
    // The end is fixed once: commands arriving during the loop wait for the next call, which
    // bounds the work done here.
    const int bis = schreibZaehler.load(std::memory_order_acquire);
    int i = leseZaehler.load(std::memory_order_relaxed);
    for (; i != bis; ++i)
    {
        const PyrrelBefehl b = befehle[i & (befehlZahl - 1)];
        switch (b.art)
        {
            case 1: noteAn(b.taste, b.wert, 0.0f); break;
            case 2: noteAus(b.taste); break;
            case 3:
                bendHalbtoene = std::isfinite(b.wert) ? std::clamp(b.wert, -24.0f, 24.0f) : 0.0f;
                frequenzenNeu();
                break;
            case 4:
                for (auto& s : stimmen)
                    if (s.aktiv && s.gedrueckt) noteAus(s.taste);
                break;
            case 5:
                stemHalten = false;
                werte[p::hold] = 0;
                std::fill(stemL.begin(), stemL.end(), 0.0f);
                std::fill(stemR.begin(), stemR.end(), 0.0f);
                stemUebersicht.erneuern = true;
                break;
            case 6:
                // Calling it with the current values reloads the newly chosen scale and retunes
                // the voices. A scale set through setzeSkala is left in force.
                if (!leiterAktiv.load()) setzeFolgeGrundton(folgen, grundton.load());
                break;
            default: break;
        }
    }
    leseZaehler.store(i, std::memory_order_release);
}

// ---- sources ----

void PyrrelMotor::quelleInstallieren(const PyrrelQuelle& q)
{
    {
        std::lock_guard<std::mutex> l(quellenSperre);
        neueQuelle = q;
        neueQuelle.gueltig = true;
        ladeText = q.name;
    }
    ladeStatus.store(2);
    // Set only after the copy is complete and the lock released, so the audio side can usually
    // take the source at its first try.
    neueQuelleDa.store(true);
}

void PyrrelMotor::setzeLadeStatus(int status, const std::string& text)
{
    {
        std::lock_guard<std::mutex> l(quellenSperre);
        ladeText = text;
    }
    ladeStatus.store(status);
}

const PyrrelQuelle& PyrrelMotor::aktuelleQuelle() const
{
    const int q = std::clamp((int) std::lround(werte[p::source]), 0, 6);
    // Position 6 is the user's file.
    if (q == 6) return nutzerQuelle.gueltig ? nutzerQuelle : quellen[0];
    return quellen[q];
}

// ---- reset ----

void PyrrelMotor::vorbereiten()
{
    std::fill(stemL.begin(), stemL.end(), 0.0f);
    std::fill(stemR.begin(), stemR.end(), 0.0f);
    // Set here only; allesAus clears the stem buffers but keeps this length.
    stemLaenge = 40800;
    const double c[8] = {71, 532.1858, 3606.5486, 24479.291, 200.43361, 1392.3539, 9434.203, M_PI * std::min(0.44 * 48000.0, 18900.0)};
    for (auto& s : schieber)
    {
        s = Schieber();
        for (int k = 0; k < 8; ++k)
        {
            // First-order allpass coefficient for a corner at c / pi Hz, with the rate fixed at
            // 48000. The last entry takes the smaller of 21120 and 18900 Hz; a corner at 12000 Hz
            // would give t = 1 and a = 0.
            const double t = std::tan(c[k] / 48000.0);
            s.glied[k].a = (float) ((t - 1.0) / (t + 1.0));
        }
    }
    allesAus();
}

// Silences the engine and restarts it from the current parameters, which are left untouched.
// Commands still waiting in the ring are not discarded.
void PyrrelMotor::allesAus()
{
    for (auto& s : stimmen) s = PyrrelStimme();
    for (auto& a : auslaeufe) a = PyrrelAuslauf();
    renderZuruecksetzen();
    notenZaehler = 0;
    modulation = 0;
    // The stem state jumps straight to what the hold parameter says instead of blending towards
    // it.
    stemHalten = werte[p::hold] >= 0.5f;
    stemMisch = stemHalten ? 1.0f : 0.0f;
    std::fill(stemL.begin(), stemL.end(), 0.0f);
    std::fill(stemR.begin(), stemR.end(), 0.0f);
    latenzJetzt.store(latenzAusWerten());
}

void PyrrelMotor::renderZuruecksetzen()
{
    filterModus = std::clamp((int) std::lround(werte[p::flt_mode]), 0, 7);
    // Windows run from 1024 to 8192 here and from 512 to 2048 for tame. latenzAusWerten repeats
    // both formulas, so they must change together or the reported latency no longer fits.
    fokus.zuruecksetzen(1024 << std::clamp((int) std::lround(werte[p::focus_win]), 0, 3));
    fokusMisch = 1.0f;
    tame.zuruecksetzen(512 << std::clamp((int) std::lround(werte[p::tame_win]), 0, 2));
    tameMisch = 1.0f;
    // A fixed seed makes the random sequence the same after each reset.
    rauschZustand = 0x2468ace1u;
    bewegungPhase = sweepPhase = filterModPhase = 0;
    probenZaehler = 0;
    rasterPos = 0;
    eingabeNeu = true;
    dichte = 0;
    stimmZahlGlatt = 1;
    std::fill(std::begin(partialPegel), std::end(partialPegel), 0.0f);
    std::fill(std::begin(partialHuelle), std::end(partialHuelle), 0.0f);
    std::fill(std::begin(partialAmp), std::end(partialAmp), 0.0f);
    leitTonhoeheVorher = 110.0f;
    leitImpuls = 0;
    tiefsteTonhoehe = 110.0f;
    for (auto* z : {&gritBp, &hauptHp, &koerperHp, &formantBp[0], &formantBp[1], &fokusRegal, &fokusTief, &tasche, &erregerHp, &erregerBp,
                    &erregerHp2, &erregerHp3, &endHp})
        *z = SvfPaar();
    schieberHp[0] = schieberHp[1] = Svf();
    for (auto& k : filterZustand) k[0] = k[1] = k[2] = Svf();
    antrieb = AntriebKanaele();
    for (auto& k : kammRing) std::fill(k.begin(), k.end(), 0.0f);
    kammPos = 0;
    kammTief[0] = kammTief[1] = 0;
    fokusPhase = fokusPhase2 = 0;
    stemSchreibPos = stemStart = 0;
    stemUebersicht.erneuern = true;
    stemLesePos = 0;
    stemTonhoehe = 110;
    stemBlitz = 0;
    glitchPhase = 0;
    for (auto& s : schieber)
    {
        // Only the running state is cleared; the coefficient a was computed in vorbereiten and
        // must survive.
        for (auto& g : s.glied) g.x1 = g.y1 = 0;
        s.xVorher = 0;
        s.phase = 0;
    }
    std::fill(subRing.begin(), subRing.end(), 0.0f);
    subPos = 0;
    subVerzug = 0;
    dcEin[0] = dcEin[1] = dcAus[0] = dcAus[1] = 0;
    std::memset(ausgangRing, 0, sizeof ausgangRing);
    ausgangPos = 0;
    std::fill(spektrumRing.begin(), spektrumRing.end(), 0.0f);
    spektrumZaehler = spektrumSchreib = 0;
    std::fill(std::begin(spektrumGlatt), std::end(spektrumGlatt), -60.0f);
    lissPos = 0;
    korrelation = 0;
    anzeigeArbeit = PyrrelAnzeige();
    huellenKurve.gueltig = false;
}

// Sums the fixed output delay and N - 1 samples for each active stage. Focus mix 0.5 with window
// step 1 gives 2047, and tame with window step 0 adds 511. If only a sweep control is up, the
// focus stage counts as 2048 whatever its window setting.
int PyrrelMotor::latenzAusWerten() const
{
    const bool fokusAn = werte[p::focus_mix] > 0.002f || werte[p::sweep_depth] > 0.002f || werte[p::sweep_blur] > 0.002f;
    const bool tameAn = werte[p::tame_amt] > 0.002f || werte[p::tame_hold] >= 0.5f;
    const int fokusN = werte[p::focus_mix] > 0.002f ? 1024 << std::clamp((int) std::lround(werte[p::focus_win]), 0, 3) : 2048;
    const int tameN = 512 << std::clamp((int) std::lround(werte[p::tame_win]), 0, 2);
    return ausgangVerzug + (fokusAn ? fokusN - 1 : 0) + (tameAn ? tameN - 1 : 0);
}

} // namespace vyxpyrrel
