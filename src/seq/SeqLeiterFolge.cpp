/*
 * Follows a leader's scale on the worker: a private snapshot of the bus channel is searched for
 * the section in force, and that section goes to the motor as word lists. busAbfrage polls the bus
 * and sends the present section; abschnittVorschau announces a coming one with a lead in ticks,
 * 192 to a quarter note. Both end in leiterSenden, which also publishes the scale through the
 * insert's atomics. What the script was last told is kept in ArbeiterZustand, and leiterWeg resets
 * it when following ends.
 */
#include "SeqLeiterFolge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ArbeiterZustand.h"
#include "host/ModulKatalog.h"
#include "SeqEinschub.h"
#include "SkalenKatalog.h"
#include "ZahlAlsText.h"

namespace vyxvst
{
namespace
{
// The count bounds the loops over stufenCent; 0 becomes 1, which leaves just the period to send.
int stufenGeklemmt(int32_t n) { return n < 1 ? 1 : (n > busStufenMax ? busStufenMax : n); }
// The remainder of a negative root is negative in C++, hence the second step: -1 gives 11.
int tonklasse(int32_t grundton) { return ((grundton % 12) + 12) % 12; }
} // namespace

SeqLeiterFolge::SeqLeiterFolge(SeqEinschub& einschub, ArbeiterZustand& zustand)
    : e(einschub), z(zustand), leseKopie(std::make_unique<BusPlatz>())
{
    std::memset(static_cast<void*>(leseKopie.get()), 0, sizeof(BusPlatz));
}

void SeqLeiterFolge::senden(std::vector<std::string> worte)
{
    // Words are dropped, not queued, while there is no motor; the periodic resend in busAbfrage
    // makes up for it.
    if (z.motor)
        z.motor->nachricht("fronwy", worte);
}

int SeqLeiterFolge::abschnittZahl() const { return z.busKopie ? abschnittZahlVon(*z.busKopie) : 0; }

const BusAbschnitt& SeqLeiterFolge::abschnittVon(int index) const
{
    if (index >= 0 && index < abschnittZahl())
        return z.busKopie->abschnitte[index];
    // Index -1, before the first section or with no sections, means the base section. Callers
    // check z.busKopie first, since this dereferences it.
    return z.busKopie->basis;
}

void SeqLeiterFolge::busAbfrage()
{
    z.letzteAbfrageMs = uhrMs();
    if (z.bus == nullptr)
        z.bus = leiterBus();
    if (!z.busKopie)
    {
        z.busKopie = std::make_unique<BusPlatz>();
        std::memset(static_cast<void*>(z.busKopie.get()), 0, sizeof(BusPlatz));
    }
    int k = e.anbindung.busKanal ? e.anbindung.busKanal() : 0;
    k = std::clamp(k, 0, busKanalZahl - 1);

    bool lebt = false;
    if (z.bus != nullptr)
    {
        const BusPlatz* platz = busPlatz(z.bus, k);
        lebt = leiterLebt(platz);
        // The slot is copied only after a change of channel or sequence. The -1 set on a channel
        // change matches no 32-bit sequence, so the next poll copies again.
        if (lebt && (k != z.kanal || static_cast<int64_t>(sequenzLesen(platz)) != z.letzteSequenz))
        {
            uint32_t sequenz = 0;
            // If the read fails, a channel already being followed keeps its older copy. After a
            // channel change that copy belongs to the other channel, so the leader counts as
            // absent until a read succeeds.
            if (busLesen(platz, leseKopie.get(), &sequenz))
            {
                std::swap(z.busKopie, leseKopie);
                z.letzteSequenz = sequenz;
            }
            else if (!(z.leiterLebt && k == z.kanal))
                lebt = false;   // no usable copy of this channel yet
        }
    }
    e.leiterLebt.store(lebt, std::memory_order_relaxed);

    const bool folgen = lebt && folgIndex >= 0 && e.anbindung.wert && e.anbindung.wert(folgIndex) >= 0.5f;
    if (k != z.kanal)
    {
        // Must run before z.kanal changes, because it builds the id to withdraw from the old
        // channel.
        leiterWeg();
        z.kanal = k;
        z.letzteSequenz = -1;
    }
    z.leiterLebt = lebt;
    if (!folgen)
    {
        // Nothing to send again; a later start of following sends in full anyway, and a
        // request left standing would make every worker pass poll the bus.
        z.neuSenden = false;
        leiterWeg();
        return;
    }
    if (!z.folgt)
    {
        z.folgt = true;
        // Means nothing sent yet; -1 is taken, as it stands for the base section.
        z.abschnitt = -99;
    }
    if (z.spielt)
    {
        // While playing, abschnittVorschau moves z.abschnitt ahead of the position. Working it out
        // again here would step back to the old section, so the poll only resends the same index
        // if its content changed.
        if (z.abschnitt == -99)
        {
            const int i = abschnittBei(z.schleifeFalten(verzoegertePosition(static_cast<double>(z.tick) / 192.0)));
            leiterSenden(i, 0, true);
            z.abschnitt = i;
        }
        else
            leiterSenden(z.abschnitt, 0, false);
    }
    else
    {
        const int i = abschnittBei(verzoegertePosition(e.ppq.load(std::memory_order_relaxed)));
        leiterSenden(i, 0, i != z.abschnitt);
        z.abschnitt = i;
    }
    if (z.neuSenden || uhrMs() - z.letztesSendenMs > 1000.0)
    {
        z.neuSenden = false;
        leiterSenden(z.abschnitt, 0, true);
    }
}

void SeqLeiterFolge::leiterSenden(int index, int64_t vorlauf, bool erzwingen)
{
    if (!z.busKopie)
        return;
    const BusAbschnitt& s = abschnittVon(index);
    // A section a broken or hostile writer left unusable is not passed on: the script keeps
    // the harmony it has.
    if (!abschnittBrauchbar(s))
        return;
    const int n = stufenGeklemmt(s.stufenZahl);
    const int grund = tonklasse(s.grundton);

    e.leiterStufen.store(n, std::memory_order_relaxed);
    e.leiterPeriode.store(s.periodeCent, std::memory_order_relaxed);
    // Twelve-tone means a period within 1 cent of 1200 and steps within 1 cent of a multiple of
    // 100; a step of 386.3 fails.
    bool zwoelf = std::fabs(s.periodeCent - 1200.0f) < 1.0f;
    for (int i = 0; i < n && zwoelf; ++i)
    {
        const double c = s.stufenCent[i];
        zwoelf = std::fabs(c - 100.0 * static_cast<double>(naechste(c / 100.0))) < 1.0;
    }
    e.leiterZwoelfton.store(zwoelf, std::memory_order_relaxed);
    e.leiterGrund.store(grund, std::memory_order_relaxed);

    std::vector<std::string> stufen;
    stufen.reserve(static_cast<size_t>(n));
    // Step 0 is left out and the period closes the list, so it still has n entries: 0, 400, 700
    // with period 1200 gives 400, 700, 1200.
    for (int i = 1; i < n; ++i)
        stufen.push_back(zahlAlsText(s.stufenCent[i]));
    stufen.push_back(zahlAlsText(s.periodeCent));
    std::string stufenText;
    for (size_t i = 0; i < stufen.size(); ++i)
        stufenText += (i > 0 ? "," : "") + stufen[i];

    const std::string id = std::to_string(leiterIdBasis + z.kanal);
    const std::string fingerabdruck = std::to_string(index) + "|" + std::to_string(s.grundton) + "|" + stufenText;
    // An announcement with a lead passes even when the fingerprint is unchanged.
    if (!erzwingen && vorlauf == 0 && fingerabdruck == z.fingerabdruck)
        return;
    z.fingerabdruck = fingerabdruck;
    z.abschnittsText = abschnittText(index);

    const std::string katalogName = skalenName(n, s.periodeCent, s.stufenCent);
    {
        std::lock_guard<std::mutex> sperre(e.skalaMutex);
        e.leiterSkalaName = katalogName;
    }
    std::string label = skalaBeschriftung(stufenText, katalogName);
    std::replace(label.begin(), label.end(), ' ', '_');

    const std::string voraus = std::to_string(std::max<int64_t>(vorlauf, 0));
    const int zahl = abschnittZahl();
    // Sections count from 1 here; the base section also reports 1, and the total is at least 1.
    senden({"wendril", id, std::to_string(index < 0 ? 1 : index + 1), std::to_string(std::max(zahl, 1)), ""});

    std::vector<std::string> leiter = {"leiter", id, "0", "3", "1", voraus, std::to_string(48 + grund),
                                       zahlAlsText(s.periodeCent), std::to_string(n)};
    leiter.insert(leiter.end(), stufen.begin(), stufen.end());
    leiter.push_back("VYX_Tessick");
    leiter.push_back(std::string("Tessick_") + static_cast<char>('A' + z.kanal));
    leiter.push_back(label);
    senden(std::move(leiter));

    if (e.profil != nullptr && e.profil->grundSenden)
        senden({"grund", id, voraus, std::to_string(grund), "2"});
    z.letztesSendenMs = uhrMs();
    z.paramMelden = true;
}

void SeqLeiterFolge::leiterWeg()
{
    // Makes repeated calls harmless: busAbfrage comes here on each poll that does not follow.
    if (!z.folgt)
        return;
    const std::string id = std::to_string(leiterIdBasis + z.kanal);
    senden({"leiterweg", id});
    senden({"weg", id});
    z.folgt = false;
    z.abschnitt = -99;
    z.fingerabdruck.clear();
    e.leiterStufen.store(0, std::memory_order_relaxed);
    e.leiterGrund.store(-1, std::memory_order_relaxed);
}

void SeqLeiterFolge::abschnittVorschau(int64_t t)
{
    if (!z.folgt || !z.busKopie || abschnittZahl() <= 0)
        return;
    const double d = kettenVerzoegerung();
    const double jetzt = z.schleifeFalten(verzoegertePosition(static_cast<double>(t) / 192.0));
    const double spaeter = z.schleifeFalten(verzoegertePosition(static_cast<double>(t + 60) / 192.0));
    const int l = abschnittBei(jetzt);
    int i = abschnittBei(spaeter);
    int64_t vorlauf = 0;
    // The position jumps back within the 60 ticks looked ahead, so the section at the present
    // position stays in force.
    if (jetzt > spaeter)
        i = l;
    else if (l != i && i >= 0)
    {
        // Lead to the section's delayed start: start 4.0, delay 0.5 and t = 810 give tick 864 and
        // a lead of 55. Section 0 takes no delay, as verzoegertePosition holds at its start. The
        // 1e-6 keeps rounding error from pushing ceil one tick too far.
        const double f = std::ceil(((i > 0 ? d : 0.0) + z.busKopie->abschnitte[i].beginn) * 192.0 - 1e-6);
        // Keeps the cast to int64_t defined; otherwise the lead stays 0.
        if (std::isfinite(f) && std::fabs(f) < 9e15)
            vorlauf = static_cast<int64_t>(f) - t + 1;
    }
    const int o = z.abschnitt;
    if (i == o || (jetzt > spaeter && l == o))
        return;
    if (jetzt <= spaeter && i >= 0 && o >= 0 && abschnittText(i) == z.abschnittsText)
    {
        z.abschnitt = i;   // sounds like the current one: nothing to tell
        return;
    }
    leiterSenden(i, vorlauf, true);
    z.abschnitt = i;
}

int SeqLeiterFolge::abschnittBei(double x) const
{
    const int c = abschnittZahl();
    if (c <= 0)
        return -1;
    const double grenze = x + 1e-9;
    int k = 0;
    // Relies on ascending starts. With starts 0, 4 and 8, position 5 gives index 1; the small
    // tolerance admits a position rounded just below a start.
    while (k < c && z.busKopie->abschnitte[k].beginn <= grenze)
        ++k;
    return k - 1;
}

std::string SeqLeiterFolge::abschnittText(int index) const
{
    if (!z.busKopie)
        return {};
    const BusAbschnitt& s = abschnittVon(index);
    const int n = stufenGeklemmt(s.stufenZahl);
    // Holds no index, unlike the fingerprint, so two sections with equal content compare equal.
    std::string t = std::to_string(s.grundton) + "|" + zahlAlsText(s.periodeCent);
    for (int i = 1; i < n; ++i)
        t += "," + zahlAlsText(s.stufenCent[i]);
    return t;
}

double SeqLeiterFolge::kettenVerzoegerung() const
{
    if (!z.busKopie)
        return 0.0;
    const Kettenwort wort = Kettenwort::entpacken(kettenBitsVon(z.busKopie->basis));
    if (!wort.gueltig())
        return 0.0;
    int ebene = e.kettenEbene.load(std::memory_order_relaxed);
    // Without a usable level from the host, the level follows from the profile's key.
    if (ebene < 0 || ebene >= ebenenZahl)
        ebene = ebeneVon(e.profil != nullptr ? e.profil->kennung : std::string("vyx"));
    return kettenVerzug(wort, ebene, e.kettenPosition.load(std::memory_order_relaxed),
                        e.kettenAnzahl.load(std::memory_order_relaxed));
}

double SeqLeiterFolge::verzoegertePosition(double x) const
{
    const double d = kettenVerzoegerung();
    if (d <= 0.0 || !z.busKopie || abschnittZahl() <= 0)
        return x;
    const double b = z.busKopie->abschnitte[0].beginn;
    // Never falls back before the first start, which would select the base section again: with
    // start 4 and delay 0.5, 4.2 gives 4 and 6 gives 5.5.
    return x >= b ? std::max(b, x - d) : x;
}

std::string SeqLeiterFolge::skalaBeschriftung(const std::string& stufen, const std::string& katalogName)
{
    // The motor is asked again only when the step list changes.
    if (stufen == z.letzteSkala && !z.skalaLabel.empty())
        return z.skalaLabel;
    std::string name = z.motor ? z.motor->skalaName(stufen) : std::string();
    if (name.empty())
        name = katalogName;
    if (name.empty())
        name = "Tessick scale";
    z.letzteSkala = stufen;
    z.skalaLabel = name;
    return name;
}

} // namespace vyxvst
