// VyxProcessor: kernel parameters, their overrides and the per-block hand-over to the kernel.
#include "VyxProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "KernBeschriftung.h"
#include "KernSeitenwert.h"
#include "VyxProzessorIntern.h"

namespace vyxvst
{
using namespace vyxintern;

void VyxProcessor::kernParameterHinzufuegen(int von, int bis)
{
    for (int i = von; i < bis; ++i)
    {
        if (kern->istVerborgen(i))
            continue;
        const auto* pi = kern->paramInfo(i);
        if (pi == nullptr)
            continue;
        auto p = std::make_unique<VyxFloat>(*pi, kern->istGanzzahlig(i));
        if (auto* b = dynamic_cast<KernBeschriftung*>(kern.get()))
            p->auswahlSetzen(b->paramAuswahl(i));
        p->zaehlerSetzen(&parameterStand);
        parameter[(size_t) i] = p.get();
        addParameter(p.release());
    }
}

// ---- editor accessors -------------------------------------------------------------

VyxFloat* VyxProcessor::parameterAn(int i) const
{
    return (i >= 0 && i < n) ? parameter[(size_t) i] : nullptr;
}

float VyxProcessor::parameterWert(int i) const
{
    if (auto* p = parameterAn(i))
        return p->wertLesen();
    if (i >= 0 && i < n)
        if (const auto* pi = kern->paramInfo(i))
            return std::isfinite(pi->standard) ? pi->standard : 0.0f;
    return 0.0f;
}

void VyxProcessor::setzeParameterWert(int i, float wert, bool geste)
{
    auto* p = parameterAn(i);
    if (p == nullptr)
        return;
    if (geste)
        p->beginChangeGesture();
    p->setzeWert(wert);
    if (geste)
        p->endChangeGesture();
    // An overridden parameter reaches the kernel as the override, on the audio thread.
    if (auto* s = dynamic_cast<KernSeitenwert*>(kern.get()); s != nullptr && !std::isfinite(ueberlagerung[(size_t) i].load()))
        s->seitenParam(i, p->wertLesen());
}

void VyxProcessor::parameterGeste(int i, bool anfang)
{
    if (auto* p = parameterAn(i))
    {
        if (anfang)
            p->beginChangeGesture();
        else
            p->endChangeGesture();
    }
}

void VyxProcessor::setzeFolgen(bool an)
{
    if (!folgenParam)
        return;
    folgenParam->beginChangeGesture();
    *folgenParam = an;
    folgenParam->endChangeGesture();
}

void VyxProcessor::setzeGrundton(int index)
{
    if (!grundtonParam)
        return;
    grundtonParam->beginChangeGesture();
    *grundtonParam = std::clamp(index, 0, 11);
    grundtonParam->endChangeGesture();
}

void VyxProcessor::kopiereScope(float* aus, float* ein, int anzahl) const
{
    const int m = std::clamp(anzahl, 0, 2048);
    const int start = (scopePos - m + 2048) % 2048;
    for (int i = 0; i < m; ++i)
    {
        const int j = (start + i) % 2048;
        if (aus) aus[i] = scope[0][(size_t) j];
        if (ein) ein[i] = scope[1][(size_t) j];
    }
}

void VyxProcessor::kopiereTasten(uint8_t ziel[128]) const { std::memcpy(ziel, tasten, 128); }

// ---- overrides, echo, latency -----------------------------------------------------

void VyxProcessor::setzeUeberlagerung(int i, double wert)
{
    auto* p = parameterAn(i);
    if (p == nullptr)
        return;
    if (!std::isfinite(wert))
    {
        // The override ends at once; its remembered value goes back through the host
        // parameter on the message thread, since a release may come from the audio thread.
        if (std::isfinite(ueberlagerung[(size_t) i].exchange(keinWert)))
            rueckgabeNeu.store(true, std::memory_order_release);
        else
            eigenerWert[(size_t) i].store(keinWert);
        parameterStand.fetch_add(1, std::memory_order_release);
        return;
    }
    if (!std::isfinite(ueberlagerung[(size_t) i].load()))
        eigenerWert[(size_t) i].store(p->getValue());
    ueberlagerung[(size_t) i].store((float) std::clamp(wert, 0.0, 1.0));
    parameterStand.fetch_add(1, std::memory_order_release);
}

void VyxProcessor::ueberlagerungBei(int i, double wert, int versatz)
{
    if (parameterAn(i) == nullptr)
        return;
    // Full (a thousand writes in one block): the write applies from the block's start.
    if (fremdEreignisse.size() >= fremdEreignisse.capacity())
    {
        setzeUeberlagerung(i, wert);
        return;
    }
    ProzessorEreignis e;
    e.versatz = std::max(versatz, 0);
    e.art = ProzessorEreignis::ueberlagerung;
    e.daten1 = i;
    e.wert = std::isfinite(wert) ? (float) wert : keinWert;
    fremdEreignisse.push_back(e);
}

void VyxProcessor::fremdeEinreihen(int anzahl)
{
    // First among the block's events: once they are sorted, a note on the same sample hears
    // the write made for it.
    for (auto e : fremdEreignisse)
    {
        e.versatz = std::clamp(e.versatz, 0, std::max(anzahl, 0));
        ereignisAnhaengen(e);
    }
    fremdEreignisse.clear();
}

void VyxProcessor::fremdeSofortAnwenden()
{
    for (const auto& e : fremdEreignisse)
        setzeUeberlagerung(e.daten1, e.wert);
    fremdEreignisse.clear();
}

int64_t VyxProcessor::gleitUhr() const
{
    if (nativ || kern->istNotengeber())
        return probenZaehler;
    return kern->istInstrument() ? zaehler48 : zaehler48Effekt;
}

void VyxProcessor::zeileSenden(int i, float ziel)
{
    if (tuningErzwungen && i == tuningIndex)
        return;
    if (!(ziel == gesendet[(size_t) i]))
    {
        gesendet[(size_t) i] = ziel;
        kern->setzeParam(i, ziel);
    }
}

void VyxProcessor::rasterBis(int64_t t)
{
    while (gleitet && gleitBis <= t)
    {
        gleitSchritt();
        gleitBis += umrechnungsSchritt;
    }
}

void VyxProcessor::gleitSchritt()
{
    bool weiter = false;
    for (int i = 0; i < n; ++i)
    {
        const float o = angewandtesZiel[(size_t) i];
        float s = geglaettet[(size_t) i];
        auto* p = parameter[(size_t) i];
        if (p == nullptr || !std::isfinite(o) || s == o)
            continue;
        s = o + (s - o) * gleitFaktor;
        if (std::fabs(s - o) < 0.0001f)
            s = o;
        geglaettet[(size_t) i] = s;
        weiter = weiter || s != o;
        zeileSenden(i, p->zuBereich(s));
    }
    gleitet = weiter;
}

void VyxProcessor::zielUebernehmen(int i, int64_t t)
{
    auto* p = parameterAn(i);
    if (p == nullptr)
        return;
    rasterBis(t);
    const float o = ueberlagerung[(size_t) i].load(std::memory_order_relaxed);
    const float alt = angewandtesZiel[(size_t) i], s = geglaettet[(size_t) i];
    if (!std::isfinite(o))
    {
        // The override ends at once: the kernel hears the parameter's own value again.
        angewandtesZiel[(size_t) i] = keinWert;
        geglaettet[(size_t) i] = keinWert;
        zeileSenden(i, p->wertLesen());
        return;
    }
    // The row's value at t: its own, a reached override, or the running curve taken back
    // from the next grid point, where it is held, to t.
    double jetzt;
    if (!std::isfinite(alt) || !std::isfinite(s))
        jetzt = p->getValue();
    else if (s == alt)
        jetzt = alt;
    else
        jetzt = alt + (s - alt) * std::exp((double) (gleitBis - t) / gleitZeit);
    if (!gleitet)
        gleitBis = (t / umrechnungsSchritt + 1) * umrechnungsSchritt;
    double neu = o + (jetzt - o) * std::exp(-(double) (gleitBis - t) / gleitZeit);
    if (std::fabs(neu - o) < 0.0001)
        neu = o;
    geglaettet[(size_t) i] = (float) neu;
    angewandtesZiel[(size_t) i] = o;
    gleitet = gleitet || (float) neu != o;
    zeileSenden(i, p->zuBereich((float) neu));
}

void VyxProcessor::ueberlagerungenZurueckgeben()
{
    for (int i = 0; i < n; ++i)
    {
        auto* p = parameterAn(i);
        if (p == nullptr || std::isfinite(ueberlagerung[(size_t) i].load()))
            continue;
        const float alt = eigenerWert[(size_t) i].exchange(keinWert);
        if (std::isfinite(alt) && std::fabs(p->getValue() - alt) > 1e-7f)
            p->setValueNotifyingHost(alt);
    }
}

void VyxProcessor::parameterAbgleich(juce::AudioPlayHead*)
{
    if (stimmungHalten)
    {
        if (kanalBend.load(std::memory_order_relaxed))
        {
            if (tuningIndex == -2)
            {
                tuningIndex = -1;
                for (int i = 0; i < n; ++i)
                    if (const auto* pi = kern->paramInfo(i); pi && pi->id && std::strcmp(pi->id, "tuning") == 0)
                    {
                        tuningIndex = i;
                        break;
                    }
            }
            if (tuningIndex >= 0)
            {
                kern->setzeParam(tuningIndex, 1.0f);
                tuningErzwungen = true;
            }
        }
        else if (tuningErzwungen)
        {
            // Channel bend ended: the kernel must hear the module's own tuning again.
            tuningErzwungen = false;
            gesendet[(size_t) tuningIndex] = keinWert;
            abgleichNoetig = true;
            if (parameter[(size_t) tuningIndex] == nullptr)
                if (const auto* pi = kern->paramInfo(tuningIndex))
                    kern->setzeParam(tuningIndex, std::isfinite(pi->standard) ? pi->standard : 0.0f);
        }
    }

    // Without a new value, an override that changed or a value to send again, every row
    // still equals what the kernel was sent; a gliding override moves on its grid.
    const int64_t jetzt = gleitUhr();
    rasterBis(jetzt);
    const uint32_t stand = parameterStand.load(std::memory_order_acquire);
    const bool abgleichen = abgleichNoetig || stand != abgeglichenerStand;
    abgeglichenerStand = stand;
    abgleichNoetig = false;
    for (int i = 0; abgleichen && i < n; ++i)
    {
        auto* p = parameter[(size_t) i];
        if (p == nullptr)
            continue;
        if (tuningErzwungen && i == tuningIndex)
            continue;
        const float o = ueberlagerung[(size_t) i].load(std::memory_order_relaxed);
        const float alt = angewandtesZiel[(size_t) i];
        // An override set without a sample (the page, another thread) starts or ends here.
        if (!(o == alt) && (std::isfinite(o) || std::isfinite(alt)))
            zielUebernehmen(i, jetzt);
        else if (std::isfinite(o))
            zeileSenden(i, p->zuBereich(geglaettet[(size_t) i]));
        else
            zeileSenden(i, p->wertLesen());
    }

    if (folgenParam && grundtonParam && !leiterDa.load(std::memory_order_relaxed))
    {
        const bool folgen = folgenParam->get();
        const int grund = std::clamp(grundtonParam->getIndex(), 0, 11);
        const int code = (folgen ? 100 : 0) + grund;
        if (code != letzteFolge)
        {
            letzteFolge = code;
            kern->setzeFolgeGrundton(folgen, grund);
        }
    }

    const auto& t = blockTransport;
    kern->transportProbe(t.hatPosition && t.spielt ? t.probe : -1, probenZaehler);
    if (t.hatPosition)
    {
        kern->transport(t.spielt, t.bpm, t.ppq, t.viertelProTakt);
        // Converting, an instrument's kernel has rendered part of the host block ahead, and an
        // effect's lags behind the input it has been handed: it learns where the block's start
        // lies on its own time line, where a note at that sample would go (an instrument) or
        // where the input of that sample comes out of the input converter (an effect).
        double abstand = 0.0;
        if (!nativ && kern->istInstrument())
            abstand = (double) probenZaehler * 48000.0 / abtastRate + (double) ereignisVersatz48 - (double) zaehler48;
        else if (!nativ)
            abstand = (double) probenZaehler * 48000.0 / abtastRate - (double) zaehler48Effekt;
        kern->transportAbstand(abstand);
        const bool schleife = t.schleife && t.hatSchleife;
        kern->setzeSchleife(schleife, schleife ? t.schleifeAnfang : 0.0, schleife ? t.schleifeEnde : 0.0);
        bpm.store(t.bpm, std::memory_order_relaxed);
        spielt.store(t.spielt, std::memory_order_relaxed);
        ppq.store(t.ppq, std::memory_order_relaxed);
    }
}
} // namespace vyxvst
