#include "cyrrel/Cyrrel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>

#include "modul/JsonText.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"
#include "script/jsersatz.h"

namespace vyxquib
{
using vyxvst::JsKontext;
using vyxvst::JsWert;

namespace
{
// CPU seconds one outermost script call may take; a runaway call is stopped and logged.
constexpr double zeitGrenze = 1.5;
constexpr size_t schlangeGrenze = 2097152;

const ParamInfo zeilen[Cyrrel::paramZahl] = {
    {"o_raster", "Raster", 0, 100, 100, 1, "%"},      {"o_motion", "Motion", 0, 200, 100, 1, "%"},
    {"o_char", "Character", -100, 100, 0, 1, "%"},    {"o_vol", "Volume", -48, 6, -2, 1, "dB"},
    {"o_rev", "Reverb", 0, 100, 35, 1, "%"},          {"o_takt", "Send clock", 0, 1, 1, 1, ""},
    {"o_folgen", "Follow", 0, 1, 1, 1, ""},           {"o_stumm", "Mute", 0, 1, 0, 1, ""},
    {"o_preset", "Preset", 0, 51, 0, 1, ""},          {"o_layer", "Layering", 0, 1, 1, 1, ""},
    {"o_scale", "Scale", 0, 1, 0, 1, ""},             {"o_sb0", "Kick Blend", 0, 100, 100, 1, "%"},
    {"o_st0", "Kick Tune", -24, 24, 0, 1, "st"},      {"o_sd0", "Kick Decay", 0, 100, 100, 1, "%"},
    {"o_sb1", "Clap Blend", 0, 100, 100, 1, "%"},     {"o_st1", "Clap Tune", -24, 24, 0, 1, "st"},
    {"o_sd1", "Clap Decay", 0, 100, 100, 1, "%"},     {"o_sb2", "Snare Blend", 0, 100, 100, 1, "%"},
    {"o_st2", "Snare Tune", -24, 24, 0, 1, "st"},     {"o_sd2", "Snare Decay", 0, 100, 100, 1, "%"},
    {"o_sb3", "HiHat Blend", 0, 100, 100, 1, "%"},    {"o_st3", "HiHat Tune", -24, 24, 0, 1, "st"},
    {"o_sd3", "HiHat Decay", 0, 100, 100, 1, "%"},    {"o_morph", "Morph", 0, 100, 0, 1, "%"},
    {"o_freeze", "Freeze", 0, 1, 0, 1, ""}};

constexpr const char* nativNamen[10] = {"__ringSet", "__genParam", "__bufFrames", "__bufHole", "__echo",
                                        "__dirList", "__fileOk", "__smpWunsch", "__bufPfad", "__vorhoer"};

// A path or name as it stands inside a JSON string of the natives' answers.
std::string zitiert(const std::string& s)
{
    std::string a;
    for (char c : s)
    {
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        if (c == '"' || c == '\\')
            a += '\\';
        a += c;
    }
    return a;
}

std::string jsText(JSContextRef ctx, JSValueRef v)
{
    JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
    if (!s)
        return {};
    std::string t = vyxvst::jsStringText(s);
    JSStringRelease(s);
    return t;
}

double jsZahl(JSContextRef ctx, JSValueRef v)
{
    const double d = JSValueToNumber(ctx, v, nullptr);
    return std::isfinite(d) ? d : 0.0;
}

JSValueRef textWert(JSContextRef ctx, const std::string& t)
{
    JSStringRef s = JSStringCreateWithUTF8CString(t.c_str());
    JSValueRef v = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    return v;
}
}

struct Cyrrel::Nativ
{
    Cyrrel* engine;
    int nummer;
};

struct CyrrelNativRuf
{
    static JSValueRef ruf(JSContextRef ctx, JSObjectRef fn, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef*);
};

JSValueRef CyrrelNativRuf::ruf(JSContextRef ctx, JSObjectRef fn, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef*)
{
    auto* d = static_cast<Cyrrel::Nativ*>(JSObjectGetPrivate(fn));
    if (d == nullptr)
        return JSValueMakeUndefined(ctx);
    Cyrrel& e = *d->engine;
    auto zahl = [&](size_t i) { return i < n ? jsZahl(ctx, a[i]) : 0.0; };
    auto seite = [&](size_t i) {
        const double s = zahl(i);
        return (s >= 0.0 && s < Cyrrel::seiten) ? static_cast<int>(s) : -1;
    };
    switch (d->nummer)
    {
    case 0: {   // __ringSet(off, werte)
        if (n < 2)
            break;
        // A slot goes to the audio thread when its time (field 0) is written: the script
        // writes the fields first and the time last, so the sound engine never reads a
        // slot half written.
        const double off = std::floor(zahl(0));
        if (JSValueIsNumber(ctx, a[1]))
        {
            if (off >= 0 && off < CyrrelKlang::ringWerte)
            {
                e.ring[static_cast<size_t>(off)] = static_cast<float>(jsZahl(ctx, a[1]));
                if (static_cast<int>(off) % CyrrelKlang::slotWerte == 0)
                    e.ringSenden(static_cast<int>(off) / CyrrelKlang::slotWerte);
            }
            break;
        }
        if (!JSValueIsObject(ctx, a[1]))
            break;
        JSObjectRef arr = JSValueToObject(ctx, a[1], nullptr);
        JSStringRef l = JSStringCreateWithUTF8CString("length");
        const double laenge = jsZahl(ctx, JSObjectGetProperty(ctx, arr, l, nullptr));
        JSStringRelease(l);
        const int m = static_cast<int>(std::clamp(laenge, 0.0, static_cast<double>(CyrrelKlang::ringWerte)));
        for (int j = 0; j < m; ++j)
        {
            const double i = off + j;
            if (i < 0 || i >= CyrrelKlang::ringWerte)
                continue;
            e.ring[static_cast<size_t>(i)] =
                static_cast<float>(jsZahl(ctx, JSObjectGetPropertyAtIndex(ctx, arr, static_cast<unsigned>(j), nullptr)));
        }
        // Only once the whole array is in: a slot whose time came first is complete only now.
        for (int k = 0; k < CyrrelKlang::ringSlots; ++k)
        {
            const double t = static_cast<double>(k * CyrrelKlang::slotWerte);
            if (t >= off && t < off + m)
                e.ringSenden(k);
        }
        break;
    }
    case 1: {   // __genParam(k, v)
        const int k = static_cast<int>(zahl(0));
        const double v = zahl(1);
        if (k == 0)
            e.vol.store(std::clamp(v, -120.0, 24.0));
        else if (k == 1)
            e.rev.store(std::clamp(v, 0.0, 1.0));
        else if (k == 2)
            e.ringNeustart(v);
        break;
    }
    case 2: {   // __bufFrames(seite)
        const int s = seite(0);
        const auto* b = s >= 0 ? e.aktiv[static_cast<size_t>(s)].load() : nullptr;
        return JSValueMakeNumber(ctx, b ? static_cast<double>(b->size()) : 0.0);
    }
    case 3: {   // __bufHole(seite, start, anzahl)
        const int s = seite(0);
        const auto* b = s >= 0 ? e.aktiv[static_cast<size_t>(s)].load() : nullptr;
        const double start = std::floor(zahl(1));
        const int m = n < 3 ? 0 : static_cast<int>(std::clamp(zahl(2), 0.0, 65536.0));
        std::vector<JSValueRef> werte(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i)
        {
            const double j = start + i;
            const double x = (b && j >= 0 && j < static_cast<double>(b->size())) ? (*b)[static_cast<size_t>(j)] : 0.0;
            werte[static_cast<size_t>(i)] = JSValueMakeNumber(ctx, x);
        }
        return JSObjectMakeArray(ctx, werte.size(), werte.data(), nullptr);
    }
    case 4: {   // __echo(id, v)
        const int i = e.paramIndex(n > 0 ? jsText(ctx, a[0]) : std::string());
        if (i >= 0)
        {
            const ParamInfo& z = zeilen[i];
            e.werte[static_cast<size_t>(i)].store(static_cast<float>(std::clamp(zahl(1), (double) z.min, (double) z.max)));
        }
        break;
    }
    case 5: {   // __dirList(ordner, hoechstens): up to 2100 entries, fewer when asked
        namespace fs = std::filesystem;
        std::error_code f;
        fs::directory_iterator it(n > 0 ? jsText(ctx, a[0]) : std::string(), f);
        if (f)
            return textWert(ctx, "");
        const double wunsch = zahl(1);
        const int grenze = wunsch >= 1.0 && wunsch < 2100.0 ? static_cast<int>(wunsch) : 2100;
        std::string t = "[";
        int zahlEintraege = 0;
        for (; it != fs::directory_iterator() && zahlEintraege < grenze; it.increment(f))
        {
            if (f)
                break;
            if (zahlEintraege++)
                t += ',';
            std::error_code g;
            t += "[\"" + zitiert(it->path().filename().string()) + "\"," + (it->is_directory(g) ? "1" : "0") + "]";
        }
        return textWert(ctx, t + "]");
    }
    case 6: {   // __fileOk(pfad)
        std::error_code f;
        return JSValueMakeBoolean(ctx, n > 0 && std::filesystem::is_regular_file(jsText(ctx, a[0]), f));
    }
    case 7: {   // __smpWunsch(seite, pfad)
        if (n < 2)
            break;
        const std::string w = "[" + std::to_string(static_cast<long long>(zahl(0))) + ",\"" + zitiert(jsText(ctx, a[1])) + "\"]";
        {
            std::lock_guard<std::mutex> l(e.wunschMutex);
            e.wuensche.push_back(w);
            e.wunschOffen.fetch_add(1);
        }
        if (e.wunschGemeldet)
            e.wunschGemeldet();
        break;
    }
    case 8: {   // __bufPfad(seite)
        const int s = seite(0);
        std::string p;
        if (s >= 0)
        {
            std::lock_guard<std::mutex> l(e.rufMutex);
            p = e.pfade[static_cast<size_t>(s)];
        }
        return textWert(ctx, p);
    }
    case 9: {   // __vorhoer(pfad): the one file the page may fetch for the preview
        if (n < 1)
            break;
        std::string p = jsText(ctx, a[0]);
        std::lock_guard<std::mutex> l(e.rufMutex);
        e.vorhoer = std::move(p);
        break;
    }
    default:
        break;
    }
    return JSValueMakeUndefined(ctx);
}

Cyrrel::Cyrrel(int s, bool f, std::string skript) : spur(s), mitFaden(f)
{
    ring = std::make_unique<float[]>(CyrrelKlang::ringWerte);
    std::fill(ring.get(), ring.get() + CyrrelKlang::ringWerte, 0.0f);
    for (int k = 0; k < CyrrelKlang::ringSlots; ++k)
        ring[static_cast<size_t>(k * CyrrelKlang::slotWerte)] = -1.0f;
    klangRing = std::make_unique<float[]>(CyrrelKlang::ringWerte);
    std::copy(ring.get(), ring.get() + CyrrelKlang::ringWerte, klangRing.get());
    klang = std::make_unique<CyrrelKlang>();
    klang->zuruecksetzen();
    klang->ring = {klangRing.get(), CyrrelKlang::ringWerte};
    for (int i = 0; i < paramZahl; ++i)
        werte[static_cast<size_t>(i)].store(zeilen[i].standard);
    geaendert.store(((1u << paramZahl) - 1u) & ~(1u << 8));
    bauen(skript);
}

Cyrrel::~Cyrrel()
{
    anhalten();
    kontext.reset();
    natives.clear();
    if (nativKlasse)
        JSClassRelease(static_cast<JSClassRef>(nativKlasse));
    if (gruppe)
        JSContextGroupRelease(static_cast<JSContextGroupRef>(gruppe));
}

void Cyrrel::anhalten()
{
    stopp.store(true);
    if (faden.joinable())
        faden.join();
}

void Cyrrel::nativeAnlegen()
{
    JSClassDefinition def = kJSClassDefinitionEmpty;
    def.className = "CyrrelNativ";
    def.callAsFunction = &CyrrelNativRuf::ruf;
    JSClassRef klasse = JSClassCreate(&def);
    nativKlasse = klasse;
    JSGlobalContextRef ctx = kontext->kontext();
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    for (int i = 0; i < static_cast<int>(std::size(nativNamen)); ++i)
    {
        natives.push_back(std::make_unique<Nativ>(Nativ{this, i}));
        JSObjectRef o = JSObjectMake(ctx, klasse, natives.back().get());
        JSStringRef n = JSStringCreateWithUTF8CString(nativNamen[i]);
        JSObjectSetProperty(ctx, global, n, o, kJSPropertyAttributeNone, nullptr);
        JSStringRelease(n);
    }
}

void Cyrrel::bauen(const std::string& skript)
{
    JSContextGroupRef g = JSContextGroupCreate();
    JSContextGroupSetExecutionTimeLimit(g, zeitGrenze, nullptr, nullptr);
    gruppe = g;
    kontext = std::make_unique<JsKontext>(g, spur + 400, 1, 0);
    kontext->nachMidi = [this](int status, int, int) {
        if (status == 144)
            notenZaehler.fetch_add(1);
    };
    kontext->nachBus = [this](const std::vector<JsWert>& w) {
        if (ausgabe)
            ausgabe(w);
    };
    const bool shim = kontext->ladeShim();
    kontext->setzeZahl("__rs", (spur + 5) * 123457.0 + 87109.0);
    kontext->setzeZahl("__spur", spur);
    nativeAnlegen();
    const std::string_view zusatz = vyxvst::eingebettetesSkript("/cyrrel/cyrrel_zusatz.js");
    if (!shim || zusatz.empty() || !kontext->laden(zusatz.data(), zusatz.size(), "cyrrel_zusatz.js"))
    {
        kontext->melde("laden cyrrel: no additional shim");
        return;
    }
    // The preset browser's texts (categories and descriptions) are data of their own.
    const std::string_view texte = vyxvst::eingebettetesSkript("/cyrrel/cyrrel_texte.js");
    if (skript.empty() && !texte.empty())
        kontext->laden(texte.data(), texte.size(), "cyrrel_texte.js");
    const std::string_view haupt = skript.empty() ? vyxvst::eingebettetesSkript("/cyrrel/cyrrel.js") : std::string_view(skript);
    if (haupt.empty() || !kontext->laden(haupt.data(), haupt.size(), "cyrrel.js"))
        return;
    skripteGeladen = true;
    kontext->setzeZahl("__now", 0.0);
    kontext->rufe("bang", {});
    // Every double-quoted string of a JSON array of texts (a backslash takes the next character).
    auto textListe = [](const std::string& t) {
        std::vector<std::string> aus;
        for (size_t i = 0; i < t.size(); ++i)
        {
            if (t[i] != '"')
                continue;
            std::string n;
            for (++i; i < t.size() && t[i] != '"'; ++i)
            {
                if (t[i] == '\\' && i + 1 < t.size())
                    ++i;
                n += t[i];
            }
            aus.push_back(n);
        }
        return aus;
    };
    presetNamen = textListe(kontext->auswerten("typeof PRESETNAMEN === 'object' ? JSON.stringify(PRESETNAMEN) : '[]'"));
    presetKategorien = textListe(kontext->auswerten(
        "typeof MUSTER === 'object' && typeof BKAT === 'object' ? JSON.stringify(MUSTER.map(function (m) { return BKAT[m[1]] || ''; })) : '[]'"));
}

const ParamInfo* Cyrrel::paramInfo(int i) const { return &zeilen[std::clamp(i, 0, paramZahl - 1)]; }

int Cyrrel::paramIndex(const std::string& id) const
{
    for (int i = 0; i < paramZahl; ++i)
        if (id == zeilen[i].id)
            return i;
    return -1;
}

void Cyrrel::vorbereiten()
{
    vorbereitetBei.store(gerendert.load());
    if (!mitFaden || faden.joinable())
        return;
    stopp.store(false);
    faden = std::thread([this] {
        using uhrTyp = std::chrono::steady_clock;
        auto letzte = uhrTyp::now();
        double uhr = 0.0;
        int64_t blockEnde = -1, naechsterTakt = 0;
        while (!stopp.load())
        {
            if (!begonnen.load())
            {
                // No block rendered yet: the clock stands, so a render from a fresh instance
                // starts at the same script time however late it begins. Only the page hears
                // the script meanwhile: a tick here would run its timers and take the host's
                // inputs in an order that hangs on how many ticks the wall clock allowed
                // before the host had set the instance up.
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
                letzte = uhrTyp::now();
                ausgabeHolen();
                continue;
            }
            else if (offline.load())
            {
                // The ticks inside the block being rendered, on the rendered time's own grid:
                // the same ticks at the same script times whatever the block size.
                const int64_t ziel = zielProbe.load();
                if (naechsterTakt >= ziel)
                {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    letzte = uhrTyp::now();
                    continue;
                }
                uhr = static_cast<double>(naechsterTakt) / 48.0;
                letzte = uhrTyp::now();
                // Calls other threads queue (a loaded sample, the page, the hub) are taken
                // at the first tick of a block only: what came while the worker ticked the
                // last one waits for it, so the tick that hears it is always the same.
                rufeNehmen = ziel != blockEnde;
                blockEnde = ziel;
                taktProbe = naechsterTakt;
                takt(uhr);
                taktProbe = -1;
                naechsterTakt += taktProben;
            }
            else
            {
                rufeNehmen = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
                const auto jetzt = uhrTyp::now();
                uhr += std::chrono::duration<double, std::milli>(jetzt - letzte).count();
                letzte = jetzt;
                takt(uhr);
                // A bounce that begins now goes on from the time the script has reached.
                naechsterTakt = static_cast<int64_t>(std::ceil(uhr * 48.0)) + taktProben;
            }
            erreichtProbe.store(naechsterTakt);
        }
    });
}

void Cyrrel::setzeParam(int i, float v)
{
    if (i < 0 || i >= paramZahl || !std::isfinite(v))
        return;
    const ParamInfo& z = zeilen[i];
    v = std::clamp(v, z.min, z.max);
    werte[static_cast<size_t>(i)].store(v);
    if (i == 8)
    {
        // Queued, so a preset reaches the script only once it is ready (never from the audio thread).
        geaendert.fetch_or(1u << 8);
        return;
    }
    if (i == 3)
        vol.store(v);
    if (i == 4)
        rev.store(v / 100.0);
    geaendert.fetch_or(1u << i);
}

float Cyrrel::param(int i) const { return (i >= 0 && i < paramZahl) ? werte[static_cast<size_t>(i)].load() : 0.0f; }

void Cyrrel::setzeTransport(double bpm, bool laeuft)
{
    if (bpm > 0.0 && std::isfinite(bpm))
        hostBpm.store(bpm);
    hostLaeuft.store(laeuft ? 1 : 0);
}

void Cyrrel::rechne(float* links, float* rechts, int n)
{
    begonnen.store(true, std::memory_order_relaxed);
    const int64_t anfang = gerendert.load(), ende = anfang + n;
    // Offline every hand-over takes effect on the sample of the tick that made it; live at
    // the start of the block that finds it.
    const bool gestempelt = offline.load() && faden.joinable();
    if (gestempelt)
    {
        // Samples the script asked for reach it before its next tick, not after however
        // many blocks the loader's disk and poll take: live they come within a few ticks.
        if (wunschGemeldet)
            warten([this] { return wunschOffen.load() <= 0; }, [this] { return wunschOffen.load(); });
        zielProbe.store(ende);
        warten([this, ende] { return erreichtProbe.load() >= ende; }, [this] { return erreichtProbe.load(); });
    }
    gerendert.fetch_add(n);
    RingPost p;
    if (!gestempelt)
    {
        while (postNehmen(p, std::numeric_limits<int64_t>::max()))
            postAnwenden(p);
        klangLauf = run.load();
        klangTempo = tempo.load();
        klangPos = pos.load();
    }
    for (int k = 0; k < seiten; ++k)
    {
        const auto* b = aktiv[static_cast<size_t>(k)].load(std::memory_order_acquire);
        inBenutzung[static_cast<size_t>(k)].store(b, std::memory_order_release);
        klang->puffer[4 * k] = b ? KlangPuffer{b->data(), static_cast<int32_t>(b->size())} : KlangPuffer{};
    }
    if (leeren.exchange(false))
        klang->stimmenLeeren();
    klang->eingaben(vol.load(), rev.load(), klangLauf, klangTempo, klangPos, klangRpset);
    klang->schritte = 0;
    klang->anschlagZahl = 0;
    int i = 0;
    while (gestempelt && postNehmen(p, ende))
    {
        const int bis = p.probe < 0 ? i : static_cast<int>(std::clamp<int64_t>(p.probe - anfang, i, n));
        schritte(links, rechts, i, bis);
        i = bis;
        postAnwenden(p);
        klang->eingaben(vol.load(), rev.load(), klangLauf, klangTempo, klangPos, klangRpset);
    }
    schritte(links, rechts, i, n);
    stimmenZahl.store(klang->klingend(), std::memory_order_relaxed);
}

void Cyrrel::schritte(float* links, float* rechts, int von, int bis)
{
    for (int i = von; i < bis; ++i)
    {
        double o[2];
        klang->schritt(o);
        links[i] = static_cast<float>(o[0]);
        rechts[i] = static_cast<float>(o[1]);
    }
}

template <class Fertig, class Stand>
void Cyrrel::warten(Fertig fertig, Stand stand)
{
    // A slow worker or loader is waited for however slow the machine is; only one that has
    // made no step at all for five seconds (stuck) lets the block go on without it.
    auto gesehen = stand();
    auto grenze = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fertig() && !stopp.load())
    {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        const auto b = stand();
        const auto jetzt = std::chrono::steady_clock::now();
        if (b != gesehen)
        {
            gesehen = b;
            grenze = jetzt + std::chrono::seconds(5);
        }
        else if (jetzt >= grenze)
            break;
    }
}

void Cyrrel::wuenscheErledigt(int anzahl) { wunschOffen.fetch_sub(anzahl); }

void Cyrrel::ringSenden(int s)
{
    if (ringNachholen)
    {
        ringAbgleichen();   // the whole ring covers this slot too
        return;
    }
    RingPost p;
    p.slot = s;
    p.probe = taktProbe;
    const float* q = ring.get() + static_cast<size_t>(s * CyrrelKlang::slotWerte);
    std::copy(q, q + CyrrelKlang::slotWerte, p.werte.begin());
    ringNachholen = !ringPost.schreiben(p);
}

void Cyrrel::ringNeustart(double zaehler)
{
    // A restart travels with the ring, so the audio thread never rereads slots of the old
    // run after it.
    ringZaehler = zaehler;
    if (ringNachholen)
    {
        ringAbgleichen();
        return;
    }
    RingPost p;
    p.probe = taktProbe;
    p.werte[0] = static_cast<float>(zaehler);
    ringNachholen = !ringPost.schreiben(p);
}

void Cyrrel::ringAbgleichen()
{
    // After a hand-over that was full (no block took it for a while) the audio thread gets
    // the restart counter and every slot as they stand, once there is room for all of them.
    if (ringPostPlatz - ringPost.wartend() < static_cast<uint32_t>(CyrrelKlang::ringSlots) + 1)
        return;
    ringNachholen = false;
    RingPost p;
    p.probe = taktProbe;
    p.werte[0] = static_cast<float>(ringZaehler);
    ringPost.schreiben(p);
    for (int k = 0; k < CyrrelKlang::ringSlots; ++k)
        ringSenden(k);
}

void Cyrrel::transportSenden()
{
    // Dropped when the hand-over is full: the next tick's supersedes it, and the ring's own
    // entries keep their catch-up.
    RingPost p;
    p.slot = RingPost::transport;
    p.probe = taktProbe;
    p.lauf = run.load();
    p.tempo = tempo.load();
    p.pos = pos.load();
    ringPost.schreiben(p);
}

bool Cyrrel::postNehmen(RingPost& p, int64_t bis)
{
    if (!hatVorgemerkt && !ringPost.lesen(vorgemerkt))
        return false;
    hatVorgemerkt = true;
    if (vorgemerkt.probe >= bis)
        return false;
    p = vorgemerkt;
    hatVorgemerkt = false;
    return true;
}

void Cyrrel::postAnwenden(const RingPost& p)
{
    if (p.slot == RingPost::transport)
    {
        klangLauf = p.lauf;
        klangTempo = p.tempo;
        klangPos = p.pos;
    }
    else if (p.slot < 0)
    {
        // The script empties its ring right after a restart: so does this copy at once.
        klangRpset = p.werte[0];
        for (int k = 0; k < CyrrelKlang::ringSlots; ++k)
            klangRing[static_cast<size_t>(k * CyrrelKlang::slotWerte)] = -1.0f;
    }
    else
        std::copy(p.werte.begin(), p.werte.end(), klangRing.get() + static_cast<size_t>(p.slot * CyrrelKlang::slotWerte));
}

void Cyrrel::setzeSample(int seite, const SampleDaten* daten)
{
    if (seite < 0 || seite >= seiten)
        return;
    const auto s = static_cast<size_t>(seite);
    const std::vector<float>* neu = nullptr;
    std::string name;
    if (daten && daten->frames > 8 && daten->links)
    {
        // A buffer the audio thread may still read (current, previous, or taken this block)
        // is never rewritten; the new one is complete before its pointer is published.
        std::vector<float>* b = nullptr;
        for (auto& kandidat : puffer[s])
            if (&kandidat != aktiv[s].load() && &kandidat != vorher[s] && &kandidat != inBenutzung[s].load())
            {
                b = &kandidat;
                break;
            }
        const auto frames = static_cast<size_t>(std::min<int64_t>(daten->frames, maxFrames));
        b->resize(frames);
        const bool stereo = daten->kanaele > 1 && daten->rechts;
        for (size_t i = 0; i < frames; ++i)
            (*b)[i] = stereo ? (daten->links[i] + daten->rechts[i]) * 0.5f : daten->links[i];
        for (auto& x : *b)
            if (!std::isfinite(x))
                x = 0.0f;
        neu = b;
        name = (daten->name && *daten->name) ? daten->name : "sample.wav";
    }
    {
        std::lock_guard<std::mutex> l(rufMutex);
        pfade[s] = name;
    }
    vorher[s] = aktiv[s].load();
    aktiv[s].store(neu, std::memory_order_release);
    rufe("__sample", {JsWert(seite), JsWert(name)});
}

void Cyrrel::rufe(const std::string& name, std::vector<JsWert> argumente)
{
    std::lock_guard<std::mutex> l(rufMutex);
    rufSchlange.push_back({name, std::move(argumente)});
}

void Cyrrel::anhaengen(std::mutex& m, std::vector<std::string>& schlange, std::string text)
{
    if (text.size() <= 2)
        return;
    std::lock_guard<std::mutex> l(m);
    size_t summe = text.size();
    for (const auto& t : schlange)
        summe += t.size();
    size_t weg = 0;
    while (weg < schlange.size() && summe > schlangeGrenze)
        summe -= schlange[weg++].size();
    schlange.erase(schlange.begin(), schlange.begin() + static_cast<std::ptrdiff_t>(weg));
    schlange.push_back(std::move(text));
}

std::string Cyrrel::alleHolen(std::mutex& m, std::vector<std::string>& schlange, int* anzahl)
{
    std::vector<std::string> alle;
    {
        std::lock_guard<std::mutex> l(m);
        alle.swap(schlange);
    }
    if (anzahl)
        *anzahl = static_cast<int>(alle.size());
    std::string t = "[";
    for (size_t i = 0; i < alle.size(); ++i)
        t += (i ? "," : "") + alle[i];
    return t + "]";
}

std::string Cyrrel::anzeigeHolen() { return alleHolen(anzeigeMutex, anzeigeSchlange); }
std::string Cyrrel::dialogHolen() { return alleHolen(dialogMutex, dialogSchlange); }
std::string Cyrrel::sampleWuenscheHolen(int* anzahl) { return alleHolen(wunschMutex, wuensche, anzahl); }

std::string Cyrrel::zustandText()
{
    std::lock_guard<std::mutex> l(rufMutex);
    return blob;
}

void Cyrrel::zustandLaden(const std::string& text)
{
    std::lock_guard<std::mutex> l(rufMutex);
    // Until the script has taken it, the loaded text is the state (a save right after a
    // load gives the same bytes).
    blob = text;
    ++zustandOffen;
    rufSchlange.push_back({"__zustand", {JsWert(text)}});
    // A preset chosen before this state is older than it.
    geaendert.fetch_and(~presetBit);
}

int Cyrrel::wartendesPreset() const
{
    const float v = werte[8].load();
    return (geaendert.load() & presetBit) && v >= 1.0f ? static_cast<int>(std::lround(v)) - 1 : -1;
}

const char* Cyrrel::presetKategorie(int i) const
{
    return (i >= 0 && i < static_cast<int>(presetKategorien.size())) ? presetKategorien[static_cast<size_t>(i)].c_str() : "";
}

const char* Cyrrel::presetName(int i) const
{
    return (i >= 0 && i < presetAnzahl()) ? presetNamen[static_cast<size_t>(i)].c_str() : "";
}

std::string Cyrrel::pfad(int seite)
{
    if (seite < 0 || seite >= seiten)
        return {};
    std::lock_guard<std::mutex> l(rufMutex);
    return pfade[static_cast<size_t>(seite)];
}

std::string Cyrrel::vorhoerPfad() const
{
    std::lock_guard<std::mutex> l(rufMutex);
    return vorhoer;
}

std::string Cyrrel::meldungen() const { return kontext ? kontext->meldungen : std::string(); }
int Cyrrel::meldungsZahl() const { return kontext ? static_cast<int>(kontext->meldungsZahl) : 0; }
std::string Cyrrel::auswerten(const std::string& code) { return kontext ? kontext->auswerten(code.c_str()) : std::string(); }

void Cyrrel::takt(double ms)
{
    if (ringNachholen)
        ringAbgleichen();
    if (!skripteGeladen)
        return;
    const double dt = (letzteMs < 0.0 || ms < letzteMs) ? 0.0 : ms - letzteMs;
    letzteMs = ms;
    kontext->setzeZahl("__now", ms);
    if (vorTakt)
        vorTakt();

    // The calls are taken before the values are read: a value the page set before a call
    // it made then reaches the script before that call.
    const bool rufeJetzt = bereit && rufeNehmen;
    std::vector<RufEintrag> rufe;
    if (rufeJetzt)
    {
        std::lock_guard<std::mutex> l(rufMutex);
        rufe.swap(rufSchlange);
    }

    if (bereit || !paramsGesendet)
    {
        // The preset waits for the queued calls below: a script not yet ready drops it, and
        // a state loaded before it was chosen must not override it.
        const uint32_t m = geaendert.fetch_and(presetBit) & ~presetBit;
        paramsGesendet = true;
        for (int i = 0; i < paramZahl; ++i)
            if (m & (1u << i))
                kontext->rufe("p", {JsWert(zeilen[i].id), JsWert(static_cast<double>(werte[static_cast<size_t>(i)].load()))});
    }

    if (rufeJetzt)
    {
        for (const auto& r : rufe)
        {
            if (r.name == "__zustand")
            {
                // The state text goes in as a string argument the script parses; never as code.
                if (!r.argumente.empty())
                    kontext->rufe("__zustandSetzen", {JsWert(r.argumente[0].alsText())});
                std::lock_guard<std::mutex> l(rufMutex);
                --zustandOffen;
            }
            else if (r.name == "__eval")
            {
                if (!r.argumente.empty())
                    kontext->auswerten(r.argumente[0].text.c_str());
            }
            else if (r.name == "__sample")
            {
                const JsWert s = r.argumente.empty() ? JsWert(0) : r.argumente[0];
                if (r.argumente.size() > 1 && !r.argumente[1].alsText().empty())
                    kontext->rufe("u_sample", {s, r.argumente[1]});
                else
                    kontext->rufe("u_sclear", {s});
            }
            else
                kontext->rufe(r.name.c_str(), r.argumente);
        }
        if (geaendert.fetch_and(~presetBit) & presetBit)
            kontext->rufe("p", {JsWert(zeilen[8].id), JsWert(static_cast<double>(werte[8].load()))});
    }

    const double bpm = hostBpm.load();
    if (bpm != letzterTempo)
    {
        letzterTempo = bpm;
        tempo.store(bpm);
        kontext->rufe("tempo", {JsWert(bpm)});
    }
    const int laeuft = hostLaeuft.load();
    if (laeuft)
        posWert += dt / 1000.0 * bpm / 60.0;
    kontext->rufe("pos", {JsWert(posWert)});
    if (laeuft != letzterLauf)
    {
        if (laeuft && letzterLauf >= 0)
        {
            posWert = 0.0;
            kontext->rufe("pos", {JsWert(0.0)});
        }
        letzterLauf = laeuft;
        run.store(laeuft);
        kontext->rufe("run", {JsWert(laeuft)});
    }
    pos.store(posWert);
    if (taktProbe >= 0)
        transportSenden();

    for (int i = 0; i < 100000; ++i)
    {
        const double t = kontext->naechste();
        if (t < 0.0 || t > ms)
            break;
        kontext->setzeZahl("__now", t);
        kontext->lauf(t);
    }
    kontext->setzeZahl("__now", ms);
    if (!bereit)
        bereit = kontext->auswerten("ready ? 1 : 0") == "1";
    ausgabeHolen();
}

void Cyrrel::ausgabeHolen()
{
    if (!skripteGeladen)
        return;
    anhaengen(anzeigeMutex, anzeigeSchlange, kontext->auswerten("__anzHole()"));
    if (++anzeigeZaehler >= 25)
    {
        anzeigeZaehler = 0;
        anhaengen(dialogMutex, dialogSchlange, kontext->auswerten("__dlgHole()"));
        std::string b = kontext->auswerten("__blobHole()");
        std::lock_guard<std::mutex> l(rufMutex);
        if (zustandOffen == 0 && !b.empty())
            blob = std::move(b);
    }
}

}
