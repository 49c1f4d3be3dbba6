// moffra's page side: state text, page commands, queries and status. Message thread;
// kernSperre guards the stored "ui", the last state and the refusal text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include "K_moffra.h"
#include "KlangTabelle.h"
#include "MoffraBeispiel.h"
#include "MoffraParameter.h"
#include "NamenText.h"
#include "PatternJson.h"
#include "UiJson.h"
#include "modul/JsonText.h"
#include "modul/JsonTiefe.h"

namespace vyxvst
{
using namespace moffra;

namespace
{
// Booleans don't count as numbers here, so a knob sent as true falls back to its default instead
// of becoming 1.
bool istZahl(const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

float zahlOder(const juce::var& v, float standard)
{
    // Text, objects and absent values give the default, and so does a number that isn't finite;
    // the rest is clamped, so 1.7 becomes 1.0.
    if (!istZahl(v))
        return standard;
    const double d = v;
    return std::isfinite(d) ? std::clamp((float) d, 0.0f, 1.0f) : standard;
}

// Only a real JSON true switches on. The number 1, the text "true" and a missing property all read
// as off.
bool schalter(const juce::var& v) { return v.isBool() && (bool) v; }

// The number at the start of s (digits, sign, point, exponent), read without the locale.
double zahlAmAnfang(std::string_view s, bool& gelesen)
{
    size_t n = 0;
    // This only bounds the candidate characters. from_chars then takes the longest valid number
    // from the front, so "1-2" reads as 1.
    while (n < s.size() && (std::isdigit((unsigned char) s[n]) || s[n] == '-' || s[n] == '+' || s[n] == '.' || s[n] == 'e' || s[n] == 'E'))
        ++n;
    double v = 0;
    const char* a = s.data();
    // from_chars rejects a leading plus sign, so it is stepped over first.
    if (n > 0 && a[0] == '+')
        ++a, --n;
    const auto r = std::from_chars(a, a + n, v);
    gelesen = r.ec == std::errc() && std::isfinite(v);
    return gelesen ? v : 0.0;
}
} // namespace

// Applies a state in two stages: the pattern goes into the holder first, then the "ui" settings
// follow if there are any. frisch resets the settings to defaults even without "ui"; vonSeite
// marks text from the page, whose file references are filtered before they are stored.
bool K_moffra::zustandAnwenden(const std::string& text, bool frisch, bool vonSeite)
{
    std::string fehler;
    if (!moffraseq::leseJson(*holder, text, &fehler))
    {
        // The old pattern and settings stay; the reason goes to the status and the page's log.
        std::lock_guard<std::mutex> l(kernSperre);
        fehlerText = fehler;
        ++fehlerZaehler;
        return false;
    }
    const juce::var ganz = juce::JSON::parse(juce::String::fromUTF8(text.c_str(), (int) text.size()));
    const juce::var ui = ganz.getProperty("ui", juce::var());
    const bool uiObjekt_ = ui.isObject();
    bool ordnerDa = false;
    std::vector<std::string> ordner;
    std::array<std::string, spuren> bezuege;
    std::array<std::vector<std::string>, spuren> kits;
    // A text with a pattern but no "ui" object leaves sounds, knobs, folders and samples as they
    // are, unless this is a fresh start.
    if (uiObjekt_ || frisch)
    {
        // Audibility has to be captured before the loop changes mute and solo, because one track's
        // solo can silence others. The comparison after the loop needs both pictures.
        bool vorher[spuren];
        for (int t = 0; t < spuren; ++t)
            vorher[t] = hoerbar(t);
        const juce::var spurenUi = ui.getProperty("tracks", juce::var());
        for (int t = 0; t < spuren; ++t)
        {
            const juce::var u = spurenUi.isArray() && t < spurenUi.size() ? spurenUi[t] : juce::var();
            auto& s = spur[t];
            const juce::var klang = u.getProperty("sound", juce::var());
            // An unknown or missing sound id falls back to the track's own default sound from
            // spurKlang.
            int k = klang.isString() ? klangIndex(klang.toString().toStdString()) : -1;
            if (k < 0)
                k = klangIndex(spurKlang[t]);
            s.klang = k;
            const float klangForm = k >= 0 ? klangTabelle()[k].satz.form : 0.0f;
            // These four knobs keep their current value when the property is absent, except on a
            // fresh start. A property that is present but not a number sets the default. The
            // values below, from stune to choke, have no such rule and are reset whenever they are
            // absent.
            const auto knopf = [&](const char* name, std::atomic<float>& ziel, float standard) {
                if (u.hasProperty(name) || frisch)
                    ziel = zahlOder(u.getProperty(name, juce::var()), standard);
            };
            knopf("form", s.form, klangForm);
            knopf("blend", s.blend, 0.0f);
            knopf("level", s.level, 0.5f);
            knopf("pan", s.pan, 0.5f);
            s.stune = zahlOder(u.getProperty("stune", juce::var()), 0.5f);
            s.sdecay = zahlOder(u.getProperty("sdecay", juce::var()), 1.0f);
            s.perHit = schalter(u.getProperty("perHit", juce::var()));
            s.mute = schalter(u.getProperty("mute", juce::var()));
            s.solo = schalter(u.getProperty("solo", juce::var()));
            s.choke = schalter(u.getProperty("choke", juce::var()));
            bezuege[(size_t) t] = sampleBezugText(u.getProperty("sample", juce::var()));
            const juce::var kit = u.getProperty("kit", juce::var());
            for (int j = 0; kit.isArray() && j < kit.size() && j < kitGroesse; ++j)
                kits[(size_t) t].push_back(sampleBezugText(kit[j]));
        }
        // One bit for each track that went from audible to silent: tracks 0 and 2 give 1 + 4 = 5.
        // fetch_or adds them without losing bits that are already waiting.
        int maske = 0;
        for (int t = 0; t < spuren; ++t)
            if (vorher[t] && !hoerbar(t))
                maske |= 1 << t;
        stummMaske.fetch_or(maske);
        const juce::var f = ui.getProperty("folders", juce::var());
        if (f.isArray())
        {
            // Set even for an empty array, so an empty "folders" clears the pool's list while a
            // missing one leaves it alone.
            ordnerDa = true;
            for (int i = 0; i < f.size() && ordner.size() < 20; ++i)
                if (f[i].isString() && f[i].toString().isNotEmpty())
                    ordner.push_back(namenRoh(f[i].toString().toStdString()));
        }
        klaengeGeaendert = true;
    }
    bool neuEinlesen = false;
    std::string abgelehnt;
    // The lock is a unique_lock because it must be released before the path check, the rescan and
    // the wake-up further down.
    std::unique_lock<std::mutex> l(kernSperre);
    if (uiObjekt_ || frisch)
    {
        // The filter edits ui and all three lists in place, so it has to run before any of them is
        // stored.
        if (vonSeite)
            abgelehnt = seitenBezuegeFiltern(ui, ordner, bezuege, kits);
        else
        {
            // A state's or the host's own absolute paths: the page may send them back (its undo).
            if (bekannteBezuege.size() > 512)
                bekannteBezuege.clear();
            for (int t = 0; t < spuren; ++t)
            {
                bekannteBezuege.insert(bezuege[(size_t) t]);
                bekannteBezuege.insert(kits[(size_t) t].begin(), kits[(size_t) t].end());
            }
        }
        // An ordinary state replaces the stored "ui". A fresh start keeps an existing object and
        // only fills in a missing one.
        if (!frisch)
            uiObjekt = uiObjekt_ ? ui : juce::var(new juce::DynamicObject());
        else if (!uiObjekt.isObject())
            uiObjekt = uiObjekt_ ? ui : juce::var(new juce::DynamicObject());
        // Only a list that differs from the present one triggers a rescan of the pool.
        if (ordnerDa && ordner != poolOrdner)
        {
            poolOrdner = ordner;
            neuEinlesen = true;
        }
        // The stored "ui" gets the folder list actually in force, not the one received, so refused
        // or surplus folders are not saved by zustand().
        juce::Array<juce::var> liste;
        for (const auto& o : poolOrdner)
            liste.add(juce::String::fromUTF8(namenJson(o).c_str()));
        if (auto* o = uiObjekt.getDynamicObject())
            o->setProperty("folders", liste);
        spurSample = bezuege;
        spurKit = kits;
        ladeWecken = true;
    }
    // Reached only on success, so a refused text never replaces the last state. Clearing the
    // reason leaves the refusal count untouched.
    letzterZustand = text;
    fehlerText.clear();
    l.unlock();
    if (!abgelehnt.empty())
        seitenPfade.pruefen("moffra", "muster", abgelehnt);
    if (neuEinlesen)
        poolNeuEinlesen(true);
    ladeSignal.notify_all();
    sampleZeigerSetzen();
    return true;
}

// Joins the holder's current pattern and the stored "ui" into one object, the same shape
// zustandAnwenden() reads. The erase relies on the pattern text ending in exactly a brace and a
// line feed.
std::string K_moffra::zustand()
{
    std::string s = moffraseq::schreibeJson(*holder->aktuell());
    // The pattern's object stays open for "ui": drop its closing brace and line feed.
    s.erase(s.size() - 2);
    s += ",\"ui\":";
    {
        std::lock_guard<std::mutex> l(kernSperre);
        uiSchreiben(s, uiObjekt);
    }
    s += '}';
    return s;
}

void K_moffra::ladeZustand(const std::string& text)
{
    // Empty text means nothing was saved, so the example pattern is loaded as a fresh start. Other
    // text counts as a stored state, and its references become known ones.
    if (text.empty())
        zustandAnwenden(beispielMuster(), true);
    else
        zustandAnwenden(text, false);
}

std::string K_moffra::letzterFehler()
{
    std::lock_guard<std::mutex> l(kernSperre);
    return fehlerText;
}

// Takes "track:velocity" or "track:velocity|json". The short form leaves a strength on the track;
// the long form queues a strike with seed, place and optional offsets. A malformed track number
// drops the request, while an unreadable velocity counts as 0.
void K_moffra::vorhoeren(const std::string& wert)
{
    const auto doppel = wert.find(':');
    if (doppel == std::string::npos)
        return;
    bool ok = false;
    const double tz = zahlAmAnfang(std::string_view(wert).substr(0, doppel), ok);
    // Only whole track numbers pass, so "1.5:0.8" is ignored rather than rounded to a neighbouring
    // track.
    if (!ok || tz != std::floor(tz))
        return;
    const int t = (int) tz;
    if (t < 0 || t >= spuren)
        return;
    const auto strich = wert.find('|', doppel);
    bool velOk = false;
    double vel = zahlAmAnfang(std::string_view(wert).substr(doppel + 1, strich == std::string::npos ? std::string::npos : strich - doppel - 1), velOk);
    if (!velOk)
        vel = 0;
    if (strich == std::string::npos)
    {
        // Strength is stored in thousandths: 0.5 becomes 500. The floor of 1 keeps a request with
        // velocity 0 different from no request.
        const int v = (int) (std::clamp(vel, 0.0, 1.0) * 1000);
        spur[t].vorhoerStaerke = std::max(1, v);
        return;
    }
    const std::string_view roh(wert.c_str() + strich + 1);
    // The nesting depth is checked before parsing. Text that is too deep becomes an empty value,
    // and the strike still goes out with seed 1 and place 0.5.
    const juce::var x = vyxquib::json::tiefeErlaubt(roh) ? juce::JSON::parse(juce::String::fromUTF8(roh.data(), (int) roh.size()))
                                                         : juce::var();
    const uint32_t schreib = vorhoerSchreib.load();
    // The ring has 16 slots, picked by the low four bits of the write count. A slot whose bereit
    // is still set has not been consumed, so the new strike is dropped instead of overwriting it.
    auto& e = vorhoerRing[schreib & 15];
    if (e.bereit.load() != 0)
        return;
    e.spur = t;
    e.staerke = (float) std::clamp(vel, 0.0, 1.0);
    e.hatWerte = false;
    const juce::var saat = x.getProperty("seed", juce::var());
    const double sd = istZahl(saat) ? (double) saat : 0.0;
    // Setting the lowest bit keeps the seed from being zero: 6 becomes 7, and a missing seed
    // becomes 1.
    e.saat = (uint32_t) (std::isfinite(sd) ? (int64_t) sd : 0) | 1u;
    e.platz = zahlOder(x.getProperty("place", juce::var()), 0.5f);
    const juce::var werte = x.getProperty("x", juce::var());
    if (werte.isObject())
    {
        // The count goes into the call below, so repeated previews of the same sound do not pass
        // identical arguments.
        ++vorhoerZaehler;
        std::string text;
        uiSchreiben(text, werte);
        bool traegt = false;
        if (moffraseq::soundFromJson(text, e.saat, (uint64_t) vorhoerZaehler * 0x9E3779B1ull, e.werte, traegt))
            e.hatWerte = traegt;
    }
    // Must come after all the other fields, since it hands the slot over; a reader seeing it
    // earlier could take a half-written strike.
    e.bereit = 1;
    vorhoerSchreib = schreib + 1;
}

// Removes folders and file references the page may not name, from the lists and from ui alike. It
// reads poolOrdner and bekannteBezuege, so the caller must hold kernSperre. Returns the first
// refused path, or empty text when nothing was refused.
std::string K_moffra::seitenBezuegeFiltern(const juce::var& ui, std::vector<std::string>& ordner,
                                           std::array<std::string, spuren>& bezuege,
                                           std::array<std::vector<std::string>, spuren>& kits)
{
    std::string erster;
    const auto ablehnen = [&](const std::string& pfad) {
        // An empty path is reported as "?", because the caller takes empty text to mean that
        // nothing was refused.
        if (erster.empty())
            erster = pfad.empty() ? std::string("?") : pfad;
    };
    std::vector<std::string> behalten;
    for (const auto& o : ordner)
    {
        // A folder already in the pool stays without a new check; a new one must be permitted and
        // not too wide.
        if (std::find(poolOrdner.begin(), poolOrdner.end(), o) != poolOrdner.end() || (seitenPfade.erlaubt(o) && !zuWeit(o)))
            behalten.push_back(o);
        else
            ablehnen(o);
    }
    ordner = std::move(behalten);
    // Only an absolute reference ("" LF path) names a file outside the pool's folders.
    const auto frei = [&](const std::string& b) {
        // For a line feed followed by "/a/b.wav", the path "/a/b.wav" is checked unless the whole
        // reference is already known. A reference with text before the line feed passes.
        return b.size() < 2 || b[0] != '\n' || b[1] != '/' || bekannteBezuege.count(b) > 0 || seitenPfade.erlaubt(b.substr(1));
    };
    const juce::var spurenUi = ui.getProperty("tracks", juce::var());
    for (int t = 0; t < spuren; ++t)
    {
        // This points into the object ui shares, not at a copy, so the changes below reach the
        // "ui" that is stored afterwards.
        auto* u = spurenUi.isArray() && t < spurenUi.size() ? spurenUi[t].getDynamicObject() : nullptr;
        auto& bezug = bezuege[(size_t) t];
        if (!frei(bezug))
        {
            ablehnen(bezug.substr(1));
            bezug.clear();
            if (u != nullptr)
                u->setProperty("sample", juce::var());
        }
        auto& kit = kits[(size_t) t];
        if (std::all_of(kit.begin(), kit.end(), frei))
            continue;
        const juce::var alt = u != nullptr ? u->getProperty("kit") : juce::var();
        juce::Array<juce::var> neu;
        std::vector<std::string> bleiben;
        // The reference list and the page's array are thinned together so their positions keep
        // matching: with the second of three refused, both keep the first and third.
        for (size_t j = 0; j < kit.size(); ++j)
        {
            if (!frei(kit[j]))
            {
                ablehnen(kit[j].substr(1));
                continue;
            }
            bleiben.push_back(kit[j]);
            if (alt.isArray() && (int) j < alt.size())
                neu.add(alt[(int) j]);
        }
        kit = std::move(bleiben);
        if (u != nullptr)
            u->setProperty("kit", neu);
    }
    return erster;
}

void K_moffra::hostDatei(const std::string& name, const std::string& pfad)
{
    // The permission has to come first, so that the path is already known when the command uses
    // it. The call goes straight to ausfuehren() and skips the page check in extra().
    seitenPfade.erlauben(pfad);
    ausfuehren(name, pfad);
}

// Entry for page commands: a path named by one of the three commands below must pass the check
// before anything runs. An empty path skips the check and goes on to the command.
void K_moffra::extra(const std::string& name, const std::string& wert)
{
    // The path a page command names, as the pool commands read it.
    std::string pfad;
    if (name == "abwurf")
        pfad = wert;
    else if (name == "moffra_ordner")
        pfad = namenRoh(wert);
    else if (name == "spur_ordner" && wert.find('|') != std::string::npos)
        pfad = namenRoh(wert.substr(wert.find('|') + 1));
    if (!pfad.empty() && !seitenPfade.pruefen("moffra", name, pfad))
        return;
    // Page patterns must branch off here. ausfuehren() would apply them as a stored state, without
    // the reference filter, and add their paths to the known ones.
    if (name == "muster" && !wert.empty())
        zustandAnwenden(wert, false, true);
    else
        ausfuehren(name, wert);
}

void K_moffra::ausfuehren(const std::string& name, const std::string& wert)
{
    if (name == "muster")
    {
        if (!wert.empty())
        {
            zustandAnwenden(wert, false);
            return;
        }
        zustandAnwenden(beispielMuster(), true);
        // An empty "muster" is a full reset, yet parameters 0 to 2 keep their values; the rest
        // return to their defaults and are echoed if a listener is set.
        for (int i = 3; i < paramZahl; ++i)
        {
            const float standard = moffraParameter(i)->standard;
            setzeParam(i, standard);
            if (parameterEcho)
                parameterEcho(i, standard);
        }
    }
    else if (name == "preview")
        vorhoeren(wert);
    else if (poolBefehl(name, wert))
        return;
    else if (name == "spur")
    {
        bool ok = false;
        const double t = zahlAmAnfang(wert, ok);
        if (ok && t == std::floor(t) && t >= 0 && t < spuren)
            gewaehlteSpur = (int) t;
    }
}

std::string K_moffra::abfrage(int art)
{
    // Held for the whole query, as the pool entries, the last state and the samples' envelopes are
    // read while the text is built.
    std::lock_guard<std::mutex> l(kernSperre);
    switch (art)
    {
        case 1: return klangListeJson();
        case 2:
        {
            // Names as reversible UTF-8, so the references the page sends back resolve.
            std::string s = "[";
            for (size_t i = 0; i < poolEintraege.size(); ++i)
            {
                const auto& e = poolEintraege[i];
                s += i ? ",[\"" : "[\"";
                s += jsonMaskieren(namenJson(e.wurzel)) + "\",\"" + jsonMaskieren(namenJson(e.pfad)) + "\",";
                vyxquib::json::ganz(s, e.typ);
                s += ',';
                vyxquib::json::ganz(s, e.wie);
                s += ']';
            }
            return s + "]";
        }
        case 3: return letzterZustand;
        case 4:
        {
            std::string s = "[";
            for (int t = 0; t < spuren; ++t)
            {
                const Smp* smp = spur[t].smp.load();
                s += t ? "," : "";
                // Tracks without an envelope give null, so that each array position still equals
                // the track number.
                s += smp != nullptr && !smp->huelle.empty() ? smp->huelle : "null";
            }
            return s + "]";
        }
        case 5: return klangHuellenJson();
        default: return {};
    }
}

std::string K_moffra::anzeigeJson()
{
    // poolJson() runs with this lock held; the mutex is not recursive, so poolJson() must not take
    // it again.
    std::lock_guard<std::mutex> l(kernSperre);
    std::string s = "{\"pool\":" + poolJson() + ",\"sv\":";
    vyxquib::json::ganz(s, sampleVersion.load());
    s += ",\"ss\":[";
    for (int t = 0; t < spuren; ++t)
    {
        if (t)
            s += ',';
        vyxquib::json::ganz(s, spurLadeZustand[(size_t) t]);
    }
    s += "],\"ab\":";
    vyxquib::json::ganz(s, abwurfZaehler.load());
    // A refused state: its reason and a count, so the page logs each refusal once.
    s += ",\"fehler\":\"" + jsonMaskieren(fehlerText) + "\",\"fz\":";
    vyxquib::json::ganz(s, fehlerZaehler.load());
    return seitenPfade.jsonEinfuegen(s + "}");
}

// Escapes the content only; callers add the surrounding quotes.
std::string K_moffra::jsonMaskieren(const std::string& text)
{
    std::string s;
    s.reserve(text.size());
    vyxquib::json::inhalt(s, text);
    return s;
}

} // namespace vyxvst
