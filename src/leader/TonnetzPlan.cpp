/*
 * Stores a walk plan as one line of text and reads it back: a header, six numbers each closed by a
 * semicolon, then the op word up to the end. The letters of the word are not checked here.
 */
#include "TonnetzPlan.h"

#include <charconv>

namespace vyxvst
{

std::string tonnetzPlanText(const TonnetzPlan& p)
{
    std::string t = "tn1;";
    // A plan that is on, from bar 5, two bars per chord, gives "tn1;1;5;2;1;0;0;" plus the word.
    // lage is not written; reading sets it to -300.
    for (int32_t v : {p.an ? 1 : 0, p.start, p.takte, p.wdh, p.grad, p.moll ? 1 : 0})
        t += std::to_string(v) + ";";
    for (char c : p.wort)
        if (c != ';')
            t += c;
    return t;
}

bool tonnetzPlanLesen(std::string_view text, TonnetzPlan& plan)
{
    constexpr std::string_view kopf = "tn1;";
    if (text.substr(0, kopf.size()) != kopf)
        return false;
    text.remove_prefix(kopf.size());
    struct Feld
    {
        int lo, hi;
    };
    static constexpr Feld felder[6] = {{0, 1}, {1, 9999}, {1, 16}, {1, 8}, {0, 99}, {0, 1}};
    int werte[6] {};
    for (int i = 0; i < 6; ++i)
    {
        const size_t k = text.find(';');
        // One to six digits keep the number at 999999 or less, so it fits an int before the range
        // check.
        if (k == std::string_view::npos || k < 1 || k > 6)
            return false;
        for (size_t j = 0; j < k; ++j)
            if (text[j] < '0' || text[j] > '9')
                return false;
        std::from_chars(text.data(), text.data() + k, werte[i]);
        if (werte[i] < felder[i].lo || werte[i] > felder[i].hi)
            return false;
        text.remove_prefix(k + 1);
    }
    plan.an = werte[0] != 0;
    plan.start = werte[1];
    plan.takte = werte[2];
    plan.wdh = werte[3];
    plan.grad = werte[4];
    plan.moll = werte[5] != 0;
    plan.wort = std::string(text);
    plan.lage = -300.0;
    return true;
}

} // namespace vyxvst
