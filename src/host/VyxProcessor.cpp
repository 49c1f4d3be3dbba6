/*
 * Wraps one kernel as a JUCE processor: it builds the parameters, handles programs and latency,
 * and prepares the buffers and clocks that a block needs. The constructor makes the kernel first,
 * because its row count sizes the parameter table and the override and echo arrays. prepareToPlay
 * then clears the clocks, sets up the converters, hands the kernel its values and only after that
 * reads its latency. At a host rate other than 48 kHz, audio passes through converters and FIFOs
 * whose delay is added to the kernel's own. Values the kernel echoes reach the parameters directly
 * or wait in echoWert for echoAnwenden.
 */
#include "VyxProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "VyxProzessorIntern.h"

namespace vyxvst
{
using namespace vyxintern;

// Works from the passed info alone, since it runs for the base class before the members exist. An
// effect's input starts enabled, an instrument's sidechain disabled.
juce::AudioProcessor::BusesProperties VyxProcessor::busseFuer(const GeraetInfo& info)
{
    BusesProperties b;
    if (!info.istInstrument)
        b = b.withInput("Input", juce::AudioChannelSet::stereo(), true);
    else if (info.merkmale().seitenketteEingang)
        b = b.withInput("Sidechain", juce::AudioChannelSet::stereo(), false);
    return b.withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

// One factory shared by all processors, returned by reference so that it can be assigned. As a
// local static it is built on first use, whatever the order of static initialisation.
std::function<juce::AudioProcessorEditor*(VyxProcessor&)>& VyxProcessor::editorFabrik()
{
    static std::function<juce::AudioProcessorEditor*(VyxProcessor&)> f;
    return f;
}

VyxProcessor::VyxProcessor(const GeraetInfo& geraetInfo)
    : juce::AudioProcessor(busseFuer(geraetInfo)), info(geraetInfo)
{
    // 127/127 is MIDI's null parameter number, 8192 the centre of a 14-bit wheel, and -1 means no
    // key.
    for (int c = 0; c < 16; ++c)
    {
        rpnMsb[c] = rpnLsb[c] = 127;
        bendBereich[c] = 48;
        radWert[c] = radBeiAnschlag[c] = 8192;
        kanalTaste[c] = -1;
    }
    scope[0].assign(2048, 0.0f);
    scope[1].assign(2048, 0.0f);
    const ModulBeschreibung& merkmale = info.merkmale();
    hatSeitenkette = merkmale.seitenketteEingang;
    echoDirekt = merkmale.echoDirekt;
    stimmungHalten = merkmale.stimmungBeiKanalBend;
    ausgangBegrenzt = merkmale.ausgangBegrenzt;
    modRadExtra = merkmale.modRadExtra;

    kern = info.kernFabrik();   // an empty factory throws bad_function_call
    if (!kern)
        throw std::runtime_error("kernel factory returned nothing: " + info.kennung);
    n = std::max(0, kern->paramAnzahl());
    parameter.assign((size_t) n, nullptr);
    gesendet.assign((size_t) n, keinWert);
    geglaettet.assign((size_t) n, keinWert);
    angewandtesZiel.assign((size_t) n, keinWert);
    // A new array of atomics need not start with defined values, so the loop below stores keinWert
    // in each. It is not finite, and that is how the other methods recognise an empty slot.
    ueberlagerung.reset(new std::atomic<float>[(size_t) n]);
    eigenerWert.reset(new std::atomic<float>[(size_t) n]);
    echoWert.reset(new std::atomic<float>[(size_t) n]);
    for (int i = 0; i < n; ++i)
    {
        ueberlagerung[(size_t) i].store(keinWert);
        eigenerWert[(size_t) i].store(keinWert);
        echoWert[(size_t) i].store(keinWert);
    }

    const int vor = merkmale.leiterParameterVor;
    // Splits the rows so that the leader parameters sit between them in the host's order. With 20
    // rows and a value of 12, the host sees rows 0 to 11, then Follow, Root and the channel, then
    // rows 12 to 19. A negative value, or one not below n, puts them last.
    const int k = (vor >= 0 && n > vor) ? vor : n;
    kernParameterHinzufuegen(0, k);
    if (kern->hatLeiterParameter())
    {
        auto folgen = std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"vyx_follow", 1}, "Follow", true);
        auto grund = std::make_unique<juce::AudioParameterChoice>(
            juce::ParameterID{"vyx_root", 1}, "Root",
            juce::StringArray{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 0);
        auto kanal = std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"vyx_bus", 1}, "Tessick Channel",
                                                                  juce::StringArray{"A", "B", "C", "D"}, 0);
        // The plain pointers are taken before release, because addParameter takes over ownership;
        // they stay valid as long as the processor holds its parameters.
        folgenParam = folgen.get();
        grundtonParam = grund.get();
        kanalParam = kanal.get();
        addParameter(folgen.release());
        addParameter(grund.release());
        addParameter(kanal.release());
        busAnbindung = std::make_unique<BusAnbindung>();
        // Zeroed storage for one BusPlatz. busKopie points into it, so this vector must not be
        // resized afterwards.
        busKopieSpeicher.assign(sizeof(BusPlatz), 0);
        busKopie = reinterpret_cast<BusPlatz*>(busKopieSpeicher.data());
    }
    kernParameterHinzufuegen(k, n);
    // Handed over once the parameter table is complete: a worker the kernel started may echo at once.
    kern->parameterEcho = [this](int index, float wert)
    {
        // Hidden rows have no host parameter, so their table entry is null and their echo is
        // dropped.
        if (index < 0 || index >= n || parameter[(size_t) index] == nullptr)
            return;
        if (echoDirekt)
            parameter[(size_t) index]->setzeWert(wert);
        else
        {
            // One slot per row: a second echo before the update runs replaces the first, and only
            // the latest value is passed on.
            echoWert[(size_t) index].store(wert);
            echoUpd.triggerAsyncUpdate();
        }
    };

    // The ring needs exactly 256 slots, as its index wraps as a uint8_t. The lists are reserved
    // here so that the per-block code can fill them up to their capacity without allocating.
    abschnittRing.resize(256);
    abschnittEreignisse.reserve(256);
    blockEreignisse.reserve(8192);
    mischZiel.reserve(8192);
    warteschlange.reserve(8192);
    fremdEreignisse.reserve(1024);
    kernMidi.reserve(1024);
    nachhall = kern->istInstrument() ? 10.0 : 8.0;

    if (merkmale.ersterProgrammBeimStart)
        setCurrentProgram(0);
}

VyxProcessor::~VyxProcessor()
{
    // The order matters: the kernel may echo until it is gone, and each echo can trigger the
    // update again, so the pending update is cancelled only after the kernel.
    latUhr.stopTimer();
    kern.reset();
    echoUpd.cancelPendingUpdate();
}

const juce::String VyxProcessor::getName() const { return "VYX " + juce::String::fromUTF8(info.anzeigeName.c_str()); }

bool VyxProcessor::producesMidi() const { return kern && kern->istNotengeber(); }

juce::AudioProcessorEditor* VyxProcessor::createEditor()
{
    // Both an unset factory and one that returns null lead to the generic editor.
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
    if (hatSeitenkette)
        return ein.isDisabled() || ein == juce::AudioChannelSet::mono() || ein == juce::AudioChannelSet::stereo();
    return ein.isDisabled();
}

// JUCE expects at least one program, so a kernel without presets reports one, which getProgramName
// calls "Default".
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
    // While zustandFrisch is set, choosing the program that is already current changes nothing, so
    // the present values are not overwritten by the preset's.
    if (zustandFrisch.load() && index == programm.load())
        return;
    programm.store(index);
    int anzahl = 0;
    const float* werte = kern->presetWerte(index, &anzahl);
    if (werte != nullptr)
    {
        // A preset may be shorter than the table or hold non-finite entries; those rows keep their
        // present values.
        const int bis = std::min(anzahl, n);
        for (int i = 0; i < bis; ++i)
            if (parameter[(size_t) i] != nullptr && std::isfinite(werte[i]))
                parameter[(size_t) i]->setzeWert(werte[i]);
    }
    // Also called for a preset without a value table, and before the trim, whose values are sent
    // to the kernel afterwards.
    kern->presetGewaehlt(index);

    if (werte == nullptr)
        return;
    const ProgrammTrimm& trimm = info.merkmale().programmTrimm;
    if (!trimm)
        return;
    const int bis = std::min(anzahl, n);
    for (int i = 0; i < bis; ++i)
    {
        auto* p = parameter[(size_t) i];
        if (p == nullptr || !std::isfinite(werte[i]))
            continue;
        const float t = trimm(index, p->getParameterID().toRawUTF8());
        if (t == 0.0f || !std::isfinite(t))
            continue;
        // The trim is added to the preset's value, not the current one, so choosing the program
        // again does not add it twice. In a range of 0 to 1, 0.9 with a trim of 0.25 ends at 1.
        const float v = std::clamp(werte[i] + t, p->minimum, p->maximum);
        p->setzeWert(v);
        // Read back from the parameter, because setzeWert rounds whole-number rows.
        kern->setzeParam(i, p->wertLesen());
    }
}

// ---- echo, latency -------------------------------------------------------------------

void VyxProcessor::echoAnwenden()
{
    for (int i = 0; i < n; ++i)
    {
        // The exchange empties the slot as it reads it, so an echo is delivered once and one that
        // arrives meanwhile is kept for the next run. Echoes are in the row's own range, whereas
        // the host expects a normalised value.
        const float alt = echoWert[(size_t) i].exchange(keinWert);
        if (std::isfinite(alt) && parameter[(size_t) i] != nullptr)
            parameter[(size_t) i]->setValueNotifyingHost(parameter[(size_t) i]->zuNormal(alt));
    }
}

// The kernel counts its latency in 48 kHz samples, the host in its own: 64 at 44.1 kHz gives 58.8,
// rounded up to 59, plus the converters' delay. Zero or less counts as none.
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
    // These clocks must restart together, since parameterAbgleich works out the kernel's distance
    // to the block from their difference.
    probenZaehler = 0;
    zaehler48 = 0;
    zaehler48Effekt = 0;
    warteschlange.clear();
    warteIndex = 0;
    kernMidi.clear();
    midiBlockEnde = 0;
    midiBlockLaenge = 0;
    // The clock starts again: so does the glide's grid, from where its curves stand.
    gleitBis = 0;
    fremdeSofortAnwenden();
}

// Sets buffers and delay for three paths: an instrument without input, an instrument with input,
// and an effect. Each puts its delay in a different place, but umrechnerLatenz is in host samples
// throughout and ereignisVersatz48 in kernel samples.
void VyxProcessor::umrechnungEinrichten()
{
    umrechnerLatenz = 0;
    ereignisVersatz48 = 0;
    eingangUmrechnen = false;
    hostEinZahl = 0;
    // A note generator runs in the host's samples and sends MIDI only: nothing to convert.
    if (nativ || kern->istNotengeber())
        return;
    fifoEin.leeren();
    fifoAus.leeren();
    umrechnerEin.vorbereiten(abtastRate, 48000.0, hostStueck);
    // The kernel renders the steps a chunk needs in one run of up to kernStueck samples.
    umrechnerAus.vorbereiten(48000.0, abtastRate, kernStueck + umrechnungsSchritt);
    // Room for the longest run out of either converter, with ten samples to spare.
    const int s = (int) std::max(std::ceil(kernStueck / umrechnerAus.schritt),
                                 std::ceil(hostStueck / umrechnerEin.schritt)) + 10;
    einL.assign((size_t) s, 0.0f);
    einR.assign((size_t) s, 0.0f);
    ausL.assign((size_t) s, 0.0f);
    ausR.assign((size_t) s, 0.0f);
    arbeitL.assign(kernStueck + 8, 0.0f);
    arbeitR.assign(kernStueck + 8, 0.0f);
    // Kernel samples per host sample, for example 0.5 at 96 kHz.
    const double h = 48000.0 / abtastRate;
    // Both converters and one step: the delay of a path with input.
    const int mitEingang = (int) std::ceil((umrechnerAus.halbeLaenge + 32) / h + umrechnerEin.halbeLaenge);
    if (kern->istInstrument() && !kern->brauchtEingang())
    {
        // Only the output converter delays this path. At 96 kHz an m of 100 gives a latency of 101
        // host samples and a note offset of 50.5, rounded up to 51 kernel samples.
        const int m = (int) std::ceil((umrechnerAus.halbeLaenge + 34) / h);
        umrechnerLatenz = m + 1;
        ereignisVersatz48 = (int64_t) std::ceil((m + 1) * h);
    }
    else if (kern->istInstrument())
    {
        // The kernel renders ahead on demand, so the delay goes before it, on the input;
        // notes are delayed as much to meet their input on the kernel's time line.
        umrechnerLatenz = mitEingang + 3;
        ereignisVersatz48 = (int64_t) std::ceil(umrechnerLatenz * h);
        eingangUmrechnen = true;
        hostEinL.assign((size_t) blockGroesse, 0.0f);
        hostEinR.assign((size_t) blockGroesse, 0.0f);
        stueckEinL.assign(hostStueck, 0.0f);
        stueckEinR.assign(hostStueck, 0.0f);
        schrittEinL.assign(kernStueck, 0.0f);
        schrittEinR.assign(kernStueck, 0.0f);
        eingangVorlauf();
    }
    else
    {
        // An effect takes its delay as silence already waiting in the output FIFO, so its notes
        // need no offset.
        umrechnerLatenz = mitEingang + 3;
        fifoAus.nullenSchieben(umrechnerLatenz);
    }
}

// Sends umrechnerLatenz samples of silence through the input converter, so real input arrives that
// much later. The latency must be set and the buffers sized before the call.
void VyxProcessor::eingangVorlauf()
{
    std::fill(arbeitL.begin(), arbeitL.end(), 0.0f);
    std::fill(arbeitR.begin(), arbeitR.end(), 0.0f);
    const int m = umrechnerEin.verarbeite(arbeitL.data(), arbeitR.data(), umrechnerLatenz, einL.data(), einR.data(),
                                          (int) einL.size());
    fifoEin.schieben(einL.data(), einR.data(), m);
}

void VyxProcessor::prepareToPlay(double rate, int block)
{
    abtastRate = (std::isfinite(rate) && rate > 0.0) ? rate : 48000.0;
    blockGroesse = std::max(block, 1);
    // A rate within half a hertz of 48 kHz runs without converters.
    nativ = std::fabs(abtastRate - 48000.0) < 0.5;
    // Five milliseconds in samples of the clock that gleitUhr returns, so 240 at 48 kHz.
    // gleitFaktor is the share of the distance left after one grid step.
    gleitZeit = ((nativ || kern->istNotengeber()) ? abtastRate : 48000.0) * 0.005;
    gleitFaktor = (float) std::exp(-umrechnungsSchritt / gleitZeit);
    kern->setzeRate(abtastRate);
    // A note generator runs in the host's blocks: it hears the longest, in 48 kHz samples.
    const int notenStueck = (int) std::ceil(blockGroesse * 48000.0 / abtastRate);
    kern->vorbereiten(kern->istNotengeber() ? std::max(kernStueck, notenStueck) : kernStueck);
    kern->allesAus();
    // keinWert equals no value, so zeileSenden passes on each row's next value even if it has not
    // changed.
    std::fill(gesendet.begin(), gesendet.end(), keinWert);
    abgleichNoetig = true;
    letzteFolge = -2;
    angewandterAbschnitt = -2;
    letzteSequenz = -1;
    folgtLeiter = false;
    leiterDa.store(false);
    tuningErzwungen = false;
    zaehlerZuruecksetzen();
    umrechnungEinrichten();
    // A kernel's latency may hang on its parameters (a mode that looks ahead), and a state
    // loaded before this reaches the kernel only with the first block: it hears them first.
    for (int i = 0; i < n; ++i)
        if (auto* p = parameter[(size_t) i]; p != nullptr && !std::isfinite(ueberlagerung[(size_t) i].load()))
        {
            // Noted as sent, so the first block does not repeat it. Overridden rows are left out
            // here and follow through parameterAbgleich.
            gesendet[(size_t) i] = p->wertLesen();
            kern->setzeParam(i, gesendet[(size_t) i]);
        }
    kern->setzeOffline(isNonRealtime());
    kernLatenz.store(kern->latenz());
    // Needs umrechnerLatenz from umrechnungEinrichten and the kernel latency just stored.
    setLatencySamples(latenzBerechnen());
    // What the kernel sent before belongs to no block of this run.
    KernEreignis alt[256];
    if (kern->gibtMidiAus())
        kern->midiAbholen(alt, 256, 0);
    vorbereitet = true;
}

void VyxProcessor::setNonRealtime(bool offline) noexcept
{
    juce::AudioProcessor::setNonRealtime(offline);
    if (!kern)
        return;
    kern->setzeOffline(offline);
    // Before the first prepare, prepareToPlay reads the latency itself.
    if (!vorbereitet)
        return;
    const int lat = kern->latenz();
    // Stores the new latency while comparing it with the old one; an unchanged value needs no
    // message to the host.
    if (lat == kernLatenz.exchange(lat))
        return;
    // On the audio thread (a chain that follows its host's mode) the timer tells the host.
    if (juce::MessageManager::existsAndIsCurrentThread())
        latenzAktualisieren();
    else
        latenzNeu.store(true);
}

// Drops sound and pending events but keeps the parameters and the prepared buffers.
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
        // Emptying the FIFO also removed the effect's delay; without this silence the output would
        // no longer match the reported latency.
        if (!kern->istInstrument())
            fifoAus.nullenSchieben(umrechnerLatenz);
        if (eingangUmrechnen)
        {
            // The same holds for the delay on an instrument's input, which is run in again through
            // the cleared converter.
            hostEinZahl = 0;
            eingangVorlauf();
        }
    }
    zaehlerZuruecksetzen();
}
} // namespace vyxvst
