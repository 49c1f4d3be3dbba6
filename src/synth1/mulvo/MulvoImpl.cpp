// mulvo engine: parameters, input ring, note queue, 128-sample blocks, commands, state text.
#include "MulvoImpl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
inline int64_t rundenWeg(double x) { return (int64_t) (x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5)); }

// A control value as the core may take it: in its row's range, filter rows whole.
float reglerWert(int c, float wert)
{
    const MulvoRegler& r = mulvoRegler[c];
    float v = std::isfinite(wert) ? wert : r.anfang;
    // The wide clamp comes first so that the cast to an integer cannot overflow; the row's own
    // range is applied afterwards.
    if (c >= 8 && c <= 15) v = (float) rundenWeg(std::clamp(v, -1.0e6f, 1.0e6f));
    return std::clamp(v, r.min, r.max);
}

// "%.9g" without the locale: shortest of the 9-digit general form.
void zahlAnhaengen(std::string& aus, float v)
{
    // to_chars writes no terminating zero, so the end pointer it returns sets the length to
    // append.
    char puffer[32];
    auto r = std::to_chars(puffer, puffer + sizeof(puffer), v, std::chars_format::general, 9);
    aus.append(puffer, r.ptr);
}

inline bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
} // namespace

// Brings every parameter except the command to its default through setzeParam, so the defaults
// pass the same range checks as host values. The command row is left out because setting it runs a
// command instead of storing a value.
MulvoImpl::MulvoImpl()
    : ringLinks(new float[ringGroesse]()), ringRechts(new float[ringGroesse]()), werk(std::make_unique<MulvoWerk>())
{
    werk->fehlgriffe = &fehlgriffe;
    for (int i = 0; i < mulvoParamZahl; ++i)
        if (mulvoParameter[i].kernIndex != mulvoBefehl) setzeParam(i, mulvoParameter[i].standard);
    werk->zuruecksetzen();
}

MulvoImpl::~MulvoImpl() = default;

// An index outside the table is clamped to the nearest row, so the result is never null.
const ParamInfo* MulvoImpl::paramInfo(int i) { return &mulvoParameter[std::clamp(i, 0, mulvoParamZahl - 1)]; }

int MulvoImpl::paramIndex(const char* id)
{
    if (!id) return -1;
    for (int i = 0; i < mulvoParamZahl; ++i)
        if (std::strcmp(mulvoParameter[i].id, id) == 0) return i;
    return -1;
}

int MulvoImpl::paramArt(int i) { return (i >= 0 && i < mulvoParamZahl) ? mulvoParameter[i].art : 0; }

const char* const* MulvoImpl::paramWerte(int i) { return (i >= 0 && i < mulvoParamZahl) ? mulvoParameter[i].wertNamen : nullptr; }

// Restarts the output clock and drops queued events without playing them. The block size is
// ignored because blocks are always 128 samples. Setting ausPos to 128 marks the output block as
// used up, so the next rechne() computes a new one; uhr and blockStart must restart together
// because event times are compared against both.
void MulvoImpl::vorbereiten(int)
{
    werk->zuruecksetzen();
    ausPos = 128;
    uhr = 0;
    blockStart = 0;
    ereignisLesen = ereignisSchreiben = 0;
}

// Routes a value by the row's kernIndex: special codes have their own atomics, the others go
// range-checked into werte. Non-finite values and unknown indices change nothing.
void MulvoImpl::setzeParam(int i, float wert)
{
    if (i < 0 || i >= mulvoParamZahl || !std::isfinite(wert)) return;
    Steuerblock& s = werk->steuer;
    const int code = mulvoParameter[i].kernIndex;
    switch (code)
    {
        case mulvoLauf: s.laeuft.store(wert > 0.5f ? 1 : 0); return;
        case mulvoAusgang: s.ausgangDb.store(std::clamp(wert, -70.0f, 6.0f)); return;
        case mulvoAlleFilter: return;
        case mulvoTonFolgen: s.tonFolgen.store(wert > 0.5f ? 1 : 0); return;
        case mulvoModus: s.modus.store(wert > 0.5f ? 1 : 0); return;
        case mulvoBefehl: befehl(wert); return;
        default: break;
    }
    if (code < 0 || code >= mulvoReglerZahl) return;
    const float v = reglerWert(code, wert);
    s.werte[code].store(v);
    // Row 24 is stored twice, as a control value and as the freeze flag.
    if (code == 24) s.eingefroren.store(v > 0.5f ? 1 : 0);
}

// Counterpart of setzeParam. The all-filters row and the command keep no readable value, so they
// return false and leave *aus untouched.
bool MulvoImpl::leseParam(int i, float* aus)
{
    if (i < 0 || i >= mulvoParamZahl || !aus) return false;
    const Steuerblock& s = werk->steuer;
    switch (mulvoParameter[i].kernIndex)
    {
        case mulvoAlleFilter:
        case mulvoBefehl: return false;
        case mulvoLauf: *aus = s.laeuft.load() ? 1.0f : 0.0f; return true;
        case mulvoTonFolgen: *aus = s.tonFolgen.load() ? 1.0f : 0.0f; return true;
        case mulvoModus: *aus = s.modus.load() ? 1.0f : 0.0f; return true;
        case mulvoAusgang: *aus = s.ausgangDb.load(); return true;
        default: *aus = s.werte[mulvoParameter[i].kernIndex].load(); return true;
    }
}

// Builds the value that befehl() takes apart. The sequence is folded into 1..255, so folge 0 with
// code 2 gives 1 * 64 + 2 = 66, and folge 255 starts again at sequence 1.
int32_t MulvoImpl::befehlWert(uint32_t folge, int code)
{
    return (int32_t) ((folge % 255u + 1u) * 64u + (uint32_t) (code & 63));
}

void MulvoImpl::befehl(float wert)
{
    // Value = sequence x 64 + code. The sequence is small (1..255) and wraps, so every
    // command value stays exact through the host's normalised parameter. Each sequence
    // number acts once: a ramp or interpolated automation that sweeps through values
    // issues at most one command per sequence, and values without a sequence (below 64,
    // or above the wrapping range) are no commands.
    const double g = std::clamp((double) wert, -1.0, 16777215.0);
    // For example, 130 splits into sequence 2 (130 >> 6) and code 2 (130 & 63), which stores into
    // the first slot. A following 131 has the same sequence and is dropped.
    const int64_t a = rundenWeg(g);
    if (a <= 0) return;
    if (letzterBefehl.exchange(a) == a) return;
    const uint32_t folge = (uint32_t) (a >> 6);
    if (folge < 1 || folge > 255) return;
    if (letzteFolge.exchange(folge) == folge) return;
    befehlAusfuehren((int) (a & 63));
}

// Sets the same two markers that befehl() checks, but runs nothing. The sequence must be marked as
// well as the value, or a neighbouring value with the same sequence would still issue a command.
void MulvoImpl::befehlGesehen(float wert)
{
    if (!std::isfinite(wert)) return;
    const int64_t a = rundenWeg(std::clamp((double) wert, -1.0, 16777215.0));
    if (a <= 0) return;
    letzterBefehl.store(a);
    const uint32_t folge = (uint32_t) (a >> 6);
    if (folge >= 1 && folge <= 255) letzteFolge.store(folge);
}

// Skips the repeat checks of befehl(), so the same code can run twice in a row.
void MulvoImpl::befehlDirekt(int code)
{
    if (code <= 0 || code > 63) return;
    eigeneFolge.fetch_add(1);
    befehlAusfuehren(code);
}

// Code 1 asks for a reset, 2..17 store into slots 0..15 and 18..33 recall them; other codes do
// nothing. Code 5, for example, stores into slot 3, which is bit value 8 in the masks.
void MulvoImpl::befehlAusfuehren(int code)
{
    MulvoWerk& w = *werk;
    if (code == 1)
    {
        w.steuer.resetZahl.fetch_add(1);
    }
    else if (code >= 2 && code <= 17)
    {
        const int k = code - 2;
        // The bits are set only once a slot object exists, so a failed fetch leaves both masks as
        // they were.
        if (w.platzHolen(k, true))
        {
            w.platzMaske.fetch_or(1u << k);
            w.sichernAnfrage.fetch_or(1u << k);
        }
    }
    else if (code >= 18 && code <= 33)
    {
        w.abrufAnfragen(code - 18);
    }
}

// Queues input for blockRechnen(). A missing right channel copies the left, and a missing left
// channel counts as silence.
void MulvoImpl::eingang(const float* links, const float* rechts, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // One place stays free, because equal read and write positions mean an empty ring; it
        // therefore holds at most 65535 samples.
        const uint32_t naechste = (ringSchreiben + 1u) & 0xFFFFu;
        if (naechste == ringLesen) return;   // full: drop the rest of this call
        const float l = links ? links[i] : 0.0f;
        const float r = rechts ? rechts[i] : l;
        ringLinks[ringSchreiben] = l;
        ringRechts[ringSchreiben] = r;
        ringSchreiben = naechste;
    }
}

void MulvoImpl::eintragAnwenden(const Eintrag& e)
{
    if (e.taste >= 128) return;
    if (e.taste >= 16)
    {
        // Strength 0 is what a release passes on, so a note start with strength 0 is raised to 1.
        if (e.typ == 0) werk->note(e.taste, 0);
        else werk->note(e.taste, std::max<int>(e.staerke, 1));
        return;
    }
    if (e.typ != 0) werk->abrufAnfragen(e.taste);   // keys 0..15 recall snapshots
}

// Stamps the event with the running sample clock; a negative offset counts as zero. The two
// counters only grow between resets and are masked to index the 512 entries, so their difference
// is the fill level.
void MulvoImpl::ereignis(const NotenEreignis& e, int versatz)
{
    const Eintrag neu{uhr + std::max(versatz, 0), e.typ, e.a, e.b};
    if (ereignisSchreiben - ereignisLesen >= 512)
    {
        eintragAnwenden(ereignisse[ereignisLesen & 511]);   // never drop: the oldest plays early
        ++ereignisLesen;
    }
    ereignisse[ereignisSchreiben & 511] = neu;
    ++ereignisSchreiben;
}

// Serves any length n from fixed blocks of 128. With n = 200 and nothing left over, it computes
// two blocks, copies 128 and 72 samples, and leaves 56 for the next call.
void MulvoImpl::rechne(float* links, float* rechts, int n)
{
    DenormalSperre sperre;
    // allesAus() only raises a flag; the held keys and the queue are cleared here, before the next
    // block is computed. In modus 1 this also switches the run flag off.
    if (allesAusAnfrage.exchange(0))
    {
        ereignisLesen = ereignisSchreiben = 0;
        std::memset(werk->gehalten, 0, sizeof(werk->gehalten));
        werk->gehaltenZahl = 0;
        werk->steuer.impulsAnstehend.store(0.0f);
        if (werk->steuer.modus.load() == 1) werk->steuer.laeuft.store(0);
    }
    int fertig = 0;
    while (fertig < n)
    {
        if (ausPos >= 128)
        {
            blockRechnen();
            ausPos = 0;
        }
        const int m = std::min(n - fertig, 128 - ausPos);
        std::memcpy(links + fertig, ausLinks + ausPos, (size_t) m * sizeof(float));
        std::memcpy(rechts + fertig, ausRechts + ausPos, (size_t) m * sizeof(float));
        ausPos += m;
        fertig += m;
    }
    // Advanced only after the loop, so events sent before the next call are stamped from that
    // call's first sample.
    uhr += n;
}

void MulvoImpl::blockRechnen()
{
    MulvoWerk& w = *werk;
    float einL[128], einR[128];
    for (int i = 0; i < 128; ++i)
    {
        // When the ring runs dry, the rest of the block is filled with silence.
        if (ringLesen != ringSchreiben)
        {
            einL[i] = ringLinks[ringLesen];
            einR[i] = ringRechts[ringLesen];
            ringLesen = (ringLesen + 1u) & 0xFFFFu;
        }
        else einL[i] = einR[i] = 0.0f;
    }
    w.eingangSetzen(einL, einR);
    while (ereignisLesen != ereignisSchreiben)
    {
        const Eintrag& e = ereignisse[ereignisLesen & 511];
        // Events take effect at block starts: with blockStart 256, one stamped 300 is applied
        // before the whole block, and one stamped 384 waits. The loop stops at the first later
        // event, so entries behind it wait too.
        if (e.zeit >= blockStart + 128) break;
        eintragAnwenden(e);
        ++ereignisLesen;
    }
    double l[128], r[128];
    w.verarbeiten(l, r, 128);
    for (int i = 0; i < 128; ++i)
    {
        ausLinks[i] = (float) l[i];
        ausRechts[i] = (float) r[i];
    }
    blockStart += 128;
}

// Fills 33 slots with float bits, not integers; readers must reinterpret them. Eight status values
// come first, then the controls, so mulvoReglerZahl may not exceed 25. With too little room
// nothing is written and 0 is returned.
int MulvoImpl::anzeigeWerte(int32_t* aus, int kapazitaet)
{
    if (!aus || kapazitaet < 33) return 0;
    const MulvoWerk& w = *werk;
    float v[33];
    v[0] = (float) w.platzMaske.load();
    v[1] = (float) w.zuletztAbgerufen.load();
    v[2] = (float) w.abrufZahl.load();
    v[3] = (float) w.fehlerZahl.load();
    v[4] = w.spitzeLinks.load();
    v[5] = w.spitzeRechts.load();
    v[6] = (float) w.steuer.resetZahl.load();
    v[7] = (float) fehlgriffe.load();
    for (int c = 0; c < mulvoReglerZahl; ++c) v[8 + c] = w.steuer.werte[c].load();
    std::memcpy(aus, v, sizeof(v));
    return 33;
}

void MulvoImpl::zustandText(std::string& aus) { werk->platzText(aus); }

void MulvoImpl::zustandLaden(const std::string& text)
{
    // Text of 16384 bytes or more is ignored as a whole.
    if (text.size() >= 16384) return;
    werk->platzTextLaden(text);
}

// ---------------------------------------------------------------------------------------
// State text

void MulvoWerk::platzText(std::string& aus) const
{
    // Writes slots as number:value,value,... joined by semicolons, with slot numbers from 1. Slots
    // without a mask bit or an object are left out.
    aus.clear();
    const uint32_t maske = platzMaske.load();
    for (int n = 1; n <= plaetzeZahl; ++n)
    {
        const Momentaufnahme* p = plaetze[n - 1].load(std::memory_order_acquire);
        if (!(maske & (1u << (n - 1))) || !p) continue;
        if (!aus.empty()) aus += ';';
        char puffer[8];
        auto r = std::to_chars(puffer, puffer + sizeof(puffer), n);
        aus.append(puffer, r.ptr);
        aus += ':';
        for (int c = 0; c < mulvoReglerZahl; ++c)
        {
            if (c) aus += ',';
            zahlAnhaengen(aus, p->werte[c]);
        }
    }
}

// Reads the form platzText() writes, piece by piece, so a malformed piece is skipped without
// losing the others. If a slot number occurs twice, the first valid piece wins.
void MulvoWerk::platzTextLaden(const std::string& text)
{
    const char* p = text.data();
    const char* ende = p + text.size();
    while (p < ende)
    {
        const char* stueckEnde = std::find(p, ende, ';');
        const char* q = p;
        const char* doppel = std::find(q, stueckEnde, ':');
        // Moved on before any continue below, so a skipped piece cannot stall the loop.
        p = stueckEnde < ende ? stueckEnde + 1 : ende;
        if (doppel == stueckEnde) continue;
        // slot number: blanks, optional sign, digits
        while (q < doppel && leer(*q)) ++q;
        bool negativ = false;
        if (q < doppel && (*q == '+' || *q == '-')) negativ = *q++ == '-';
        int n = 0;
        bool ziffer = false;
        // The limit ends the loop after four significant digits at most, so n cannot overflow;
        // such large numbers fail the range check below.
        while (q < doppel && *q >= '0' && *q <= '9' && n < 1000)
        {
            n = n * 10 + (*q++ - '0');
            ziffer = true;
        }
        if (!ziffer || negativ || n < 1 || n > plaetzeZahl) continue;
        if (platzMaske.load() & (1u << (n - 1))) continue;   // a filled slot is never overwritten
        float werte[mulvoReglerZahl];
        const char* z = doppel + 1;
        bool gut = true;
        for (int c = 0; c < mulvoReglerZahl && gut; ++c)
        {
            while (z < stueckEnde && leer(*z)) ++z;
            // from_chars does not accept a leading plus sign.
            if (z < stueckEnde && *z == '+') ++z;
            float v = 0.0f;
            // A piece with too few values fails here on the empty rest; values beyond the last
            // control are ignored.
            auto r = std::from_chars(z, stueckEnde, v);
            if (r.ec != std::errc() || !std::isfinite(v)) gut = false;
            else
            {
                // Outside input: held in each control's range before it is kept.
                werte[c] = reglerWert(c, v);
                z = r.ptr;
                if (z < stueckEnde && *z == ',') ++z;
            }
        }
        if (!gut) continue;
        // Fetched only after all values have parsed, so a bad piece does not take up a slot.
        Momentaufnahme* platz = platzHolen(n - 1, false);
        if (!platz) continue;
        std::memcpy(platz->werte, werte, sizeof(werte));
        platz->belegt = 1;
        // The text carries control values only, no core state. The mask bit follows last, once the
        // slot's contents are complete.
        platz->mitZustand = 0;
        platzMaske.fetch_or(1u << (n - 1));
    }
}

} // namespace vyxquib

namespace vyxquib
{
std::unique_ptr<MulvoInstrument> mulvoErzeugen() { return std::make_unique<MulvoImpl>(); }
} // namespace vyxquib
