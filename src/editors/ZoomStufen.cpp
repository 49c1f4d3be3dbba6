#include "ZoomStufen.h"
#include <cmath>

namespace vyxvst
{

int zusatzHoehe(int zusatzH, int basisBreite, int stufe)
{
    const float x = (float) (basisBreite * stufe / 100) / 1280.0f;
    const float f = x > 1.5f ? 1.5f : (x < 0.75f ? 0.75f : x);
    return (int) std::lround((float) zusatzH * f);
}

bool stufePasst(const ZoomUmgebung& u, int stufe, int basisBreite, int basisHoehe)
{
    if (stufe == 75) return true;
    return u.bereich.getWidth() >= basisBreite * stufe / 100
        && u.bereich.getHeight() >= basisHoehe * stufe / 100 + zusatzHoehe(u.zusatzH, basisBreite, stufe) + 60;
}

int wirksameGroesse(const ZoomUmgebung& u, int gewuenscht, int basisBreite, int basisHoehe)
{
    if (gewuenscht < 75) return gewuenscht;
    for (int stufe : { 150, 125, 110, 100, 90, 80, 75 })
        if (stufe <= gewuenscht && stufePasst(u, stufe, basisBreite, basisHoehe))
            return stufe;
    return 75;
}

juce::String zoomStufenJson(const ZoomUmgebung& u, int gewuenscht, int basisBreite, int basisHoehe)
{
    const int w = wirksameGroesse(u, gewuenscht, basisBreite, basisHoehe);
    juce::String s;
    s << "{\"wirksam\":" << w << ",\"stufen\":[";
    bool ersatzFrei = true;
    int vorige = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int stufe = standardStufen[i];
        int l = stufe;
        bool ok = true;
        if (! stufePasst(u, stufe, basisBreite, basisHoehe))
        {
            ok = false;
            if (ersatzFrei)
            {
                ersatzFrei = false;
                for (int ersatz : { 110, 90, 80 })
                    if (ersatz > vorige && ersatz < stufe && stufePasst(u, ersatz, basisBreite, basisHoehe))
                    {
                        l = ersatz;
                        ok = true;
                        break;
                    }
            }
        }
        if (i > 0) s << ",";
        s << "{\"n\":" << stufe << ",\"l\":" << l << ",\"ok\":" << (ok ? "true" : "false")
          << ",\"an\":" << (l == w ? "true" : "false") << "}";
        vorige = stufe;
    }
    s << "]}";
    return s;
}

juce::Rectangle<int> arbeitsBereich(const juce::Component& komponente)
{
    const auto& anzeigen = juce::Desktop::getInstance().getDisplays();
    const auto& liste = anzeigen.displays;
    if (liste.isEmpty()) return { 0, 0, 100000, 100000 };

    if (komponente.isShowing())
    {
        const auto grenzen = komponente.getScreenBounds();
        const juce::Displays::Display* bester = nullptr;
        long long besteFlaeche = -1;
        for (auto& d : liste)
        {
            const auto schnitt = d.totalArea.getIntersection(grenzen);
            const long long flaeche = (long long) schnitt.getWidth() * schnitt.getHeight();
            if (flaeche >= besteFlaeche)   // a tie goes to the later display
            {
                besteFlaeche = flaeche;
                bester = &d;
            }
        }
        if (bester != nullptr) return bester->userArea;
    }

    const auto maus = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const juce::Displays::Display* naechste = nullptr;
    float abstand = 0.0f;
    for (auto& d : liste)
    {
        if (d.totalArea.toFloat().contains(maus)) return d.userArea;
        const float a = d.totalArea.toFloat().getCentre().getDistanceFrom(maus);
        if (naechste == nullptr || a < abstand)
        {
            naechste = &d;
            abstand = a;
        }
    }
    if (naechste != nullptr) return naechste->userArea;
    if (auto* haupt = anzeigen.getPrimaryDisplay()) return haupt->userArea;
    return { 0, 0, 100000, 100000 };
}

ZoomUmgebung zoomUmgebung(const juce::Component& komponente)
{
    ZoomUmgebung u;
    u.bereich = arbeitsBereich(komponente);
    u.zusatzH = (int) komponente.getProperties().getWithDefault("vyx_zusatzH", 0);
    return u;
}

int zusatzHoehe(const juce::Component& komponente, int basisBreite, int stufe)
{
    return zusatzHoehe(zoomUmgebung(komponente).zusatzH, basisBreite, stufe);
}

int wirksameGroesse(const juce::Component& komponente, int gewuenscht, int basisBreite, int basisHoehe)
{
    return wirksameGroesse(zoomUmgebung(komponente), gewuenscht, basisBreite, basisHoehe);
}

juce::String zoomStufenJson(const juce::Component& komponente, int gewuenscht, int basisBreite, int basisHoehe)
{
    return zoomStufenJson(zoomUmgebung(komponente), gewuenscht, basisBreite, basisHoehe);
}

} // namespace vyxvst
