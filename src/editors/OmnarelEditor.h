/*
 * Declares the window component that shows the module chain and the small records it works with.
 * It owns a HostZugang and reaches the chain through that interface, so nothing declared here
 * names a concrete host processor. Pointer input is expressed as Fundstelle values: fundBei
 * returns one for a point and setzeZeiger accepts one. The HuellePruefer overrides take plain
 * points, rows and flags, so the same shell can be driven and queried without mouse events. The
 * inline getters read the drag and chooser fields as last written, while scale and geometry are
 * asked for afresh on each call.
 */
#pragma once
// The host's window: a painted header with the chain of slot cards, and below it the
// active module's own editor, the module chooser, or the empty-host body.
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <string>
#include <vector>
#include "HostZugang.h"
#include "HuellenGeometrie.h"
#include "HuellePruefer.h"
#include "Schriften.h"

namespace vyxvst
{

enum class FundArt { keine, schalter, zeile, hinzu, einfuegen, platzhalter, loeschen, schliessen, eintrag,
                     leerHinzu, kategorie, spalte, rollbalken };

// A hit result: the kind of target plus which one of that kind. A default-constructed value is
// keine with index -1, which stands for no target.
struct Fundstelle
{
    FundArt art = FundArt::keine;
    int index = -1;
    // Both parts must match, so moving from zeile 0 to zeile 1 counts as a different target even
    // though the kind stays the same.
    bool operator==(const Fundstelle& o) const { return art == o.art && index == o.index; }
};

struct Textfeld
{
    juce::Rectangle<float> textRechteck, feld;
    juce::String name;
    bool gekuerzt = false;
};

struct Wahleintrag
{
    juce::Rectangle<float> rechteck;
    std::string kennung;
};

class OmnarelEditor : public juce::AudioProcessorEditor,
                      public HuellePruefer,
                      public juce::ComponentListener,
                      public juce::Timer
{
public:
    OmnarelEditor(juce::AudioProcessor& prozessor, std::unique_ptr<HostZugang> host);
    ~OmnarelEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    // Arrives only for components this editor was registered on with addComponentListener; c tells
    // which one moved or changed size.
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override;
    // In JUCE, returning true marks the key as consumed; false lets it travel on to parent
    // components.
    bool keyPressed(const juce::KeyPress& k) override;

    void aktivesZeigen();
    void groesseAnpassen();
    void zeichne(juce::Graphics& g, bool mitWahl);
    // Returned by value, so a caller holds a snapshot: editing it changes nothing in the editor,
    // and it does not follow later changes.
    Geometrie geometrie();
    Fundstelle fundBei(juce::Point<float> p);
    void setzeZeiger(Fundstelle f);
    void schliesseWahl();
    bool einfuegenErlaubt(int art);
    int wahlZeilen();
    int sichtbareZeilen();
    int maxRolle();
    juce::Rectangle<float> rollGriff();
    void setzeRolle(int v);
    float lueckeX(const Geometrie& g, int von, int nach);
    juce::String anzeigeText(const std::string& kennung);
    juce::Colour modulFarbe(const std::string& kennung);
    juce::Font schrift(int index, float hoehe, float abstand);
    void schreibe(juce::Graphics& g, juce::String text, juce::Rectangle<float> feld, float hoehe, int index,
                  float abstand, juce::Colour farbe, juce::Justification ausrichtung, float minHoehe);

    // HuellePruefer
    juce::StringArray layoutPruefen(bool mitWahl, int* anzahl) override;
    void setzeWahlOffen(bool offen) override;
    // Has no effect in this class; chooser, drag and scroll state stay as they were.
    void leererSchritt() override {}
    // Maps the flag onto the field that setzeWahlSeite also writes: true stores 1, false stores
    // -1. Whichever of the two setters ran last decides what wahlSeite returns.
    void setzeWahlRichtung(bool klang) override { wahlSeiteWert = klang ? 1 : -1; }
    // Stores the number as given, without a range check, so wahlSeite can return values other than
    // 1 and -1.
    void setzeWahlSeite(int seite) override { wahlSeiteWert = seite; }
    bool wahlOffen() override { return wahlOffenWert; }
    int wahlSeite() override { return wahlSeiteWert; }
    juce::Rectangle<float> kategorieRechteck(int i) override;
    // Derived from the current width on every call instead of being cached, so it cannot lag
    // behind a resize.
    float skalierung() override { return skalierungFuer(getWidth()); }
    void zieheZeile(int zeile, float x) override;
    bool lasseZeileLos() override;
    // Outside a drag this is -1 whatever ziehZiel still holds, so a leftover target from an
    // earlier drag is not reported.
    int zielZeile() override { return ziehtGerade ? ziehZiel : -1; }
    // ziehErlaubt starts out true, so the ziehtGerade test is what keeps this false while no drag
    // is running.
    bool verschiebenErlaubt() override { return ziehtGerade && ziehErlaubt; }
    juce::Rectangle<float> zeilenRechteck(int i) override;
    int zeileBei(juce::Point<float> p) override;
    void klickeBei(juce::Point<float> p) override;
    bool seiteSichtbar() override;
    juce::Rectangle<float> eintragNachName(const std::string& kennung) override;
    // Counts the einfuegen entries of a newly fetched geometry, not the elements of eintraege.
    int wahlAnzahl() override { return (int) geometrie().einfuegen.size(); }
    juce::Rectangle<float> wahlRechteck(int i) override;
    juce::Rectangle<float> schalterRechteck(int i) override;

    // Members are destroyed in reverse order of declaration, so modulSeite goes before schriften
    // and host. Keep host first if a page may still need it while being torn down.
    std::unique_ptr<HostZugang> host;
    std::shared_ptr<zq7::Schriften> schriften;
    std::unique_ptr<juce::Component> modulSeite;
    std::string seitenKennung;
    // A plain pointer that owns nothing; it must not be dereferenced once the processor it refers
    // to has been deleted.
    juce::AudioProcessor* seitenProzessor = nullptr;
    int wahlSeiteWert = -1;
    int wahlPosition = -1;
    bool wahlOffenWert = false;
    bool imAnpassen = false;
    bool aufzeichnen = false;
    bool leiterDa = true;
    Fundstelle zeiger;
    int ziehZeile = -1, ziehZiel = -1;
    bool ziehtGerade = false, ziehErlaubt = true;
    float ziehX = 0.0f;
    juce::Point<float> druckPunkt;
    juce::int64 abweisungBis = 0;
    float abweisungX = 0.0f;
    std::vector<Textfeld> textfelder;
    std::vector<Wahleintrag> eintraege;
    float radRest = 0.0f;
    int rolle = 0;
    float wahlHoehe = 0.0f;
    bool griffZiehen = false;
    float griffY = 0.0f;
    int griffRolle = 0;
    juce::Image hintergrund;

private:
    void seiteEntfernen();
    int artVon(const std::string& kennung);
    int spaltenIndex(const std::string& kennung, int* art);
    bool verborgen(const std::string& kennung) const;
    bool platzhalterGewuenscht();
    // Converts pixels to unscaled units. With a width of 1000 and a scale of 2 the result is 500.
    float logischeBreite() { return (float) getWidth() / skalierung(); }
    void hintergrundBauen();
    void zeichneKopf(juce::Graphics& g, const Geometrie& geo);
    void zeichneKnopf(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, int stil, bool hover,
                      int symbol, float drehung);
    void zeichneKarte(juce::Graphics& g, int i, juce::Rectangle<float> r, float namensHoehe);
    void zeichneEinfuegen(juce::Graphics& g, juce::Rectangle<float> r, bool hover, bool aktiv);
    void zeichneMarke(juce::Graphics& g, float x);
    void zeichneBand(juce::Graphics& g, juce::Rectangle<float> r);
    void zeichnePlatzhalter(juce::Graphics& g, juce::Rectangle<float> r, bool hover, bool aktiv);
    void zeichneArtSymbol(juce::Graphics& g, int art, juce::Rectangle<float> r, juce::Colour farbe);
    void zeichneWaehler(juce::Graphics& g);
    void zeichneLeer(juce::Graphics& g);
    void zeichneZiehen(juce::Graphics& g, const Geometrie& geo);
    void zeichneAbweisung(juce::Graphics& g, float x);
    float namensHoehe(const Geometrie& geo);
    float textBreite(const juce::Font& f, const juce::String& text);
    void druecken(juce::Point<float> p);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmnarelEditor)
};

} // namespace vyxvst
