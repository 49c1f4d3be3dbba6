/*
 * Answers the editor page's native calls, which alle binds by name to the methods here. Reading
 * goes out as JSON text: one state object serves both init and poll, and init appends the scale
 * table, the sections and the zoom. Writing goes through set, which looks the key up in the same
 * tables the state is built from, so a table row is both reported and settable. Parameter changes
 * are wrapped in host gestures; other state is stored in the processor and then announced to the
 * host.
 */
#include "TessickNatives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "TessickEingaben.h"
#include "editors/JsonSchreiber.h"
#include "editors/NativArgumente.h"
#include "host/LeiterBus.h"
#include "leader/Akkorde.h"
#include "leader/TessickProcessor.h"
#include "leader/TonnetzGang.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{
namespace
{
// Parameters the page reads and writes as their plain values, in poll order.
struct PlainSchluessel
{
    // schluessel is the key used in the JSON and accepted by set; id is the ID of the processor
    // parameter behind it.
    const char* schluessel;
    const char* id;
    bool ganz; // choice, integer or flag: read rounded
};
// set passes these values on without clamping them here, and a value that is not a number leaves
// the parameter as it was. The third column matters only for reading.
constexpr PlainSchluessel generatorSchluessel[] = {
    {"mos_on", "tesk_mos_on", true},         {"mos_gen", "tesk_mos_gen", false},
    {"mos_bend", "tesk_mos_bend", false},    {"mos_size", "tesk_mos_size", true},
    {"mos_mode", "tesk_mos_mode", true},     {"mos_period", "tesk_mos_period", false},
    {"mos_glide", "tesk_mos_glide", false},  {"dia_on", "tesk_dia_on", true},
    {"dia_limit", "tesk_dia_limit", true},   {"dia_axis", "tesk_dia_axis", true},
    {"dia_row", "tesk_dia_row", true},       {"dia_col", "tesk_dia_col", true},
    {"dia_span", "tesk_dia_span", true},     {"dia_voicing", "tesk_dia_voicing", true},
    {"dia_bars", "tesk_dia_bars", true},     {"tn", "tesk_tn", true},
};
// Kept apart from the generator keys because these follow the "tnp" object in the state.
constexpr PlainSchluessel kettenSchluessel[] = {
    {"stagger", "tesk_stagger", false},           {"stagger_ord", "tesk_stagger_ord", true},
    {"stagger_bass", "tesk_stagger_bass", false}, {"stagger_harm", "tesk_stagger_harm", false},
    {"stagger_mel", "tesk_stagger_mel", false},   {"stagger_rhy", "tesk_stagger_rhy", false},
    {"stagger_tex", "tesk_stagger_tex", false},   {"stagger_fx", "tesk_stagger_fx", false},
};

// Settings whose page value is clamped here before it reaches the parameter, in poll order.
enum class Art { abgeschnitten, gerundet, geklemmt, flag };
// art selects the conversion in set and also the output format in zustandJson. lo and hi are both
// inclusive; flags don't use them.
struct GeklemmterSchluessel
{
    const char* schluessel;
    const char* id;
    Art art;
    int lo, hi;
};
constexpr GeklemmterSchluessel einstellungen[] = {
    {"kanal", "tesk_channel", Art::abgeschnitten, 0, 3},
    {"root", "tesk_root", Art::abgeschnitten, 0, 11},
    {"skala", "tesk_scale", Art::abgeschnitten, 0, skalenAnzahl - 1},
    {"a4", "tesk_a4", Art::geklemmt, 415, 466},
    {"akk", "tesk_chords", Art::flag, 0, 1},
    {"midi", "vyx_midi_ch", Art::abgeschnitten, 0, 15},
    {"okt", "tesk_octave", Art::gerundet, -3, 3},
    {"ovr", "tesk_scale_override", Art::gerundet, 0, skalenAnzahl},
    {"loop", "tesk_loop", Art::flag, 0, 1},
};

// Reals as the page shows them: four decimals are finer than any control's step.
void reell(std::string& s, double v) { json::zahl(s, std::round(v * 1e4) / 1e4, 4); }

// Writes the comma first, so it can't start an object: the first key has to be written by hand.
// The name is not escaped and must be plain text.
void schluessel(std::string& s, const char* name)
{
    s += ",\"";
    s += name;
    s += "\":";
}

void abschnittObjekt(std::string& s, const Abschnitt& a)
{
    s += "{\"t\":";
    json::zahl(s, a.takt);
    s += ",\"r\":";
    json::zahl(s, a.grundton);
    s += ",\"s\":";
    json::zahl(s, a.skala);
    s += ",\"d\":";
    json::zahl(s, a.stufe);
    s += ",\"a\":";
    json::zahl(s, a.akkordArt);
    s += ",\"noten\":[";
    // The notes are worked out from the section at this moment; the count returned says how many
    // of the eight places are used.
    uint8_t noten[8] {};
    const int n = akkordNotenBerechnen(a, noten);
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            s += ',';
        json::zahl(s, noten[i]);
    }
    s += "]}";
}

juce::var alsText(const std::string& s) { return juce::var(juce::String(s)); }
} // namespace

// Builds the ID lookup once. The pointers belong to the processor, so this object must not outlive
// it.
TessickNatives::TessickNatives(TessickProcessor& prozessor) : p(prozessor)
{
    for (auto* q : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q))
            parameter[r->getParameterID()] = r;
}

juce::RangedAudioParameter* TessickNatives::param(const char* id) const
{
    const auto it = parameter.find(juce::String(id));
    // An unknown ID gives null, which the callers turn into 0, "off" or no action.
    return it == parameter.end() ? nullptr : it->second;
}

double TessickNatives::wert(const char* id) const
{
    const auto* q = param(id);
    // getValue is normalised to 0..1, so it is converted back to the parameter's own range.
    return q == nullptr ? 0.0 : static_cast<double>(q->convertFrom0to1(q->getValue()));
}

// Rounded, not cut, because the float conversion can land just below the integer: 2.9999998 has to
// read as 3.
int TessickNatives::ganzWert(const char* id) const { return static_cast<int>(std::lround(wert(id))); }

bool TessickNatives::flagWert(const char* id) const
{
    const auto* q = param(id);
    return q != nullptr && q->getValue() >= 0.5f;
}

void TessickNatives::setzeMitGeste(const char* id, double plain)
{
    auto* q = param(id);
    // NaN and infinity stop here, so the parameter keeps its value.
    if (q == nullptr || !std::isfinite(plain))
        return;
    const float norm = q->convertTo0to1(static_cast<float>(plain));
    // An unchanged value opens no gesture, so the host doesn't see an edit where there was none.
    if (std::abs(norm - q->getValue()) < 1e-7f)
        return;
    q->beginChangeGesture();
    q->setValueNotifyingHost(norm);
    q->endChangeGesture();
}

// Needed after changes that no parameter carries, since the host would otherwise not learn that
// its saved state is out of date.
void TessickNatives::zustandGeaendert()
{
    p.updateHostDisplay(juce::AudioProcessor::ChangeDetails {}.withNonParameterStateChanged(true));
}

std::string TessickNatives::zustandJson()
{
    std::string s;
    s.reserve(2048);
    s += "{\"ppq\":";
    // These values are loaded one by one with relaxed order, so they may stem from slightly
    // different moments and are not a consistent set.
    json::zahl(s, p.songPpq.load(std::memory_order_relaxed), 6);
    schluessel(s, "bpm");
    json::zahl(s, p.tempoBpm.load(std::memory_order_relaxed), 6);
    schluessel(s, "lauf");
    s += json::wahr(p.laeuft.load(std::memory_order_relaxed));
    schluessel(s, "vpt");
    json::zahl(s, p.taktViertel.load(std::memory_order_relaxed), 6);
    schluessel(s, "akt");
    json::zahl(s, p.aktuellerAbschnitt.load(std::memory_order_relaxed));
    for (const auto& e : einstellungen)
    {
        schluessel(s, e.schluessel);
        if (e.art == Art::flag)
            s += flagWert(e.id) ? '1' : '0';
        else if (e.art == Art::geklemmt)
            reell(s, wert(e.id));
        else
            json::zahl(s, ganzWert(e.id));
        if (std::string_view(e.schluessel) == "ovr")
        {
            schluessel(s, "ovrW");
            json::zahl(s, p.overrideStand.load(std::memory_order_relaxed));
        }
    }
    // "loop" came with the settings above; its bars follow.
    const int loopStart = ganzWert("tesk_loop_start");
    schluessel(s, "loopStart");
    json::zahl(s, loopStart);
    schluessel(s, "loopEnd");
    // The two bars are separate parameters and can cross. Start 8 with end 4 is reported as 8 to
    // 8.
    json::zahl(s, std::max(loopStart, ganzWert("tesk_loop_end")));
    schluessel(s, "mts");
    s += p.mtsAn.load() ? '1' : '0';
    schluessel(s, "mtsReg");
    s += p.mtsRegistriert() ? '1' : '0';
    const BusKopf* bus = leiterBusEchtzeit();
    schluessel(s, "bus");
    s += bus != nullptr ? '1' : '0';
    schluessel(s, "leben");
    s += '[';
    // Taken once, so the channels are judged against the same time.
    const int64_t jetzt = jetztMs();
    for (int k = 0; k < busKanalZahl; ++k)
    {
        if (k > 0)
            s += ',';
        // The null test must come first, since busPlatz needs the bus; without one each channel
        // reads as not alive.
        s += json::wahr(bus != nullptr && herzschlagLebt(herzschlagLesen(busPlatz(bus, k)), jetzt));
    }
    s += ']';
    // Why the leader publishes nothing: another leader holds its channel ("" otherwise).
    schluessel(s, "busHinweis");
    json::text(s, p.busHinweis());
    for (const auto& g : generatorSchluessel)
    {
        schluessel(s, g.schluessel);
        if (g.ganz)
            json::zahl(s, ganzWert(g.id));
        else
            reell(s, wert(g.id));
    }

    // The Tonnetz plan against the scale it walks in.
    const TonnetzPlan plan = p.tonnetzPlanHolen();
    // Finds the scale at the plan's start bar: the setting, then the last listed section that
    // begins at or before that bar. Sections the walk enters later are not examined.
    int referenz = ganzWert("tesk_scale");
    for (const auto& a : p.abschnitteHolen())
        if (a.takt <= plan.start)
            referenz = a.skala;
    // An active override beats the sections. It counts from 1, with 0 for none, so 5 selects table
    // entry 4.
    if (const int w = p.overrideStand.load(std::memory_order_relaxed); w > 0)
        referenz = w - 1;
    const SkalenEintrag& skala = skalenEintrag(std::clamp(referenz, 0, skalenAnzahl - 1));
    // Same tolerance as the default the walk uses, so "ok" here matches what the generator accepts
    // for this scale.
    const TonnetzAbbildung abb = tonnetzAbbildung(skala, 40.0);
    schluessel(s, "tnp");
    s += "{\"ok\":";
    s += json::wahr(abb.gueltig);
    s += ",\"sM\":";
    // Both step counts can be non-zero while "ok" is false, when the best pair found is too far
    // off. They are 0 if no pair came close.
    json::zahl(s, abb.grosseTerz);
    s += ",\"sm\":";
    json::zahl(s, abb.kleineTerz);
    s += ",\"n\":";
    json::zahl(s, skala.stufenZahl);
    s += ",\"start\":";
    json::zahl(s, plan.start);
    s += ",\"takte\":";
    json::zahl(s, plan.takte);
    s += ",\"wdh\":";
    json::zahl(s, plan.wdh);
    s += ",\"grad\":";
    json::zahl(s, plan.grad);
    s += ",\"moll\":";
    s += plan.moll ? '1' : '0';
    s += ",\"wort\":";
    json::text(s, plan.wort);
    s += ",\"ops\":";
    // "wort" is the text as typed; "ops" is its expansion with repeats, empty if the word doesn't
    // parse.
    json::text(s, tonnetzOps(plan.wort, plan.wdh));
    s += '}';

    for (const auto& k : kettenSchluessel)
    {
        schluessel(s, k.schluessel);
        if (k.ganz)
            json::zahl(s, ganzWert(k.id));
        else
            reell(s, wert(k.id));
    }
    const Kettenplan kette = p.editorPlanHolen();
    schluessel(s, "plan");
    s += '[';
    // The mode comes first in the array, followed by one offset per layer.
    json::zahl(s, static_cast<int>(kette.modus));
    for (int e = 0; e < ebenenZahl; ++e)
    {
        s += ',';
        json::zahl(s, kette.versatz[e]);
    }
    s += ']';
    schluessel(s, "gen");
    // The state carries just this counter. The section list itself comes from init, get and
    // sections, so a changed counter means a list fetched earlier is old.
    json::zahl(s, p.abschnittGeneration.load());
    s += '}';
    return s;
}

std::string TessickNatives::abschnitteJson()
{
    std::string s = "[";
    // One local copy, so the size and the entries belong to the same state of the list.
    const auto liste = p.abschnitteHolen();
    for (size_t i = 0; i < liste.size(); ++i)
    {
        if (i > 0)
            s += ',';
        abschnittObjekt(s, liste[i]);
    }
    s += ']';
    return s;
}

juce::var TessickNatives::init(const Argumente&)
{
    if (stufenVergessen)
        stufenVergessen();
    std::string s = zustandJson();
    // Removes the closing brace so more keys can be appended to the same object; the version entry
    // closes it again.
    s.pop_back();
    // Room for the scale table up front, which avoids repeated regrowth while it is appended.
    s.reserve(s.size() + 160000);
    s += ",\"skalen\":[";
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        const SkalenEintrag& z = skalenTabelle[i];
        if (i > 0)
            s += ',';
        s += "{\"name\":";
        json::text(s, std::string(skalenAnzeigeName(i)));
        s += ",\"n\":";
        json::zahl(s, z.stufenZahl);
        s += ",\"p\":";
        reell(s, z.periodeCent);
        s += ",\"c\":[";
        // Lists only the steps in use; "n" above tells how many there are.
        for (int k = 0; k < z.stufenZahl; ++k)
        {
            if (k > 0)
                s += ',';
            reell(s, z.stufenCent[k]);
        }
        s += "]}";
    }
    s += "],\"sek\":";
    s += abschnitteJson();
    s += ",\"groesse\":";
    json::zahl(s, zoomStufe(p.editorGroesse.load()));
    s += ",\"version\":\"1.0.0\"}";
    return alsText(s);
}

juce::var TessickNatives::poll(const Argumente&) { return alsText(zustandJson()); }

juce::var TessickNatives::get(const Argumente&)
{
    std::string s = "{\"gen\":";
    // Read before the list: if the sections change in between, the older number goes out with the
    // newer list, and a reader comparing counters fetches once more.
    json::zahl(s, p.abschnittGeneration.load());
    s += ",\"sek\":";
    s += abschnitteJson();
    s += '}';
    return alsText(s);
}

juce::var TessickNatives::sections(const Argumente& a)
{
    // An array replaces the whole list, even an empty one. Any other argument changes nothing and
    // just returns the current sections.
    if (arg::da(a, 0) && a[0].isArray())
    {
        std::vector<Abschnitt> liste;
        // The full int range means that only fractions and overflow are dealt with here; an entry
        // that is not a number arrives as the lowest int.
        constexpr int tief = std::numeric_limits<int>::min(), hoch = std::numeric_limits<int>::max();
        for (const auto& zeile : *a[0].getArray())
        {
            // A malformed or surplus row is skipped without rejecting the rest.
            if (!zeile.isArray() || zeile.size() < 5 || liste.size() >= static_cast<size_t>(abschnittMax))
                continue;
            Abschnitt s;
            s.takt = abgeschnitten(seitenZahl(zeile[0]), tief, hoch);
            s.grundton = abgeschnitten(seitenZahl(zeile[1]), tief, hoch);
            s.skala = abgeschnitten(seitenZahl(zeile[2]), tief, hoch);
            s.stufe = abgeschnitten(seitenZahl(zeile[3]), tief, hoch);
            s.akkordArt = abgeschnitten(seitenZahl(zeile[4]), tief, hoch);
            liste.push_back(s);
        }
        p.abschnitteSetzen(std::move(liste));
        zustandGeaendert();
    }
    // Answers with the list as the processor now holds it, not with the rows received.
    return get({});
}

void TessickNatives::loopSetzen(double v)
{
    // 50012 sets bars 5 to 12. Setting a range also switches the loop on, through the 1.0 below.
    const LoopBereich b = loopEntpacken(v);
    juce::RangedAudioParameter* drei[] = {param("tesk_loop_start"), param("tesk_loop_end"), param("tesk_loop")};
    const double werte[] = {static_cast<double>(b.start), static_cast<double>(b.ende), 1.0};
    // The three gestures open before the first value changes and close after the last, so the
    // edits overlap as one action for the host.
    for (auto* q : drei)
        if (q != nullptr)
            q->beginChangeGesture();
    for (int i = 0; i < 3; ++i)
        if (drei[i] != nullptr)
            drei[i]->setValueNotifyingHost(drei[i]->convertTo0to1(static_cast<float>(werte[i])));
    for (auto* q : drei)
        if (q != nullptr)
            q->endChangeGesture();
}

void TessickNatives::tonnetzSetzen(const juce::String& name, double v)
{
    TonnetzPlan plan = p.tonnetzPlanHolen();
    // The switch lives in the parameter, so the copy in the plan is refreshed before the plan is
    // stored again.
    plan.an = flagWert("tesk_tn");
    // Without bounds here, each field applies its own below. NaN becomes the lowest int, which
    // gives the field's minimum, turns tn_moll on and is refused as a letter code.
    const int k = gerundet(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (name == "tn_start")
        plan.start = std::clamp(k, 1, 9999);
    else if (name == "tn_takte")
        plan.takte = std::clamp(k, 1, 16);
    else if (name == "tn_wdh")
        plan.wdh = std::clamp(k, 1, 8);
    else if (name == "tn_grad")
        plan.grad = std::clamp(k, 0, 99);
    else if (name == "tn_moll")
        plan.moll = k != 0;
    else if (name != "tn_op" || !tonnetzWortNach(plan.wort, k))
        return;
    // Reached only if a known key applied; an unknown name or a refused letter returns before
    // anything is stored.
    p.tonnetzPlanSetzen(plan);
    zustandGeaendert();
}

juce::var TessickNatives::set(const Argumente& a)
{
    // The answer is 1 on each path, so it doesn't tell whether the key was known.
    if (a.size() < 2)
        return 1;
    const juce::String name = a[0].toString();
    const double v = seitenZahl(a[1]);
    for (const auto& e : einstellungen)
        if (name == e.schluessel)
        {
            switch (e.art)
            {
            case Art::abgeschnitten: setzeMitGeste(e.id, abgeschnitten(v, e.lo, e.hi)); break;
            case Art::gerundet: setzeMitGeste(e.id, gerundet(v, e.lo, e.hi)); break;
            // clamp would hand NaN through and setzeMitGeste would then ignore it; the explicit
            // test sets the lower bound instead.
            case Art::geklemmt: setzeMitGeste(e.id, std::isnan(v) ? e.lo : std::clamp<double>(v, e.lo, e.hi)); break;
            case Art::flag: setzeMitGeste(e.id, seitenFlag(v) ? 1.0 : 0.0); break;
            }
            return 1;
        }
    // The underscore matters: the plain key "tn" is the on/off parameter and is found in the
    // generator table below.
    if (name.startsWith("tn_"))
    {
        tonnetzSetzen(name, v);
        return 1;
    }
    auto plain = [&](std::span<const PlainSchluessel> tabelle)
    {
        for (const auto& g : tabelle)
            if (name == g.schluessel)
            {
                setzeMitGeste(g.id, v);
                return true;
            }
        return false;
    };
    if (plain(generatorSchluessel) || plain(kettenSchluessel))
        return 1;
    if (name == "loopRange")
        loopSetzen(v);
    return 1;
}

juce::var TessickNatives::mts(const Argumente& a)
{
    if (arg::da(a, 0))
    {
        // Held in the processor and not as a parameter, so the host has to be told separately.
        p.mtsAn.store(arg::zahl(a, 0) != 0.0);
        zustandGeaendert();
    }
    return 1;
}

juce::var TessickNatives::size(const Argumente& a)
{
    if (arg::da(a, 0))
    {
        // Snapped to an allowed step and stored before the layout callback runs, so the callback
        // finds the new size.
        p.editorGroesse.store(zoomStufe(arg::ganz(a, 0)));
        zustandGeaendert();
        if (neuLayouten)
            neuLayouten();
    }
    return 1;
}

juce::var TessickNatives::songs(const Argumente& a)
{
    if (arg::da(a, 0) && a[0].isString())
    {
        constexpr int songTextMax = 400000;
        const juce::String text = a[0].toString();
        // The cap counts characters before the UTF-8 conversion, so the stored text can take more
        // bytes than that.
        p.songTextSetzen((text.length() > songTextMax ? text.substring(0, songTextMax) : text).toStdString());
        zustandGeaendert();
    }
    // Without a text argument this is a plain read. fromUTF8 is needed because the plain char
    // pointer constructor of juce::String expects ASCII.
    return juce::var(juce::String::fromUTF8(p.songTextHolen().c_str()));
}

// Takes no action and answers 0.
juce::var TessickNatives::transport(const Argumente&) { return 0; }

std::vector<std::pair<juce::String, TessickNatives::Funktion>> TessickNatives::alle()
{
    // Wraps a member function in a closure that holds this, so the returned functions must not be
    // called after this object is gone.
    auto f = [this](juce::var (TessickNatives::*m)(const Argumente&)) { return [this, m](const Argumente& a) { return (this->*m)(a); }; };
    return {
        {"tesk_init", f(&TessickNatives::init)},
        {"tesk_poll", f(&TessickNatives::poll)},
        {"tesk_get", f(&TessickNatives::get)},
        {"tesk_set", f(&TessickNatives::set)},
        {"tesk_sections", f(&TessickNatives::sections)},
        {"tesk_mts", f(&TessickNatives::mts)},
        {"tesk_size", f(&TessickNatives::size)},
        {"tesk_songs", f(&TessickNatives::songs)},
        {"tesk_transport", f(&TessickNatives::transport)},
        // The developer log has no file in this build.
        {"tesk_log", [](const Argumente&) { return juce::var(1); }},
    };
}

} // namespace vyxvst
