// The classification forest of the sound analysis: a generated table (tools/moffrawald).
#include "KlangAnalyse.h"

namespace moffra
{

namespace
{
#include "KlangWald.inc"
} // namespace

const std::vector<Baumknoten>& waldKnoten()
{
    static const std::vector<Baumknoten> k(std::begin(waldTabelle), std::end(waldTabelle));
    return k;
}

const std::vector<int>& waldGroessen()
{
    static const std::vector<int> g(std::begin(waldBaumGroessen), std::end(waldBaumGroessen));
    return g;
}

} // namespace moffra
