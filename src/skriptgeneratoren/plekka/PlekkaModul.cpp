// Registers plekka with the host: its kernel on the host's string hub, allowed to read the
// modules after it and to drive their parameters.
#include "K_plekka.h"
#include "host/HubFach.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{
namespace
{
// The host's hub as plekka's engine sees it.
class HubAnpassung final : public vyxplekka::HubSeite
{
public:
    explicit HubAnpassung(std::shared_ptr<PlekkaHub> h) : hub(std::move(h)) {}
    void setzeVerbunden(bool v) override { hub->verbunden.store(v ? 1 : 0, std::memory_order_release); }
    void setzeKlang(int ton, float drive, float straff) override
    {
        hub->gitarrenTon.store(ton, std::memory_order_relaxed);
        hub->drive.store(drive, std::memory_order_relaxed);
        hub->straffheit.store(straff, std::memory_order_relaxed);
    }
    void daempfen() override { hub->quelle.fetch_add(1, std::memory_order_acq_rel); }
    void anschlag(const vyxplekka::HubAnschlag& a) override
    {
        SaitenAnschlag s;
        s.taste = a.taste;
        s.frei = a.staerke;
        s.feld8[0] = a.saite;
        s.feld8[1] = a.gedaempft;
        s.feld8[2] = a.handballen;
        s.feld8[3] = a.legato;
        const float f[12] = {a.lageFaktor, a.lageVersatz, a.hellVersatz, a.klingSetzen, a.abklingFaktor, a.abklingMs,
                             a.daempfSetzen, a.tonVersatz, a.schnappCent, a.kratzAnteil, a.saitenStraffheit, a.saitenLage};
        for (int i = 0; i < 12; ++i) s.feld[i] = f[i];
        hub->anschlagSchreiben(s);
    }
    void leeren() override { hub->leeren(); }

private:
    std::shared_ptr<PlekkaHub> hub;
};
} // namespace

void plekkaAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "plekka";
    b.kernFabrik = [] {
        auto h = aktuellerPlekkaHub();
        return plekkaKernErzeugen(h ? std::make_shared<HubAnpassung>(std::move(h)) : nullptr);
    };
    b.fremdeParameter = true;
    b.ersterProgrammBeimStart = true;   // the host's values are program 0's, as the pattern is
    registriereModul(std::move(b));
}

} // namespace vyxvst
