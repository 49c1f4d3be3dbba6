#pragma once
// The main sequencer as a SeqMotor: the worker drives every device through this
// interface; here it drives a VyxMotor.
#include <memory>

#include "VyxMotor.h"
#include "seq/SeqMotor.h"
#include "seq/SeqProfil.h"

namespace vyxvst
{

class VyxMotorSeq : public SeqMotor
{
public:
    VyxMotorSeq();
    ~VyxMotorSeq() override;

    bool bereit() override { return motor.bereit(); }
    std::string meldungen() override { return motor.meldungen(); }
    int meldungsZahl() override { return motor.meldungsZahl(); }
    void start() override;
    void setzeParameter(const std::string& id, double wert) override { motor.setzeParameter(id, wert); }
    void waehleProgramm(int nummer) override { motor.waehleProgramm(nummer); }
    void nachricht(const std::string& name, const std::vector<std::string>& argumente) override;
    void setzeTempo(double bpm) override { motor.setzeTempo(bpm); }
    void laufeBis(int64_t stand) override { motor.laufeBis(stand); }
    int64_t stand() override { return motor.stand(); }
    std::vector<SeqEreignis> nimmEreignisse() override { return motor.nimmEreignisse(); }
    std::string zustand() override { return motor.zustand(); }
    void setzeZustand(const std::string& text) override { motor.setzeZustand(text); }
    std::string auswerten(const std::string& code) override { return motor.auswerten(code); }
    double parameterWert(const std::string& id) override;
    std::string parameterJson() override { return motor.auswerten("JSON.stringify(__W)"); }
    std::string skalaName(const std::string& leiterSkala) override { return motor.skalaName(leiterSkala); }

    // True when a page command may call the script function name: only the page's
    // commands of vyx.js (VyxBefehle.h); a refused name is logged.
    static bool befehlErlaubt(const std::string& name);
    bool seitenBefehlErlaubt(const std::string& name) override { return befehlErlaubt(name); }

private:
    VyxMotor motor;
};

// The main sequencer's source: parameter rows, program names and its motor factory.
SeqProfil vyxHauptQuelle();

} // namespace vyxvst
