/*
 * Runs a script file as a sequencer motor, with message handling left to the script and time to
 * the caller. laufeBis() only moves the position; nachricht() runs the script, and MIDI sent
 * during that call is stamped with the position reached so far. The events pile up until
 * nimmEreignisse() fetches them. The caller therefore has to advance the time before it sends the
 * message that belongs to it. Parameters, programs, tempo and state have no effect here.
 */
#pragma once
// A test motor whose logic is a script: every message goes to the script's global
// function "nachricht"; the MIDI the script sends on outlet 0 becomes the motor's events.
#include <fstream>
#include <sstream>
#include <string>

#include "script/JsKontext.h"
#include "script/jsersatz.h"
#include "seq/SeqMotor.h"

namespace vyxtest
{

class SkriptTestMotor : public vyxvst::SeqMotor
{
public:
    explicit SkriptTestMotor(const std::string& pfad)
    {
        std::ifstream f(pfad, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        code_ = s.str();
        gruppe_ = JSContextGroupCreate();
        // A script that runs longer than 1.5 seconds is terminated, so an endless loop cannot hang
        // the test.
        JSContextGroupSetExecutionTimeLimit(gruppe_, 1.5, nullptr, nullptr);
        kontext_ = std::make_unique<vyxvst::JsKontext>(gruppe_, 500, 1, 0);
        kontext_->nachMidi = [this](int st, int a, int b) {
            ereignisse_.push_back({stand_, 3, static_cast<uint8_t>(st), static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
        };
        // nachBus is tested at the moment of sending, so it can be set after construction; while
        // it is empty, the values are dropped.
        kontext_->nachBus = [this](const vyxvst::WertListe& w) {
            if (nachBus)
                nachBus(w);
        };
        // A file that is missing or empty leaves code_ empty. The script is then not loaded and
        // bereit() reports false.
        geladen_ = !code_.empty() && kontext_->laden(code_.data(), code_.size(), "taktskript.js");
    }
    ~SkriptTestMotor() override
    {
        // The context was created in the group and must go first. Left to the member's own
        // destructor, it would outlive the release below.
        kontext_.reset();
        JSContextGroupRelease(gruppe_);
    }

    bool bereit() override { return geladen_; }
    std::string meldungen() override { return kontext_->meldungen; }
    int meldungsZahl() override { return static_cast<int>(kontext_->meldungsZahl); }
    void start() override {}
    void setzeParameter(const std::string&, double) override {}
    void waehleProgramm(int) override {}
    void nachricht(const std::string& name, const std::vector<std::string>& argumente) override
    {
        // The message name comes first in the list, followed by the arguments, which are passed on
        // as text.
        vyxvst::WertListe w{vyxvst::JsWert(name)};
        for (const auto& a : argumente)
            w.emplace_back(a);
        kontext_->rufe("nachricht", w);
    }
    void setzeTempo(double) override {}
    void laufeBis(int64_t stand) override
    {
        // The position never goes back; a smaller value is ignored, which keeps the time stamps in
        // order.
        if (stand > stand_)
            stand_ = stand;
    }
    int64_t stand() override { return stand_; }
    std::vector<vyxvst::SeqEreignis> nimmEreignisse() override
    {
        std::vector<vyxvst::SeqEreignis> v;
        // The swap leaves the motor's list empty, so each event is handed out once.
        v.swap(ereignisse_);
        return v;
    }
    std::string zustand() override { return "{\"v\":1,\"presets\":\"\"}"; }
    void setzeZustand(const std::string&) override {}
    std::string auswerten(const std::string& code) override { return kontext_->auswerten(code.c_str()); }
    double parameterWert(const std::string&) override { return 0.0; }
    std::string parameterJson() override { return "{}"; }
    bool seitenBefehlErlaubt(const std::string&) override { return true; }

private:
    std::string code_;
    JSContextGroupRef gruppe_ = nullptr;
    std::unique_ptr<vyxvst::JsKontext> kontext_;
    bool geladen_ = false;
    int64_t stand_ = 0;
    std::vector<vyxvst::SeqEreignis> ereignisse_;
};

} // namespace vyxtest
