/*
 * Builds the leader's parameter set, guards the state shared between the message side and the
 * audio block, and takes or gives up the leader's slot on the bus. The constructor creates the
 * parameters, and reglerLesen turns them into one plain snapshot of clamped indices and values.
 * Sections, Tonnetz plan, Diamond cells and song text live under zustandsSperre and are handed out
 * as copies; setters that affect the harmony raise abschnittGeneration afterwards. kanalHalten
 * claims the slot's writer mark, and slotFreigeben returns it on release and destruction.
 */
#include "TessickProcessor.h"

#include <algorithm>
#include <cstring>

#include "MtsMeister.h"
#include "mts/MtsBibliothek.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{

namespace
{

// With mitSong, entry 0 is "Song" and scale i of the table moves to entry i + 1. An override of 0
// therefore means no override, and 1 means table scale 0.
juce::StringArray skalenNamen(bool mitSong)
{
    juce::StringArray namen;
    if (mitSong)
        namen.add("Song");
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        const auto n = skalenAnzeigeName(i);
        namen.add(juce::String::fromUTF8(n.data(), static_cast<int>(n.size())));
    }
    return namen;
}

// Instances of this process, numbered for their writer marks.
std::atomic<uint32_t> instanzZaehler{0};

// Both ends are included: zahlen(1, 16) gives 16 entries, so choice index 0 is shown as "1".
juce::StringArray zahlen(int von, int bis)
{
    juce::StringArray s;
    for (int i = von; i <= bis; ++i)
        s.add(juce::String(i));
    return s;
}

} // namespace

TessickProcessor::TessickProcessor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      kennung(schreiberKennung(instanzZaehler.fetch_add(1) + 1))
{
    using juce::ParameterID;
    // addParameter passes ownership to the AudioProcessor base, so the stored raw pointers are
    // valid for the processor's lifetime and must not be deleted here. The order of the calls
    // fixes each parameter's index.
    auto add = [this](auto* p) {
        addParameter(p);
        return p;
    };
    auto kontinuierlich = [](float lo, float hi) { return juce::NormalisableRange<float>(lo, hi); };
    auto stufig = [](float lo, float hi, float schritt) { return juce::NormalisableRange<float>(lo, hi, schritt); };

    pKanal = add(new juce::AudioParameterChoice(ParameterID{"tesk_channel", 1}, "Channel",
                                                juce::StringArray{"A", "B", "C", "D"}, 0));
    pGrundton = add(new juce::AudioParameterChoice(
        ParameterID{"tesk_root", 1}, "Root",
        juce::StringArray{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 0));
    // The state chunk stores this choice as its normalised value, index / (count - 1). With 11
    // scales, index 5 is saved as 0.5, so a table of another length makes a saved chunk load a
    // different scale.
    pSkala = add(new juce::AudioParameterChoice(ParameterID{"tesk_scale", 1}, "Scale", skalenNamen(false), 0));
    pA4 = add(new juce::AudioParameterFloat(ParameterID{"tesk_a4", 1}, "A4 Hz", kontinuierlich(415.0f, 466.0f), 440.0f));
    pAkkorde = add(new juce::AudioParameterBool(ParameterID{"tesk_chords", 1}, "Chords to MIDI", true));
    pMidiKanal = add(new juce::AudioParameterChoice(ParameterID{"vyx_midi_ch", 1}, "MIDI Channel", zahlen(1, 16), 0));
    pOktave = add(new juce::AudioParameterInt(ParameterID{"tesk_octave", 1}, "Octave", -3, 3, 0));
    pLoop = add(new juce::AudioParameterBool(ParameterID{"tesk_loop", 1}, "Loop", false));
    pLoopStart = add(new juce::AudioParameterInt(ParameterID{"tesk_loop_start", 1}, "Loop Start", 1, 999, 1));
    pLoopEnde = add(new juce::AudioParameterInt(ParameterID{"tesk_loop_end", 1}, "Loop End", 1, 999, 4));
    pOverride = add(new juce::AudioParameterChoice(ParameterID{"tesk_scale_override", 2}, "Scale Override",
                                                   skalenNamen(true), 0));
    pMosAn = add(new juce::AudioParameterBool(ParameterID{"tesk_mos_on", 3}, "MOS On", false));
    pMosGen = add(new juce::AudioParameterFloat(ParameterID{"tesk_mos_gen", 3}, "MOS Generator",
                                                stufig(100.0f, 1100.0f, 0.01f), 701.96f));
    pMosBend = add(new juce::AudioParameterFloat(ParameterID{"tesk_mos_bend", 3}, "MOS Bend",
                                                 stufig(-25.0f, 25.0f, 0.01f), 0.0f));
    pMosGroesse = add(new juce::AudioParameterInt(ParameterID{"tesk_mos_size", 3}, "MOS Size", 2, 72, 7));
    // Nothing ties the mode to the current size: size 7 with mode 20 can be set, and reglerLesen
    // passes both on, as it limits each one only to its own range.
    pMosModus = add(new juce::AudioParameterInt(ParameterID{"tesk_mos_mode", 3}, "MOS Mode", 0, 71, 0));
    pMosPeriode = add(new juce::AudioParameterFloat(ParameterID{"tesk_mos_period", 3}, "MOS Period",
                                                    stufig(600.0f, 2400.0f, 0.01f), 1200.0f));
    pMosGleiten = add(new juce::AudioParameterFloat(ParameterID{"tesk_mos_glide", 3}, "MOS Glide",
                                                    stufig(0.0f, 2000.0f, 1.0f), 150.0f));
    pDiaAn = add(new juce::AudioParameterBool(ParameterID{"tesk_dia_on", 3}, "Diamond On", false));
    pDiaLimit = add(new juce::AudioParameterChoice(ParameterID{"tesk_dia_limit", 3}, "Diamond Limit",
                                                   juce::StringArray{"5", "7", "9", "11"}, 3));
    pDiaAchse = add(new juce::AudioParameterChoice(ParameterID{"tesk_dia_axis", 3}, "Diamond Axis",
                                                   juce::StringArray{"Otonal", "Utonal"}, 0));
    pDiaReihe = add(new juce::AudioParameterInt(ParameterID{"tesk_dia_row", 3}, "Diamond Row", 0, 5, 0));
    pDiaSpalte = add(new juce::AudioParameterInt(ParameterID{"tesk_dia_col", 3}, "Diamond Column", 0, 5, 0));
    pDiaSpanne = add(new juce::AudioParameterChoice(ParameterID{"tesk_dia_span", 3}, "Diamond Span",
                                                    juce::StringArray{"Cross", "Chord", "Full"}, 0));
    pDiaLage = add(new juce::AudioParameterChoice(ParameterID{"tesk_dia_voicing", 3}, "Diamond Voicing",
                                                  juce::StringArray{"Focus", "Rooted", "Close"}, 0));
    pDiaTakte = add(new juce::AudioParameterChoice(ParameterID{"tesk_dia_bars", 3}, "Diamond Bars",
                                                   juce::StringArray{"Song", "1", "2", "4", "8"}, 0));
    pTonnetz = add(new juce::AudioParameterBool(ParameterID{"tesk_tn", 3}, "Tonnetz On", false));
    pStaffel = add(new juce::AudioParameterFloat(ParameterID{"tesk_stagger", 3}, "Stagger",
                                                 stufig(0.0f, 16.0f, 0.25f), 0.0f));
    pStaffelOrd = add(new juce::AudioParameterChoice(
        ParameterID{"tesk_stagger_ord", 3}, "Stagger Order",
        juce::StringArray{"Bass First", "Melody First", "Chain Up", "Chain Down", "Free"}, 0));
    // The order of these six entries is also the order in which the state chunk writes and reads
    // the weights, so reordering them would swap the weights of saved songs.
    static const char* const gewichtIds[6] = {"tesk_stagger_bass", "tesk_stagger_harm", "tesk_stagger_mel",
                                              "tesk_stagger_rhy", "tesk_stagger_tex", "tesk_stagger_fx"};
    static const char* const gewichtNamen[6] = {"Stagger Bass", "Stagger Harmony", "Stagger Melody",
                                                "Stagger Rhythm", "Stagger Texture", "Stagger FX"};
    for (int e = 0; e < 6; ++e)
        pGewicht[e] = add(new juce::AudioParameterFloat(ParameterID{gewichtIds[e], 3}, gewichtNamen[e],
                                                        stufig(0.0f, 1.0f, 0.01f), 0.0f));

    bild = std::make_unique<BusPlatz>();
    // Clears the padding bytes between the fields too, which initialising the members need not do.
    std::memset(bild.get(), 0, sizeof(BusPlatz));
    // Together with the cut to abschnittMax in abschnitteOrdnen, this lets later assigns run under
    // the lock without allocating.
    abschnittListe.reserve(abschnittMax);
    // Must come after the last add, because reglerLesen dereferences every parameter pointer.
    r = reglerLesen();
    mtsMeister = std::make_unique<MtsMeister>(*this, MtsBibliothek::prozess());
}

TessickProcessor::~TessickProcessor()
{
    mtsMeister.reset(); // deregisters before anything it reads goes away
    // Covers a host that never called releaseResources. After one that did, slot is already -1 and
    // the bus is not touched again.
    slotFreigeben();
}

void TessickProcessor::prepareToPlay(double sampleRate, int)
{
    // Zero, negative, infinite and NaN rates all fall back to 48000; NaN fails the first
    // comparison.
    rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    gehaltenZahl = 0;
    letzterAbschnitt = -2;
    warSpielend = false;
    // abschnittGeneration starts at 1 and the setters only raise it, so 0 marks the staged copy as
    // out of date.
    gestufteGeneration = 0;
    publishedGeneration = 0;
    generatorKey = 0;
    generatorOn = false;
    harmonieSchluessel = 0;
    publishedHarmonyKey = 0;
    mosAktiv = false;
    mosAktivStand.store(false);
    resetRequest.store(true);
    // A bus pointer once obtained is kept across releaseResources; only a leader still without one
    // asks again.
    if (bus == nullptr)
        bus = busAnbindung.kopf();
}

void TessickProcessor::releaseResources() { slotFreigeben(); }

void TessickProcessor::slotFreigeben()
{
    // Only the slot's writer says it has gone: a leader kept off the channel leaves the
    // holder's heartbeat alone.
    if (bus != nullptr && slot >= 0 && slot < busKanalZahl && haeltSlot)
    {
        // The mark is given back last. Released first, it would let another leader take the slot
        // and then have its fresh heartbeat and octave overwritten with 0.
        herzschlagSetzen(busPlatz(bus, slot), 0);
        oktaveSetzen(bus, slot, 0);
        kanalFreigeben(marken, slot, kennung);
    }
    // Forget the slot: the next block publishes in full again, and a later channel change
    // never clears a slot that another leader may have taken meanwhile.
    slot = -1;
    haeltSlot = false;
    fremdGefuehrt.store(-1, std::memory_order_relaxed);
}

bool TessickProcessor::kanalHalten()
{
    if (marken == nullptr)
        marken = busAnbindung.marken();
    // Without mapped marks the claim is skipped and the leader counts as holding the slot, so
    // publishing still works but nothing keeps two leaders apart.
    const bool haelt = marken == nullptr || kanalBeanspruchen(marken, slot, kennung, jetztMs());
    // Applies only on the change from not holding to holding; a leader that keeps its slot goes on
    // with its normal updates.
    if (haelt && !haeltSlot)
        publishedGeneration = -1; // never a staged generation: the next image is written in full
    haeltSlot = haelt;
    fremdGefuehrt.store(haelt ? -1 : slot, std::memory_order_relaxed);
    return haelt;
}

std::string TessickProcessor::busHinweis() const
{
    // Read once into a local, since the audio block may change it between the check and the use.
    // Channel 1 gives 'A' + 1, so the text names channel B.
    const int k = fremdGefuehrterKanal();
    if (k < 0 || k >= busKanalZahl)
        return {};
    return std::string("channel ") + static_cast<char>('A' + k) + " is led by another quib tessick";
}

bool TessickProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* TessickProcessor::createEditor()
{
    if (editorFabrik != nullptr)
        return editorFabrik(*this);
    return new juce::GenericAudioProcessorEditor(*this);
}

bool TessickProcessor::mtsRegistriert() const
{
    return mtsMeister != nullptr && mtsMeister->registriert();
}

// Takes no lock and reads the parameters one by one, so a change arriving midway can show up in
// part. The Diamond cells are not parameters and stay unfilled here; diamantEinstellungHolen adds
// them.
TessickProcessor::Regler TessickProcessor::reglerLesen() const
{
    Regler g;
    g.kanal = std::clamp(pKanal->getIndex(), 0, 3);
    g.grundton = std::clamp(pGrundton->getIndex(), 0, 11);
    g.skala = std::clamp(pSkala->getIndex(), 0, skalenAnzahl - 1);
    g.a4 = pA4->get();
    g.akkorde = pAkkorde->get();
    // Zero-based: the entry shown as "1" arrives here as 0.
    g.midiKanal = std::clamp(pMidiKanal->getIndex(), 0, 15);
    g.oktave = std::clamp(pOktave->get(), -3, 3);
    g.loop = pLoop->get();
    g.loopStart = pLoopStart->get();
    g.loopEnde = pLoopEnde->get();
    // The upper bound is skalenAnzahl, not one less, because "Song" takes entry 0.
    g.override_ = std::clamp(pOverride->getIndex(), 0, skalenAnzahl);
    g.tonnetz = pTonnetz->get();
    g.mos = pMosAn->get();
    MosParameter& m = g.mosParameter;
    m.generator = pMosGen->get();
    m.bend = pMosBend->get();
    m.periode = pMosPeriode->get();
    m.gleitenMs = pMosGleiten->get();
    m.groesse = std::clamp(pMosGroesse->get(), 2, mosStufenMax);
    m.modus = std::clamp(pMosModus->get(), 0, mosStufenMax - 1);
    DiamantEinstellung& d = g.diamant;
    d.on = pDiaAn->get();
    // The choice index is translated into the limit itself; the default index 3 is the entry "11".
    d.limit = diamantLimitVonIndex(pDiaLimit->getIndex());
    d.row = static_cast<uint8_t>(std::clamp(pDiaReihe->get(), 0, 5));
    d.col = static_cast<uint8_t>(std::clamp(pDiaSpalte->get(), 0, 5));
    d.axis = static_cast<uint8_t>(std::clamp(pDiaAchse->getIndex(), 0, 1));
    d.span = pDiaSpanne->getIndex();
    d.voicing = pDiaLage->getIndex();
    d.bars = diamantTakteVonIndex(pDiaTakte->getIndex());
    g.staffel = pStaffel->get();
    g.staffelOrd = std::clamp(pStaffelOrd->getIndex(), 0, 4);
    for (int e = 0; e < 6; ++e)
        g.gewichte[e] = pGewicht[e]->get();
    return g;
}

std::vector<Abschnitt> TessickProcessor::abschnitteHolen()
{
    SperreHalten halten(zustandsSperre);
    // The copy is complete before halten is destroyed, so the caller gets a consistent list it can
    // edit freely.
    return abschnittListe;
}

void TessickProcessor::abschnitteOrdnen(std::vector<Abschnitt>& liste)
{
    for (auto& a : liste)
    {
        // Clamping comes before the sort, so bar -5 becomes 1 and then ties with a real bar 1.
        a.takt = std::clamp(a.takt, 1, 9999);
        a.grundton = std::clamp(a.grundton, 0, 11);
        a.skala = std::clamp(a.skala, 0, skalenAnzahl - 1);
        a.stufe = std::clamp(a.stufe, 0, 71);
        a.akkordArt = std::clamp(a.akkordArt, 0, 2);
        a.quelle = -1;
    }
    // Being stable, the sort keeps sections on the same bar in the order they were given. The cut
    // below has to follow it, so that the sections dropped are those with the highest bars.
    std::stable_sort(liste.begin(), liste.end(), [](const Abschnitt& x, const Abschnitt& y) { return x.takt < y.takt; });
    if (liste.size() > static_cast<size_t>(abschnittMax))
        liste.resize(abschnittMax);
}

void TessickProcessor::abschnitteSetzen(std::vector<Abschnitt> liste)
{
    // Clamping and sorting run before the lock is taken, which leaves only the copy inside it.
    abschnitteOrdnen(liste);
    {
        SperreHalten halten(zustandsSperre);
        abschnittListe.assign(liste.begin(), liste.end()); // capacity reserved: no growth
    }
    // Raised only once the list is in place. The other way round, a reader could note the new
    // number while still copying the old list.
    abschnittGeneration.fetch_add(1);
}

// The on switch exists twice, in the plan and as a parameter, and saving takes the parameter's
// value, so both are set here. The parameter is assigned outside the lock because that notifies
// the host and runs listeners.
void TessickProcessor::tonnetzPlanSetzen(const TonnetzPlan& plan)
{
    {
        SperreHalten halten(zustandsSperre);
        tonnetzPlan = plan;
    }
    *pTonnetz = plan.an;
    abschnittGeneration.fetch_add(1);
}

TonnetzPlan TessickProcessor::tonnetzPlanHolen()
{
    SperreHalten halten(zustandsSperre);
    return tonnetzPlan;
}

// Joins two sources: the switches come from the parameters, the cells from the locked state.
// Normalising works on the local copy, so the stored cells stay as they were.
DiamantEinstellung TessickProcessor::diamantEinstellungHolen()
{
    DiamantEinstellung d = reglerLesen().diamant;
    {
        SperreHalten halten(zustandsSperre);
        d.zellenZahl = rautenZahl;
        std::copy(std::begin(rautenZellen), std::end(rautenZellen), std::begin(d.zellen));
    }
    diamantNormieren(d);
    return d;
}

std::string TessickProcessor::songTextHolen()
{
    SperreHalten halten(zustandsSperre);
    return songText;
}

// Leaves abschnittGeneration alone, unlike the section and plan setters, so a new text does not
// make the audio side stage its lists again.
void TessickProcessor::songTextSetzen(std::string text)
{
    SperreHalten halten(zustandsSperre);
    songText = std::move(text);
}

MosSkala TessickProcessor::mosSkalaHolen()
{
    // The flag is checked first, so a switched-off MOS answers without waiting for the lock.
    if (!mosAktivStand.load(std::memory_order_acquire))
        return MosSkala{0};
    SperreHalten halten(zustandsSperre);
    return mosNachricht;
}

Kettenplan TessickProcessor::editorPlanHolen()
{
    SperreHalten halten(zustandsSperre);
    return editorPlan;
}

} // namespace vyxvst
