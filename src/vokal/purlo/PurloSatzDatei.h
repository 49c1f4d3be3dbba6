#pragma once
// The set file of a vocal set ("VYX Purlo Set.json" and "VYX Purlo Kons.json"): its
// writer and its checking reader. Both are pure functions, locale-independent.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vyxquib
{

struct SatzTon
{
    int32_t note = 0, anfang = 0, laenge = 0, schleifenStart = 0, vokal = -1, saenger = 0, klasse = -1;
    double periode = 0.0;
};

struct TastenEintrag
{
    int32_t taste = 0, note = 0, versatz = 0;
};

struct SatzTeil
{
    std::string name;
    std::vector<int32_t> saenger;
    double zielRmsDbfs = 0.0;
};

struct SatzDaten
{
    int32_t abtastrate = 48000;
    int64_t frames = 0;
    double zielRmsDbfs = 0.0;
    std::vector<SatzTon> toene;
    std::vector<TastenEintrag> noten;
    std::vector<std::string> saenger;
    std::vector<SatzTeil> teile;
    std::vector<int32_t> kons;
};

struct SatzTonEintrag
{
    int32_t note = 0;
    int64_t anfang = 0, laenge = 0, schleifenStart = 0;
    std::string quelle = "user";
    int32_t vokal = -1;
    double periode = 0.0;
    int32_t saenger = 0;
    int32_t klasse = -1;   // negative: no "g" member
};

// Parses and checks a set text against the frame count of the decoded audio (at 48 kHz);
// false with fehler set to the message of the first fault.
bool satzLesen(const std::string& json, int64_t frames, SatzDaten& aus, std::string& fehler);

// The set text: no white space, members in their fixed order; kons only for consonant files.
std::string satzJsonBauen(int64_t frames, const std::vector<SatzTonEintrag>& toene,
                          const std::map<int, std::pair<int, int>>& karte, const std::vector<std::string>& saenger,
                          double zielRmsDbfs, const int32_t* kons = nullptr);

// The key map the writer derives from the notes that have tones (keys within two
// semitones, the note below preferred).
std::map<int, std::pair<int, int>> tastenKarteAusNoten(const std::vector<int>& notenMitToenen);

// JSON string literal of a byte text, quotes included; UTF-8 bytes pass unchanged.
std::string jsonZitat(const std::string& s);
// Shortest "%.*g" text that reads back to v; "null" for non-finite values, "0" for zero.
std::string jsonZahl(double v);

} // namespace vyxquib
