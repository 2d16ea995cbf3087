#include <profiles/readback.h>

#include <protocol/modbus.h>
#include <protocol/modbusrtu.h>

#include <algorithm>

namespace Profiles {

using namespace Device;

namespace {

Exchange ReadBlock(Link& link, std::uint8_t address, RegisterSpan span, RegisterImage& image)
{
    Exchange exchange = link.Transact(Rtu::ReadRequest(address, span.start, span.count));
    if (exchange.outcome != Exchange::Outcome::Reply)
        return exchange;
    const std::vector<std::uint16_t> values = Rtu::RegistersOf(exchange.frame);
    // Registers past the end of the image are dropped.
    for (std::size_t i = 0; i < values.size() && span.start + i < image.size(); ++i)
        image[span.start + i] = values[i];
    return exchange;
}

} // namespace

ReadOutcome ReadRegisters(Link& link, std::uint8_t address, std::uint16_t start, std::uint16_t count, RegisterImage& image)
{
    const RegisterSpan whole{start, std::min(count, MODBUS_MAX_READ_REGISTERS)};
    ReadOutcome outcome;
    outcome.exchange = ReadBlock(link, address, whole, image);
    if (outcome.Done())
        return outcome;
    outcome.failed = whole;
    const auto spans = WindowReads(whole.start, whole.count);
    // When the range is itself a single window frame, falling back would only send the same
    // request again.
    const bool windowFrame = spans.size() == 1 && spans.front().start == whole.start && spans.front().count == whole.count;
    // Only a refusal says the read was too long; a switch that does not answer would not answer 34 frames either.
    if (windowFrame || outcome.exchange.outcome != Exchange::Outcome::Exception)
        return outcome;
    outcome.fellBack = true;
    for (const RegisterSpan& span : spans) {
        outcome.exchange = ReadBlock(link, address, span, image);
        // Set before the check so that an early return names this span.
        outcome.failed = span;
        if (!outcome.Done())
            return outcome;
    }
    return outcome;
}

ReadOutcome ReadSwitch(Link& link, std::uint8_t address, Config& config)
{
    RegisterImage image{};
    const ReadOutcome outcome = ReadRegisters(link, address, 0, RegisterCount, image);
    // Also runs after a failed read, and replaces whatever config held before.
    config = DecodeImage(image);
    return outcome;
}

} // namespace Profiles
