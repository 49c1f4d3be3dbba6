#include "VyxSeqProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "SeqHauptQuelle.h"
#include "SeqText.h"
#include "modul/ParamText.h"

namespace vyxvst
{
namespace
{
std::mutex editorMutex;
VyxSeqProcessor::EditorFabrik& editorFabrik()
{
    static VyxSeqProcessor::EditorFabrik f;
    return f;
}

juce::AudioParameterFloat* parameterAus(const SeqParameter& p)
{
    // A profile row with an empty or reversed range still gets a usable parameter.
    const float mn = static_cast<float>(p.min);
    float mx = static_cast<float>(p.max);
    if (!(mx > mn))
        mx = mn + 1.0f;
    juce::NormalisableRange<float> bereich(mn, mx, p.ganzzahlig ? 1.0f : 0.0f, 1.0f);
    const float init = juce::jlimit(mn, mx, static_cast<float>(std::isfinite(p.init) ? p.init : p.min));
    // The host's text as the sequencer page shows the row (its words or its unit), in the
    // module pages' number format, without the process locale. A row with words reads as
    // the word of its nearest step, as the page does.
    vyxquib::ParamTextArt art;
    art.min = mn;
    art.max = mx;
    art.ganz = p.ganzzahlig || !p.auswahl.empty();
    art.einheit = p.einheit;
    art.auswahl = p.auswahl;
    auto attribute = juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction([art](float v, int) { return juce::String::fromUTF8(vyxquib::paramText(art, v).c_str()); })
        .withValueFromStringFunction([art](const juce::String& t) {
            float v = art.min;
            vyxquib::paramTextLesen(art, t.toStdString(), v);
            return v;
        });
    return new juce::AudioParameterFloat(juce::ParameterID(juce::String::fromUTF8(p.id.c_str()), 1),
                                         juce::String::fromUTF8(p.name.c_str()), bereich, init, attribute);
}

int ganzzahlAttribut(const juce::XmlElement& xml, const char* name, int standard)
{
    if (!xml.hasAttribute(name))
        return standard;
    return fuehrendeGanzzahl(xml.getStringAttribute(name).toStdString());
}

juce::String zahlText(double x)
{
    char puffer[64];
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x);
    return juce::String(puffer, static_cast<size_t>(ende - puffer));
}
} // namespace

void VyxSeqProcessor::setzeEditorFabrik(EditorFabrik fabrik)
{
    std::lock_guard<std::mutex> sperre(editorMutex);
    editorFabrik() = std::move(fabrik);
}

VyxSeqProcessor::VyxSeqProcessor(const SeqProfil* p)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      profil_(p), lebt(std::make_shared<SeqLebt>())
{
    const SeqProfil& quelle = p != nullptr ? *p : hauptSequenzer();
    for (const auto& zeile : quelle.parameter)
    {
        auto* param = parameterAus(zeile);
        parameter_.push_back(param);
        addParameter(param);
    }
    busWahl_ = new juce::AudioParameterChoice(juce::ParameterID("vyx_bus", 1), "Tessick Channel",
                                              juce::StringArray{"A", "B", "C", "D"}, 0);
    addParameter(busWahl_);

    einschub_ = std::make_unique<SeqEinschub>(anbindungBauen(), profil_);
    if (profil_ != nullptr && !profil_->modus.empty())
        modusIndex = einschub_->parameterIndex(juce::String::fromUTF8(profil_->modus.c_str()));
    einschub_->starten();
    if (einschub_->warteBereit(3000))
    {
        // A device whose script keeps its own first-start rule leaves this off, so a
        // restored project is not overwritten by program 0 before its state arrives.
        if (quelle.startProgramm)
            einschub_->waehleProgramm(0);
        einschub_->zustandAnfordern(5000);
        einschub_->timerCallback();
    }
}

VyxSeqProcessor::~VyxSeqProcessor()
{
    // First: a worker that outlives this processor must find its binding dead.
    lebt->beenden();
    if (einschub_ && !einschub_->anhalten(1500) && einschub_->verwaisen())
    {
        // The worker is still inside the motor; destroying the insert would join it here
        // for as long as the script takes. The worker frees it when it ends; the binding
        // above no longer reaches this processor.
        (void) einschub_.release();
    }
    einschub_.reset();
    parameter_.clear();
}

SeqAnbindung VyxSeqProcessor::anbindungBauen()
{
    SeqAnbindung a;
    auto l = lebt;
    a.wert = [this, l](int i) -> float {
        SeqLebtZugang z(*l);
        if (!z || i < 0 || i >= static_cast<int>(parameter_.size()))
            return 0.0f;
        return parameter_[static_cast<size_t>(i)]->get();
    };
    a.busKanal = [this, l]() -> int {
        SeqLebtZugang z(*l);
        if (!z || busWahl_ == nullptr)
            return 0;
        return juce::jlimit(0, 3, busWahl_->getIndex());
    };
    a.setzen = [this, l](int i, float w) {
        SeqLebtZugang z(*l);
        if (!z || i < 0 || i >= static_cast<int>(parameter_.size()) || !std::isfinite(w))
            return;
        auto* p = parameter_[static_cast<size_t>(i)];
        const float norm = p->convertTo0to1(w);
        if (std::fabs(norm - static_cast<juce::AudioProcessorParameter*>(p)->getValue()) > 1e-7f)
            p->setValueNotifyingHost(norm);
    };
    a.meldeAenderung = [this, l] {
        SeqLebtZugang z(*l);
        if (!z)
            return;
        updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
    };
    a.runden = [this, l](int i, float w) -> float {
        SeqLebtZugang z(*l);
        if (!z || i < 0 || i >= static_cast<int>(parameter_.size()))
            return w;
        const auto& bereich = parameter_[static_cast<size_t>(i)]->getNormalisableRange();
        return bereich.snapToLegalValue(bereich.convertFrom0to1(bereich.convertTo0to1(w)));
    };
    a.haelt = [this, l](int i, float w) {
        SeqLebtZugang z(*l);
        if (!z || i < 0 || i >= static_cast<int>(parameter_.size()))
            return true;
        auto* p = parameter_[static_cast<size_t>(i)];
        return std::fabs(p->convertTo0to1(w) - static_cast<juce::AudioProcessorParameter*>(p)->getValue()) <= 1e-6f;
    };
    return a;
}

void VyxSeqProcessor::setzeKettenPlatz(int position, int anzahl, int ebene)
{
    einschub_->kettenPosition.store(position, std::memory_order_relaxed);
    einschub_->kettenAnzahl.store(anzahl, std::memory_order_relaxed);
    einschub_->kettenEbene.store(ebene, std::memory_order_relaxed);
}

bool VyxSeqProcessor::verbrauchtEingang()
{
    return modusIndex >= 0 && modusIndex < static_cast<int>(parameter_.size())
           && parameter_[static_cast<size_t>(modusIndex)]->get() >= 0.5f;
}

void VyxSeqProcessor::prepareToPlay(double rate, int /*maxBlock*/) { einschub_->vorbereiten(rate); }

void VyxSeqProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    audio.clear();
    const TransportStand t = transportLesen(getPlayHead());
    einschub_->verarbeite(t, isNonRealtime(), audio.getNumSamples(), midi);
}

void VyxSeqProcessor::processBlock(juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi)
{
    audio.clear();
    midi.clear();
}

bool VyxSeqProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto aus = layouts.getMainOutputChannelSet();
    return aus == juce::AudioChannelSet::stereo() || aus == juce::AudioChannelSet::mono() || aus.size() == 0;
}

juce::AudioProcessorEditor* VyxSeqProcessor::createEditor()
{
    {
        std::lock_guard<std::mutex> sperre(editorMutex);
        if (editorFabrik())
            return editorFabrik()(*this);
    }
    return new juce::GenericAudioProcessorEditor(*this);
}

int VyxSeqProcessor::getNumPrograms() { return std::max(1, einschub_->programmZahl()); }

// A host expects a program in range: a state from no program reports the first.
int VyxSeqProcessor::getCurrentProgram() { return std::max(0, einschub_->aktuellesProgramm.load()); }

void VyxSeqProcessor::setCurrentProgram(int index) { einschub_->waehleProgramm(index); }

const juce::String VyxSeqProcessor::getProgramName(int index) { return einschub_->programmName(index); }

void VyxSeqProcessor::setzeParameterWert(int index, double wert)
{
    if (index < 0 || index >= einschub_->parameterZahl() || index >= static_cast<int>(parameter_.size())
        || !std::isfinite(wert))
        return;
    auto* p = parameter_[static_cast<size_t>(index)];
    const float norm = p->convertTo0to1(static_cast<float>(juce::jlimit(-3.0e38, 3.0e38, wert)));
    if (std::fabs(norm - static_cast<juce::AudioProcessorParameter*>(p)->getValue()) < 1e-7f)
        return;
    // The script takes the value from the worker's queue, after the page's messages before it.
    einschub_->seitenWertAnkuendigen(index);
    p->beginChangeGesture();
    p->setValueNotifyingHost(norm);
    p->endChangeGesture();
    einschub_->seitenWertSenden(index, p->get());
}

void VyxSeqProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    einschub_->zustandAnfordern(500);   // on a time-out the last known text is saved
    juce::XmlElement xml("VYXSEQ");
    xml.setAttribute("v", 1);
    xml.setAttribute("programm", einschub_->aktuellesProgramm.load());
    xml.setAttribute("groesse", groesse.load());
    xml.setAttribute("bus", busWahl_->getIndex());
    auto* werte = xml.createNewChildElement("P");
    for (auto* p : parameter_)
        // An id that is no XML name would make the whole document unreadable.
        if (juce::XmlElement::isValidXmlName(p->getParameterID()))
            werte->setAttribute(p->getParameterID(), zahlText(static_cast<double>(p->get())));
    auto* zustand = xml.createNewChildElement("Z");
    zustand->addTextElement(juce::String::fromUTF8(einschub_->zustandText().c_str()));
    copyXmlToBinary(xml, ziel);
}

void VyxSeqProcessor::setStateInformation(const void* daten, int groesseInBytes)
{
    if (daten == nullptr || groesseInBytes <= 0)
        return;
    // The framework's header gives the text's length. Its parser takes a document cut inside
    // the first tag as the attributes before the cut, so a chunk shorter than its text is
    // refused here, before it could load as half a state.
    constexpr uint32_t xmlKennung = 0x21324356;   // "VC2!"
    if (groesseInBytes >= 8 && juce::ByteOrder::littleEndianInt(daten) == xmlKennung
        && (int64_t) juce::ByteOrder::littleEndianInt(static_cast<const char*>(daten) + 4) > (int64_t) groesseInBytes - 8)
        return;
    const auto xml = getXmlFromBinary(daten, groesseInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase("VYXSEQ"))
        return;

    einschub_->ladenBeginnt();
    const int letztes = std::max(0, einschub_->programmZahl() - 1);
    einschub_->aktuellesProgramm.store(juce::jlimit(-1, letztes, ganzzahlAttribut(*xml, "programm", 0)));
    groesse.store(juce::jlimit(50, 200, ganzzahlAttribut(*xml, "groesse", 100)));
    const int bus = juce::jlimit(0, 3, ganzzahlAttribut(*xml, "bus", 0));
    busWahl_->setValueNotifyingHost(busWahl_->convertTo0to1(static_cast<float>(bus)));

    // The state text goes to the motor before the parameter values change.
    if (const auto* z = xml->getChildByName("Z"))
        einschub_->setzeZustand(z->getAllSubText().toStdString());
    if (const auto* werte = xml->getChildByName("P"))
    {
        for (auto* p : parameter_)
        {
            const juce::String id = p->getParameterID();
            if (!werte->hasAttribute(id))
                continue;
            const double w = fuehrendeZahl(werte->getStringAttribute(id).toStdString());
            if (std::isfinite(w))
                p->setValueNotifyingHost(p->convertTo0to1(static_cast<float>(juce::jlimit(-3.0e38, 3.0e38, w))));
        }
    }
    einschub_->ladenFertig();
}

} // namespace vyxvst
