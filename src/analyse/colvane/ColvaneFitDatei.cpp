// The fit file: one small JSON object with a fit's result, checked as a whole before use.
#include <cmath>

#include "ColvaneFit.h"
#include "bibliothek/DateiStrom.h"
#include "modul/JsonTiefe.h"

namespace colvane
{
namespace
{
constexpr const char* formatName = "VYX Colvane Fit 1";

bool ganz(float v) { return v == std::floor(v); }
} // namespace

// The range is checked in double before narrowing, both ends count as inside, and aus is written
// only on success.
bool zahlImBereich(const juce::var& v, float lo, float hi, float& aus)
{
    if (!(v.isInt() || v.isInt64() || v.isDouble()) || v.isBool()) return false;
    const double d = (double) v;
    if (!std::isfinite(d) || d < lo || d > hi) return false;
    aus = (float) d;
    return true;
}

// Everything is gathered in a local result and moved out after the last check, which is how a
// rejected file leaves the caller's values alone. The two losses are not read back and stay 0.
bool leseFitDatei(const juce::File& datei, FitErgebnis& aus, juce::String& name)
{
    // Opened without blocking and only when regular: a FIFO would hold the fit worker for good.
    int64_t groesse = 0;
    const int fd = vyxbib::regulaereDateiOeffnen(datei.getFullPathName().toStdString(), groesse);
    if (fd < 0) return false;
    vyxbib::DateiStrom strom(fd, groesse);
    // Bounds what is read into memory to 128 KiB.
    if (groesse < 1 || groesse > 131072) return false;
    const juce::String text = strom.readEntireStreamAsString();
    // Nesting is checked on the raw text, because the parser recurses into nested values and deep
    // input could exhaust the stack.
    if (!vyxquib::json::tiefeErlaubt(text)) return false;
    juce::var wurzel;
    if (juce::JSON::parse(text, wurzel).failed() || !wurzel.isObject()) return false;
    if (wurzel["format"].toString() != formatName || !wurzel["name"].isString()) return false;
    const auto params = wurzel["params"];
    const auto* db = wurzel["lattice_db"].getArray();
    const auto* pin = wurzel["lattice_pin"].getArray();
    if (!params.isObject() || db == nullptr || pin == nullptr || db->size() != 24 || pin->size() != 24) return false;
    FitErgebnis e;
    float fein = 0, note = 0, f0 = 0;
    if (!zahlImBereich(wurzel["fine_cents"], -50, 50, fein) || !zahlImBereich(wurzel["midi_note"], 0, 127, note) || !ganz(note)
        || !zahlImBereich(wurzel["detected_f0_hz"], 20, 5000, f0))
        return false;
    // The file holds only the searched parameters; those after them take their defaults.
    for (int i = gesuchteParameter; i < paramZahl; ++i) e.werte[i] = colvaneParameter[i].standard;
    for (int i = 0; i < gesuchteParameter; ++i)
    {
        const auto& p = colvaneParameter[i];
        const juce::Identifier id(p.id);
        if (!params.getDynamicObject()->hasProperty(id)) return false;
        float v = 0;
        if (!zahlImBereich(params[id], p.min, p.max, v)) return false;
        // Whole-number parameters are refused rather than rounded, so 2.5 fails the entire file.
        if (istGanzzahlig(i) && !ganz(v)) return false;
        e.werte[i] = v;
    }
    for (int k = 0; k < 24; ++k)
    {
        float g = 0, q = 0;
        if (!zahlImBereich((*db)[k], -18, 12, g) || !zahlImBereich((*pin)[k], 0, 1, q) || !ganz(q)) return false;
        e.latticeDb[k] = g;
        e.latticePin[k] = q != 0 ? 1 : 0;
    }
    e.gueltig = true;
    e.f0Hz = f0;
    e.midiNote = (int32_t) note;
    // Cents to semitones: 25 becomes 0.25. The writer multiplies by 100 again.
    e.feinHalbtoene = fein / 100.0f;
    aus = std::move(e);
    name = wurzel["name"].toString();
    return true;
}

bool schreibeFitDatei(const juce::File& datei, const FitErgebnis& e, const juce::String& name)
{
    // The var takes a counted reference to the object, so nothing here deletes it; p is handed
    // over the same way.
    auto* o = new juce::DynamicObject();
    juce::var wurzel(o);
    o->setProperty("format", formatName);
    o->setProperty("name", name);
    o->setProperty("detected_f0_hz", e.f0Hz);
    o->setProperty("midi_note", e.midiNote);
    // The reader accepts -50 to 50 cents, so feinHalbtoene must lie within half a semitone for the
    // file to be readable again.
    o->setProperty("fine_cents", e.feinHalbtoene * 100.0f);
    auto* p = new juce::DynamicObject();
    // Must cover the same range as the reader's loop, which rejects a file that lacks even one of
    // these ids.
    for (int i = 0; i < gesuchteParameter; ++i) p->setProperty(colvaneParameter[i].id, e.werte[i]);
    o->setProperty("params", juce::var(p));
    juce::Array<juce::var> db, pin;
    for (int k = 0; k < 24; ++k)
    {
        db.add(e.latticeDb[k]);
        // Stored as the number 0 or 1, since the reader refuses booleans.
        pin.add((int) e.latticePin[k]);
    }
    o->setProperty("lattice_db", db);
    o->setProperty("lattice_pin", pin);
    o->setProperty("initial_loss", e.anfangsVerlust);
    o->setProperty("final_loss", e.endVerlust);
    return datei.replaceWithText(juce::JSON::toString(wurzel));
}

} // namespace colvane
