/*
 * Paints and runs the host window: a header of module cards and, below it, the active module's own
 * editor, the chooser or the empty start view. Painting and hit testing both work in logical units
 * from geometrie(), and mouse positions are divided by skalierung() before fundBei names the part
 * under them. druecken turns that find into host calls or chooser state; aktivesZeigen swaps the
 * embedded page and groesseAnpassen fits the window. Chooser entries are special: zeichneWaehler
 * stores their rectangles while painting, so hit testing them depends on an earlier paint.
 */
#include "OmnarelEditor.h"
#include "EditorFarben.h"

namespace vyxvst
{
namespace F = editorFarben;

namespace
{
const float neigung[5] = { -1.5f, 1.0f, -0.5f, 2.0f, -2.0f };
enum Stil { rotStil = 0, gruenStil = 1, cremeStil = 2 };
enum Symbol { keinSymbol = 0, plusSymbol = 1, kreuzSymbol = 2 };

juce::int64 jetzt() { return juce::Time::currentTimeMillis(); }
// The right and bottom edges are excluded, so a point on the shared border of two touching
// rectangles belongs to just one of them.
bool drin(juce::Rectangle<float> r, juce::Point<float> p)
{
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}
juce::AffineTransform drehung(float grad, juce::Point<float> um)
{
    return juce::AffineTransform::rotation(juce::degreesToRadians(grad), um.x, um.y);
}
// Order of the kinds along the chain: 0, then 1, then everything else. einfuegenErlaubt refuses a
// place that would break this order.
int rang(int art) { return art == 0 ? 0 : (art == 1 ? 1 : 2); }
} // namespace

OmnarelEditor::OmnarelEditor(juce::AudioProcessor& p, std::unique_ptr<HostZugang> h)
    : AudioProcessorEditor(p), host(std::move(h)), schriften(zq7::Schriften::geteilt())
{
    setResizable(false, false);
    setWantsKeyboardFocus(true);
    // The queued call can run after this editor is gone, so the lambdas hold a SafePointer, which
    // turns null on deletion. The first callback defers aktivesZeigen to the message thread and
    // tests the pointer again there. The second removes the page before it returns, so the host
    // can go on without a module editor still attached.
    juce::Component::SafePointer<OmnarelEditor> selbst(this);
    host->setzeRueckrufe(
        [selbst]
        {
            juce::MessageManager::callAsync([selbst] { if (selbst != nullptr) selbst->aktivesZeigen(); });
        },
        [selbst]
        {
            if (selbst == nullptr) return;
            selbst->seiteEntfernen();
        });
    leiterDa = host->istLeiterDa();
    aktivesZeigen();
    startTimerHz(4);
}

OmnarelEditor::~OmnarelEditor()
{
    // The callbacks are cleared first so that host changes no longer reach an editor that is being
    // taken apart. The page is removed explicitly, because seiteEntfernen still has to report it
    // to its processor.
    host->setzeRueckrufe({}, {});
    stopTimer();
    seiteEntfernen();
    schriften.reset();
}

// The listener is taken off first, so that removing the page cannot call back into
// componentMovedOrResized. JUCE expects editorBeingDeleted before a processor's editor is
// destroyed, hence the call ahead of reset(). Clearing the processor and the id lets the next
// aktivesZeigen build the page of an active module afresh. Calling this without a page is
// harmless.
void OmnarelEditor::seiteEntfernen()
{
    if (modulSeite != nullptr)
    {
        modulSeite->removeComponentListener(this);
        removeChildComponent(modulSeite.get());
        if (auto* e = dynamic_cast<juce::AudioProcessorEditor*>(modulSeite.get()))
            if (seitenProzessor != nullptr) seitenProzessor->editorBeingDeleted(e);
        modulSeite.reset();
    }
    seitenProzessor = nullptr;
    seitenKennung.clear();
}

// ---- catalogue helpers ------------------------------------------------------------------

bool OmnarelEditor::verborgen(const std::string& k) const
{
    const auto* z = host->findeModul(k);
    return z != nullptr && z->verborgen;
}

int OmnarelEditor::artVon(const std::string& kennung)
{
    const auto* z = host->findeModul(kennung);
    return z ? z->art : 2;
}

// Counts the visible catalogue rows of the same kind ahead of the module, which is its place in
// the chooser column. An unknown id gives -1 and leaves *art untouched; a hidden module gives -2
// with *art set. In a column a, b, c with b hidden, c gets 1.
int OmnarelEditor::spaltenIndex(const std::string& kennung, int* art)
{
    const auto* z = host->findeModul(kennung);
    if (z == nullptr) return -1;
    if (art) *art = z->art;
    int j = 0;
    for (auto& zeile : host->katalog())
    {
        if (zeile.art != z->art || verborgen(zeile.kennung)) continue;
        if (zeile.kennung == kennung) return j;
        ++j;
    }
    return -2;
}

juce::String OmnarelEditor::anzeigeText(const std::string& kennung)
{
    const auto* z = host->findeModul(kennung);
    if (z == nullptr) return "?";
    if (!z->listenText.empty()) return juce::String::fromUTF8(z->listenText.c_str());
    // The three capital umlauts are replaced by hand, so the result does not hinge on whether
    // toLowerCase handles characters outside ASCII.
    return juce::String::fromUTF8(z->anzeigeName.c_str())
        .toLowerCase()
        .replace(juce::String::charToString(0xc4), juce::String::charToString(0xe4))
        .replace(juce::String::charToString(0xd6), juce::String::charToString(0xf6))
        .replace(juce::String::charToString(0xdc), juce::String::charToString(0xfc));
}

juce::Colour OmnarelEditor::modulFarbe(const std::string& kennung)
{
    // The colour follows the column place, the same number zeichneWaehler uses for a loaded entry,
    // so a card and its entry match. A hidden module has no place and takes the colour of its kind
    // instead.
    int art = 0;
    const int j = spaltenIndex(kennung, &art);
    if (j == -1) return F::pink;
    if (j == -2) return F::akzentFarbe(art);
    return F::akzentFarbe(j);
}

bool OmnarelEditor::platzhalterGewuenscht()
{
    // The placeholder is wanted while an instrument host holds no module of kind 1; a module
    // missing from the catalogue does not count as one. berechneGeometrie still drops it for an
    // empty or a full list.
    if (! host->instrumentHost()) return false;
    const int n = host->modulAnzahl();
    for (int i = 0; i < n; ++i)
        if (const auto* z = host->findeModul(host->modulKennung(i)); z != nullptr && z->art == 1) return false;
    return true;
}

Geometrie OmnarelEditor::geometrie()
{
    return berechneGeometrie(logischeBreite(), host->modulAnzahl(), platzhalterGewuenscht());
}

int OmnarelEditor::wahlZeilen()
{
    int zahl[3] = { 0, 0, 0 };
    for (auto& z : host->katalog())
        if (! verborgen(z.kennung)) ++zahl[juce::jlimit(0, 2, z.art)];
    // Two entries share a row and the longest column decides, rounded up: 3, 7 and 4 visible
    // modules give (7 + 1) / 2 = 4 rows.
    return (std::max({ zahl[0], zahl[1], zahl[2] }) + 1) / 2;
}

int OmnarelEditor::sichtbareZeilen()
{
    // wahlHoehe is 0 unless groesseAnpassen had to cut the chooser to the screen, and 0 means that
    // nothing needs scrolling. Otherwise 140 units go to the surroundings and 56 to a row: a
    // height of 458 leaves 318, which is 5 full rows. One row is the minimum.
    return wahlHoehe > 0.0f ? std::max(1, (int) ((wahlHoehe - 140.0f) / 56.0f)) : wahlZeilen();
}

int OmnarelEditor::maxRolle() { return std::max(0, wahlZeilen() - sichtbareZeilen()); }

juce::Rectangle<float> OmnarelEditor::rollGriff()
{
    // The track is 12 units shorter than its rows because the last row has no gap below it. With 5
    // of 8 rows visible the track is 268 and the grip 5 / 8 of it, 167.5. At the last scroll
    // position, 3, the offset is 100.5, so the grip ends exactly at the track's end.
    const int r = sichtbareZeilen(), m = maxRolle();
    const float spur = 56.0f * (float) r - 12.0f;
    const float gh = std::max(24.0f, (float) r / (float) std::max(1, wahlZeilen()) * spur);
    const int f = juce::jlimit(0, m, rolle);
    const float o = m > 0 ? (float) f * (spur - gh) / (float) m : 0.0f;
    return { logischeBreite() - 19.0f, 268.0f + o, 6.0f, gh };
}

void OmnarelEditor::setzeRolle(int v)
{
    // Clamping comes before the comparison, so scrolling on at either end causes no repaint.
    v = juce::jlimit(0, maxRolle(), v);
    if (v != rolle)
    {
        rolle = v;
        repaint();
    }
}

bool OmnarelEditor::einfuegenErlaubt(int art)
{
    // Compares the kind with both neighbours of the chosen gap. With kinds 0, 1 loaded and the gap
    // at 1, kind 2 is refused because kind 1 would follow it, while kinds 0 and 1 pass. Without a
    // gap, or with a full list, the answer is true; druecken then goes by what fuegeEinGeordnet
    // returns.
    const int n = host->modulAnzahl();
    if (n >= 8 || wahlPosition < 0 || wahlPosition > n - 1) return true;
    const int q = rang(art);
    if (wahlPosition - 1 >= 0)
        if (const auto* z = host->findeModul(host->modulKennung(wahlPosition - 1)); z && rang(z->art) > q) return false;
    if (const auto* z = host->findeModul(host->modulKennung(wahlPosition)); z && rang(z->art) < q) return false;
    return true;
}

// ---- embedding and size ---------------------------------------------------------------

void OmnarelEditor::aktivesZeigen()
{
    const int a = host->aktiv().load();
    auto* p = host->modulProzessor(a);
    const auto k = host->modulKennung(a);
    // The page is kept while both processor and id are unchanged. They are stored even if the
    // module has no editor, so a repeated call does not try again. Size and repaint follow in
    // either case, since the module count may have changed.
    if (! (p == seitenProzessor && k == seitenKennung))
    {
        seiteEntfernen();
        seitenProzessor = p;
        seitenKennung = k;
        if (p != nullptr && p->hasEditor())
        {
            if (auto* e = p->createEditorIfNeeded())
            {
                // createEditorIfNeeded passes ownership to the caller, so modulSeite now has to
                // delete the editor. The listener is added last, which keeps the set-up steps from
                // triggering componentMovedOrResized.
                modulSeite.reset(e);
                e->getProperties().set("vyx_zusatzH", 192);
                addAndMakeVisible(*e);
                e->toFront(false);
                e->addComponentListener(this);
            }
        }
    }
    groesseAnpassen();
    repaint();
}

// Chooses the window size from the state: header plus page when the page is showing, otherwise
// header plus chooser or start view. It has to run after changes to the module list, the page or
// wahlOffenWert, because wahlHoehe, the scroll position and the page's visibility are settled here
// too.
void OmnarelEditor::groesseAnpassen()
{
    const int n = host->modulAnzahl();
    const bool zeigeSeite = modulSeite != nullptr && ! wahlOffenWert && n >= 1;
    const int W = std::max(960, modulSeite != nullptr ? modulSeite->getWidth() : 1280);
    // The scale comes from the target width W, since the window may still have its old one. A page
    // narrower than 960 gives W = 960, s = 0.75 and a header of 114 pixels.
    const float s = juce::jlimit(0.75f, 1.5f, (float) W / 1280.0f);
    const int kopf = juce::roundToInt(152.0f * s);
    int H;
    if (zeigeSeite)
        H = kopf + modulSeite->getHeight();
    else
    {
        float t = wahlOffenWert ? std::max(580.0f, (float) wahlZeilen() * 56.0f + 140.0f) : 360.0f;
        wahlHoehe = 0.0f;
        if (wahlOffenWert)
        {
            const auto& anzeigen = juce::Desktop::getInstance().getDisplays();
            const auto* d = isShowing() ? anzeigen.getDisplayForRect(getScreenBounds()) : anzeigen.getPrimaryDisplay();
            if (d != nullptr)
            {
                // Room left on the screen in logical units, after 90 pixels of reserve and the
                // header. With 700 usable pixels and s = 1 this is 458, so a chooser of 580 is cut
                // to 458 and wahlHoehe switches scrolling on where the rows no longer fit.
                const float v = ((float) d->userArea.getHeight() - 90.0f) / s - 152.0f;
                if (t > v)
                {
                    t = std::max(v, 360.0f);
                    wahlHoehe = t;
                }
            }
        }
        // This must come after wahlHoehe is set, because maxRolle depends on it. A position that
        // was valid for a longer list is pulled back here.
        rolle = juce::jlimit(0, maxRolle(), rolle);
        H = juce::roundToInt(s * t) + juce::roundToInt(s * 152.0f);
        // The window does not get shorter than header plus page, so opening the chooser over a
        // tall page does not shrink it.
        if (modulSeite != nullptr && n >= 1) H = std::max(H, kopf + modulSeite->getHeight());
    }
    if (getWidth() != W || getHeight() != H) setSize(W, H);
    if (modulSeite != nullptr)
    {
        modulSeite->setVisible(zeigeSeite);
        modulSeite->setBounds(0, kopf, W, modulSeite->getHeight());
    }
}

void OmnarelEditor::resized()
{
    if (modulSeite != nullptr)
    {
        const int kopf = juce::roundToInt(152.0f * skalierung());
        // setBounds notifies componentMovedOrResized at once; the flag marks this size as coming
        // from the window, so that the window is not fitted to the page in return.
        imAnpassen = true;
        modulSeite->setBounds(0, kopf, getWidth(), std::max(0, getHeight() - kopf));
        imAnpassen = false;
    }
}

void OmnarelEditor::componentMovedOrResized(juce::Component& c, bool, bool wasResized)
{
    // Lets the window follow a page that changes its own size. Mere moves, and sizes handed out by
    // resized(), are ignored.
    if (&c == modulSeite.get() && wasResized && ! imAnpassen)
    {
        imAnpassen = true;
        groesseAnpassen();
        imAnpassen = false;
    }
}

void OmnarelEditor::timerCallback()
{
    // Polls four times a second and repaints on a change only. The refusal mark is also tested
    // against the clock while painting, so this step just makes sure that a repaint removes it, at
    // most about a quarter of a second late.
    const bool d = host->istLeiterDa();
    if (d != leiterDa)
    {
        leiterDa = d;
        repaint();
    }
    if (abweisungBis != 0 && jetzt() >= abweisungBis)
    {
        abweisungBis = 0;
        repaint();
    }
}

// ---- text -------------------------------------------------------------------------------

juce::Font OmnarelEditor::schrift(int index, float hoehe, float abstand)
{
    juce::Font f { juce::FontOptions {} };
    if (auto t = schriften ? schriften->typ(index) : nullptr)
        f = juce::Font(juce::FontOptions(t));
    // JUCE takes extra kerning as a fraction of the font height, so the spacing in units is
    // divided by it: 0.56 at height 28 gives 0.02. Without a loaded typeface the default font is
    // used at the same height.
    f = f.withHeight(hoehe);
    return f.withExtraKerningFactor(hoehe > 0.0f ? abstand / hoehe : 0.0f);
}

float OmnarelEditor::textBreite(const juce::Font& f, const juce::String& text)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText(f, text, 0.0f, 0.0f);
    return ga.getBoundingBox(0, -1, true).getWidth();
}

// Draws one line and makes it fit: first by shrinking the font down to minHoehe, then by cutting
// characters and adding an ellipsis. The spacing shrinks in proportion to the height. A button
// text of 10.5 with minimum 9 tries 9.87, 9.28 and 9. The tolerance of 0.2 keeps rounding in the
// measured width from shrinking a text that fits.
void OmnarelEditor::schreibe(juce::Graphics& g, juce::String text, juce::Rectangle<float> feld, float hoehe, int index,
                             float abstand, juce::Colour farbe, juce::Justification ausrichtung, float minHoehe)
{
    auto f = schrift(index, hoehe, abstand);
    float w = textBreite(f, text);
    float h = hoehe;
    bool gekuerzt = false;
    if (w > feld.getWidth() + 0.2f)
    {
        while (h > minHoehe)
        {
            h = std::max(h * 0.94f, minHoehe);
            f = schrift(index, h, abstand * h / hoehe);
            w = textBreite(f, text);
            if (w <= feld.getWidth() + 0.2f) break;
        }
    }
    if (w > feld.getWidth() + 0.2f)
    {
        // The ellipsis is measured along with the text, and at least one character is kept, so a
        // very narrow field can still overflow; layoutPruefen reports that.
        const juce::String punkte = juce::String::charToString(0x2026);
        while (text.length() >= 2 && textBreite(f, text + punkte) > feld.getWidth()) text = text.dropLastCharacters(1);
        text += punkte;
        w = textBreite(f, text);
        gekuerzt = true;
    }
    g.setColour(farbe);
    g.setFont(f);
    g.drawText(text, feld, ausrichtung, false);
    if (aufzeichnen)
    {
        // Recomputes where the justification puts the text, because drawText does not tell. The
        // rectangles are in logical units and leave out any rotation set on the graphics context.
        float x = feld.getX();
        if (ausrichtung.testFlags(juce::Justification::horizontallyCentred)) x = feld.getX() + (feld.getWidth() - w) / 2.0f;
        else if (ausrichtung.testFlags(juce::Justification::right)) x = feld.getRight() - w;
        textfelder.push_back({ { x, feld.getCentreY() - f.getHeight() / 2.0f, w, f.getHeight() }, feld, text, gekuerzt });
    }
}

// ---- painting ---------------------------------------------------------------------------

void OmnarelEditor::hintergrundBauen()
{
    // The background is built in component pixels, not logical units, and cached, since the
    // gradients and stripes depend on nothing but the window size. zeichne rebuilds it when that
    // size changes.
    const float sk = skalierung();
    const int bw = std::max(1, getWidth()), bh = std::max(1, getHeight());
    hintergrund = juce::Image(juce::Image::RGB, bw, bh, true);
    juce::Graphics g(hintergrund);
    g.fillAll(F::grund);
    auto schein = [&](float x, float y, juce::Colour farbe)
    {
        const float r = 0.62f * (float) bw;
        juce::Graphics::ScopedSaveState s(g);
        // Squeezes the round gradient into an ellipse around its centre: the radius is 0.62 of the
        // width across and, after scaling, 0.54 of the height down.
        g.addTransform(juce::AffineTransform::scale(1.0f, 0.54f * (float) bh / std::max(r, 1.0f), x, y));
        g.setGradientFill(juce::ColourGradient(farbe, x, y, farbe.withAlpha(0.0f), x + r, y, true));
        g.fillRect(juce::Rectangle<float>(x - r, y - r, 2 * r, 2 * r));
    };
    schein(0.0f, 0.0f, juce::Colour(133, 43, 9).withAlpha(0.42f));
    schein((float) bw, (float) bh, juce::Colour(79, 33, 118).withAlpha(0.4f));
    g.setColour(juce::Colours::white.withAlpha(0.028f));
    // The stripes lean right by the full height, so they start at -bh; starting at 0 would leave
    // the upper left corner bare.
    for (float x = (float) -bh; x < (float) bw; x += 7.0f * sk)
        g.drawLine(x, (float) bh, x + (float) bh, 0.0f, std::max(1.0f, sk));
}

void OmnarelEditor::paint(juce::Graphics& g) { zeichne(g, wahlOffenWert); }

void OmnarelEditor::zeichne(juce::Graphics& g, bool mitWahl)
{
    // The cached image goes down before the scale is applied, as it already has pixel size;
    // whatever follows is drawn in logical units. mitWahl is separate from wahlOffenWert so that
    // layoutPruefen can paint the chooser while it is closed.
    if (! hintergrund.isValid() || hintergrund.getWidth() != std::max(1, getWidth())
        || hintergrund.getHeight() != std::max(1, getHeight()))
        hintergrundBauen();
    g.drawImageAt(hintergrund, 0, 0);
    g.addTransform(juce::AffineTransform::scale(skalierung()));
    const auto geo = geometrie();
    zeichneKopf(g, geo);
    if (mitWahl)
        zeichneWaehler(g);
    else
    {
        if (host->modulAnzahl() == 0) zeichneLeer(g);
        zeichneZiehen(g, geo);
    }
}

float OmnarelEditor::namensHoehe(const Geometrie& geo)
{
    float h = 28.0f;
    for (size_t i = 0; i < geo.zeilen.size(); ++i)
    {
        const auto r = geo.zeilen[i];
        // This text area must match the one in zeichneKarte: 28 units for the switch and, from a
        // width of 150, another 27 for the kind symbol. A card of 204 leaves 135 for the name.
        const float R = r.getRight() - 28.0f - (r.getWidth() >= 150.0f ? 27.0f : 0.0f);
        const float a = R - (r.getX() + 14.0f);
        const float t = textBreite(schrift(0, 28.0f, 0.56f), anzeigeText(host->modulKennung((int) i)));
        if (t > a) h = std::min(h, std::max(12.0f, a * 28.0f / t * 0.98f));
    }
    return h;
}

void OmnarelEditor::zeichneKopf(juce::Graphics& g, const Geometrie& geo)
{
    const auto fq = schrift(0, 36.0f, 0.0f);
    const float b = textBreite(fq, "quib"), c = textBreite(fq, "murv");
    {
        juce::Graphics::ScopedSaveState s(g);
        g.addTransform(drehung(-1.5f, { (b + c + 4.0f) / 2.0f + 28.0f, 28.0f }));
        schreibe(g, "quib", { 28.0f, 4.0f, b + 1.0f, 48.0f }, 36.0f, 0, 0.0f, F::pink, juce::Justification::centredLeft, 9.0f);
        // This word is drawn as an outline, so it bypasses schreibe and needs its own entry in
        // textfelder to be covered by layoutPruefen. The baseline is set so that the font height
        // is centred on y = 28, like the word before it.
        juce::GlyphArrangement ga;
        ga.addLineOfText(fq, "murv", 28.0f + b + 2.0f, fq.getAscent() + 28.0f - fq.getHeight() / 2.0f);
        juce::Path umriss;
        ga.createPath(umriss);
        g.setColour(F::creme);
        g.strokePath(umriss, juce::PathStrokeType(1.6f));
        if (aufzeichnen)
            textfelder.push_back({ { 28.0f + b + 2.0f, 28.0f - fq.getHeight() / 2.0f, c, fq.getHeight() },
                                   { 28.0f + b + 2.0f, 4.0f, c + 1.0f, 48.0f }, "murv", false });
    }
    const int n = host->modulAnzahl();
    if (n >= 1)
        zeichneKnopf(g, geo.loeschKnopf, "REMOVE", rotStil, zeiger.art == FundArt::loeschen, keinSymbol, 0.0f);
    if (! leiterDa)
    {
        juce::Graphics::ScopedSaveState s(g);
        const auto r = geo.leiterMarke;
        g.addTransform(drehung(1.0f, r.getCentre()));
        juce::Path p, gestrichelt;
        p.addRectangle(r.reduced(1.0f));
        const float muster[2] = { 5.0f, 3.0f };
        juce::PathStrokeType(2.0f).createDashedStroke(gestrichelt, p, muster, 2);
        g.setColour(F::rot);
        g.fillPath(gestrichelt);
        schreibe(g, "NO TESSICK", { r.getX() + 10.0f, r.getY(), r.getWidth() - 20.0f, r.getHeight() }, 10.5f, 2, 1.26f,
                 F::rot, juce::Justification::centred, 9.0f);
    }
    // The insertion buttons disappear during a drag, when the gap mark of zeichneZiehen shows the
    // target instead.
    if (! ziehtGerade)
        for (size_t i = 0; i < geo.einfuegen.size(); ++i)
            zeichneEinfuegen(g, geo.einfuegen[i], zeiger.art == FundArt::einfuegen && zeiger.index == (int) i,
                             wahlOffenWert && wahlPosition == (int) i);
    const float nh = namensHoehe(geo);
    for (size_t i = 0; i < geo.zeilen.size(); ++i) zeichneKarte(g, (int) i, geo.zeilen[i], nh);
    const int a = host->aktiv().load();
    // The active card carries the marker while the chooser is closed or open for appending. If an
    // insertion button or the placeholder stands for the open chooser, that part draws the marker
    // itself. A card being dragged has none.
    if (a >= 0 && a < n && ! (ziehtGerade && ziehZeile == a) && (! wahlOffenWert || (wahlPosition < 0 && wahlSeiteWert != 1)))
        zeichneMarke(g, geo.zeilen[(size_t) a].getCentreX());
    if (geo.zeigePlatzhalter)
        zeichnePlatzhalter(g, geo.platzhalter, zeiger.art == FundArt::platzhalter,
                           wahlOffenWert && wahlSeiteWert == 1 && wahlPosition < 0);
    if (geo.kannHinzu)
    {
        const bool creme = wahlOffenWert && wahlPosition < 0 && wahlSeiteWert != 1 && n >= 1;
        zeichneKnopf(g, geo.hinzu, {}, creme ? cremeStil : gruenStil, zeiger.art == FundArt::hinzu, plusSymbol, -2.0f);
    }
    g.setColour(F::creme);
    g.fillRect(juce::Rectangle<float>(0.0f, 148.0f, geo.breite, 4.0f));
}

void OmnarelEditor::zeichneKnopf(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, int stil,
                                 bool hover, int symbol, float grad)
{
    juce::Graphics::ScopedSaveState s(g);
    // The rotation is set before the hover shift, so the pivot stays at the resting centre and the
    // button moves without changing its tilt.
    if (grad != 0.0f) g.addTransform(drehung(grad, r.getCentre()));
    if (hover) r = r.translated(-1.0f, -1.0f);
    const float o = hover ? 5.0f : 3.0f;
    g.setColour(stil == cremeStil ? F::pink : F::creme);
    g.fillRoundedRectangle(r.translated(o, o), 2.0f);
    g.setColour(stil == rotStil ? F::rot : (stil == gruenStil ? F::gruen : F::creme));
    g.fillRect(r);
    g.setColour(F::creme);
    g.drawRect(r, 2.0f);
    g.setColour(F::tinte);
    const float cx = r.getCentreX(), cy = r.getCentreY();
    if (symbol == plusSymbol)
    {
        g.fillRect(juce::Rectangle<float>(16.0f, 3.0f).withCentre({ cx, cy }));
        g.fillRect(juce::Rectangle<float>(3.0f, 16.0f).withCentre({ cx, cy }));
    }
    else if (symbol == kreuzSymbol)
    {
        g.drawLine(r.getX() + 12.0f, cy - 4.0f, r.getX() + 20.0f, cy + 4.0f, 2.0f);
        g.drawLine(r.getX() + 12.0f, cy + 4.0f, r.getX() + 20.0f, cy - 4.0f, 2.0f);
    }
    if (text.isNotEmpty())
    {
        const auto feld = symbol == kreuzSymbol ? juce::Rectangle<float>(r.getX() + 28.0f, r.getY(), r.getWidth() - 38.0f, r.getHeight())
                                                : juce::Rectangle<float>(r.getX() + 10.0f, r.getY(), r.getWidth() - 20.0f, r.getHeight());
        schreibe(g, text, feld, 10.5f, 2, 1.26f, F::tinte, juce::Justification::centred, 9.0f);
    }
}

void OmnarelEditor::zeichneKarte(juce::Graphics& g, int i, juce::Rectangle<float> r, float nh)
{
    const auto k = host->modulKennung(i);
    const int art = artVon(k);
    const auto farbe = modulFarbe(k);
    const bool aktiv = i == host->aktiv().load();
    const bool schwebt = zeiger.art == FundArt::zeile && zeiger.index == i && ! aktiv;
    const bool gezogen = ziehtGerade && ziehZeile == i;
    const bool aus = host->istAus(i);
    juce::Graphics::ScopedSaveState s(g);
    // The layer fades the finished card as a whole; drawing the overlapping shapes with alpha
    // would let the shadows show through. Dragging, at 0.3, takes precedence over switched off, at
    // 0.42. The layer has to be ended before the saved state is restored.
    if (gezogen || aus) g.beginTransparencyLayer(gezogen ? 0.3f : 0.42f);
    // The five tilts repeat, so card 5 leans like card 0. Hit testing keeps to the straight
    // rectangle, which is why the angles have to stay small.
    g.addTransform(drehung(neigung[i % 5] - (schwebt ? 0.5f : 0.0f), r.getCentre()));
    if (schwebt) r = r.translated(0.0f, -2.0f);
    if (aktiv)
    {
        g.setColour(F::creme);
        g.fillRoundedRectangle(r.translated(8.0f, 8.0f), 2.0f);
        g.setColour(F::tinte);
        g.fillRoundedRectangle(r.translated(4.0f, 4.0f), 2.0f);
        g.setColour(farbe);
        g.fillRect(r);
    }
    else
    {
        g.setColour(farbe);
        g.fillRoundedRectangle(r.translated(schwebt ? 6.0f : 4.0f, schwebt ? 6.0f : 4.0f), 2.0f);
        g.setColour(F::karte);
        g.fillRect(r);
    }
    g.setColour(F::creme);
    g.drawRect(r, 2.0f);
    const float sx = r.getRight() - 16.0f, cy = r.getCentreY();
    juce::Path schalter;
    // JUCE measures arc angles clockwise from twelve o'clock, so 0.6912 to 5.5920 leaves an equal
    // gap on both sides of the top, where the short line stands.
    schalter.addCentredArc(sx, cy + 0.48f, 6.08f, 6.08f, 0.0f, 0.6912f, 5.5920f, true);
    schalter.startNewSubPath(sx, cy - 7.36f);
    schalter.lineTo(sx, cy - 0.64f);
    g.setColour(aus ? F::creme : (aktiv ? F::tinte : farbe));
    g.strokePath(schalter, juce::PathStrokeType(2.08f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    if (r.getWidth() >= 150.0f)
        zeichneArtSymbol(g, art, { r.getRight() - 47.0f, cy - 8.0f, 19.0f, 16.0f }, aktiv ? F::tinte : farbe);
    const float R = r.getRight() - 28.0f - (r.getWidth() >= 150.0f ? 27.0f : 0.0f);
    schreibe(g, anzeigeText(k), { r.getX() + 14.0f, r.getY() + 4.0f, R - (r.getX() + 14.0f), r.getHeight() - 8.0f }, nh, 0,
             nh * 0.56f / 28.0f, aktiv ? F::tinte : F::creme, juce::Justification::centredLeft, 12.0f);
    if (aktiv) zeichneBand(g, r);
    if (gezogen || aus) g.endTransparencyLayer();
}

void OmnarelEditor::zeichneEinfuegen(juce::Graphics& g, juce::Rectangle<float> r, bool hover, bool aktiv)
{
    // The drawn square of 26 is centred in the 36 units reserved by the geometry; fundBei tests
    // the larger area.
    auto q = juce::Rectangle<float>(26.0f, 26.0f).withCentre(r.getCentre());
    juce::Colour linie = F::creme, plus = F::creme;
    if (aktiv)
    {
        g.setColour(F::pink);
        g.fillRoundedRectangle(q.translated(3.0f, 3.0f), 2.0f);
        g.setColour(F::creme);
        g.fillRect(q);
        plus = F::tinte;
    }
    else
    {
        if (hover)
        {
            q = q.translated(-1.0f, -1.0f);
            linie = plus = F::pink;
        }
        g.setColour(F::grund);
        g.fillRect(q);
    }
    g.setColour(linie);
    g.drawRect(q, 2.0f);
    g.setColour(plus);
    g.fillRect(juce::Rectangle<float>(12.0f, 2.5f).withCentre(q.getCentre()));
    g.fillRect(juce::Rectangle<float>(2.5f, 12.0f).withCentre(q.getCentre()));
    if (aktiv) zeichneMarke(g, r.getCentreX());
}

void OmnarelEditor::zeichneMarke(juce::Graphics& g, float x)
{
    juce::Path p;
    p.addTriangle(x - 10.0f, 149.0f, x + 10.0f, 149.0f, x, 138.0f);
    g.setColour(F::creme);
    g.fillPath(p);
}

void OmnarelEditor::zeichneBand(juce::Graphics& g, juce::Rectangle<float> r)
{
    // The strip is half as wide as its card but at most 80, with its height in proportion: a card
    // of 130.25 gets 65.1 by 17.9. It is centred on the card's upper edge.
    const float d = std::min(r.getWidth() / 2.0f, 80.0f);
    const juce::Rectangle<float> b(r.getX() + r.getWidth() / 2.0f - d / 2.0f, r.getY() - 11.0f * d / 80.0f, d, 22.0f * d / 80.0f);
    juce::Path p;
    p.addRectangle(b);
    p.applyTransform(drehung(-3.0f, b.getCentre()));
    g.setColour(F::band);
    g.fillPath(p);
}

void OmnarelEditor::zeichnePlatzhalter(juce::Graphics& g, juce::Rectangle<float> r, bool hover, bool aktiv)
{
    juce::Graphics::ScopedSaveState s(g);
    g.addTransform(drehung(1.0f, r.getCentre()));
    if (hover) r = r.translated(-1.0f, -2.0f);
    const auto farbe = hover || aktiv ? F::pink : F::creme;
    juce::Path p, gestrichelt;
    p.addRectangle(r.reduced(1.0f));
    const float muster[2] = { 6.0f, 4.0f };
    juce::PathStrokeType(2.0f).createDashedStroke(gestrichelt, p, muster, 2);
    g.setColour(farbe);
    g.fillPath(gestrichelt);
    schreibe(g, "+ sound", { r.getX() + 10.0f, r.getY() + 4.0f, r.getWidth() - 20.0f, r.getHeight() - 8.0f }, 24.0f, 0, 0.5f,
             farbe, juce::Justification::centred, 14.0f);
    if (aktiv) zeichneMarke(g, r.getCentreX());
}

void OmnarelEditor::zeichneArtSymbol(juce::Graphics& g, int art, juce::Rectangle<float> r, juce::Colour farbe)
{
    const float d = std::min(r.getWidth(), r.getHeight()), cx = r.getCentreX(), cy = r.getCentreY();
    const float t = std::max(0.14f * d, 1.6f);
    g.setColour(farbe);
    if (art == 0)
    {
        // The bars share one baseline at 0.4 * d below the centre. For a 19 by 16 field d is 16,
        // so they are 3.2 wide and 5.6, 10.4 and 15.2 high.
        const float h[3] = { 0.35f, 0.65f, 0.95f };
        for (int i = 0; i < 3; ++i)
            g.fillRect(juce::Rectangle<float>(cx - 0.5f * d + 0.36f * d * (float) i, cy + 0.4f * d - h[i] * d, 0.2f * d, h[i] * d));
    }
    else if (art == 1)
    {
        juce::Path p;
        for (int j = 0; j <= 24; ++j)
        {
            const float x = cx - 0.55f * d + 1.1f * d * (float) j / 24.0f;
            // The sine is subtracted because y grows downward; that way the wave rises first. 24
            // straight pieces make up one full period.
            const float y = cy - std::sin(juce::MathConstants<float>::twoPi * (float) j / 24.0f) * 0.32f * d;
            if (j == 0) p.startNewSubPath(x, y);
            else p.lineTo(x, y);
        }
        g.strokePath(p, juce::PathStrokeType(t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.drawEllipse(juce::Rectangle<float>(0.8f * d, 0.8f * d).withCentre({ cx, cy }), t);
        g.drawLine(cx, cy, cx + 0.27f * d, cy - 0.27f * d, t);
        g.fillEllipse(juce::Rectangle<float>(1.2f * t, 1.2f * t).withCentre({ cx, cy }));
    }
}

void OmnarelEditor::zeichneWaehler(juce::Graphics& g)
{
    // The list is rebuilt on each paint of the chooser and holds the entries in view. zeiger.index
    // and fundBei refer to positions in it, so its order must stay the painting order.
    eintraege.clear();
    const float breite = logischeBreite();
    zeichneKnopf(g, { breite - 120.0f, 166.0f, 92.0f, 30.0f }, "CLOSE", cremeStil, zeiger.art == FundArt::schliessen,
                 kreuzSymbol, 0.0f);
    // Margins of 28 on both sides and two column gaps of 26 make 108. At 1280 units a column is
    // 390.7 wide, and its two entries, 16 apart, are 187.3 each. fundBei repeats the column sum
    // and has to change with it.
    const float a = (breite - 108.0f) / 3.0f, A = (a - 16.0f) / 2.0f;
    const int r = sichtbareZeilen();
    const int f = juce::jlimit(0, maxRolle(), rolle);
    const int n = host->modulAnzahl();
    static const char* const titel[3] = { "midi", "sound", "fx" };
    for (int k = 0; k < 3; ++k)
    {
        const float x0 = 28.0f + (float) k * (a + 26.0f);
        const bool erlaubt = einfuegenErlaubt(k);
        const bool hell = (zeiger.art == FundArt::spalte && zeiger.index == k) || wahlSeiteWert == k;
        juce::Graphics::ScopedSaveState s(g);
        // Fades the whole column when its kind may not go into the chosen gap. A full list is
        // handled per entry below, since einfuegenErlaubt answers true for it.
        if (! erlaubt) g.beginTransparencyLayer(0.3f);
        zeichneArtSymbol(g, k, { x0 + 1.0f, 221.0f, 20.0f, 18.0f }, F::pink);
        const auto farbe = hell ? F::pink : F::creme;
        schreibe(g, titel[k], { x0 + 30.0f, 210.0f, a - 30.0f, 38.0f }, 26.0f, 0, 0.5f, farbe, juce::Justification::centredLeft, 9.0f);
        g.setColour(farbe);
        g.fillRect(juce::Rectangle<float>(x0, 248.0f, a, 2.0f));
        int j = 0;
        for (auto& z : host->katalog())
        {
            if (z.art != k || verborgen(z.kennung)) continue;
            const int zeile = j / 2 - f;
            if (zeile >= 0 && zeile < r)
            {
                juce::Rectangle<float> e(x0 + (float) (j % 2) * (A + 16.0f), 268.0f + 56.0f * (float) zeile, A, 44.0f);
                // The resting rectangle is stored before the tilt and the hover shift, so the
                // clickable area does not move away under the pointer.
                eintraege.push_back({ e, z.kennung });
                bool geladen = false;
                for (int m = 0; m < n; ++m) geladen = geladen || host->modulKennung(m) == z.kennung;
                const bool schwebt = zeiger.art == FundArt::eintrag && zeiger.index == (int) eintraege.size() - 1 && n < 8 && erlaubt;
                juce::Graphics::ScopedSaveState se(g);
                if (n >= 8) g.beginTransparencyLayer(0.45f);
                g.addTransform(drehung(0.7f * neigung[j % 5] - (schwebt ? 0.5f : 0.0f), { e.getX() + A / 2.0f, e.getY() + 22.0f }));
                if (schwebt) e = e.translated(0.0f, -2.0f);
                g.setColour(F::creme);
                g.fillRoundedRectangle(e.translated(schwebt ? 12.0f : 8.0f, schwebt ? 12.0f : 8.0f), 2.0f);
                g.setColour(F::tinte);
                g.fillRoundedRectangle(e.translated(schwebt ? 6.0f : 4.0f, schwebt ? 6.0f : 4.0f), 2.0f);
                g.setColour(geladen ? F::akzentFarbe(j) : F::gruen);
                g.fillRect(e);
                g.setColour(F::creme);
                g.drawRect(e, 2.0f);
                schreibe(g, anzeigeText(z.kennung), { e.getX() + 13.0f, e.getY() + 3.0f, A - 26.0f, 38.0f }, 20.0f, 0, 0.96f,
                         F::tinte, juce::Justification::centredLeft, 12.0f);
                if (geladen) zeichneBand(g, e);
                if (n >= 8) g.endTransparencyLayer();
            }
            // Counted for entries out of view as well, so an entry keeps its side, tilt and colour
            // while the list scrolls.
            ++j;
        }
        if (! erlaubt) g.endTransparencyLayer();
    }
    if (maxRolle() >= 1)
    {
        g.setColour(F::creme.withAlpha(0.18f));
        g.fillRoundedRectangle({ breite - 19.0f, 268.0f, 6.0f, 56.0f * (float) r - 12.0f }, 3.0f);
        g.setColour(griffZiehen || zeiger.art == FundArt::rollbalken ? F::pink : F::creme);
        g.fillRoundedRectangle(rollGriff(), 3.0f);
    }
}

void OmnarelEditor::zeichneLeer(juce::Graphics& g)
{
    const float breite = logischeBreite();
    static const char* const titel[3] = { "midi", "sound", "fx" };
    for (int i = 0; i < 3; ++i)
    {
        // Three boxes of 250 with gaps of 64 are 878 wide, half of which is 439, so the row is
        // centred: at 1280 units they start at 201, 515 and 829. kategorieRechteck repeats these
        // numbers for clicks and must be kept in step.
        const float x = breite / 2.0f - 439.0f + 314.0f * (float) i;
        const auto farbe = F::akzentFarbe(i);
        const bool schwebt = zeiger.art == FundArt::kategorie && zeiger.index == i;
        if (i < 2)
        {
            const float gx = x + 264.0f;
            juce::Path p;
            p.startNewSubPath(gx + 2.0f, 281.5f);
            p.quadraticTo(gx + 18.0f, 277.5f, gx + 34.0f, 280.0f);
            p.startNewSubPath(gx + 25.0f, 273.0f);
            p.quadraticTo(gx + 30.0f, 277.0f, gx + 34.0f, 280.0f);
            p.quadraticTo(gx + 29.0f, 283.0f, gx + 26.0f, 288.0f);
            g.setColour(F::creme);
            g.strokePath(p, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        juce::Graphics::ScopedSaveState s(g);
        g.addTransform(drehung(neigung[i] - (schwebt ? 0.5f : 0.0f), { x + 125.0f, 280.0f }));
        const juce::Rectangle<float> r(x, schwebt ? 230.0f : 232.0f, 250.0f, 96.0f);
        g.setColour(F::creme);
        g.fillRoundedRectangle(r.translated(schwebt ? 12.0f : 8.0f, schwebt ? 12.0f : 8.0f), 2.0f);
        g.setColour(farbe);
        g.fillRoundedRectangle(r.translated(schwebt ? 6.0f : 4.0f, schwebt ? 6.0f : 4.0f), 2.0f);
        g.setColour(F::karte);
        g.fillRect(r);
        g.setColour(F::creme);
        g.drawRect(r, 2.0f);
        zeichneArtSymbol(g, i, { x + 24.0f, r.getY() + 34.0f, 32.0f, 28.0f }, farbe);
        schreibe(g, titel[i], { x + 72.0f, r.getY() + 8.0f, 162.0f, 80.0f }, 40.0f, 0, 0.8f, F::creme,
                 juce::Justification::centredLeft, 9.0f);
    }
    zeichneKnopf(g, { breite / 2.0f - 90.0f, 392.0f, 180.0f, 40.0f }, "ADD MODULE", gruenStil,
                 zeiger.art == FundArt::leerHinzu, keinSymbol, -1.0f);
}

void OmnarelEditor::zeichneAbweisung(juce::Graphics& g, float x)
{
    juce::Path linie, gestrichelt;
    linie.startNewSubPath(x, 64.0f);
    linie.lineTo(x, 136.0f);
    const float muster[2] = { 4.0f, 4.0f };
    juce::PathStrokeType(2.0f).createDashedStroke(gestrichelt, linie, muster, 2);
    g.setColour(F::rot);
    g.fillPath(gestrichelt);
    g.drawLine(x - 9.0f, 91.0f, x + 9.0f, 109.0f, 4.0f);
    g.drawLine(x - 9.0f, 109.0f, x + 9.0f, 91.0f, 4.0f);
}

void OmnarelEditor::zeichneZiehen(juce::Graphics& g, const Geometrie& geo)
{
    const int n = host->modulAnzahl();
    if (n < 1) return;
    // The index is checked against the current count because the module list can change during a
    // drag. The card follows the pointer with its centre, and the gap mark appears once the target
    // differs from the starting place.
    if (ziehtGerade && ziehZeile >= 0 && ziehZeile < n)
    {
        const auto r = geo.zeilen[(size_t) ziehZeile];
        const juce::Rectangle<float> k(ziehX - r.getWidth() / 2.0f, r.getY() - 6.0f, r.getWidth(), r.getHeight());
        {
            juce::Graphics::ScopedSaveState s(g);
            g.addTransform(drehung(3.0f, k.getCentre()));
            g.setColour(ziehErlaubt ? F::creme : F::rot);
            g.fillRoundedRectangle(k.translated(6.0f, 6.0f), 2.0f);
            g.setColour(modulFarbe(host->modulKennung(ziehZeile)).withAlpha(0.85f));
            g.fillRect(k);
            g.setColour(F::creme);
            g.drawRect(k, 2.0f);
        }
        if (ziehZiel != ziehZeile)
        {
            const float gx = lueckeX(geo, ziehZeile, ziehZiel);
            if (ziehErlaubt)
            {
                g.setColour(F::pink);
                g.fillRect(juce::Rectangle<float>(gx - 2.0f, 64.0f, 4.0f, 72.0f));
                juce::Path p;
                p.addTriangle(gx - 7.0f, 62.0f, gx + 7.0f, 62.0f, gx, 71.0f);
                g.fillPath(p);
            }
            else
                zeichneAbweisung(g, gx);
        }
    }
    else if (abweisungBis != 0 && jetzt() < abweisungBis)
        zeichneAbweisung(g, abweisungX);
}

// ---- interaction --------------------------------------------------------------------------

Fundstelle OmnarelEditor::fundBei(juce::Point<float> p)
{
    const auto geo = geometrie();
    const float breite = geo.breite;
    const int n = host->modulAnzahl();
    if (wahlOffenWert)
    {
        // The order of the tests decides what wins. Chooser or start view parts come first, then
        // the header, which stays clickable while the chooser is open.
        if (drin({ breite - 120.0f, 166.0f, 92.0f, 30.0f }, p)) return { FundArt::schliessen, -1 };
        const float a = (breite - 108.0f) / 3.0f;
        for (int k = 0; k < 3; ++k)
            if (drin({ 28.0f + (float) k * (a + 26.0f), 210.0f, a, 40.0f }, p)) return { FundArt::spalte, k };
        if (maxRolle() > 0
            && drin({ breite - 27.0f, 268.0f, 22.0f, std::max(56.0f * (float) sichtbareZeilen() - 12.0f, 0.0f) }, p))
            return { FundArt::rollbalken, -1 };
        for (size_t j = 0; j < eintraege.size(); ++j)
            if (drin(eintraege[j].rechteck, p))
            {
                const auto* z = host->findeModul(eintraege[j].kennung);
                // An entry whose kind is refused ends the search with an empty find, so it gets
                // neither a hand cursor nor a click.
                if (z != nullptr && einfuegenErlaubt(z->art)) return { FundArt::eintrag, (int) j };
                return {};
            }
    }
    else if (n == 0)
    {
        if (drin({ breite / 2.0f - 90.0f, 392.0f, 180.0f, 40.0f }, p)) return { FundArt::leerHinzu, -1 };
        for (int i = 0; i < 3; ++i)
            if (drin(kategorieRechteck(i), p)) return { FundArt::kategorie, i };
    }
    for (size_t i = 0; i < geo.zeilen.size(); ++i)
    {
        const auto r = geo.zeilen[i];
        // The switches lie inside the cards and therefore have to be tested before them; otherwise
        // a press there would select the card.
        if (drin({ r.getRight() - 29.0f, r.getCentreY() - 16.0f, 26.0f, 32.0f }, p)) return { FundArt::schalter, (int) i };
    }
    for (size_t i = 0; i < geo.zeilen.size(); ++i)
        if (drin(geo.zeilen[i], p)) return { FundArt::zeile, (int) i };
    for (size_t i = 0; i < geo.einfuegen.size(); ++i)
        if (drin(geo.einfuegen[i].expanded(2.0f, 8.0f), p)) return { FundArt::einfuegen, (int) i };
    if (! wahlOffenWert && geo.zeigePlatzhalter && drin(geo.platzhalter, p)) return { FundArt::platzhalter, -1 };
    // The count has to be tested first: with eight modules geo.hinzu is empty, and expanding an
    // empty rectangle by 4 would leave a live square at the origin.
    if (n < 8 && drin(geo.hinzu.expanded(4.0f), p)) return { FundArt::hinzu, -1 };
    if (n >= 1 && drin(geo.loeschKnopf, p)) return { FundArt::loeschen, -1 };
    return {};
}

void OmnarelEditor::setzeZeiger(Fundstelle f)
{
    // Mouse moves arrive constantly, so an unchanged find must not cause a repaint.
    if (f == zeiger) return;
    zeiger = f;
    setMouseCursor(f.art == FundArt::keine ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void OmnarelEditor::mouseMove(const juce::MouseEvent& e) { setzeZeiger(fundBei(e.position / skalierung())); }

void OmnarelEditor::mouseExit(const juce::MouseEvent&)
{
    if (! (zeiger == Fundstelle {}))
    {
        zeiger = {};
        setMouseCursor(juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void OmnarelEditor::schliesseWahl()
{
    wahlOffenWert = false;
    wahlSeiteWert = wahlPosition = -1;
    groesseAnpassen();
    repaint();
}

void OmnarelEditor::mouseDown(const juce::MouseEvent& e) { druecken(e.position / skalierung()); }

void OmnarelEditor::druecken(juce::Point<float> p)
{
    const auto f = fundBei(p);
    const int n = host->modulAnzahl();
    // Shared last step for the cases that open the chooser. They set wahlPosition and
    // wahlSeiteWert beforehand, because the size and the painting are derived from them. The
    // keyboard focus is taken so that Escape reaches keyPressed.
    auto oeffne = [this]
    {
        wahlOffenWert = true;
        groesseAnpassen();
        repaint();
        if (isShowing()) grabKeyboardFocus();
    };
    switch (f.art)
    {
        case FundArt::keine: break;
        case FundArt::schalter:
            host->setzeAus(f.index, ! host->istAus(f.index));
            repaint();
            break;
        case FundArt::zeile:
            // Selection happens on the press, not on release. The chooser is closed before
            // aktivesZeigen, which sizes the window by that state. The press is remembered as a
            // possible drag, but ziehtGerade stays false until mouseDrag sees enough movement.
            wahlOffenWert = false;
            wahlSeiteWert = wahlPosition = -1;
            host->aktiv().store(f.index);
            aktivesZeigen();
            ziehZeile = f.index;
            druckPunkt = p;
            ziehtGerade = false;
            break;
        case FundArt::einfuegen:
            // A second press on the same insertion button closes the chooser; a press on another
            // one moves the gap and leaves it open.
            if (wahlOffenWert && wahlPosition == f.index) schliesseWahl();
            else
            {
                wahlPosition = f.index;
                wahlSeiteWert = -1;
                oeffne();
            }
            break;
        case FundArt::hinzu:
        case FundArt::leerHinzu:
            wahlPosition = wahlSeiteWert = -1;
            oeffne();
            break;
        case FundArt::platzhalter:
            wahlPosition = -1;
            wahlSeiteWert = 1;
            oeffne();
            break;
        case FundArt::kategorie:
            wahlPosition = -1;
            wahlSeiteWert = f.index;
            oeffne();
            break;
        case FundArt::loeschen:
            if (n > 0) host->loesche(host->aktiv().load());
            break;
        case FundArt::schliessen: schliesseWahl(); break;
        case FundArt::eintrag:
        {
            if (f.index < 0 || f.index >= (int) eintraege.size()) break;
            // Copied, because eintraege is refilled whenever the chooser is painted. The
            // permission is tested again, and if the host declines the insertion the chooser stays
            // open.
            const auto k = eintraege[(size_t) f.index].kennung;
            const auto* z = host->findeModul(k);
            if (z != nullptr && einfuegenErlaubt(z->art) && host->fuegeEinGeordnet(k, wahlPosition))
            {
                wahlOffenWert = false;
                wahlSeiteWert = wahlPosition = -1;
                aktivesZeigen();
            }
            break;
        }
        case FundArt::spalte:
            wahlSeiteWert = wahlSeiteWert == f.index ? -1 : f.index;
            repaint();
            break;
        case FundArt::rollbalken:
        {
            const auto t = rollGriff();
            if (! drin(t, p))
            {
                // A press beside the grip centres it on the pointer, by inverting the formula in
                // rollGriff. With a track of 268, a grip of 167.5 and 3 scroll steps, y = 400
                // gives 3 * 48.25 / 100.5 = 1.44, so position 1. The drag then starts from there.
                const float spur = 56.0f * (float) sichtbareZeilen() - 12.0f;
                setzeRolle(juce::roundToInt((float) maxRolle() * (p.y - 268.0f - t.getHeight() / 2.0f)
                                            / std::max(spur - t.getHeight(), 1.0f)));
            }
            griffZiehen = true;
            griffY = p.y;
            griffRolle = rolle;
            repaint();
            break;
        }
    }
}

void OmnarelEditor::mouseDrag(const juce::MouseEvent& e)
{
    const auto p = e.position / skalierung();
    if (griffZiehen)
    {
        const float spur = 56.0f * (float) sichtbareZeilen() - 12.0f - rollGriff().getHeight();
        // Computed from the position at the press rather than from the last move, so rounding does
        // not add up. On a free track of 100.5 with 3 steps, 40 units down are 1.19, which is one
        // row.
        setzeRolle(griffRolle + juce::roundToInt((p.y - griffY) / std::max(spur, 1.0f) * (float) maxRolle()));
    }
    else if (ziehZeile >= 0 && (ziehtGerade || druckPunkt.getDistanceFrom(p) >= 6.0f))
        zieheZeile(ziehZeile, p.x);
}

void OmnarelEditor::mouseUp(const juce::MouseEvent&)
{
    if (griffZiehen)
    {
        griffZiehen = false;
        repaint();
    }
    else if (ziehZeile >= 0)
        lasseZeileLos();
}

void OmnarelEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (wahlOffenWert && maxRolle() > 0)
    {
        // Small wheel steps add up until a row's worth of 0.12 is reached: three times 0.05
        // scrolls one row up and keeps 0.03. A reversed scrolling direction is turned back first.
        radRest += w.isReversed ? -w.deltaY : w.deltaY;
        while (radRest >= 0.12f)
        {
            radRest -= 0.12f;
            setzeRolle(rolle - 1);
        }
        while (radRest <= -0.12f)
        {
            radRest += 0.12f;
            setzeRolle(rolle + 1);
        }
        setzeZeiger(fundBei(e.position / skalierung()));
    }
    else
        juce::Component::mouseWheelMove(e, w);
}

bool OmnarelEditor::keyPressed(const juce::KeyPress& k)
{
    // Escape is consumed just while the chooser is open; returning false passes other keys on to
    // the parent.
    if (k.getKeyCode() == juce::KeyPress::escapeKey && wahlOffenWert)
    {
        schliesseWahl();
        return true;
    }
    return false;
}

float OmnarelEditor::lueckeX(const Geometrie& g, int von, int nach)
{
    const int n = (int) g.zeilen.size();
    if (n == 0) return 0.0f;
    // nach is the index after the card has been taken out, so a move to the right lies one gap
    // further in the present layout. Moving card 0 to 2 marks the gap between cards 2 and 3, and
    // moving card 3 to 1 the gap between 0 and 1. Beyond the outer cards the mark stands 8 units
    // off.
    const int b = von < nach ? nach + 1 : nach;
    if (b < 1) return g.zeilen.front().getX() - 8.0f;
    if (b < n) return (g.zeilen[(size_t) b - 1].getRight() + g.zeilen[(size_t) b].getX()) / 2.0f;
    return g.zeilen.back().getRight() + 8.0f;
}

void OmnarelEditor::zieheZeile(int zeile, float x)
{
    const auto geo = geometrie();
    const int n = (int) geo.zeilen.size();
    // An index that is no longer valid cancels the drag. The method can also be called directly,
    // without the distance test in mouseDrag.
    if (zeile < 0 || zeile >= n)
    {
        ziehZeile = -1;
        ziehtGerade = false;
        repaint();
        return;
    }
    ziehZeile = zeile;
    ziehtGerade = true;
    ziehX = x;
    // The target is the number of other cards whose centre is left of the pointer, hence the index
    // once the dragged card is removed. With centres at 100, 300 and 500, dragging card 0 to x =
    // 400 gives 1.
    int z = 0;
    for (int i = 0; i < n; ++i)
        if (i != zeile && geo.zeilen[(size_t) i].getCentreX() < x) ++z;
    ziehZiel = z;
    // Staying in place needs no approval; any other target is put to the host, and the answer
    // colours the mark and is used on release.
    ziehErlaubt = z == zeile || host->darfVerschieben(zeile, z);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    repaint();
}

bool OmnarelEditor::lasseZeileLos()
{
    // The drag state is copied before it is reset, and the gap is measured in the layout that was
    // on screen during the drag.
    const bool erlaubt = ziehErlaubt, bewegt = ziehtGerade;
    const int von = ziehZeile, nach = ziehZiel;
    const auto geo = geometrie();
    const float gx = bewegt && von >= 0 && von < (int) geo.zeilen.size() ? lueckeX(geo, von, nach) : 0.0f;
    ziehZeile = ziehZiel = -1;
    ziehtGerade = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    bool ergebnis = false;
    if (bewegt && von >= 0 && von != nach)
    {
        // The result is true only if the host carried out the move. A refused drop leaves the
        // order alone and shows the refusal mark at the gap for 1100 ms.
        if (erlaubt) ergebnis = host->verschiebeGeprueft(von, nach);
        else
        {
            abweisungBis = jetzt() + 1100;
            abweisungX = gx;
        }
    }
    repaint();
    return ergebnis;
}

// ---- inspection ------------------------------------------------------------------------

juce::StringArray OmnarelEditor::layoutPruefen(bool mitWahl, int* anzahl)
{
    // Paints into a throwaway image with recording on, then tests the collected texts. mitWahl
    // picks the painted part without touching the chooser state or the window size, so the limits
    // are those of the present window. Painting the chooser here refills eintraege as well.
    textfelder.clear();
    aufzeichnen = true;
    {
        juce::Image bild(juce::Image::ARGB, std::max(1, getWidth()), std::max(1, getHeight()), true);
        juce::Graphics g(bild);
        zeichne(g, mitWahl);
    }
    aufzeichnen = false;
    juce::StringArray aus;
    const float W = (float) getWidth() / skalierung(), H = (float) getHeight() / skalierung();
    // 0.4 units are taken off each side before the overlap test, so texts that merely touch are
    // not reported.
    auto schrumpf = [](juce::Rectangle<float> r)
    { return juce::Rectangle<float>(r.getX() + 0.4f, r.getY() + 0.4f, std::max(0.0f, r.getWidth() - 0.8f), std::max(0.0f, r.getHeight() - 0.8f)); };
    for (size_t i = 0; i < textfelder.size(); ++i)
    {
        const auto& t = textfelder[i];
        if (t.name.isEmpty()) continue;
        const auto r = t.textRechteck;
        if (! (r.getX() >= 0.0f && r.getY() >= 0.0f && r.getRight() <= W && r.getBottom() <= H))
            aus.add("outside window: '" + t.name + "'");
        if (r.getWidth() > t.feld.getWidth() + 0.6f) aus.add("overflows its field: '" + t.name + "'");
        if (t.gekuerzt) aus.add("truncated: '" + t.name + "'");
        // Starting at i + 1 compares a pair once and no text with itself.
        for (size_t j = i + 1; j < textfelder.size(); ++j)
        {
            const auto& u = textfelder[j];
            if (u.name.isEmpty()) continue;
            const auto a = schrumpf(r), b = schrumpf(u.textRechteck);
            if (a.getWidth() > 0 && a.getHeight() > 0 && b.getWidth() > 0 && b.getHeight() > 0 && a.getX() < b.getRight()
                && b.getX() < a.getRight() && a.getY() < b.getBottom() && b.getY() < a.getBottom())
                aus.add("overlap: '" + t.name + "' x '" + u.name + "'");
        }
    }
    // Counts the recorded texts, including empty ones that the checks skipped, so a driver can
    // tell a clean result from one where nothing was drawn.
    if (anzahl != nullptr) *anzahl = (int) textfelder.size();
    return aus;
}

void OmnarelEditor::setzeWahlOffen(bool offen)
{
    wahlOffenWert = offen;
    if (! offen) wahlSeiteWert = -1;
    groesseAnpassen();
    repaint();
}

juce::Rectangle<float> OmnarelEditor::kategorieRechteck(int i)
{
    if (i < 0 || i > 2) return {};
    return { logischeBreite() / 2.0f - 439.0f + 314.0f * (float) i, 232.0f, 250.0f, 96.0f };
}

juce::Rectangle<float> OmnarelEditor::zeilenRechteck(int i)
{
    const auto geo = geometrie();
    return i >= 0 && i < (int) geo.zeilen.size() ? geo.zeilen[(size_t) i] : juce::Rectangle<float> {};
}

int OmnarelEditor::zeileBei(juce::Point<float> p)
{
    const auto f = fundBei(p);
    return f.art == FundArt::zeile ? f.index : -1;
}

void OmnarelEditor::klickeBei(juce::Point<float> p)
{
    // Scaled up to pixels because mouseDown divides by the scale again. The handlers are called
    // directly, so a child component lying over the point does not intercept the press. Press and
    // release share one point, so no drag begins and a card is merely selected.
    const auto q = p * skalierung();
    auto quelle = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    juce::MouseEvent runter(quelle, q, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            this, this, t, q, t, 1, false);
    mouseDown(runter);
    juce::MouseEvent hoch(quelle, q, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, this, this, t, q, t, 1, false);
    mouseUp(hoch);
}

bool OmnarelEditor::seiteSichtbar()
{
    return modulSeite != nullptr && modulSeite->isVisible() && modulSeite->getParentComponent() == this
        && modulSeite->getHeight() > 0;
}

juce::Rectangle<float> OmnarelEditor::eintragNachName(const std::string& kennung)
{
    // Finds what the last paint of the chooser left behind. An entry that was scrolled out of
    // view, or a chooser not painted yet, gives an empty rectangle.
    for (auto& e : eintraege)
        if (e.kennung == kennung) return e.rechteck;
    return {};
}

juce::Rectangle<float> OmnarelEditor::wahlRechteck(int i)
{
    const auto geo = geometrie();
    return i >= 0 && i < (int) geo.einfuegen.size() ? geo.einfuegen[(size_t) i] : juce::Rectangle<float> {};
}

juce::Rectangle<float> OmnarelEditor::schalterRechteck(int i)
{
    const auto r = zeilenRechteck(i);
    if (r.isEmpty()) return {};
    // Has the same centre as the 26 by 32 area tested in fundBei, 16 units from the card's right
    // edge, so a click in its middle hits the switch.
    return { r.getRight() - 24.0f, r.getCentreY() - 8.0f, 16.0f, 16.0f };
}

} // namespace vyxvst
