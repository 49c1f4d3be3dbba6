// VyxProcessor: the audio block, native or through the 48 kHz rate conversion.
#include "VyxProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "VyxProzessorIntern.h"
#include "modul/VektorKlone.h"

namespace vyxvst
{
using namespace vyxintern;

namespace
{
VyxProcessor::TransportStand transportLesen(juce::AudioPlayHead* kopf)
{
    VyxProcessor::TransportStand t;
    if (kopf == nullptr)
        return t;
    const auto pos = kopf->getPosition();
    if (!pos.hasValue())
        return t;
    t.hatPosition = true;
    if (auto b = pos->getBpm(); b.hasValue() && std::isfinite(*b))
        t.bpm = *b;
    if (auto p = pos->getPpqPosition(); p.hasValue() && std::isfinite(*p))
        t.ppq = *p;
    if (auto s = pos->getTimeInSamples(); s.hasValue() && *s >= 0)
        t.probe = *s;
    t.spielt = pos->getIsPlaying();
    if (auto ts = pos->getTimeSignature(); ts.hasValue())
    {
        const int nenner = std::max(1, ts->denominator);
        t.viertelProTakt = 4.0 * ts->numerator / nenner;
    }
    t.schleife = pos->getIsLooping();
    if (auto lp = pos->getLoopPoints(); lp.hasValue() && std::isfinite(lp->ppqStart) && std::isfinite(lp->ppqEnd))
    {
        t.hatSchleife = true;
        t.schleifeAnfang = lp->ppqStart;
        t.schleifeEnde = lp->ppqEnd;
    }
    return t;
}

// Eight samples side by side, in the machine's widest vectors where VYX_KLONE builds for them.
typedef float F8 __attribute__((vector_size(8 * sizeof(float))));
typedef int I8 __attribute__((vector_size(8 * sizeof(int))));

// Every non-finite sample of both channels becomes 0, eight at a time: a sample with all
// exponent bits set is an infinity or a NaN, and the others keep their bits.
VYX_KLONE void nichtEndlichNullen(float* l, float* r, int n)
{
    for (float* x : {l, r})
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            I8 b;
            std::memcpy(&b, x + i, sizeof b);
            b &= (b & 0x7F800000) != 0x7F800000;
            std::memcpy(x + i, &b, sizeof b);
        }
        for (; i < n; ++i)
            if (!std::isfinite(x[i])) x[i] = 0.0f;
    }
}

// The magnitudes of eight samples from p.
VYX_INLINE void betragLaden(F8& x, const float* p)
{
    I8 b;
    std::memcpy(&b, p, sizeof b);
    b &= 0x7FFFFFFF;
    std::memcpy(&x, &b, sizeof x);
}

// The largest magnitude of both channels (finite samples: the order does not matter).
VYX_KLONE float spitzeVon(const float* l, const float* r, int n)
{
    F8 m = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        F8 a, b;
        betragLaden(a, l + i);
        betragLaden(b, r + i);
        m = a > m ? a : m;
        m = b > m ? b : m;
    }
    float spitze = 0.0f;
    for (int k = 0; k < 8; ++k)
        spitze = std::max(spitze, m[k]);
    for (; i < n; ++i)
        spitze = std::max({spitze, std::fabs(l[i]), std::fabs(r[i])});
    return spitze;
}

// True when every sample's magnitude is at most 0.95 (so the soft limit leaves it as it is);
// it runs on every converted output sample.
VYX_KLONE bool unterKnie(const float* x, int n)
{
    I8 drueber = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        F8 a;
        betragLaden(a, x + i);
        drueber |= ~(a <= 0.95f);   // a NaN is not below the knee either
    }
    int oder = 0;
    for (int l = 0; l < 8; ++l)
        oder |= drueber[l];
    bool ja = oder == 0;
    for (; i < n && ja; ++i)
        ja = std::fabs(x[i]) <= 0.95f;
    return ja;
}

// The soft limit of a converted output chunk; a chunk below the knee passes untouched.
void weichBegrenzenWoNoetig(float* l, float* r, int n)
{
    if (unterKnie(l, n) && unterKnie(r, n))
        return;
    for (int i = 0; i < n; ++i)
    {
        l[i] = weichBegrenzen(l[i]);
        r[i] = weichBegrenzen(r[i]);
    }
}

// (l + r) / 2 into the 2048-sample ring from pos on, in straight runs.
VYX_KLONE void ringSchreiben(std::vector<float>& ring, int pos, const float* l, const float* r, int n)
{
    float* z = ring.data();
    for (int i = 0; i < n;)
    {
        const int lauf = std::min(n - i, 2048 - pos);
        // Eight at a time: the compiler does not vectorise this loop by itself here.
        int k = 0;
        for (; k + 8 <= lauf; k += 8)
        {
            F8 a, b;
            std::memcpy(&a, l + i + k, sizeof a);
            std::memcpy(&b, r + i + k, sizeof b);
            const F8 m = (a + b) * 0.5f;
            std::memcpy(z + pos + k, &m, sizeof m);
        }
        for (; k < lauf; ++k)
            z[pos + k] = (l[i + k] + r[i + k]) * 0.5f;
        i += lauf;
        pos = (pos + lauf) % 2048;
    }
}
} // namespace

// ---- audio block --------------------------------------------------------------------

void VyxProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    zustandFrisch.store(false, std::memory_order_relaxed);
    const int anzahl = buffer.getNumSamples();
    if (!vorbereitet || buffer.getNumChannels() < 2)
    {
        fremdeSofortAnwenden();
        buffer.clear();
        midi.clear();
        return;
    }
    midiBlockEnde = probenZaehler + anzahl;
    midiBlockLaenge = anzahl;
    blockTransport = transportLesen(getPlayHead());
    leiterFolgen(anzahl, nullptr);
    parameterAbgleich(nullptr);

    // The kernel hears the render mode first: its latency may hang on it.
    kern->setzeOffline(isNonRealtime());
    const int lat = kern->latenz();
    if (lat != kernLatenz.load())
    {
        kernLatenz.store(lat);
        latenzNeu.store(true);
    }

    if (kern->istNotengeber())
    {
        notengeberBlock(buffer, midi, anzahl);
        return;
    }

    float* l = buffer.getWritePointer(0);
    float* r = buffer.getWritePointer(1);
    const bool instrument = kern->istInstrument();
    const bool midiAus = kern->gibtMidiAus();
    if (instrument)
    {
        bool seitenkette = false;
        if (hatSeitenkette && kern->brauchtEingang())
        {
            auto* bus = getBus(true, 0);
            const int c = std::min(getTotalNumInputChannels(), buffer.getNumChannels());
            if (bus != nullptr && bus->isEnabled() && c > 0)
            {
                eingangGeben(buffer.getReadPointer(0), buffer.getReadPointer(c > 1 ? 1 : 0), anzahl);
                seitenkette = true;
            }
        }
        juce::ignoreUnused(seitenkette);
        buffer.clear();
        // clear() marks the buffer as silent; taking the pointers again clears that mark,
        // or a later addFrom in the chain would copy over what the kernel wrote.
        l = buffer.getWritePointer(0);
        r = buffer.getWritePointer(1);
    }
    else
    {
        ringSchreiben(scope[1], scopePos, l, r, anzahl);
    }

    for (const auto m : midi)
    {
        const uint8_t* d = m.data;
        if (m.numBytes < 1)
            continue;
        const int typ = d[0] & 0xF0;
        if (typ == 0xB0 && m.numBytes >= 3)
        {
            if (!modRadExtra.empty() && d[1] == 1)
            {
                std::string text;
                zahlAnhaengen(text, d[2] / 127.0, 4);
                kern->extra(modRadExtra, text);
            }
            if (d[1] == 120 || d[1] == 123)
                std::memset(tasten, 0, sizeof(tasten));
        }
        else if (typ == 0x90 && m.numBytes >= 3)
            tasten[d[1] & 0x7F] = d[2] > 0 ? std::max<uint8_t>(d[2], 1) : 0;
        else if (typ == 0x80 && m.numBytes >= 3)
            tasten[d[1] & 0x7F] = 0;
    }

    if (instrument)
    {
        if (anzahl == 0)
        {
            fremdeSofortAnwenden();
            midi.clear();
            return;
        }
        ereignisseAusMidi(midi, anzahl);
        ereignisseSortierenUndMischen();
        const int64_t anfang48 = nativ ? probenZaehler : zaehler48;
        if (nativ)
            rechneInstrument(l, r, anzahl);
        else
            rechneInstrumentUmgerechnet(l, r, anzahl);
        if (midiAus)
            kernMidiEinsammeln(anfang48, (int) ((nativ ? probenZaehler + anzahl : zaehler48) - anfang48));
    }
    else
    {
        if (anzahl == 0)
        {
            fremdeSofortAnwenden();
            return;
        }
        blockEreignisse.clear();
        fremdeEinreihen(anzahl);
        ereignisseSortierenUndMischen();
        const int64_t anfang48 = nativ ? probenZaehler : zaehler48Effekt;
        if (nativ)
            rechneEffekt(l, r, anzahl);
        else
            rechneEffektUmgerechnet(l, r, anzahl);
        if (midiAus)
            kernMidiEinsammeln(anfang48, (int) ((nativ ? probenZaehler + anzahl : zaehler48Effekt) - anfang48));
    }
    probenZaehler += anzahl;
    midi.clear();

    const float spitze = spitzeVon(l, r, anzahl);
    if (anzahl != pegelProben)
    {
        pegelProben = anzahl;
        pegelFaktor = std::pow(0.9995f, anzahl / 16.0f);
    }
    const float alt = pegel.load(std::memory_order_relaxed) * pegelFaktor;
    pegel.store(std::isfinite(alt) ? std::max(alt, spitze) : spitze, std::memory_order_relaxed);
    ringSchreiben(scope[0], scopePos, l, r, anzahl);
    scopePos = (scopePos + anzahl) % 2048;
}

void VyxProcessor::notengeberBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int anzahl)
{
    // The kernel hears the leader's section changes before it plans the block, each with
    // the sample it belongs at.
    for (const auto& e : abschnittEreignisse)
    {
        kern->leiterVersatz(std::clamp(e.versatz, 0, std::max(anzahl - 1, 0)));
        abschnittAnwenden(e.daten1);
    }
    kern->leiterVersatz(0);
    // The kernel plans the whole block at once: it is given the overrides at their samples,
    // in time order (an insertion sort: stable, and it allocates nothing), before it does.
    for (size_t i = 1; i < fremdEreignisse.size(); ++i)
        for (size_t j = i; j > 0 && fremdEreignisse[j - 1].versatz > fremdEreignisse[j].versatz; --j)
            std::swap(fremdEreignisse[j - 1], fremdEreignisse[j]);
    for (const auto& e : fremdEreignisse)
    {
        const int64_t t = probenZaehler + std::clamp(e.versatz, 0, std::max(anzahl - 1, 0));
        ereignisAusloesen(e, t, t);
    }
    fremdEreignisse.clear();
    if (folgtLeiter)
        kern->setzeAkkord(akkord, akkordAnzahl, oktavVersatz);
    if (kern->nimmtMidi())
        for (const auto m : midi)
            if (m.numBytes >= 2)
                kern->midiEin(probenZaehler + m.samplePosition, m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : 0);
    buffer.clear();
    midi.clear();
    KernEreignis ereignisse[256];
    for (auto& e : ereignisse)
        e = KernEreignis{};
    const int m = std::clamp(kern->noten(ereignisse, 256, probenZaehler, anzahl, isNonRealtime()), 0, 256);
    const int letzte = std::max(anzahl - 1, 0);
    for (int i = 0; i < m; ++i)
    {
        const auto& e = ereignisse[i];
        const uint8_t bytes[3] = {(uint8_t) e.status, (uint8_t) (e.daten1 & 0x7F), (uint8_t) (e.daten2 & 0x7F)};
        midi.addEvent(bytes, 3, std::clamp(e.versatz, 0, letzte));
    }
    probenZaehler += anzahl;
}

// ---- the kernel's MIDI ---------------------------------------------------------------

int64_t VyxProcessor::hostProbeVon(int64_t zeit48) const
{
    if (nativ)
        return zeit48;
    // Both converters are centred: kernel sample t leaves the output converter as host
    // sample t / h. An effect's output waits behind the zeros of its input path's delay.
    const int64_t s = std::llround((double) zeit48 * abtastRate / 48000.0);
    return kern->istInstrument() ? s : s + umrechnerLatenz;
}

void VyxProcessor::kernMidiEinsammeln(int64_t anfang48, int anzahl)
{
    // The kernel spreads its events over the span it is given: handed the samples it
    // rendered, it gives each event's own kernel sample. The kernel renders ahead of the
    // host block, so an event may be due in a later block.
    anzahl = std::max(anzahl, 0);
    KernEreignis puffer[256];
    const int m = std::clamp(kern->midiAbholen(puffer, 256, anzahl), 0, 256);
    const int letzte = std::max(anzahl - 1, 0);
    for (int i = 0; i < m && kernMidi.size() < kernMidi.capacity(); ++i)
    {
        KernMidi k;
        k.e = puffer[i];
        k.hostZeit = hostProbeVon(anfang48 + std::clamp(puffer[i].versatz, 0, letzte));
        kernMidi.push_back(k);
    }
}

int VyxProcessor::kernMidiAbholen(KernEreignis* ziel, int max)
{
    const int64_t anfang = midiBlockEnde - midiBlockLaenge;
    const int letzte = std::max(midiBlockLaenge - 1, 0);
    int k = 0;
    size_t bleibt = 0;
    for (size_t i = 0; i < kernMidi.size(); ++i)
    {
        const KernMidi& x = kernMidi[i];
        if (x.hostZeit < midiBlockEnde && k < max)
        {
            ziel[k] = x.e;
            ziel[k].versatz = (int32_t) std::clamp<int64_t>(x.hostZeit - anfang, 0, letzte);
            ++k;
        }
        else
            kernMidi[bleibt++] = x;
    }
    kernMidi.resize(bleibt);
    return k;
}

// ---- kernel rendering -----------------------------------------------------------------

void VyxProcessor::kernRechneStuecke(float* l, float* r, int anzahl)
{
    while (anzahl > 0)
    {
        const int stueck = std::min(anzahl, kernStueck);
        kern->rechne(l, r, stueck);
        l += stueck;
        r += stueck;
        anzahl -= stueck;
    }
}

void VyxProcessor::gleitendRechnen(float* l, float* r, int von, int bis)
{
    while (von < bis)
    {
        rasterBis(probenZaehler + von);
        const int ende = gleitet ? (int) std::clamp<int64_t>(gleitBis - probenZaehler, von + 1, bis) : bis;
        kernRechneStuecke(l + von, r + von, ende - von);
        von = ende;
    }
}

void VyxProcessor::rechneInstrument(float* l, float* r, int anzahl)
{
    int b = 0;
    for (const auto& e : blockEreignisse)
    {
        const int pos = std::clamp(e.versatz, b, anzahl);
        gleitendRechnen(l, r, b, pos);
        b = pos;
        ereignisAusloesen(e, probenZaehler + e.versatz, probenZaehler + b);
    }
    gleitendRechnen(l, r, b, anzahl);
    nichtEndlichNullen(l, r, anzahl);
}

void VyxProcessor::rechneEffekt(float* l, float* r, int anzahl)
{
    rechneInstrument(l, r, anzahl);   // same walk; effects only carry section events
}

void VyxProcessor::eingangGeben(const float* l, const float* r, int anzahl)
{
    if (r == nullptr)
        r = l;
    if (!eingangUmrechnen)
    {
        kern->eingang(l, r, anzahl);
        return;
    }
    hostEinZahl = std::clamp(anzahl, 0, (int) hostEinL.size());
    std::copy(l, l + hostEinZahl, hostEinL.begin());
    std::copy(r, r + hostEinZahl, hostEinR.begin());
}

void VyxProcessor::stueckRechnen(int p, int bis)
{
    if (bis <= p)
        return;
    if (eingangUmrechnen)
        kern->eingang(schrittEinL.data() + p, schrittEinR.data() + p, bis - p);
    kern->rechne(arbeitL.data() + p, arbeitR.data() + p, bis - p);
}

void VyxProcessor::rechneInstrumentUmgerechnet(float* l, float* r, int anzahl)
{
    const double faktor = 48000.0 / abtastRate;
    for (const auto& e : blockEreignisse)
    {
        if (warteschlange.size() >= warteschlange.capacity())
            break;   // never allocate on the audio thread
        ProzessorEreignis q = e;
        q.zeit48 = ereignisVersatz48 + std::llround((double) (probenZaehler + e.versatz) * faktor);
        warteschlange.push_back(q);
    }
    for (int start = 0; start < anzahl; start += hostStueck)
    {
        const int stueck = std::min(hostStueck, anzahl - start);
        if (eingangUmrechnen)
        {
            // The host input of this chunk (silence past what was handed over) joins the
            // converted input the kernel takes step by step.
            const int da = std::clamp(hostEinZahl - start, 0, stueck);
            std::copy_n(hostEinL.begin() + start, da, stueckEinL.begin());
            std::copy_n(hostEinR.begin() + start, da, stueckEinR.begin());
            std::fill(stueckEinL.begin() + da, stueckEinL.begin() + stueck, 0.0f);
            std::fill(stueckEinR.begin() + da, stueckEinR.begin() + stueck, 0.0f);
            const int m = umrechnerEin.verarbeite(stueckEinL.data(), stueckEinR.data(), stueck, einL.data(),
                                                  einR.data(), (int) einL.size());
            fifoEin.schieben(einL.data(), einR.data(), m);
        }
        int schutz = 0;
        while (fifoAus.zahl() < stueck && schutz++ < 4096)
        {
            // The whole steps the chunk still needs run as one: the kernel gets them in one
            // call (split only at events), as a host at 48 kHz would hand them over.
            const int noetig = umrechnerAus.eingabenFuer(stueck - fifoAus.zahl());
            const int laenge = umrechnungsSchritt * std::clamp((noetig + umrechnungsSchritt - 1) / umrechnungsSchritt,
                                                               1, kernStueck / umrechnungsSchritt);
            if (eingangUmrechnen)
            {
                const int da = fifoEin.holen(schrittEinL.data(), schrittEinR.data(), laenge);
                std::fill(schrittEinL.begin() + da, schrittEinL.begin() + laenge, 0.0f);
                std::fill(schrittEinR.begin() + da, schrittEinR.begin() + laenge, 0.0f);
            }
            // Split at the events and, while an override glides, at its grid.
            const int64_t t0 = zaehler48;
            int p = 0;
            while (p < laenge)
            {
                rasterBis(t0 + p);
                const int bis = gleitet ? (int) std::clamp<int64_t>(gleitBis - t0, p + 1, laenge) : laenge;
                if (warteIndex < warteschlange.size() && warteschlange[warteIndex].zeit48 < t0 + bis)
                {
                    const auto& e = warteschlange[warteIndex++];
                    const int an = (int) std::clamp<int64_t>(e.zeit48 - t0, p, bis);
                    stueckRechnen(p, an);
                    p = an;
                    ereignisAusloesen(e, e.zeit48, t0 + p);
                    continue;
                }
                stueckRechnen(p, bis);
                p = bis;
            }
            zaehler48 += laenge;
            nichtEndlichNullen(arbeitL.data(), arbeitR.data(), laenge);
            const int m = umrechnerAus.verarbeite(arbeitL.data(), arbeitR.data(), laenge, ausL.data(), ausR.data(),
                                                  (int) ausL.size());
            fifoAus.schieben(ausL.data(), ausR.data(), m);
        }
        const int geholt = fifoAus.holen(l + start, r + start, stueck);
        for (int i = geholt; i < stueck; ++i)
            l[start + i] = r[start + i] = 0.0f;
        weichBegrenzenWoNoetig(l + start, r + start, stueck);
    }
    hostEinZahl = 0;
    if (warteIndex >= warteschlange.size())
    {
        warteschlange.clear();
        warteIndex = 0;
    }
}

void VyxProcessor::rechneEffektUmgerechnet(float* l, float* r, int anzahl)
{
    const double faktor = 48000.0 / abtastRate;
    for (const auto& e : blockEreignisse)
    {
        const bool fuerEffekt = e.art == ProzessorEreignis::abschnitt || e.art == ProzessorEreignis::ueberlagerung;
        if (!fuerEffekt || warteschlange.size() >= warteschlange.capacity())
            continue;
        ProzessorEreignis q = e;
        // An override lands on the kernel sample the input of its host sample becomes, where
        // the kernel's transport distance puts the block's start too; a section keeps to the
        // step a converter's length before it.
        q.zeit48 = std::llround((double) (probenZaehler + e.versatz) * faktor);
        if (e.art == ProzessorEreignis::abschnitt)
            q.zeit48 -= umrechnerEin.halbeLaenge;
        warteschlange.push_back(q);
    }
    for (int start = 0; start < anzahl; start += hostStueck)
    {
        const int stueck = std::min(hostStueck, anzahl - start);
        const int m = umrechnerEin.verarbeite(l + start, r + start, stueck, einL.data(), einR.data(), (int) einL.size());
        fifoEin.schieben(einL.data(), einR.data(), m);
        while (fifoEin.zahl() >= umrechnungsSchritt)
        {
            // Section changes come in before the step that holds them, overrides due by its
            // first sample too.
            const auto vorSchritt = [&](const ProzessorEreignis& e) {
                return e.art == ProzessorEreignis::ueberlagerung ? e.zeit48 <= zaehler48Effekt
                                                                 : e.zeit48 < zaehler48Effekt + umrechnungsSchritt;
            };
            while (warteIndex < warteschlange.size() && vorSchritt(warteschlange[warteIndex]))
            {
                const auto& e = warteschlange[warteIndex++];
                ereignisAusloesen(e, e.zeit48, zaehler48Effekt);
            }
            rasterBis(zaehler48Effekt);
            // The whole steps that are in run as one call, up to the step that holds the
            // next queued section (or up to and with the one that holds the next override),
            // and while an override glides one step at a time.
            int schritte = std::min(fifoEin.zahl(), kernStueck) / umrechnungsSchritt;
            if (warteIndex < warteschlange.size())
            {
                const auto& e = warteschlange[warteIndex];
                const int64_t bis = (e.zeit48 - zaehler48Effekt) / umrechnungsSchritt
                                    + (e.art == ProzessorEreignis::ueberlagerung ? 1 : 0);
                schritte = (int) std::clamp<int64_t>(bis, 1, schritte);
            }
            if (gleitet)
                schritte = 1;
            const int laenge = schritte * umrechnungsSchritt;
            fifoEin.holen(arbeitL.data(), arbeitR.data(), laenge);
            // An override inside the run is heard from its own sample: the run is split there.
            const int64_t t0 = zaehler48Effekt;
            int p = 0;
            while (warteIndex < warteschlange.size() && warteschlange[warteIndex].art == ProzessorEreignis::ueberlagerung
                   && warteschlange[warteIndex].zeit48 < t0 + laenge)
            {
                const auto& e = warteschlange[warteIndex++];
                const int an = (int) std::clamp<int64_t>(e.zeit48 - t0, p, laenge);
                if (an > p)
                    kern->rechne(arbeitL.data() + p, arbeitR.data() + p, an - p);
                p = an;
                ereignisAusloesen(e, e.zeit48, t0 + p);
            }
            if (laenge > p)
                kern->rechne(arbeitL.data() + p, arbeitR.data() + p, laenge - p);
            zaehler48Effekt = t0 + laenge;
            nichtEndlichNullen(arbeitL.data(), arbeitR.data(), laenge);
            const int k = umrechnerAus.verarbeite(arbeitL.data(), arbeitR.data(), laenge, ausL.data(), ausR.data(),
                                                  (int) ausL.size());
            fifoAus.schieben(ausL.data(), ausR.data(), k);
        }
        const int geholt = fifoAus.holen(l + start, r + start, stueck);
        for (int i = geholt; i < stueck; ++i)
            l[start + i] = r[start + i] = 0.0f;
        // The converter rings on limited material: its peaks pass the kernel's own limit.
        if (ausgangBegrenzt)
            weichBegrenzenWoNoetig(l + start, r + start, stueck);
    }
    if (warteIndex >= warteschlange.size())
    {
        warteschlange.clear();
        warteIndex = 0;
    }
}
} // namespace vyxvst
