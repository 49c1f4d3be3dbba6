#include "K_amdrel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <string_view>
#include <utility>

#include "AmdrelBefehle.h"
#include "gemeinsam/NotenBeschriftung.h"
#include "gemeinsam/NotenKernStille.h"
#include "modul/TextZahl.h"
#include "skalen/SkalenTabelle.h"
#include "script/Taktfunk.h"

namespace vyxvst
{
namespace
{
constexpr size_t nachrichtenGrenze = 20000;
} // namespace

// Parameter rows and preset names, read once per process out of the script's data.
struct K_amdrel::Konfig
{
    std::vector<ParamInfo> zeilen;
    std::deque<std::string> texte;   // stable storage for the rows' pointers
    std::vector<int> ganzzahlig;
    // Per row the names of a list row's values from its minimum up, null-terminated; empty
    // for the other rows.
    std::vector<std::vector<const char*>> auswahl;
    std::vector<std::string> presetNamen;
    std::unordered_map<std::string, int> index;
};

K_amdrel::K_amdrel(SchlagAnschluss hub) : schlag(std::move(hub))
{
    static const Konfig k = [] {
        Konfig c;
        vyxquib::Amdrel m(0);
        for (int i = 0; i < m.paramAnzahl(); ++i)
        {
            const auto& p = m.paramInfo(i);
            c.texte.push_back(p.id);
            const char* id = c.texte.back().c_str();
            c.texte.push_back(p.name);
            const char* name = c.texte.back().c_str();
            c.zeilen.push_back({id, name, static_cast<float>(p.min), static_cast<float>(p.max),
                                static_cast<float>(p.start), 1.0f, ""});
            c.ganzzahlig.push_back(p.typ != 0 ? 1 : 0);
            std::vector<const char*> namen;
            for (const auto& w : p.werte)
            {
                c.texte.push_back(w);
                namen.push_back(c.texte.back().c_str());
            }
            if (!namen.empty())
                namen.push_back(nullptr);
            c.auswahl.push_back(std::move(namen));
            c.index[p.id] = i;
        }
        for (int i = 0; i < m.presetAnzahl(); ++i)
            c.presetNamen.push_back(m.presetName(i));
        return c;
    }();
    konfig = &k;
    paramZahl = static_cast<int>(k.zeilen.size());
    werte = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(std::max(paramZahl, 1)));
    for (int i = 0; i < paramZahl; ++i)
        werte[static_cast<size_t>(i)].store(k.zeilen[static_cast<size_t>(i)].standard);
    if (schlag.anmelden)
        hoererId = schlag.anmelden([this](const std::vector<std::string>& w) { nachricht({3, {}, w}); });
    anschluss = std::make_shared<taktfunk::Anschluss>([this](taktfunk::Nachricht n) { nachricht({3, {}, std::move(n)}); });
    eigeneId = static_cast<double>(anschluss->id() & 0x3FFFFFFF);
    arbeiter = std::thread([this] { arbeit(); });
}

K_amdrel::~K_amdrel()
{
    {
        std::lock_guard<std::mutex> l(anschlussSperre);
        anschluss.reset();
    }
    if (schlag.abmelden && hoererId)
        schlag.abmelden(hoererId);
    {
        std::lock_guard<std::mutex> l(sperre);
        stopp = true;
    }
    auftragNeu.notify_all();
    bearbeitetNeu.notify_all();
    if (arbeiter.joinable())
        arbeiter.join();
}

int K_amdrel::paramAnzahl() { return paramZahl; }

const ParamInfo* K_amdrel::paramInfo(int i)
{
    return i >= 0 && i < paramZahl ? &konfig->zeilen[static_cast<size_t>(i)] : nullptr;
}

const char* const* K_amdrel::paramAuswahl(int i)
{
    const ParamInfo* p = paramInfo(i);
    if (p == nullptr) return nullptr;
    // A list row reads as the names its data gives its values.
    if (const auto& namen = konfig->auswahl[static_cast<size_t>(i)]; !namen.empty()) return namen.data();
    if (p->min != 0.0f) return nullptr;
    const std::string_view id = p->id ? p->id : "";
    auto endet = [id](std::string_view e) { return id.size() >= e.size() && id.substr(id.size() - e.size()) == e; };
    if (endet("_root") && p->max == 11.0f && istGanzzahlig(i)) return tonNamen();
    // A scale row holds an index into the leader's scale table.
    if (endet("_skala") && p->max == static_cast<float>(skalenAnzahl - 1)) return leiterSkalenNamen();
    return nullptr;
}

bool K_amdrel::istGanzzahlig(int i) { return i >= 0 && i < paramZahl && konfig->ganzzahlig[static_cast<size_t>(i)]; }

int K_amdrel::presetZahl() { return static_cast<int>(konfig->presetNamen.size()); }

const char* K_amdrel::presetName(int i)
{
    return i >= 0 && i < presetZahl() ? konfig->presetNamen[static_cast<size_t>(i)].c_str() : "";
}

int K_amdrel::latenz()
{
    // Offline the audio thread waits for the worker, and the notes need no delay.
    return offlineModus.load(std::memory_order_relaxed) ? 0 : latenzWert.load(std::memory_order_relaxed);
}

void K_amdrel::vorbereiten(int maxBlock)
{
    // Live the worker runs the script for a block while the host plays it, so its notes are
    // ready one block later: a block longer than the base delay lengthens the delay to it.
    latenzWert.store(std::max(512, std::max(maxBlock, grundLatenz)));
    neustartWunsch.store(true);
    ringLese.store(ringSchreib.load(std::memory_order_acquire), std::memory_order_release);
}

void K_amdrel::setzeRate(double r)
{
    if (r > 0.0 && std::isfinite(r))
        rate.store(r);
}

void K_amdrel::setzeParam(int i, float wert)
{
    if (i >= 0 && i < paramZahl && std::isfinite(wert))
        werte[static_cast<size_t>(i)].store(wert, std::memory_order_relaxed);
}

void K_amdrel::rechne(float* l, float* r, int n)
{
    notenKernStille(l, r, n);
}

void K_amdrel::allesAus() { stoppWunsch.store(true); }

void K_amdrel::presetGewaehlt(int i) { presetWunsch.store(std::max(i, 0)); }

void K_amdrel::transport(bool l, double b, double p, double)
{
    laeuft = l;
    bpm = b > 0.0 && std::isfinite(b) ? b : 120.0;
    ppq = std::isfinite(p) ? p : 0.0;
}

void K_amdrel::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    if (stufenCent == nullptr || stufenZahl <= 0)
        return;
    // A section before this one in the block keeps its own scale for its own sample (one past
    // the room is heard with the next).
    if (leiterAb >= 0 && fruehereZahl < fruehereGroesse)
    {
        const auto i = static_cast<size_t>(fruehereZahl++);
        frueherePosten[i].skalaMelden(letzteSkala.grundtonNote, letzteSkala.stufenCent.data(), letzteSkala.stufenZahl,
                                      letzteSkala.periodeCent);
        fruehereVersatz[i] = leiterAb;
    }
    leiterPost.skalaMelden(grundtonNote, stufenCent, stufenZahl, periodeCent);
    leiterAb = leiterVersatzJetzt > 0 ? leiterVersatzJetzt : -1;
    if (leiterAb >= 0)
    {
        letzteSkala.grundtonNote = grundtonNote;
        letzteSkala.stufenZahl = std::min(stufenZahl, LeiterSkala::maxStufen);
        std::copy_n(stufenCent, letzteSkala.stufenZahl, letzteSkala.stufenCent.begin());
        letzteSkala.periodeCent = periodeCent;
    }
}

void K_amdrel::setzeFolgeGrundton(bool folgen, int)
{
    // Only Follow going off withdraws the scale; a root change without a leader keeps it.
    if (!folgen)
        leiterPost.zurueckziehen();
}

void K_amdrel::extra(const std::string& name, const std::string& wert)
{
    if (name != "ruf")
        return;
    const auto teile = teileText(wert, '\x1f');
    if (teile.empty() || !seitenBefehlErlaubt(amdrelSeitenBefehle, teile[0]))
        return;
    skriptRufen(teile[0], std::vector<std::string>(teile.begin() + 1, teile.end()));
}

void K_amdrel::skriptRufen(const std::string& name, std::vector<std::string> worte)
{
    if (name.empty())
        return;
    Nachricht n;
    n.art = 4;
    n.name = name;
    n.worte = std::move(worte);
    nachricht(std::move(n));
}

std::string K_amdrel::abfrage(int art)
{
    if (art != 0)
        return {};
    return seitenMeldungen.nehmen();
}

int64_t K_amdrel::zu48(int64 host) const
{
    const double r = rate.load(std::memory_order_relaxed);
    return r == 48000.0 ? host : static_cast<int64_t>(std::llround(static_cast<double>(host) * 48000.0 / r));
}

void K_amdrel::midiEin(int64 position, int status, int d1, int d2)
{
    const int art = status & 0xF0;
    if (art != 0x80 && art != 0x90 && art != 0xB0 && art != 0xE0)
        return;
    // Held until noten: the script hears a key only after the block's restart, stop and
    // transport, which come before it in time, whatever block holds it.
    if (blockMidiZahl >= blockMidiGroesse)
        return;   // full: dropped
    Auftrag& a = blockMidi[static_cast<size_t>(blockMidiZahl++)];
    a = {};
    a.art = 1;
    a.zeit = zu48(position);
    a.a = status;
    a.b = d1;
    a.c = d2;
}

void K_amdrel::auftrag(const Auftrag& a)
{
    const uint32_t s = auftragSchreib.load(std::memory_order_relaxed);
    if (s - auftragLese.load(std::memory_order_acquire) >= auftragGroesse)
        return;   // full: dropped
    auftraege[s & (auftragGroesse - 1)] = a;
    auftragSchreib.store(s + 1, std::memory_order_release);
}

void K_amdrel::nachricht(Nachricht n)
{
    // A pulse from another instance is heard one output delay later than it was meant.
    if (n.art == 3 && !n.worte.empty() && n.worte[0] == "puls")
        uhr.pulsAnpassen(n.worte, latenzWert.load(std::memory_order_relaxed), 48000.0);
    {
        std::lock_guard<std::mutex> l(sperre);
        if (nachrichten.size() < nachrichtenGrenze)
            nachrichten.push_back(std::move(n));
    }
    auftragNeu.notify_one();
}

int K_amdrel::noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool offline)
{
    const double r = rate.load(std::memory_order_relaxed);
    const int64_t von = zu48(position), bis = zu48(position + anzahl);
    uhr.setzen(laeuft, bpm, ppq, ppq + static_cast<double>(bis - von) / 48000.0 * bpm / 60.0);
    // Calls that may come from any thread travel as flags and join the jobs here, before
    // the block's, so the worker meets them at the same place in every render.
    if (neustartWunsch.exchange(false))
        auftrag({6});
    if (const int p = presetWunsch.exchange(-1); p >= 0)
        auftrag({2, 0, p});
    if (stoppWunsch.exchange(false))
        auftrag({5});
    Auftrag a;
    a.art = 0;
    a.zeit = von;
    a.a = static_cast<int32_t>(bis - von);
    a.b = leiterAb >= 0 ? 1 : 0;
    a.laeuft = laeuft ? 1 : 0;
    a.tempo = bpm;
    auftrag(a);
    // A section's scale joins the block's MIDI at its own sample, before a key on the same one:
    // offline the block's earlier sections from their posts (job 8 with the post's number),
    // its last from leiterPost. Live the worker reads leiterPost whenever it comes by, so only
    // the newest counts there.
    std::array<Auftrag, fruehereGroesse + 1> leiter{};
    int leiterZahl = 0;
    if (leiterAb >= 0)
    {
        for (int i = 0; offline && i < fruehereZahl; ++i)
        {
            leiter[static_cast<size_t>(leiterZahl)].art = 8;
            leiter[static_cast<size_t>(leiterZahl)].a = i + 1;
            leiter[static_cast<size_t>(leiterZahl++)].zeit = zu48(position + fruehereVersatz[static_cast<size_t>(i)]);
        }
        leiter[static_cast<size_t>(leiterZahl)].art = 8;
        leiter[static_cast<size_t>(leiterZahl++)].zeit = zu48(position + leiterAb);
    }
    leiterAb = -1;
    fruehereZahl = 0;
    int leiterNaechster = 0;
    for (int i = 0; i < blockMidiZahl; ++i)
    {
        const Auftrag& m = blockMidi[static_cast<size_t>(i)];
        for (; leiterNaechster < leiterZahl && m.zeit >= leiter[static_cast<size_t>(leiterNaechster)].zeit; ++leiterNaechster)
            auftrag(leiter[static_cast<size_t>(leiterNaechster)]);
        auftrag(m);
    }
    for (; leiterNaechster < leiterZahl; ++leiterNaechster)
        auftrag(leiter[static_cast<size_t>(leiterNaechster)]);
    blockMidiZahl = 0;
    a.art = 7;
    a.zeit = bis;
    auftrag(a);
    if (offline)
    {
        // Rendering faster than real time: wait (bounded) until the worker has run the script
        // through this block, so its notes leave on their own samples without the delay.
        std::unique_lock<std::mutex> l(sperre);
        auftragNeu.notify_one();
        frist.warten(l, bearbeitetNeu, [&] { return stopp || bearbeitetBis.load() >= bis; });
    }
    // A stop ends the notes: one the script played at or after it (it heard of the stop only
    // after running up to it) is dropped with its note-off, until the transport plays again.
    if (laeuft != zuletztLaeuft)
    {
        if (laeuft)
            startAb = von;
        else
        {
            stoppAb = von;
            startAb = INT64_MAX;
        }
        zuletztLaeuft = laeuft;
    }
    const int lat = offline ? 0 : latenzWert.load(std::memory_order_relaxed);
    int n = 0;
    int32_t lese = ringLese.load(std::memory_order_relaxed);
    const int32_t schreib = ringSchreib.load(std::memory_order_acquire);
    while (n < max && lese != schreib)
    {
        const Eintrag& e = ring[static_cast<size_t>(lese & (ringGroesse - 1))];
        const int64_t t48 = e.zeit + lat;
        const int64_t host = r == 48000.0 ? t48 : static_cast<int64_t>(std::llround(static_cast<double>(t48) * r / 48000.0));
        if (host >= position + anzahl)
            break;
        ++lese;
        const int art = e.status & 0xF0;
        bool& weg = unterdrueckt[static_cast<size_t>(e.status & 0x0F)][static_cast<size_t>(e.d1 & 0x7F)];
        if (art == 0x90 && e.d2 > 0)
            weg = e.zeit >= stoppAb && e.zeit < startAb;
        else if (art == 0x80 || art == 0x90)
        {
            if (std::exchange(weg, false))
                continue;
        }
        if (art == 0x90 && weg)
            continue;
        ziel[n++] = {e.status, e.d1, e.d2, static_cast<int32_t>(std::max<int64_t>(0, host - position))};
    }
    ringLese.store(lese, std::memory_order_release);
    return n;
}

// ---- worker -------------------------------------------------------------------------------

void K_amdrel::arbeit()
{
    motorNeu();
    for (;;)
    {
        Nachricht n;
        bool hatNachricht = false;
        {
            std::unique_lock<std::mutex> l(sperre);
            if (stopp)
                break;
            if (nachrichten.empty() && auftragLese.load() == auftragSchreib.load(std::memory_order_acquire))
                auftragNeu.wait_for(l, std::chrono::milliseconds(1));
            if (stopp)
                break;
            if (!nachrichten.empty())
            {
                n = std::move(nachrichten.front());
                nachrichten.pop_front();
                hatNachricht = true;
            }
        }
        // Offline the leader's scale is heard where the block's jobs put it, not whenever the
        // worker comes by.
        if (!offlineModus.load(std::memory_order_relaxed))
            leiterPruefen(jetzt);
        if (hatNachricht)
            nachrichtAusfuehren(n);
        const uint32_t lese = auftragLese.load(std::memory_order_relaxed);
        if (lese != auftragSchreib.load(std::memory_order_acquire))
        {
            const Auftrag a = auftraege[lese & (auftragGroesse - 1)];
            auftragLese.store(lese + 1, std::memory_order_release);
            auftragAusfuehren(a);
        }
        lokaleAusliefern(jetzt);
        if (motor)
        {
            const std::string m = motor->meldungen();
            std::lock_guard<std::mutex> l(meldungSperre);
            if (m.size() != meldungText.size())
                meldungText = m;
        }
    }
    motor.reset();
}

void K_amdrel::motorNeu()
{
    frist.bauBeginnt();
    motor.reset();
    motor = std::make_unique<vyxquib::Amdrel>(0, eigeneId);
    motor->notiz = [this](const vyxquib::AmdrelNotesNote& x) { notiz(x); };
    motor->ausgabe = [this](const std::vector<JsWert>& w) { ausgabeWorte(w); };
    motor->anzeige = [this](const std::string& t) { seitenMeldungen.anhaengen(t); };
    gesendet.assign(static_cast<size_t>(paramZahl), std::nan(""));
    ersterTransport = true;
    gesendetLaeuft = false;
    gesendetTempo = -1.0;
    motorBrauchbar = motor->istBereit();
    frist.bauFertig();
    if (!motorBrauchbar)
    {
        {
            std::lock_guard<std::mutex> l(sperre);
            bearbeitetBis.store((int64_t{1} << 62) - 1);
        }
        bearbeitetNeu.notify_all();
        return;
    }
    // A rebuilt script hears the host's leader at once, as a new one would on "frage".
    for (const auto& w : leiterAnsage.meldung())
        lokale.push_back(w);
    lokaleAusliefern(jetzt);
}

void K_amdrel::leiterPruefen(int64_t zeit, LeiterPost& post)
{
    for (auto& w : leiterAnsage.pruefen(post))
        lokale.push_back(std::move(w));
    lokaleAusliefern(zeit);
}

void K_amdrel::lokaleAusliefern(int64_t zeit)
{
    while (!lokale.empty() && motorBrauchbar)
    {
        auto w = std::move(lokale.front());
        lokale.pop_front();
        motor->busWorte(zeit, worteAlsJsWerte(w));
        motor->zeit(zeit);
    }
    if (!motorBrauchbar)
        lokale.clear();
}

void K_amdrel::parameterSenden(int64_t zeit)
{
    for (int i = 0; i < paramZahl; ++i)
    {
        const double w = werte[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        double& g = gesendet[static_cast<size_t>(i)];
        if (std::isnan(g) || g != w)
        {
            g = w;
            motor->setzeParam(std::max(jetzt, zeit), konfig->zeilen[static_cast<size_t>(i)].id, w);
        }
    }
}

void K_amdrel::auftragAusfuehren(const Auftrag& a)
{
    if (a.art == 6)
    {
        motorNeu();
        jetzt = 0;
        jetztGemeldet.store(0);
        {
            std::lock_guard<std::mutex> l(sperre);
            bearbeitetBis.store(motorBrauchbar ? 0 : (int64_t{1} << 62) - 1);
        }
        return;
    }
    if (!motorBrauchbar)
        return;
    parameterSenden(a.zeit);
    switch (a.art)
    {
    case 0: {
        if (a.zeit < jetzt)
        {
            motorNeu();
            jetzt = a.zeit;
            if (!motorBrauchbar)
                return;
            parameterSenden(a.zeit);
        }
        // Offline the leader's scale handed over for the block is heard at its start, unless
        // it belongs at a sample inside it (a job 8 then follows).
        if (offlineModus.load(std::memory_order_relaxed) && a.b == 0)
            leiterPruefen(a.zeit);
        const bool l = a.laeuft != 0;
        if (ersterTransport || l != gesendetLaeuft || a.tempo != gesendetTempo)
        {
            if (!l && gesendetLaeuft)
                motor->stopp(a.zeit);
            motor->transport(a.zeit, l, a.tempo);
            ersterTransport = false;
            gesendetLaeuft = l;
            gesendetTempo = a.tempo;
        }
        break;
    }
    case 7: {
        // The block's end: the script runs up to it, past the block's MIDI.
        jetzt = a.zeit;
        motor->zeit(jetzt);
        jetztGemeldet.store(jetzt);
        {
            std::lock_guard<std::mutex> l2(sperre);
            bearbeitetBis.store(jetzt);
        }
        bearbeitetNeu.notify_all();
        break;
    }
    case 1:
        motor->midiEin(a.zeit, a.a, a.b, a.c);
        break;
    case 8:
        leiterPruefen(a.zeit, a.a > 0 && a.a <= fruehereGroesse ? frueherePosten[static_cast<size_t>(a.a - 1)] : leiterPost);
        break;
    case 2:
        motor->waehlePreset(jetzt, a.a);
        motor->zeit(jetzt);
        parameterRueckmeldung();
        break;
    case 5:
        motor->stopp(jetzt);
        motor->zeit(jetzt);
        break;
    default:
        break;
    }
}

void K_amdrel::nachrichtAusfuehren(const Nachricht& n)
{
    if (!motorBrauchbar)
        return;
    const std::vector<JsWert> w = worteAlsJsWerte(n.worte);
    if (n.art == 3)
    {
        motor->busWorte(jetzt, w);
        motor->zeit(jetzt);
        return;
    }
    // A page's call meets the values the page set before it, not only those of the last block.
    parameterSenden(jetzt);
    motor->aufruf(jetzt, n.name, w);
    motor->zeit(jetzt);
    parameterRueckmeldung();
}

void K_amdrel::parameterRueckmeldung()
{
    const std::string text = motor->parameterText();
    size_t a = 0;
    while (a < text.size())
    {
        size_t e = text.find('\n', a);
        if (e == std::string::npos)
            e = text.size();
        const size_t tab = text.find('\t', a);
        if (tab != std::string::npos && tab < e)
        {
            const auto it = konfig->index.find(text.substr(a, tab - a));
            double v = 0.0;
            if (it != konfig->index.end() && vyxquib::zahlLesen(text.substr(tab + 1, e - tab - 1), v))
            {
                double& g = gesendet[static_cast<size_t>(it->second)];
                if (std::isnan(g) || g != v)
                {
                    g = v;
                    werte[static_cast<size_t>(it->second)].store(static_cast<float>(v));
                    g = static_cast<double>(werte[static_cast<size_t>(it->second)].load());
                    if (parameterEcho)
                        parameterEcho(it->second, static_cast<float>(v));
                }
            }
        }
        a = e + 1;
    }
}

void K_amdrel::ringSchreiben(const Eintrag& e)
{
    const int32_t s = ringSchreib.load(std::memory_order_relaxed);
    ring[static_cast<size_t>(s & (ringGroesse - 1))] = e;
    ringSchreib.store(s + 1, std::memory_order_release);
}

void K_amdrel::notiz(const vyxquib::AmdrelNotesNote& x)
{
    const int art = x.status & 0xF0;
    const int32_t belegt = ringSchreib.load(std::memory_order_relaxed) - ringLese.load(std::memory_order_acquire);
    if (belegt + (art == 0x90 ? 2 : 1) > ringGroesse)
        return;   // full: a note-on and its bend are dropped together
    const auto bendEintrag = [&](float halbtoene) {
        const long v = std::clamp(std::lround(static_cast<double>(halbtoene) / 48.0 * 8192.0 + 8192.0), 0L, 16383L);
        ringSchreiben({x.zeit, 0xE0 | (x.status & 0x0F), static_cast<int32_t>(v & 0x7F), static_cast<int32_t>((v >> 7) & 0x7F)});
    };
    if (art == 0xE0)
    {
        bendEintrag(x.bend);
        return;
    }
    if (art == 0x90)
        bendEintrag(x.bend);
    ringSchreiben({x.zeit, x.status, x.daten1, x.daten2});
}

void K_amdrel::ausgabeWorte(const std::vector<JsWert>& w)
{
    if (w.empty() || w[0].istZahl)
        return;
    if (taktfunk::istTaktNachricht(w[0].text))
    {
        std::vector<std::string> worte;
        for (const auto& x : w)
            worte.push_back(x.alsText());
        std::shared_ptr<taktfunk::Anschluss> a;
        {
            std::lock_guard<std::mutex> l(anschlussSperre);
            a = anschluss;
        }
        if (a)
            a->senden(worte);
    }
    if (w[0].text == "frage")
        for (const auto& m : leiterAnsage.meldung())
            lokale.push_back(m);
}

std::string K_amdrel::meldungen()
{
    std::lock_guard<std::mutex> l(meldungSperre);
    return meldungText;
}

std::unique_ptr<Kern> amdrelKernErzeugen(SchlagAnschluss hub) { return std::make_unique<K_amdrel>(std::move(hub)); }

} // namespace vyxvst
