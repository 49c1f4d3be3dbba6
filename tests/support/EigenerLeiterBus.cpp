// Every test program follows a leader bus of its own process, which the programs it starts
// (vyx-render, a second leader) inherit: on the user's bus a leader rendered by another test
// process running beside it (quib tessick's bounce) changed what the followers played, so two
// offline renders of one project could differ. A test that names a bus itself still does.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "host/LeiterBus.h"

namespace
{
class EigenerLeiterBus : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (const char* n = std::getenv("VYX_LEITERBUS_NAME"); n != nullptr && *n != 0)
            return;
        name = "/vyxtest_bus_" + std::to_string(static_cast<long>(getpid()));
        setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    }
    void TearDown() override
    {
        if (! name.empty())
            vyxvst::busEntfernen(name);
    }

private:
    std::string name;
};
const auto* const eigenerBus = ::testing::AddGlobalTestEnvironment(new EigenerLeiterBus);
} // namespace
