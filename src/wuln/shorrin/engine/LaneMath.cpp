#include "LaneMath.h"

namespace wuln::lanes
{
// Eight lanes of one value.
constexpr Lanes8 je(float x)
{
    return Lanes8{x, x, x, x, x, x, x, x};
}
constexpr Mask8 je(int32_t x)
{
    return Mask8{x, x, x, x, x, x, x, x};
}

const Konstanten konstantenTabelle = {
    je(0x7fffffff), je((int32_t) 0x80000000), je(0.0f), je(1.0f), je(0.5f), je(0.25f), je(2.0f), je(3.0f), je(4.0f),
    je(1.0f / 6.0f),
    {je(24.981193523755f), je(60.143849232685f), je(85.453562364152f), je(64.939346416912f), je(19.739208547188f),
     je(0.99999999977838f)},
    {je(39.536222722539f), je(76.549707050236f), je(81.601000003213f), je(41.341654943489f), je(6.2831851594841f)},
    // minus cos(2 pi b) for |b| <= 1/4 in b^2, degree 4, fitted to least maximum error
    {je(-0.9999999534666709f), je(19.73917143470237f), je(-64.93459062677957f), je(85.24033032273364f),
     je(-56.242380465578684f)},
};

} // namespace wuln::lanes

namespace wuln
{
// The coefficients of DecimatorShort and DecimatorLong (VoiceDsp.h), in their order.
const DecimatorCoefficients decimatorCoefficientTable = {
    lanes::je(0.5f),
    {lanes::je(0.30086032f), lanes::je(0.06271465f), lanes::je(0.01185434f)},
    {lanes::je(0.31698388f), lanes::je(-0.1021109f), lanes::je(0.05719041f), lanes::je(-0.03679577f),
     lanes::je(0.02483448f), lanes::je(-0.01694642f), lanes::je(0.01145569f), lanes::je(-0.00756226f),
     lanes::je(0.0048134f), lanes::je(-0.00291344f), lanes::je(0.00164678f), lanes::je(-0.00084512f),
     lanes::je(0.0003735f), lanes::je(-0.00012422f)},
};
} // namespace wuln
