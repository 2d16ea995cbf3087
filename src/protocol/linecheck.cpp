#include "linecheck.h"

// NOT FINISHED: the interface only, so that its callers can be built against it; every function below
// still returns nothing useful. The line check's rules are to be written here.

namespace LineCheck {

Level LevelOf(Rule)
{
    return Level::Note;
}

std::optional<double> BitsPerCharacter(Value, Value, Value)
{
    return std::nullopt;
}

std::optional<int> DataBits(Value)
{
    return std::nullopt;
}

double T15Ms(std::uint32_t, double)
{
    return 0;
}

double T35Ms(std::uint32_t, double)
{
    return 0;
}

PortTiming TimingOf(const Config&, int port)
{
    PortTiming timing;
    timing.port = port;
    return timing;
}

Budget BudgetOf(const Config&, const BudgetOptions& options)
{
    Budget budget;
    budget.options = options;
    return budget;
}

std::optional<Level> Check::Worst() const
{
    return std::nullopt;
}

Check CheckConfig(const Config& config, const BudgetOptions& options)
{
    Check check;
    check.budget = BudgetOf(config, options);
    return check;
}

} // namespace LineCheck
