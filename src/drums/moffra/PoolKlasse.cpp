// Keyword rules of the pool's name classifier. The lists are held as tables; the order of the
// groups matters (open hi-hat before closed, shaker before percussion).
#include "PoolKlasse.h"

#include <algorithm>
#include <string_view>

namespace moffra
{

namespace
{
// A word matches a group when it equals an entry of genau or contains an entry of innen.
struct Gruppe
{
    int klasse;
    std::vector<std::string_view> genau, innen;
};

const std::vector<Gruppe>& gruppen()
{
    // Built once, on the first call; the views point at string literals and so stay valid. Short
    // or ambiguous words belong in genau: "tom" has no innen entry, so "bottom" and "custom" are
    // not taken for toms.
    static const std::vector<Gruppe> g = {
        { ohat, { "oh", "ohh", "ohat", "ohhat", "openhat", "openhh", "openhihat", "offen", "offene", "offenehihat" }, {} },
        { hat, { "hat", "hats", "hh", "hihat", "hihats", "chh", "chat", "closedhat", "closedhh" }, { "hihat" } },
        { kick, { "bd", "kik", "kck", "kicks", "bassdr", "grossetrommel" }, { "kick", "bassdrum" } },
        { snare, { "sd", "sn", "snr", "snares" }, { "snare", "schnarr" } },
        { clap, { "cp", "claps", "clp" }, { "clap", "klatsch" } },
        { cym, { "ride", "rides", "cym", "splash", "china", "becken", "crashes" }, { "cymbal", "crash" } },
        { tom, { "tom", "toms", "tomtom", "floortom", "lowtom", "hightom", "midtom", "hitom", "lotom", "tomi" }, {} },
        { shaker, { "shake", "rassel", "cabasa", "egg" }, { "shaker", "maraca" } },
        { perc, { "perc", "percs", "conga", "congas", "bongo", "bongos", "rim", "rimshot", "cowbell", "clave", "claves",
                  "tamb", "tambourine", "woodblock", "block", "agogo", "triangle", "timbale", "timbales", "guiro",
                  "glocke", "bell", "bells", "tabla", "djembe", "cajon", "snap", "snaps", "stick", "sticks" },
          { "percussion" } },
    };
    return g;
}

// Compared as whole words only, and tested before any drum group.
const std::vector<std::string_view> schleifenWoerter = { "loop", "loops", "bpm", "break", "breaks", "groove", "grooves",
                                                         "fill", "fills", "riff", "riffs", "melody", "melodie", "stem",
                                                         "stems", "song", "songs" };

bool enthalten(const std::vector<std::string_view>& liste, std::string_view w)
{
    return std::find(liste.begin(), liste.end(), w) != liste.end();
}

// Writes one or two bytes, which is enough below U+0800; the largest character that namensWoerter
// passes is U+00FC. U+00E4 becomes C3 A4.
void utf8Anhaengen(std::string& s, char32_t c)
{
    if (c < 0x80)
        s += (char) c;
    else
    {
        s += (char) (0xC0 | (c >> 6));
        s += (char) (0x80 | (c & 0x3F));
    }
}

// The name without its extension: cut at the last dot when only ASCII letters and digits follow.
std::string ohneEndung(const std::string& name)
{
    const auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt + 1 >= name.size())
        return name;
    for (size_t i = punkt + 1; i < name.size(); ++i)
    {
        const unsigned char c = (unsigned char) name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return name;
    }
    return name.substr(0, punkt);
}
} // namespace

// Judges by the ending alone, in any mix of upper and lower case: "Kick.WAV" passes, a name
// without a dot or with nothing after it does not.
bool istPoolAudio(const std::string& name)
{
    const auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt + 1 >= name.size())
        return false;
    std::string e = name.substr(punkt + 1);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    static const std::vector<std::string_view> arten = { "wav", "wave", "aif", "aiff", "flac", "mp3", "ogg", "m4a" };
    return enthalten(arten, e);
}

// Splits at everything that is not a letter a to z, an umlaut or a sharp s, digits included, and
// lowers the case. "Kick_01" gives "kick" and "Hi-Hat 2" gives "hi", "hat", but "OpenHat" stays
// one word, which is why the tables also list joined forms.
std::vector<std::string> namensWoerter(const std::string& teil)
{
    std::vector<std::string> woerter;
    std::string wort;
    const auto ende = [&] {
        if (!wort.empty())
            woerter.push_back(std::move(wort));
        // A moved-from string has an unspecified value, so it is cleared before the next word
        // starts.
        wort.clear();
    };
    const size_t n = teil.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char b = (unsigned char) teil[i];
        char32_t c = b;
        size_t laenge = 1;
        // The length comes from the lead byte and is used only when that many bytes are left, so
        // the loop below does not read past the end.
        if (b >= 0xF0 && i + 3 < n)
            laenge = 4, c = b & 0x07;
        else if (b >= 0xE0 && i + 2 < n)
            laenge = 3, c = b & 0x0F;
        else if (b >= 0xC0 && i + 1 < n)
            laenge = 2, c = b & 0x1F;
        for (size_t k = 1; k < laenge; ++k)
            c = (c << 6) | ((unsigned char) teil[i + k] & 0x3F);
        i += laenge;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        else if (c == 0xC4 || c == 0xD6 || c == 0xDC)
            c += 0x20;
        if ((c >= 'a' && c <= 'z') || c == 0xDF || c == 0xE4 || c == 0xF6 || c == 0xFC)
            utf8Anhaengen(wort, c);
        else
            ende();
    }
    ende();
    return woerter;
}

// Applies the rules from special to general and returns at the first match, or -1 when none fits.
// Loop words win over everything, so "kick loop" is schleife and not kick.
int woerterKlasse(const std::vector<std::string>& w)
{
    for (const auto& x : w)
        if (enthalten(schleifenWoerter, x))
            return schleife;
    if (w.size() >= 2)
    {
        // Has to precede the tables: there "hat" alone would already decide for hat, and the ohat
        // group knows only the joined forms.
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == "open" && enthalten({ "hat", "hats", "hh", "hihat", "hihats" }, w[i + 1]))
                return ohat;
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == "hi" && (w[i + 1] == "hat" || w[i + 1] == "hats"))
            {
                std::string alle;
                // Joined with spaces so that two neighbouring words cannot form "open" between
                // them. The search covers the whole name: "hi hat open" is ohat, "closed hi hat"
                // is hat.
                for (const auto& x : w)
                    alle += (alle.empty() ? "" : " ") + x;
                return alle.find("open") != std::string::npos ? ohat : hat;
            }
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == "bass" && w[i + 1] == "drum")
                return kick;
    }
    // Groups are the outer loop, so the order of the table decides and not the order of the words:
    // "ride kick" is kick, because that group stands before cym.
    for (const auto& g : gruppen())
        for (const auto& x : w)
        {
            if (enthalten(g.genau, x))
                return g.klasse;
            for (auto innen : g.innen)
                if (x.find(innen) != std::string::npos)
                    return g.klasse;
        }
    // Catches a hihat split in a way the pair rule does not know, such as "hih" and "at".
    std::string zusammen;
    for (const auto& x : w)
        zusammen += x;
    if (zusammen.size() > 4 && zusammen.find("hihat") != std::string::npos)
        return hat;
    return -1;
}

// Asks the file name first and then at most three folders, the nearest first. For
// "Drums/Snares/Loud/x01.wav" neither "x" nor "loud" matches, and "snares" gives snare. A schleife
// found in the name counts as an answer too, so a folder cannot override it.
int dateiKlasse(const std::string& relPfad)
{
    std::vector<std::string> teile;
    size_t a = 0;
    for (;;)
    {
        const auto b = relPfad.find('/', a);
        // The last part is the file name. Empty parts, as from a double slash, are kept and count
        // toward the three folders.
        teile.push_back(relPfad.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos)
            break;
        a = b + 1;
    }
    const int name = woerterKlasse(namensWoerter(ohneEndung(teile.back())));
    if (name != -1)
        return name;
    // Index of the file name, so the loop starts one before it; a path without a slash gives 0 and
    // skips the loop.
    const int ordner = (int) teile.size() - 1;
    for (int i = ordner - 1; i >= 0 && i >= ordner - 3; --i)
    {
        const int k = woerterKlasse(namensWoerter(teile[(size_t) i]));
        if (k != -1)
            return k;
    }
    return -1;
}

} // namespace moffra
