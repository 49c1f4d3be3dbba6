// PlekkaMotor: the leader bus read every block, and the instrument after plekka it plays.
#include "PlekkaMotor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace vyxplekka
{
namespace
{
bool einer(std::string_view name, std::initializer_list<const char*> namen)
{
    for (const char* n : namen)
        if (name == n) return true;
    return false;
}

// The integer after position i in text (skipping blanks); false when none follows.
bool zahlNach(std::string_view text, size_t i, long& aus)
{
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return false;
    // strtol needs a terminated string, which a view into the list does not promise, so up to 23
    // characters are copied out first.
    char puffer[24] = {};
    size_t n = 0;
    while (i < text.size() && n < sizeof puffer - 1 && (text[i] == '-' || (text[i] >= '0' && text[i] <= '9'))) puffer[n++] = text[i++];
    if (n == 0) return false;
    char* ende = nullptr;
    aus = std::strtol(puffer, &ende, 10);
    // A lone minus sign gets this far, but strtol consumes nothing of it and the result is false.
    return ende != puffer;
}

// Index of the first candidate parameter name that the entry holds, -1 when none.
int parameterSuchen(std::string_view eintrag, std::initializer_list<const char*> namen)
{
    // The order of the candidates decides, not their order in the entry: the first name that is
    // present with a readable index wins.
    for (const char* n : namen)
    {
        char muster[40];
        // The quotes make the whole name match, so "Tone" does not hit a longer name that merely
        // contains it.
        std::snprintf(muster, sizeof muster, "\"%s\"", n);
        const size_t p = eintrag.find(muster);
        if (p == std::string_view::npos) continue;
        // The index is the number right after the nearest opening bracket before the name:
        // [7,"Drive" gives 7.
        const size_t klammer = eintrag.rfind('[', p);
        long index = -1;
        if (klammer != std::string_view::npos && zahlNach(eintrag, klammer + 1, index)) return (int) index;
    }
    return -1;
}
} // namespace

// Decides whether the chosen channel has a live leader, keeps busKopie current and derives the
// octave and chain delay from it. Without a live leader the delay is 0.
void PlekkaMotor::busFolgen()
{
    vyxvst::BusKopf* kopf = busQuelle != nullptr ? busQuelle() : nullptr;
    const int k = std::clamp(kanal.load(std::memory_order_relaxed), 0, 3);
    bool lebt = false;
    if (kopf != nullptr && busKopie)
    {
        const vyxvst::BusPlatz* platz = vyxvst::busPlatz(kopf, k);
        if (vyxvst::leiterLebt(platz))
        {
            if (k != letzterKanal)
            {
                // Sequence numbers of two channels may happen to be equal, so the remembered one
                // is discarded to force a copy from the new channel.
                letzteSequenz = 0xFFFFFFFFu;
                letzterKanal = k;
            }
            // An unchanged sequence means the copy is still current, which saves copying the whole
            // slot.
            if (vyxvst::sequenzLesen(platz) == letzteSequenz && warLebendig) lebt = true;
            else
            {
                uint32_t seq = 0;
                if (vyxvst::busLesen(platz, busKopie.get(), &seq))
                {
                    letzteSequenz = seq;
                    lebt = true;
                }
                else
                    lebt = warLebendig;   // the previous copy stays in use
            }
        }
    }
    // This local hides the member of the same name, which delays the output; the value here ends
    // up in kettenVerzug.
    double verzug = 0.0;
    if (!lebt)
    {
        // Runs only on the change from live to lost. Clearing at each call would also wipe a scale
        // or chord that the host sets while no leader is there.
        if (warLebendig)
        {
            hostSkala = false;
            hostAkkordTasten.fill(0);
            hostAkkordGrundton = -1;
            hostAkkordZahl = 0;
            oktave = 0;
        }
        letzteSequenz = 0xFFFFFFFFu;
    }
    else
    {
        // Read from the bus itself rather than from the copy, so it is fresh even when the
        // sequence has not moved.
        oktave = vyxvst::oktaveLesen(kopf, k);
        const auto wort = vyxvst::Kettenwort::entpacken(vyxvst::kettenBitsVon(busKopie->basis));
        // The host hands no layer (-1): plekka plays harmony.
        const int ebene = (kettenEbene >= 0 && kettenEbene < vyxvst::ebenenZahl) ? kettenEbene : (int) vyxvst::Ebene::harm;
        verzug = vyxvst::kettenVerzug(wort, ebene, kettenPos, kettenZahl);
    }
    busLebt = warLebendig = lebt;
    kettenVerzug = verzug;
}

// Stays on the current channel while its heartbeat is fresh, otherwise moves to the lowest fresh
// one. With channel 2 stale and 0 and 3 fresh it picks 0; with none fresh the channel is left
// alone.
void PlekkaMotor::kanalWaehlen()
{
    vyxvst::BusKopf* kopf = busQuelle != nullptr ? busQuelle() : nullptr;
    if (kopf == nullptr) return;
    const int jetzt = std::clamp(kanal.load(std::memory_order_relaxed), 0, 3);
    const auto frisch = [&](int k) {
        const int64_t h = vyxvst::herzschlagLesen(vyxvst::busPlatz(kopf, k));
        return vyxvst::herzschlagLebt(h, vyxvst::jetztMs());
    };
    if (frisch(jetzt)) return;
    for (int k = 0; k < vyxvst::busKanalZahl; ++k)
        if (frisch(k))
        {
            kanal.store(k, std::memory_order_relaxed);
            return;
        }
}

// Releases the remote parameters by sending NaN, skipping roles without an index or with the
// marker -1 in fremdZuletzt. It addresses verknUid, so it must run before that is overwritten.
void PlekkaMotor::fremdFreigeben()
{
    for (int r = 0; r < 4; ++r)
    {
        if (fremdIdx[(size_t) r] >= 0 && fremdZuletzt[(size_t) r] >= 0.0f && fremdParameter && verknUid >= 0)
            fremdParameter(verknUid, fremdIdx[(size_t) r], std::numeric_limits<double>::quiet_NaN(), -1);
        fremdZuletzt[(size_t) r] = -1.0f;
    }
}

void PlekkaMotor::freigeben()
{
    if (verknArt != 0)
    {
        fremdFreigeben();
        if (hub) hub->setzeVerbunden(false);
        verknArt = 0;
        // With the uid gone, a later link to the same instrument looks its parameter indices up
        // again.
        verknUid = -1;
        verknName[0] = 0;
    }
    folgtOktave = stimmtSelbst = false;
}

void PlekkaMotor::hubAuffrischen()
{
    if (hub) hub->setzeKlang(ganz(pKlang), param(pDrive) / 100.0f, param(pStraff) / 100.0f);
}

// Finds the instrument to play by plain text search in a fixed buffer, which needs no allocation.
// verknArt becomes 0 for no link, 1 for the hub and 2 for an instrument with remote parameters.
void PlekkaMotor::verknuepfen()
{
    const int modus = ganz(pZiel);
    if (modus != 0 || !folgeListe)
    {
        freigeben();
        linkFach.schreiben(modus == 1 ? "MPE \xC2\xB7 CH 2-7" : modus == 2 ? "MIDI CH 1 + CC" : "EXTERNAL MPE");
        return;
    }
    const int laenge = folgeListe(liste.data(), (int) liste.size());
    if (laenge < 0) return;   // the host was busy: the link stays as it is
    const std::string_view text(liste.data(), (size_t) std::min(laenge, (int) liste.size()));

    // The first instrument after plekka: its entry, uid and name.
    size_t p = 0;
    long uid = -1;
    std::string_view name, eintrag;
    bool gefunden = false;
    while ((p = text.find("\"uid\":", p)) != std::string_view::npos)
    {
        // An entry reaches from one uid key to the next, so only a name and inst that follow their
        // uid are found. p is already past the key, so an unreadable uid just moves the search on.
        const size_t anfang = p;
        p += 6;
        long n = -1;
        if (!zahlNach(text, p, n)) continue;
        const size_t ende = std::min(text.find("\"uid\":", p), text.size());
        const std::string_view e = text.substr(anfang, ende - anfang);
        std::string_view nm;
        if (const size_t q = e.find("\"name\":\""); q != std::string_view::npos)
        {
            const size_t a = q + 8, b = e.find('"', a);
            if (b != std::string_view::npos) nm = e.substr(a, b - a);
        }
        long inst = 0;
        if (const size_t q = e.find("\"inst\":"); q != std::string_view::npos) zahlNach(e, q + 7, inst);
        if (inst == 1 || nm == "Shorrin")
        {
            uid = n;
            name = nm;
            eintrag = e;
            gefunden = true;
            break;
        }
    }
    if (!gefunden)
    {
        freigeben();
        linkFach.schreiben("EXT \xC2\xB7 MPE CH 2-7");
        return;
    }

    // Bruntar is in neither list, so both flags are false for it. The names in the second list are
    // all in the first as well.
    folgtOktave = einer(name, {"Rivolt", "Vesk", "Sefiro", "Parvex", "Stoquin", "Quadrev", "Harlune", "Dunvek", "Scrivane",
                               "Yorvald", "Grebbin", "Colvane", "Pyrrel", "Shorrin"});
    stimmtSelbst = einer(name, {"Sefiro", "Parvex", "Stoquin", "Quadrev", "Harlune", "Dunvek", "Scrivane", "Yorvald",
                                "Colvane", "Pyrrel", "Shorrin"});
    // name points into liste, which the next call refills, so the link keeps its own copy, cut to
    // 47 bytes.
    const auto nameMerken = [&] {
        const size_t n = std::min(name.size(), sizeof verknName - 1);
        std::memcpy(verknName, name.data(), n);
        verknName[n] = 0;
    };
    if (name == "Bruntar")
    {
        if (verknArt == 2)
        {
            // Has to come before verknUid changes, or the release would go to the new instrument.
            if (verknUid != (int) uid) fremdFreigeben();
            if (hub) hub->setzeVerbunden(false);
        }
        verknArt = 1;
        verknUid = (int) uid;
        nameMerken();
        if (hub)
        {
            hub->setzeVerbunden(true);
            hubAuffrischen();
        }
        linkFach.schreiben("LINKED: BRUNTAR (6-STR)");
        return;
    }
    if (verknArt == 1 && hub) hub->setzeVerbunden(false);
    // Skipped while the same instrument stays linked, so its indices and last values survive
    // repeated calls.
    if ((int) uid != verknUid || verknArt != 2)
    {
        if ((int) uid != verknUid) fremdFreigeben();
        if (hub) hub->setzeVerbunden(false);
        verknArt = 2;
        if ((int) uid != verknUid)
        {
            verknUid = (int) uid;
            // The array position is the role. A role with no matching name gets -1, which
            // fremdFreigeben passes over.
            fremdIdx[0] = parameterSuchen(eintrag, {"Strike Position", "Spot", "Color", "Filter Cutoff", "Cutoff", "Position"});
            fremdIdx[1] = parameterSuchen(eintrag, {"Damping Time", "Damp", "Decay", "Amp Decay"});
            fremdIdx[2] = parameterSuchen(eintrag, {"Hardness", "Tone", "Fold", "Bronze", "Filter Env"});
            fremdIdx[3] = parameterSuchen(eintrag, {"Drive", "Drive Amount", "Fold Drive", "Saturation"});
        }
        nameMerken();
    }
    char label[64] = "LINKED: VYX ";
    // The limit is the room left, not the buffer size: 12 characters of prefix and at most 47 of
    // name fit in 64.
    std::strncat(label, verknName, sizeof label - std::strlen(label) - 1);
    linkFach.schreiben(label);
}

} // namespace vyxplekka
