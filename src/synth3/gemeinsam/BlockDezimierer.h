#pragma once
// Two 96 kHz sub-samples in, one 48 kHz sample out, a block at a time: the same linear-phase
// FIR as Dezimierer, over the stream split into its first and second sub-samples, so that
// four neighbouring outputs read four neighbouring values of one half and are summed side
// by side. Each output adds its taps in the same order as Dezimierer::schieben: the same bits.
#include <algorithm>
#include <cstring>

namespace vyxquib
{

template <int Taps, int MaxBlock>
class BlockDezimierer
{
    static_assert(Taps % 2 == 1, "an odd number of taps");
    static constexpr int H = (Taps - 1) / 2;   // history kept of each half
    typedef float F4 __attribute__((vector_size(4 * sizeof(float))));
    static F4 laden(const float* p)
    {
        F4 x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }

public:
    // Coefficients, Taps of them; copied.
    void setzeKern(const float* h)
    {
        std::copy(h, h + Taps, kern);
        for (int k = 0; k < Taps; ++k) kernV[k] = F4{kern[k], kern[k], kern[k], kern[k]};
    }
    // Clears the stream history and the block taken so far.
    void leeren()
    {
        std::fill(std::begin(erste), std::end(erste), 0.0f);
        std::fill(std::begin(zweite), std::end(zweite), 0.0f);
    }
    // The two sub-samples of the block's output sample i (0 <= i < MaxBlock).
    void eingeben(int i, float a, float b)
    {
        erste[H + i] = a;
        zweite[H + i] = b;
    }
    // The outputs von..bis-1 of the block, from what was handed in up to them.
    void filtern(int von, int bis, float* aus) const
    {
        int i = von;
        // Eight outputs in two independent sums, then four: tap 2j reads the second
        // sub-sample j outputs back, tap 2j + 1 the first.
        for (; i + 8 <= bis; i += 8)
        {
            const float *z = zweite + H + i, *e = erste + H + i;
            F4 a = {0.0f, 0.0f, 0.0f, 0.0f}, b = a;
            for (int j = 0; j < H; ++j)
            {
                a += kernV[2 * j] * laden(z - j);
                b += kernV[2 * j] * laden(z - j + 4);
                a += kernV[2 * j + 1] * laden(e - j);
                b += kernV[2 * j + 1] * laden(e - j + 4);
            }
            a += kernV[2 * H] * laden(z - H);
            b += kernV[2 * H] * laden(z - H + 4);
            std::memcpy(aus + i, &a, sizeof a);
            std::memcpy(aus + i + 4, &b, sizeof b);
        }
        for (; i + 4 <= bis; i += 4)
        {
            const float *z = zweite + H + i, *e = erste + H + i;
            F4 a = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int j = 0; j < H; ++j)
            {
                a += kernV[2 * j] * laden(z - j);
                a += kernV[2 * j + 1] * laden(e - j);
            }
            a += kernV[2 * H] * laden(z - H);
            std::memcpy(aus + i, &a, sizeof a);
        }
        for (; i < bis; ++i)
        {
            float summe = 0.0f;
            for (int k = 0; k < Taps; ++k)
                summe += kern[k] * ((k & 1) == 0 ? zweite[H + i - k / 2] : erste[H + i - k / 2]);
            aus[i] = summe;
        }
    }
    // Ends a block of n outputs: its last values become the history of the next.
    void abschliessen(int n)
    {
        std::memmove(erste, erste + n, sizeof(float) * H);
        std::memmove(zweite, zweite + n, sizeof(float) * H);
    }
    // Delay of the filter in output samples.
    static constexpr int latenz() { return (Taps - 1) / 4; }

private:
    float kern[Taps] = {};
    F4 kernV[Taps] = {};
    float erste[H + MaxBlock] = {};
    float zweite[H + MaxBlock] = {};
};

} // namespace vyxquib
