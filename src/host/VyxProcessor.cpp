#include "VyxProcessor.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include "BinaerLeser.h"

namespace vyxvst
{
namespace
{
constexpr float keinWert = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t tagVyxv = vierZeichen("VYXV");
constexpr int32_t tagUigr = vierZeichen("UIGR");
constexpr int kernStueck = 1024;
constexpr int umrechnungsSchritt = 32;
constexpr int hostStueck = 512;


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

bool istMusterSequenzer(const std::string& k)
{
    static const char* const namen[] = {"fronwy", "kraddle", "hunvey", "tesselk", "glebra",
                                        "tollup", "copelle", "snarrow", "harpik", "vintrel"};
    for (auto* nm : namen)
        if (k == nm)
            return true;
    return false;
}

float lorrowTrimm(int programm)
{
    switch (programm)
    {
        case 33: return -4.8f;
        case 35: return -2.2f;
        case 36: case 40: case 44: return -1.5f;
        case 37: case 42: return -2.0f;
        case 38: return -4.0f;
        default: return 0.0f;
    }
}

void nichtEndlichNullen(float* l, float* r, int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(l[i])) l[i] = 0.0f;
        if (!std::isfinite(r[i])) r[i] = 0.0f;
    }
}


} // namespace

juce::AudioProcessor::BusesProperties VyxProcessor::busseFuer(const GeraetInfo& info)
{
    BusesProperties b;
    if (!info.istInstrument)
        b = b.withInput("Input", juce::AudioChannelSet::stereo(), true);
    else if (info.kennung == "colvane")
        b = b.withInput("Sidechain", juce::AudioChannelSet::stereo(), false);
    return b.withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

namespace
{
void zahlAnhaengen(std::string& s, double x, int nachkomma)
{
    char puffer[64];
    if (!std::isfinite(x))
        x = 0.0;
    auto r = std::to_chars(puffer, puffer + sizeof(puffer), x, std::chars_format::fixed, nachkomma);
    s.append(puffer, r.ec == std::errc() ? r.ptr : puffer);
}

void rohTextSchreiben(juce::MemoryOutputStream& out, const std::string& s)
{
    const size_t ende = s.find('\0');
    const size_t laenge = ende == std::string::npos ? s.size() : ende;
    out.write(s.data(), laenge);
    out.writeByte(0);
}

bool istStufenForm(const BusAbschnitt& a)
{
    const int zahl = a.akkordZahl;
    if (zahl < 1 || zahl > 4)
        return false;
    for (int i = 0; i < zahl; ++i)
        if ((a.akkordNoten[4 + i] & 0x80) == 0)
            return false;
    return true;
}
} // namespace

std::function<juce::AudioProcessorEditor*(VyxProcessor&)>& VyxProcessor::editorFabrik()
{
    static std::function<juce::AudioProcessorEditor*(VyxProcessor&)> f;
    return f;
}

VyxProcessor::VyxProcessor(const GeraetInfo& geraetInfo)
    : juce::AudioProcessor(busseFuer(geraetInfo)), info(geraetInfo)
{
    for (int c = 0; c < 16; ++c)
    {
        rpnMsb[c] = rpnLsb[c] = 127;
        bendBereich[c] = 48;
        radWert[c] = radBeiAnschlag[c] = 8192;
        kanalTaste[c] = -1;
    }
    scope[0].assign(2048, 0.0f);
    scope[1].assign(2048, 0.0f);
    istColvane = info.kennung == "colvane";
    istScrivane = info.kennung == "scrivane";
    istSefiro = info.kennung == "sefiro";

    kern = info.kernFabrik();   // an empty factory throws bad_function_call
    if (!kern)
        throw std::runtime_error("kernel factory returned nothing: " + info.kennung);
    n = std::max(0, kern->paramAnzahl());
    parameter.assign((size_t) n, nullptr);
    gesendet.assign((size_t) n, keinWert);
    geglaettet.assign((size_t) n, keinWert);
    ueberlagerung.reset(new std::atomic<float>[(size_t) n]);
    eigenerWert.reset(new std::atomic<float>[(size_t) n]);
    echoWert.reset(new std::atomic<float>[(size_t) n]);
    for (int i = 0; i < n; ++i)
    {
        ueberlagerung[(size_t) i].store(keinWert);
        eigenerWert[(size_t) i].store(keinWert);
        echoWert[(size_t) i].store(keinWert);
    }

    kern->parameterEcho = [this](int index, float wert)
    {
        if (index < 0 || index >= n || parameter[(size_t) index] == nullptr)
            return;
        if (istColvane)
            parameter[(size_t) index]->setzeWert(wert);
        else
        {
            echoWert[(size_t) index].store(wert);
            echoUpd.triggerAsyncUpdate();
        }
    };

    const int k = (istColvane && n > 27) ? 27 : n;
    kernParameterHinzufuegen(0, k);
    if (kern->hatLeiterParameter())
    {
        auto folgen = std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"vyx_follow", 1}, "Follow", true);
        auto grund = std::make_unique<juce::AudioParameterChoice>(
            juce::ParameterID{"vyx_root", 1}, "Root",
            juce::StringArray{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 0);
        auto kanal = std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"vyx_bus", 1}, "Tessick Channel",
                                                                  juce::StringArray{"A", "B", "C", "D"}, 0);
        folgenParam = folgen.get();
        grundtonParam = grund.get();
        kanalParam = kanal.get();
        addParameter(folgen.release());
        addParameter(grund.release());
        addParameter(kanal.release());
        busKopieSpeicher.assign(sizeof(BusPlatz), 0);
        busKopie = reinterpret_cast<BusPlatz*>(busKopieSpeicher.data());
    }
    kernParameterHinzufuegen(k, n);

    abschnittRing.resize(256);
    abschnittEreignisse.reserve(256);
    blockEreignisse.reserve(8192);
    mischZiel.reserve(8192);
    warteschlange.reserve(8192);
    nachhall = kern->istInstrument() ? 10.0 : 8.0;

    if (istMusterSequenzer(info.kennung))
        setCurrentProgram(0);
}

VyxProcessor::~VyxProcessor()
{
    kern.reset();
    echoUpd.cancelPendingUpdate();
    latUpd.cancelPendingUpdate();
}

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
        parameter[(size_t) i] = p.get();
        addParameter(p.release());
    }
}

const juce::String VyxProcessor::getName() const { return "VYX " + juce::String::fromUTF8(info.anzeigeName.c_str()); }

bool VyxProcessor::producesMidi() const { return kern && kern->istNotengeber(); }

juce::AudioProcessorEditor* VyxProcessor::createEditor()
{
    if (auto& f = editorFabrik())
        if (auto* e = f(*this))
            return e;
    return new juce::GenericAudioProcessorEditor(*this);
}

bool VyxProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    const auto ein = layouts.getMainInputChannelSet();
    if (!info.istInstrument)
        return ein == juce::AudioChannelSet::stereo();
    if (istColvane)
        return ein.isDisabled() || ein == juce::AudioChannelSet::mono() || ein == juce::AudioChannelSet::stereo();
    return ein.isDisabled();
}

int VyxProcessor::getNumPrograms() { return std::max(kern->presetZahl(), 1); }

const juce::String VyxProcessor::getProgramName(int index)
{
    const int zahl = kern->presetZahl();
    if (zahl <= 0)
        return "Default";
    if (index < 0 || index >= zahl)
        return {};
    const char* name = kern->presetName(index);
    return juce::String::fromUTF8(name ? name : "");
}

void VyxProcessor::setCurrentProgram(int index)
{
    if (index < 0 || index >= kern->presetZahl())
        return;
    programm.store(index);
    int anzahl = 0;
    const float* werte = kern->presetWerte(index, &anzahl);
    if (werte != nullptr)
    {
        const int bis = std::min(anzahl, n);
        for (int i = 0; i < bis; ++i)
            if (parameter[(size_t) i] != nullptr && std::isfinite(werte[i]))
                parameter[(size_t) i]->setzeWert(werte[i]);
    }
    kern->presetGewaehlt(index);

    if (info.kennung == "lorrow" && werte != nullptr)
    {
        const float t = lorrowTrimm(index);
        if (t != 0.0f)
        {
            const int bis = std::min(anzahl, n);
            for (int i = 0; i < bis; ++i)
            {
                auto* p = parameter[(size_t) i];
                if (p == nullptr || p->getParameterID() != "gain" || !std::isfinite(werte[i]))
                    continue;
                const float v = std::clamp(werte[i] + t, p->minimum, p->maximum);
                p->setzeWert(v);
                kern->setzeParam(i, p->wertLesen());
            }
        }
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
        const bool warAktiv = std::isfinite(ueberlagerung[(size_t) i].exchange(keinWert));
        const float alt = eigenerWert[(size_t) i].exchange(keinWert);
        if (warAktiv && std::isfinite(alt))
            p->setValueNotifyingHost(alt);
        return;
    }
    if (!std::isfinite(ueberlagerung[(size_t) i].load()))
        eigenerWert[(size_t) i].store(p->getValue());
    ueberlagerung[(size_t) i].store((float) std::clamp(wert, 0.0, 1.0));
}

void VyxProcessor::echoAnwenden()
{
    for (int i = 0; i < n; ++i)
    {
        const float alt = echoWert[(size_t) i].exchange(keinWert);
        if (std::isfinite(alt) && parameter[(size_t) i] != nullptr)
            parameter[(size_t) i]->setValueNotifyingHost(parameter[(size_t) i]->zuNormal(alt));
    }
}

int VyxProcessor::latenzBerechnen() const
{
    const int kl = kernLatenz.load();
    const int teil = kl >= 1 ? (int) std::ceil((double) kl * abtastRate / 48000.0) : 0;
    return teil + umrechnerLatenz;
}

void VyxProcessor::latenzAktualisieren()
{
    const int l = latenzBerechnen();
    if (l != getLatencySamples())
        setLatencySamples(l);
    if (latenzGeaendert)
        latenzGeaendert();
}

// ---- preparation -----------------------------------------------------------------

void VyxProcessor::zaehlerZuruecksetzen()
{
    probenZaehler = 0;
    zaehler48 = 0;
    zaehler48Effekt = 0;
    warteschlange.clear();
    warteIndex = 0;
}

void VyxProcessor::umrechnungEinrichten()
{
    umrechnerLatenz = 0;
    ereignisVersatz48 = 0;
    if (nativ)
        return;
    fifoEin.leeren();
    fifoAus.leeren();
    umrechnerEin.vorbereiten(abtastRate, 48000.0, hostStueck);
    umrechnerAus.vorbereiten(48000.0, abtastRate, hostStueck + umrechnungsSchritt);
    const int s = (int) std::max(std::ceil(umrechnungsSchritt / umrechnerAus.schritt),
                                 std::ceil(hostStueck / umrechnerEin.schritt)) + 10;
    einL.assign((size_t) s, 0.0f);
    einR.assign((size_t) s, 0.0f);
    ausL.assign((size_t) s, 0.0f);
    ausR.assign((size_t) s, 0.0f);
    arbeitL.assign(kernStueck + 8, 0.0f);
    arbeitR.assign(kernStueck + 8, 0.0f);
    const double h = 48000.0 / abtastRate;
    if (kern->istInstrument())
    {
        const int m = (int) std::ceil((umrechnerAus.halbeLaenge + 34) / h);
        umrechnerLatenz = m + 1;
        ereignisVersatz48 = (int64_t) std::ceil((m + 1) * h);
    }
    else
    {
        const int m = (int) std::ceil((umrechnerAus.halbeLaenge + 32) / h + umrechnerEin.halbeLaenge);
        umrechnerLatenz = m + 3;
        fifoAus.nullenSchieben(umrechnerLatenz);
    }
}

void VyxProcessor::prepareToPlay(double rate, int block)
{
    abtastRate = (std::isfinite(rate) && rate > 0.0) ? rate : 48000.0;
    blockGroesse = std::max(block, 1);
    nativ = std::fabs(abtastRate - 48000.0) < 0.5;
    kern->setzeRate(abtastRate);
    kern->vorbereiten(kernStueck);
    kern->allesAus();
    std::fill(gesendet.begin(), gesendet.end(), keinWert);
    letzteFolge = -2;
    angewandterAbschnitt = -2;
    letzteSequenz = -1;
    folgtLeiter = false;
    leiterDa.store(false);
    tuningErzwungen = false;
    zaehlerZuruecksetzen();
    umrechnungEinrichten();
    kernLatenz.store(kern->latenz());
    setLatencySamples(latenzBerechnen());
    vorbereitet = true;
}

void VyxProcessor::reset()
{
    if (!vorbereitet)
        return;
    kern->allesAus();
    umrechnerEin.zuruecksetzen();
    umrechnerAus.zuruecksetzen();
    if (!nativ)
    {
        fifoEin.leeren();
        fifoAus.leeren();
        if (!kern->istInstrument())
            fifoAus.nullenSchieben(umrechnerLatenz);
    }
    zaehlerZuruecksetzen();
}

// ---- audio block --------------------------------------------------------------------

void VyxProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    const int anzahl = buffer.getNumSamples();
    if (!vorbereitet || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        midi.clear();
        return;
    }
    blockTransport = transportLesen(getPlayHead());
    leiterFolgen(anzahl, nullptr);
    blockLaenge = anzahl;
    parameterAbgleich(nullptr);

    const int lat = kern->latenz();
    if (lat != kernLatenz.load())
    {
        kernLatenz.store(lat);
        latUpd.triggerAsyncUpdate();
    }
    const bool offline = isNonRealtime();
    kern->setzeOffline(offline);

    if (kern->istNotengeber())
    {
        notengeberBlock(buffer, midi, anzahl);
        return;
    }

    float* l = buffer.getWritePointer(0);
    float* r = buffer.getWritePointer(1);
    const bool instrument = kern->istInstrument();
    if (instrument)
    {
        bool seitenkette = false;
        if (istColvane && kern->brauchtEingang())
        {
            auto* bus = getBus(true, 0);
            const int c = std::min(getTotalNumInputChannels(), buffer.getNumChannels());
            if (bus != nullptr && bus->isEnabled() && c > 0)
            {
                kern->eingang(buffer.getReadPointer(0), buffer.getReadPointer(c > 1 ? 1 : 0), anzahl);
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
        for (int i = 0; i < anzahl; ++i)
            scope[1][(size_t) ((scopePos + i) % 2048)] = (l[i] + r[i]) * 0.5f;
    }

    for (const auto m : midi)
    {
        const uint8_t* d = m.data;
        if (m.numBytes < 1)
            continue;
        const int typ = d[0] & 0xF0;
        if (typ == 0xB0 && m.numBytes >= 3)
        {
            if (istScrivane && d[1] == 1)
            {
                std::string text;
                zahlAnhaengen(text, d[2] / 127.0, 4);
                kern->extra("mod", text);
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
            midi.clear();
            return;
        }
        ereignisseAusMidi(midi, anzahl);
        ereignisseSortierenUndMischen();
        if (nativ)
            rechneInstrument(l, r, anzahl);
        else
            rechneInstrumentUmgerechnet(l, r, anzahl);
    }
    else
    {
        if (anzahl == 0)
            return;
        blockEreignisse.clear();
        ereignisseSortierenUndMischen();
        if (nativ)
            rechneEffekt(l, r, anzahl);
        else
            rechneEffektUmgerechnet(l, r, anzahl);
    }
    probenZaehler += anzahl;
    midi.clear();

    float spitze = 0.0f;
    for (int i = 0; i < anzahl; ++i)
        spitze = std::max({spitze, std::fabs(l[i]), std::fabs(r[i])});
    const float alt = pegel.load(std::memory_order_relaxed) * std::pow(0.9995f, anzahl / 16.0f);
    pegel.store(std::isfinite(alt) ? std::max(alt, spitze) : spitze, std::memory_order_relaxed);
    for (int i = 0; i < anzahl; ++i)
    {
        scope[0][(size_t) scopePos] = (l[i] + r[i]) * 0.5f;
        scopePos = (scopePos + 1) % 2048;
    }
}

void VyxProcessor::notengeberBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int anzahl)
{
    for (const auto& e : abschnittEreignisse)
        abschnittAnwenden(e.daten1);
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

void VyxProcessor::parameterAbgleich(juce::AudioPlayHead*)
{
    if (istSefiro)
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
            if (parameter[(size_t) tuningIndex] == nullptr)
                if (const auto* pi = kern->paramInfo(tuningIndex))
                    kern->setzeParam(tuningIndex, std::isfinite(pi->standard) ? pi->standard : 0.0f);
        }
    }

    for (int i = 0; i < n; ++i)
    {
        auto* p = parameter[(size_t) i];
        if (p == nullptr)
            continue;
        if (tuningErzwungen && i == tuningIndex)
            continue;
        float ziel;
        const float o = ueberlagerung[(size_t) i].load(std::memory_order_relaxed);
        if (!std::isfinite(o))
        {
            geglaettet[(size_t) i] = keinWert;
            ziel = p->wertLesen();
        }
        else
        {
            float s = geglaettet[(size_t) i];
            if (!std::isfinite(s))
                s = p->getValue();
            const double g = blockLaenge < 1 ? 1.0 : 1.0 - std::exp(-blockLaenge / (abtastRate * 0.005));
            s = (float) (s + (o - s) * g);
            if (std::fabs(s - o) < 0.0001f)
                s = o;
            geglaettet[(size_t) i] = s;
            ziel = p->zuBereich(s);
        }
        if (!(ziel == gesendet[(size_t) i]))
        {
            gesendet[(size_t) i] = ziel;
            kern->setzeParam(i, ziel);
        }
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
    if (t.hatPosition)
    {
        kern->transport(t.spielt, t.bpm, t.ppq, t.viertelProTakt);
        const bool schleife = t.schleife && t.hatSchleife;
        kern->setzeSchleife(schleife, schleife ? t.schleifeAnfang : 0.0, schleife ? t.schleifeEnde : 0.0);
        bpm.store(t.bpm, std::memory_order_relaxed);
        spielt.store(t.spielt, std::memory_order_relaxed);
        ppq.store(t.ppq, std::memory_order_relaxed);
    }
}

// ---- leader following ----------------------------------------------------------------

void VyxProcessor::leiterVerlassen()
{
    if (folgtLeiter)
    {
        folgtLeiter = false;
        letzteFolge = -2;
        angewandterAbschnitt = -2;
        akkordAnzahl = 0;
        kern->setzeStufenAkkord(false);
        kern->setzeAkkord(nullptr, 0, 0);
    }
    leiterDa.store(false, std::memory_order_relaxed);
    oktavVersatz = 0;
}

bool VyxProcessor::gleicherInhalt(const BusAbschnitt& a, double a4) const
{
    if (angewandterAbschnitt == -2)
        return false;
    if (!(a4 == angewandtA4) || a.grundton != angewandt.grundton || a.stufenZahl != angewandt.stufenZahl
        || !(a.periodeCent == angewandt.periodeCent) || a.akkordZahl != angewandt.akkordZahl)
        return false;
    const int stufen = std::clamp(a.stufenZahl, 0, busStufenMax);
    for (int i = 0; i < stufen; ++i)
        if (!(a.stufenCent[i] == angewandt.stufenCent[i]))
            return false;
    return std::memcmp(a.akkordNoten, angewandt.akkordNoten, sizeof(a.akkordNoten)) == 0;
}

void VyxProcessor::abschnittEinreihen(const BusAbschnitt& a, int index, int versatz)
{
    if (!abschnittBrauchbar(a))
        return;
    auto& eintrag = abschnittRing[ringSchreib];
    eintrag.abschnitt = a;
    eintrag.a4 = a4Von(*busKopie);
    const int nummer = ringSchreib;
    ringSchreib = (uint8_t) (ringSchreib + 1);
    if (abschnittEreignisse.size() < abschnittEreignisse.capacity())
    {
        ProzessorEreignis e;
        e.versatz = versatz;
        e.art = ProzessorEreignis::abschnitt;
        e.daten1 = nummer;
        abschnittEreignisse.push_back(e);
    }
    angewandt = a;
    angewandtA4 = eintrag.a4;
    angewandterAbschnitt = index;
    angewandteGeneration = busKopie->generation;
}

void VyxProcessor::leiterFolgen(int anzahl, juce::AudioPlayHead*)
{
    abschnittEreignisse.clear();
    BusKopf* kopf = nullptr;
    const BusPlatz* platz = nullptr;
    bool folgen = false;
    int k = 0;
    if (folgenParam && kanalParam && busKopie && folgenParam->get())
    {
        kopf = leiterBusEchtzeit();
        if (kopf)
        {
            k = std::clamp(kanalParam->getIndex(), 0, busKanalZahl - 1);
            platz = busPlatz(kopf, k);
            if (platz && leiterLebt(platz, jetztMs()))
            {
                if (k != letzterKanal)
                {
                    letzteSequenz = -1;
                    angewandterAbschnitt = -2;
                    letzterKanal = k;
                }
                folgen = true;
                const uint32_t seq = sequenzLesen(platz);
                if ((int64_t) seq != letzteSequenz)
                {
                    uint32_t gelesen = 0;
                    if (busLesen(platz, busKopie, &gelesen))
                        letzteSequenz = gelesen;
                    else
                    {
                        letzteSequenz = -1;   // the copy may be torn: read again next block
                        folgen = false;
                    }
                }
            }
        }
    }
    if (!folgen)
    {
        leiterVerlassen();
        return;
    }

    folgtLeiter = true;
    leiterDa.store(true, std::memory_order_relaxed);
    oktavVersatz = oktaveLesen(kopf, k);

    const auto& t = blockTransport;
    const double posPpq = t.hatPosition ? t.ppq : 0.0;
    const double tempo = t.hatPosition ? t.bpm : 120.0;
    const bool laeuft = t.hatPosition && t.spielt;

    const int eigeneEbene = kettenEbene.load(std::memory_order_relaxed);
    const int ebene = (eigeneEbene >= 0 && eigeneEbene < ebenenZahl) ? eigeneEbene : (int) ebeneVon(info.kennung);
    const double d = kettenVerzug(Kettenwort::entpacken(kettenBitsVon(busKopie->basis)), ebene,
                                  kettenPosition.load(std::memory_order_relaxed),
                                  kettenAnzahl.load(std::memory_order_relaxed));
    const int e = abschnittIndexBei(*busKopie, posPpq, d);
    const double a4 = a4Von(*busKopie);
    if (e != angewandterAbschnitt || busKopie->generation != angewandteGeneration)
    {
        const BusAbschnitt& a = e < 0 ? busKopie->basis : busKopie->abschnitte[e];
        if (gleicherInhalt(a, a4))
        {
            angewandterAbschnitt = e;
            angewandteGeneration = busKopie->generation;
        }
        else
            abschnittEinreihen(a, e, 0);
    }

    if (laeuft && tempo > 0.0 && anzahl > 0)
    {
        const int zahl = std::min(abschnittZahlVon(*busKopie), busAbschnittMax);
        const double ende = posPpq + anzahl * tempo / (60.0 * abtastRate);
        for (int i = e + 1; i < zahl; ++i)
        {
            const auto& a = busKopie->abschnitte[i];
            const double g = a.beginn + ((i > 0 && d > 0.0) ? d : 0.0);
            if (!std::isfinite(g) || g >= ende)
                break;
            if (g <= posPpq + 1e-9)
                continue;
            const double versatz = std::round((g - posPpq) * 60.0 / tempo * abtastRate);
            if (gleicherInhalt(a, a4))
            {
                angewandterAbschnitt = i;
                angewandteGeneration = busKopie->generation;
            }
            else
                abschnittEinreihen(a, i, (int) std::clamp(versatz, 0.0, (double) (anzahl - 1)));
        }
    }
}

void VyxProcessor::abschnittAnwenden(int eintrag)
{
    const auto& e = abschnittRing[(size_t) (eintrag & 0xFF)];
    const auto& a = e.abschnitt;
    akkordAnzahl = akkordNotenVon(a, akkord);
    kern->setzeSkala(grundtonVon(a) + 60, a.stufenCent, std::clamp(a.stufenZahl, 1, busStufenMax), a.periodeCent, e.a4);
    kern->setzeStufenAkkord(istStufenForm(a));
    kern->setzeAkkord(akkord, akkordAnzahl, oktavVersatz);
}

// ---- events ---------------------------------------------------------------------------

void VyxProcessor::ereignisAnhaengen(const ProzessorEreignis& e)
{
    if (blockEreignisse.size() < 4096)
        blockEreignisse.push_back(e);
}

void VyxProcessor::ausdruckEinfuegen(const ProzessorEreignis& e)
{
    for (size_t j = blockEreignisse.size(); j-- > 0;)
    {
        auto& x = blockEreignisse[j];
        if (x.daten1 != e.daten1 || x.art == ProzessorEreignis::allesAus || x.art == ProzessorEreignis::abschnitt)
            continue;
        if (x.art == e.art)
        {
            x.wert = e.wert;
            x.daten2 = e.daten2;
            return;
        }
        if (x.art == ProzessorEreignis::notenAn || x.art == ProzessorEreignis::notenAus)
            break;
    }
    ereignisAnhaengen(e);
}

void VyxProcessor::ereignisseAusMidi(const juce::MidiBuffer& midi, int anzahl)
{
    blockEreignisse.clear();
    const bool mpe = mpeEingang.load(std::memory_order_relaxed);
    const bool kb = kanalBend.load(std::memory_order_relaxed);
    const bool controller = kern->willController();
    for (const auto m : midi)
    {
        if (m.numBytes < 2)
            continue;
        const uint8_t* d = m.data;
        const int typ = d[0] & 0xF0;
        const int c = d[0] & 0x0F;
        const int d1 = d[1] & 0x7F;
        const int d2 = m.numBytes > 2 ? (d[2] & 0x7F) : 0;
        ProzessorEreignis e;
        e.versatz = std::clamp(m.samplePosition, 0, std::max(anzahl, 0));
        e.kanal = c;

        if (typ == 0xE0 && (mpe || kb))
        {
            const int w = d1 | (d2 << 7);
            radWert[c] = w;
            if (mpe && kanalTaste[c] >= 0)
            {
                e.art = ProzessorEreignis::notenBend;
                e.daten1 = kanalTaste[c];
                e.kanal = 0;
                e.wert = (float) ((w - radBeiAnschlag[c]) / 8192.0 * bendBereich[c]);
                ausdruckEinfuegen(e);
            }
            continue;
        }
        if (typ == 0xD0 && mpe)
        {
            if (kanalTaste[c] >= 0)
            {
                e.art = ProzessorEreignis::notenDruck;
                e.daten1 = kanalTaste[c];
                e.daten2 = d1;
                e.kanal = 0;
                ausdruckEinfuegen(e);
            }
            continue;
        }
        if (controller && !mpe && !kb)
        {
            if (typ == 0xE0)
            {
                const int w = d1 | (d2 << 7);
                e.art = ProzessorEreignis::rad;
                e.daten1 = w & 0x7F;
                e.daten2 = (w >> 7) & 0x7F;
                ereignisAnhaengen(e);
                continue;
            }
            if (typ == 0xB0 && d1 != 120 && d1 != 123)
            {
                e.art = ProzessorEreignis::controller;
                e.daten1 = d1;
                e.daten2 = d2;
                ereignisAnhaengen(e);
                continue;
            }
        }
        if (typ == 0xB0 && (mpe || kb))
        {
            if (d1 == 101)
                rpnMsb[c] = d2;
            else if (d1 == 100)
                rpnLsb[c] = d2;
            else if (d1 == 6 && rpnMsb[c] == 0 && rpnLsb[c] == 0 && d2 > 0)
                bendBereich[c] = d2;
        }
        if (typ == 0x90 && d2 > 0 && m.numBytes >= 3)
        {
            const int o = oktavVersatz;
            const int k2 = d1 + 12 * o;
            if (k2 < 0 || k2 > 127)
            {
                tastenStand[c][d1] = 1;
                continue;
            }
            tastenStand[c][d1] = (uint8_t) (100 + o);
            e.art = ProzessorEreignis::notenAn;
            e.daten1 = k2;
            e.daten2 = std::max(d2, 1);
            if (kb && radWert[c] != 8192)
                e.wert = (float) (bendBereich[c] * (radWert[c] - 8192) / 8192.0);
            if (mpe)
            {
                e.wert = (float) (bendBereich[c] * (radWert[c] - 8192) / 8192.0);
                radBeiAnschlag[c] = radWert[c];
                kanalTaste[c] = k2;
                e.kanal = 0;
            }
            ereignisAnhaengen(e);
            continue;
        }
        if ((typ == 0x80 || typ == 0x90) && m.numBytes >= 3)
        {
            const int s = tastenStand[c][d1];
            tastenStand[c][d1] = 0;
            if (s == 1)
                continue;
            const int verschiebung = s >= 97 ? s - 100 : oktavVersatz;
            const int k2 = d1 + 12 * verschiebung;
            if (k2 < 0 || k2 > 127)
                continue;
            e.art = ProzessorEreignis::notenAus;
            e.daten1 = k2;
            e.daten2 = 64;
            if (mpe)
            {
                if (kanalTaste[c] == k2)
                    kanalTaste[c] = -1;
                e.kanal = 0;
            }
            ereignisAnhaengen(e);
            continue;
        }
        if (typ == 0xB0 && (d1 == 120 || d1 == 123))
        {
            e.art = ProzessorEreignis::allesAus;
            ereignisAnhaengen(e);
            for (auto& t : kanalTaste)
                t = -1;
        }
    }
}

void VyxProcessor::ereignisseSortierenUndMischen()
{
    // Insertion sort: stable, in place, and MIDI arrives nearly sorted.
    for (size_t i = 1; i < blockEreignisse.size(); ++i)
    {
        const ProzessorEreignis x = blockEreignisse[i];
        size_t j = i;
        while (j > 0 && blockEreignisse[j - 1].versatz > x.versatz)
        {
            blockEreignisse[j] = blockEreignisse[j - 1];
            --j;
        }
        blockEreignisse[j] = x;
    }
    mischZiel.clear();
    size_t a = 0, b = 0;
    while (a < abschnittEreignisse.size() || b < blockEreignisse.size())
    {
        const bool nimmAbschnitt = b >= blockEreignisse.size()
                                   || (a < abschnittEreignisse.size()
                                       && abschnittEreignisse[a].versatz <= blockEreignisse[b].versatz);
        const auto& e = nimmAbschnitt ? abschnittEreignisse[a++] : blockEreignisse[b++];
        if (mischZiel.size() < mischZiel.capacity())
            mischZiel.push_back(e);
    }
    std::swap(mischZiel, blockEreignisse);
}

void VyxProcessor::ereignisAusloesen(const ProzessorEreignis& e, int64_t zeit)
{
    switch (e.art)
    {
        case ProzessorEreignis::abschnitt: abschnittAnwenden(e.daten1); break;
        case ProzessorEreignis::allesAus: kern->allesAus(); break;
        case ProzessorEreignis::notenBend: kern->notenBend(e.daten1, e.wert); break;
        case ProzessorEreignis::notenDruck: kern->notenDruck(e.daten1, (float) e.daten2 / 127.0f); break;
        case ProzessorEreignis::notenAus:
        case ProzessorEreignis::notenAn:
        case ProzessorEreignis::rad:
        case ProzessorEreignis::controller:
        {
            NotenEreignis ne;
            ne.zeit = zeit;
            ne.typ = (uint8_t) e.art;
            ne.a = (uint8_t) e.daten1;
            ne.b = (uint8_t) e.daten2;
            ne.kanal = (uint8_t) e.kanal;
            ne.wert = e.wert;
            kern->ereignis(ne);
            break;
        }
        default: break;
    }
}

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

void VyxProcessor::rechneInstrument(float* l, float* r, int anzahl)
{
    int b = 0;
    for (const auto& e : blockEreignisse)
    {
        const int pos = std::clamp(e.versatz, b, anzahl);
        kernRechneStuecke(l + b, r + b, pos - b);
        b = pos;
        ereignisAusloesen(e, probenZaehler + e.versatz);
    }
    kernRechneStuecke(l + b, r + b, anzahl - b);
    nichtEndlichNullen(l, r, anzahl);
}

void VyxProcessor::rechneEffekt(float* l, float* r, int anzahl)
{
    rechneInstrument(l, r, anzahl);   // same walk; effects only carry section events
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
        int schutz = 0;
        while (fifoAus.zahl() < stueck && schutz++ < 4096)
        {
            const int64_t t0 = zaehler48;
            int p = 0;
            while (warteIndex < warteschlange.size() && warteschlange[warteIndex].zeit48 < t0 + umrechnungsSchritt)
            {
                const auto& e = warteschlange[warteIndex++];
                const int bis = (int) std::clamp<int64_t>(e.zeit48 - t0, p, umrechnungsSchritt);
                if (bis > p)
                    kern->rechne(arbeitL.data() + p, arbeitR.data() + p, bis - p);
                p = bis;
                ereignisAusloesen(e, e.zeit48);
            }
            if (p < umrechnungsSchritt)
                kern->rechne(arbeitL.data() + p, arbeitR.data() + p, umrechnungsSchritt - p);
            zaehler48 += umrechnungsSchritt;
            nichtEndlichNullen(arbeitL.data(), arbeitR.data(), umrechnungsSchritt);
            const int m = umrechnerAus.verarbeite(arbeitL.data(), arbeitR.data(), umrechnungsSchritt, ausL.data(),
                                                  ausR.data(), (int) ausL.size());
            fifoAus.schieben(ausL.data(), ausR.data(), m);
        }
        const int geholt = fifoAus.holen(l + start, r + start, stueck);
        for (int i = geholt; i < stueck; ++i)
            l[start + i] = r[start + i] = 0.0f;
        for (int i = 0; i < stueck; ++i)
        {
            l[start + i] = weichBegrenzen(l[start + i]);
            r[start + i] = weichBegrenzen(r[start + i]);
        }
    }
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
        if (e.art != ProzessorEreignis::abschnitt || warteschlange.size() >= warteschlange.capacity())
            continue;
        ProzessorEreignis q = e;
        q.zeit48 = std::llround((double) (probenZaehler + e.versatz) * faktor) - umrechnerEin.halbeLaenge;
        warteschlange.push_back(q);
    }
    for (int start = 0; start < anzahl; start += hostStueck)
    {
        const int stueck = std::min(hostStueck, anzahl - start);
        const int m = umrechnerEin.verarbeite(l + start, r + start, stueck, einL.data(), einR.data(), (int) einL.size());
        fifoEin.schieben(einL.data(), einR.data(), m);
        while (fifoEin.zahl() >= umrechnungsSchritt)
        {
            fifoEin.holen(arbeitL.data(), arbeitR.data(), umrechnungsSchritt);
            while (warteIndex < warteschlange.size()
                   && warteschlange[warteIndex].zeit48 < zaehler48Effekt + umrechnungsSchritt)
                abschnittAnwenden(warteschlange[warteIndex++].daten1);
            zaehler48Effekt += umrechnungsSchritt;
            kern->rechne(arbeitL.data(), arbeitR.data(), umrechnungsSchritt);
            nichtEndlichNullen(arbeitL.data(), arbeitR.data(), umrechnungsSchritt);
            const int k = umrechnerAus.verarbeite(arbeitL.data(), arbeitR.data(), umrechnungsSchritt, ausL.data(),
                                                  ausR.data(), (int) ausL.size());
            fifoAus.schieben(ausL.data(), ausR.data(), k);
        }
        const int geholt = fifoAus.holen(l + start, r + start, stueck);
        for (int i = geholt; i < stueck; ++i)
            l[start + i] = r[start + i] = 0.0f;
    }
    if (warteIndex >= warteschlange.size())
    {
        warteschlange.clear();
        warteIndex = 0;
    }
}

// ---- state ------------------------------------------------------------------------------

void VyxProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    juce::MemoryOutputStream out(ziel, true);
    out.writeInt(tagVyxv);
    out.writeInt(1);
    rohTextSchreiben(out, info.kennung);
    out.writeInt(programm.load());
    int zahl = 0;
    for (auto* p : parameter)
        zahl += p != nullptr ? 1 : 0;
    out.writeInt(zahl);
    for (int i = 0; i < n; ++i)
        if (auto* p = parameter[(size_t) i])
        {
            rohTextSchreiben(out, p->getParameterID().toStdString());
            out.writeInt(std::bit_cast<int32_t>(p->wertLesen()));
        }
    const bool leiter = folgenParam != nullptr;
    out.writeInt(leiter ? 1 : 0);
    if (leiter)
    {
        out.writeInt(folgenParam->get() ? 1 : 0);
        out.writeInt(std::clamp(grundtonParam->getIndex(), 0, 11));
    }
    rohTextSchreiben(out, kern->zustand());
    if (leiter)
        out.writeInt(std::clamp(kanalParam->getIndex(), 0, 3));
    out.writeInt(tagUigr);
    out.writeInt(uiGroesse.load());
}

void VyxProcessor::setStateInformation(const void* daten, int groesse)
{
    if (daten == nullptr || groesse <= 15)
        return;
    BinaerLeser in(daten, groesse);
    if (in.int32() != tagVyxv || in.int32() != 1)
        return;
    if (in.text() != info.kennung)
        return;
    frisch.store(false);
    const int p = in.int32();
    programm.store(std::clamp(p, 0, std::max(kern->presetZahl() - 1, 0)));
    const int64_t zahl = in.int32();
    for (int64_t e = 0; e < zahl && !in.erschoepft(); ++e)
    {
        const std::string id = in.text();
        if (in.uebrig() < 4)
            break;
        const float wert = std::bit_cast<float>(in.int32());
        for (int i = 0; i < n; ++i)
        {
            auto* par = parameter[(size_t) i];
            if (par != nullptr && par->getParameterID().toStdString() == id)
            {
                par->setzeWert(wert);
                kern->parameterGeladen(i, par->wertLesen());
                break;
            }
        }
    }
    const bool leiter = folgenParam != nullptr;
    if (in.erschoepft())
        return;
    const int hatFolgen = in.int32();
    if (hatFolgen == 1 && leiter && !in.erschoepft())
    {
        const int folgen = in.int32();
        const int grund = in.int32();
        *folgenParam = folgen != 0;
        *grundtonParam = std::clamp(grund, 0, 11);
    }
    if (!in.erschoepft())
        kern->ladeZustand(in.text());
    if (leiter && !in.erschoepft())
        *kanalParam = std::clamp(in.int32(), 0, 3);
    if (in.uebrig() >= 8 && in.int32() == tagUigr)
        uiGroesse.store(std::clamp(in.int32(), 50, 200));
}

std::string VyxProcessor::slotJson(int uid) const
{
    std::string s = "{\"uid\":";
    s += std::to_string(uid);
    s += ",\"name\":\"";
    s += info.anzeigeName;
    s += "\",\"inst\":";
    s += (info.istInstrument && !kern->istNotengeber()) ? "1" : "0";
    s += ",\"p\":[";
    bool erstes = true;
    for (int i = 0; i < n; ++i)
    {
        auto* p = parameter[(size_t) i];
        if (p == nullptr)
            continue;
        if (!erstes)
            s += ',';
        erstes = false;
        s += '[';
        s += std::to_string(i);
        s += ",\"";
        for (char ch : p->getParameterID().toStdString())
        {
            if (ch == '"' || ch == '\\')
                s += '\\';
            s += ch;
        }
        s += "\",";
        zahlAnhaengen(s, p->getValue(), 6);
        s += ']';
    }
    s += "]}";
    return s;
}

} // namespace vyxvst
