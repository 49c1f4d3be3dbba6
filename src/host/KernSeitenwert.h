#pragma once
// What a kernel whose worker serves page commands adds to Kern: the values the page sets,
// at once. The audio thread hands a new value to the kernel only with the next block (a
// stopped host may run none), while the page's next command goes to the worker directly;
// through this the command meets the value the page set before it. The processor reaches
// it by dynamic_cast from Kern.
namespace vyxvst
{

class KernSeitenwert
{
public:
    virtual ~KernSeitenwert() = default;
    // Parameter index as the page just set it, in its own range, on the page's thread before
    // the page's next command is sent: stored where the worker reads it. Any thread; never
    // blocks. The next block still sends the value through setzeParam.
    virtual void seitenParam(int index, float wert) = 0;
};

} // namespace vyxvst
