/*
 * Turns an English word into its IPA spelling through a fixed table. The table is loaded once into
 * a hash map whose keys and values are views into the string literals, so a lookup copies text
 * only on a hit. A word is first tried exactly as given and then once more without its
 * apostrophes, both times through the same search. That search tells three outcomes apart: a hit,
 * a miss, and a refused key that ends the lookup at once. The map is shared by all callers and is
 * not changed after it has been built.
 */
#include "Wortliste.h"

#include <cstdint>
#include <unordered_map>

namespace vyxquib
{
namespace
{
// One word and its sounds, both string literals. They live as long as the program, which is what
// lets the map hold views instead of copies; text from a shorter-lived buffer would leave those
// views dangling.
struct Eintrag
{
    const char* wort;
    const char* laute;
};

// Lookups compare bytes, so a word written here with a capital would not be found by a lower-case
// key.
const Eintrag eintraege[] = {
    {"i", "aɪ"}, {"i'm", "aɪm"}, {"me", "mi"}, {"my", "maɪ"},
    {"mine", "maɪn"}, {"you", "ju"}, {"you're", "joɐ"}, {"your", "joɐ"},
    {"we", "wi"}, {"us", "ʌs"}, {"our", "aʊɐ"}, {"he", "hi"},
    {"him", "hɪm"}, {"his", "hɪz"}, {"she", "ʃi"}, {"her", "hɝ"},
    {"they", "ðɛɪ"}, {"them", "ðɛm"}, {"it", "ɪt"}, {"it's", "ɪts"},
    {"is", "ɪz"}, {"are", "ɑɐ"}, {"am", "æm"}, {"be", "bi"},
    {"was", "wʌz"}, {"were", "wɝ"}, {"been", "bɪn"}, {"have", "hæv"},
    {"has", "hæz"}, {"had", "hæd"}, {"the", "ðə"}, {"a", "ə"},
    {"an", "æn"}, {"and", "ænd"}, {"or", "ɔɐ"}, {"but", "bʌt"},
    {"to", "tu"}, {"too", "tu"}, {"of", "ʌv"}, {"in", "ɪn"},
    {"on", "ɑn"}, {"at", "æt"}, {"for", "fɔɐ"}, {"from", "fɹʌm"},
    {"with", "wɪð"}, {"by", "baɪ"}, {"up", "ʌp"}, {"down", "daʊn"},
    {"out", "aʊt"}, {"into", "ɪn.tu"}, {"all", "ɔl"}, {"no", "noʊ"},
    {"not", "nɑt"}, {"don't", "doʊnt"}, {"can't", "kænt"}, {"yes", "jɛs"},
    {"yeah", "jɛə"}, {"oh", "oʊ"}, {"ooh", "u"}, {"ah", "ɑ"},
    {"hey", "hɛɪ"}, {"this", "ðɪs"}, {"that", "ðæt"}, {"these", "ðiz"},
    {"those", "ðoʊz"}, {"there", "ðɛɐ"}, {"where", "wɛɐ"}, {"here", "hɪɐ"},
    {"hear", "hɪɐ"}, {"what", "wʌt"}, {"when", "wɛn"}, {"why", "waɪ"},
    {"who", "hu"}, {"how", "haʊ"}, {"now", "naʊ"}, {"then", "ðɛn"},
    {"than", "ðæn"}, {"can", "kæn"}, {"will", "wɪl"}, {"would", "wʊd"},
    {"could", "kʊd"}, {"should", "ʃʊd"}, {"want", "wɑnt"}, {"need", "nid"},
    {"know", "noʊ"}, {"go", "goʊ"}, {"come", "kʌm"}, {"home", "hoʊm"},
    {"say", "sɛɪ"}, {"way", "wɛɪ"}, {"stay", "stɛɪ"}, {"day", "dɛɪ"},
    {"away", "ə.wɛɪ"}, {"today", "tə.dɛɪ"}, {"tonight", "tə.naɪt"}, {"night", "naɪt"},
    {"light", "laɪt"}, {"time", "taɪm"}, {"life", "laɪf"}, {"like", "laɪk"},
    {"love", "lʌv"}, {"heart", "hɑɐt"}, {"feel", "fil"}, {"free", "fɹi"},
    {"dream", "dɹim"}, {"dreams", "dɹimz"}, {"one", "wʌn"}, {"two", "tu"},
    {"three", "θɹi"}, {"hello", "hə.loʊ"}, {"world", "wɝld"}, {"words", "wɝdz"},
    {"word", "wɝd"}, {"never", "nɛ.vɝ"}, {"ever", "ɛ.vɝ"}, {"forever", "fɝ.ɹɛ.vɝ"},
    {"together", "tə.gɛ.ðɝ"}, {"sky", "skaɪ"}, {"fly", "flaɪ"}, {"high", "haɪ"},
    {"cry", "kɹaɪ"}, {"die", "daɪ"}, {"eyes", "aɪz"}, {"see", "si"},
    {"sea", "si"}, {"blue", "blu"}, {"true", "tɹu"}, {"through", "θɹu"},
    {"just", "dʒʌst"}, {"make", "mɛɪk"}, {"take", "tɛɪk"}, {"give", "gɪv"},
    {"live", "lɪv"}, {"again", "ə.gɛn"}, {"good", "gʊd"}, {"bye", "baɪ"},
    {"goodbye", "gʊd.baɪ"}, {"fire", "faɪɐ"}, {"rain", "ɹɛɪn"}, {"sun", "sʌn"},
    {"moon", "mun"}, {"star", "stɑɐ"}, {"stars", "stɑɐz"}, {"song", "sɔŋ"},
    {"sing", "sɪŋ"}, {"dance", "dæns"}, {"music", "mju.zɪk"}, {"voice", "vɔɪs"},
    {"machine", "mə.ʃin"}, {"computer", "kəm.pju.tɝ"}, {"robot", "ɹoʊ.bɑt"}, {"human", "hju.mən"},
    {"daisy", "deɪ.zi"}, {"answer", "æn.sɝ"}, {"gonna", "gɑ.nə"}, {"wanna", "wɑ.nə"},
    {"mind", "maɪnd"}, {"alone", "ə.loʊn"}, {"only", "oʊn.li"}, {"every", "ɛv.ɹi"},
    {"everything", "ɛv.ɹi.θɪŋ"}, {"nothing", "nʌ.θɪŋ"}, {"something", "sʌm.θɪŋ"}, {"still", "stɪl"},
    {"back", "bæk"}, {"old", "oʊld"}, {"new", "nju"}, {"young", "jʌŋ"},
    {"girl", "gɝl"}, {"boy", "bɔɪ"}, {"man", "mæn"}, {"woman", "wʊ.mən"},
    {"friend", "fɹɛnd"}, {"around", "ə.ɹaʊnd"}, {"speak", "spik"}, {"talk", "tɔk"},
    {"walk", "wɔk"}, {"run", "ɹʌn"}, {"turn", "tɝn"}, {"burn", "bɝn"},
    {"learn", "lɝn"}, {"tell", "tɛl"}, {"well", "wɛl"}, {"call", "kɔl"},
    {"fall", "fɔl"}, {"baby", "bɛɪ.bi"}, {"people", "pi.pəl"}, {"please", "pliz"},
    {"right", "ɹaɪt"}, {"wrong", "ɹɔŋ"}, {"sound", "saʊnd"}, {"silence", "saɪ.ləns"},
    {"open", "oʊ.pən"}, {"close", "kloʊz"}, {"hold", "hoʊld"}, {"keep", "kip"},
    {"let", "lɛt"}, {"let's", "lɛts"}, {"do", "du"}, {"so", "soʊ"},
    {"la", "lɑ"},
};

// 64-bit FNV-1a over the key's bytes.
struct Fnv
{
    // Bytes are read as unsigned char, so those from 0x80 up enter the hash as 128..255 and are
    // not sign-extended. The product wraps modulo 2^64, which is defined for unsigned arithmetic.
    // An empty key hashes to the start value.
    size_t operator()(std::string_view s) const
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : s)
        {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        return (size_t) h;
    }
};

using Liste = std::unordered_map<std::string_view, std::string_view, Fnv>;

const Liste& liste()
{
    // Built once on first use (thread-safe static); read-only afterwards.
    static const Liste l = [] {
        Liste m;
        // emplace keeps the first entry of a word: a later duplicate would be ignored without
        // notice and would not add to the size.
        for (const auto& e : eintraege) m.emplace(e.wort, e.laute);
        return m;
    }();
    return l;
}

// Searches for exactly this key; lautschrift is written only on gefunden and keeps its old content
// otherwise.
WortErgebnis suchen(std::string_view key, std::string& lautschrift)
{
    // The list refuses this key; the parser then sings the default text instead.
    if (key == "constructor") return WortErgebnis::fehler;
    const auto& l = liste();
    const auto it = l.find(key);
    if (it == l.end()) return WortErgebnis::nichtGefunden;
    lautschrift.assign(it->second);
    return WortErgebnis::gefunden;
}
} // namespace

// A refusal in the first search is returned as it is; only a miss leads to the second. For example
// "don't" is an entry and is found at once, while "star's" is not, becomes "stars" and yields
// "stɑɐz". A key without apostrophes is searched twice with the same result.
WortErgebnis wortNachschlagen(std::string_view key, std::string& lautschrift)
{
    const auto r = suchen(key, lautschrift);
    if (r != WortErgebnis::nichtGefunden) return r;
    std::string ohne;
    for (char c : key)
        if (c != '\'') ohne += c;
    return suchen(ohne, lautschrift);
}

// Counts the distinct words in the map, building it if no lookup has done so yet.
int wortlistenGroesse() { return (int) liste().size(); }

} // namespace vyxquib
