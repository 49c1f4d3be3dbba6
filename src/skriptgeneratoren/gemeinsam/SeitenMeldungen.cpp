/*
 * Queues JSON array texts under a lock and hands them out joined. Taking moves the texts out under
 * the lock and joins them after its release, so a long join does not hold up the appending thread.
 */
#include "SeitenMeldungen.h"

namespace vyxvst
{

void SeitenMeldungen::anhaengen(std::string text)
{
    std::lock_guard<std::mutex> l(sperre);
    if (texte.size() < grenze)
        texte.push_back(std::move(text));
}

std::string SeitenMeldungen::nehmen(std::size_t maxBytes)
{
    std::vector<std::string> genommen;
    {
        std::lock_guard<std::mutex> l(sperre);
        if (maxBytes == 0)
            genommen.swap(texte);
        else
        {
            std::size_t n = 0, summe = 0;
            // The first text goes even when too big, or it would block the queue. With maxBytes
            // 10, sizes 6, 4, 3 give two texts.
            while (n < texte.size() && (n == 0 || summe + texte[n].size() <= maxBytes))
                summe += texte[n++].size();
            genommen.assign(std::make_move_iterator(texte.begin()), std::make_move_iterator(texte.begin() + static_cast<long>(n)));
            texte.erase(texte.begin(), texte.begin() + static_cast<long>(n));
        }
    }
    return seitenArraysVerbinden(genommen);
}

std::string seitenArraysVerbinden(const std::vector<std::string>& texte)
{
    std::string t = "[";
    bool erstes = true;
    for (const auto& s : texte)
    {
        if (s.size() < 3)
            continue;
        if (!erstes)
            t += ',';
        // "[1,2]" and "[3]" become "[1,2,3]".
        t.append(s, 1, s.size() - 2);
        erstes = false;
    }
    return t + "]";
}

} // namespace vyxvst
