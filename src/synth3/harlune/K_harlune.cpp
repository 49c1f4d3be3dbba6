/*
 * Keeps a copy of the engine's internal table beside the engine, so that the state text can be
 * written without asking the engine. State loads, preset choices and finished analyses refresh
 * that copy, and werteSperre guards it because the analysis writes it from a worker thread. An
 * analysis feeds the engine a sample, copies the resulting table back and reports two host
 * parameters; analyseLaeuft admits one at a time. The status JSON joins live engine values with
 * parts of the copied table.
 */
#include "K_harlune.h"

#include <cmath>
#include <cstring>

#include "HarluneParameter.h"
#include "bibliothek/HexFloats.h"
#include "modul/JsonText.h"

namespace vyxvst
{

K_harlune::K_harlune() : KernInstrumentT(vyxquib::harluneErzeugen())
{
    // Internal parameters run from this index to the last; their defaults fill the copy and give
    // it its length.
    ersterIntern = dsp->ersterInternerParam();
    const int n = dsp->paramAnzahl();
    for (int i = ersterIntern; i < n; ++i) interneWerte.push_back(dsp->paramInfo(i)->standard);
}

K_harlune::~K_harlune()
{
    // The worker uses dsp and the members, so it must end before they go; destroying a joinable
    // std::thread would also terminate the program.
    if (arbeiter.joinable()) arbeiter.join();
}

std::string K_harlune::zustand()
{
    std::lock_guard<std::mutex> l(werteSperre);
    return vyxbib::floatsAlsHex(interneWerte);
}

void K_harlune::ladeZustand(const std::string& text)
{
    // Parsing goes into a scratch vector, so a text refused halfway changes neither the copy nor
    // the engine.
    std::vector<float> neu(interneWerte.size());
    if (!vyxbib::floatsAusHex(text, neu)) return;
    // Bit patterns of NaN or infinity are hex too, but no table value: the text is not ours.
    for (float w : neu)
        if (!std::isfinite(w)) return;
    std::lock_guard<std::mutex> l(werteSperre);
    interneWerte = neu;
    for (size_t k = 0; k < neu.size(); ++k) dsp->setzeParam(ersterIntern + (int) k, neu[k]);
}

void K_harlune::presetGewaehlt(int index)
{
    dsp->presetLaden(index);
    const vyxquib::PresetInfoZusatz* p = dsp->presetInfo(index);
    if (!p || !p->zusatzWerte) return;
    std::lock_guard<std::mutex> l(werteSperre);
    // A negative count becomes 0 and a long row is cut to the table; a short one leaves the
    // remaining values as they were.
    const size_t n = std::min((size_t) std::max(p->zusatzAnzahl, 0), interneWerte.size());
    for (size_t k = 0; k < n; ++k) interneWerte[k] = p->zusatzWerte[k];
}

std::vector<float> K_harlune::tabelle()
{
    std::lock_guard<std::mutex> l(werteSperre);
    return interneWerte;
}

std::string K_harlune::anzeigeJson()
{
    namespace json = vyxquib::json;
    using namespace vyxquib;
    int32_t bits[71] = {};
    const int n = dsp->anzeigeWerte(bits, 71);
    // Slots the engine did not fill and non-finite values read as 0, since JSON has no form for
    // NaN or infinity.
    auto wert = [&](int i) {
        float v = 0;
        if (i < n) std::memcpy(&v, &bits[i], 4);
        return std::isfinite(v) ? v : 0.0f;
    };
    std::string s = "{";
    auto name = [&](const char* schluessel) {
        if (s.size() > 1) s += ',';
        s += '"';
        s += schluessel;
        s += "\":";
    };
    auto reihe = [&](const char* k, const float* w, int laenge) {
        name(k);
        s += '[';
        for (int i = 0; i < laenge; ++i)
        {
            if (i) s += ',';
            json::zahl(s, w[i], 5);
        }
        s += ']';
    };
    name("v");
    json::ganz(s, dsp->gehalten());
    name("akt");
    json::ganz(s, (long long) std::clamp(wert(67), 0.0f, 8.0f));
    name("f0");
    json::fest(s, wert(66), 2);
    name("fv");
    json::fest(s, wert(64), 3);
    name("mp");
    json::fest(s, wert(65), 3);
    name("a4");
    json::fest(s, dsp->kammertonWirksam(), 2);
    name("rs");
    json::ganz(s, dsp->resynStand());
    name("rt");
    json::text(s, dsp->resynText());
    float a[harlunePartials];
    for (int k = 0; k < harlunePartials; ++k) a[k] = wert(k);
    reihe("a", a, harlunePartials);
    {
        std::lock_guard<std::mutex> l(werteSperre);
        const float* t = interneWerte.data();
        if (interneWerte.size() == (size_t) harluneTabelle)
        {
            reihe("soft", t + harluneFamilienAnfang(0), 64);
            reihe("loud", t + harluneFamilienAnfang(1), 64);
            reihe("form", t + tfFormant, harluneFamilienLaenge(13));
        }
    }
    s += '}';
    return s;
}

void K_harlune::tabelleVonEngine()
{
    std::lock_guard<std::mutex> l(werteSperre);
    for (size_t k = 0; k < interneWerte.size(); ++k) dsp->leseParam(ersterIntern + (int) k, &interneWerte[k]);
}

bool K_harlune::analyseStarten(std::vector<float> links, std::vector<float> rechts)
{
    if (analyseLaeuft.exchange(true)) return false;
    // The previous thread may have cleared the flag without being joined, and assigning to a
    // joinable std::thread terminates the program.
    if (arbeiter.joinable()) arbeiter.join();
    if (!rechts.empty() && rechts.size() != links.size()) rechts.clear();
    // The buffers move into the closure, so the pointers in d stay valid for the whole analysis.
    arbeiter = std::thread([this, l = std::move(links), r = std::move(rechts)] {
        SampleDaten d;
        d.links = l.data();
        d.rechts = r.empty() ? l.data() : r.data();
        d.frames = (int64_t) l.size();
        d.kanaele = r.empty() ? 1 : 2;
        d.name = "analyse";
        dsp->setzeSample(0, l.empty() ? nullptr : &d);
        if (dsp->resynStand() == vyxquib::resynFertig)
        {
            tabelleVonEngine();
            // Octave and gain are host parameters: the host learns their measured values.
            if (parameterEcho)
                for (int i : {(int) vyxquib::hpOctave, (int) vyxquib::hpGain})
                {
                    float w = 0;
                    if (dsp->leseParam(i, &w)) parameterEcho(i, w);
                }
        }
        // Cleared last, so no new analysis begins while this one still copies its table.
        analyseLaeuft.store(false);
    });
    return true;
}

void K_harlune::analyseAbwarten()
{
    if (arbeiter.joinable()) arbeiter.join();
}

std::unique_ptr<Kern> harluneKernErzeugen() { return std::make_unique<K_harlune>(); }

} // namespace vyxvst
