// The RFC 2217 client over any stream from a server, cut anywhere, with requests between the pieces.
// The first byte seeds the cuts and the requests; the rest is the server's stream. Invariants: no more data
// out than bytes in; negotiation answers never more than the bytes received (RFC 1143: one three-byte
// answer at most per three-byte request); no more answers awaited than asked; a subnegotiation held within
// its cap; the refusals only of awaited settings; the same stream in one piece gives the same data and
// the same answers; and after it, the negotiation still answers exactly as RFC 1143 says (no answer to a
// request in the state it asks for).
#include <network/rfc2217.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    std::uint32_t seed = bytes[0] * 2654435761u + 1;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const char* stream = reinterpret_cast<const char*>(bytes + 1);
    const std::size_t length = size - 1;

    Rfc2217::Client client;
    std::string output = client.Start();
    const std::size_t started = output.size();
    std::size_t asked = 0;     // awaited answers asked for
    std::size_t forgotten = 0; // awaited answers dropped by ForgetAwaited
    std::size_t refused = 0;   // refusals taken
    std::string answers;       // negotiation answers taken
    std::string data;
    std::size_t received = 0;
    while (received < length) {
        const std::size_t piece = std::min<std::size_t>(length - received, 1 + next() % 24);
        const std::size_t before = data.size();
        client.Receive(stream + received, piece, data);
        received += piece;
        Check(data.size() - before <= piece);
        Check(client.Buffered() <= Rfc2217::MaxSubnegotiation);
        switch (next() % 16) {
        case 0:
            output += client.SetLine({next() % 4 == 0 ? 0xFFFFFFFFu : next(), static_cast<std::uint8_t>(5 + next() % 4),
                                      static_cast<Rfc2217::Parity>(1 + next() % 5), static_cast<Rfc2217::StopSize>(1 + next() % 3)});
            asked += 4;
            { // recorded in the order asked
                const std::vector<Rfc2217::Setting> awaited = client.AwaitedSettings();
                Check(awaited.size() >= 4 && awaited[awaited.size() - 4] == Rfc2217::Setting::BaudRate
                      && awaited.back() == Rfc2217::Setting::StopSize);
            }
            break;
        case 1:
            output += client.SetNoFlowControl();
            ++asked;
            break;
        case 2:
            output += client.SetDtr(next() % 2 == 0);
            output += client.SetRts(next() % 2 == 0);
            break;
        case 3:
            output += client.PurgeData(static_cast<Rfc2217::Purge>(1 + next() % 3));
            ++asked;
            break;
        case 4:
            forgotten += client.Pending();
            client.ForgetAwaited();
            break;
        case 5:
            answers += client.TakeOutput();
            break;
        case 6:
            for (const Rfc2217::Refusal& refusal : client.TakeRefusals()) {
                Check(refusal.asked != refusal.got && std::string(Rfc2217::SettingName(refusal.setting)) != "?");
                // Only a flow-control answer answers flow control: never DTR, RTS, BREAK or inbound flow.
                if (refusal.setting == Rfc2217::Setting::FlowControl)
                    Check(refusal.got <= 3 || (refusal.got >= 17 && refusal.got <= 19));
                ++refused;
            }
            break;
        default:
            break;
        }
        // Every awaited answer is still awaited, matched (refused or not) or forgotten.
        Check(client.Pending() + forgotten + refused <= asked);
        Check(client.AwaitedSettings().size() == client.Pending());
        Check(answers.size() <= received);
    }
    Check(data.size() <= length);
    answers += client.TakeOutput();
    Check(answers.size() <= length);
    Check(started == 15 && output.size() >= started);

    // The same stream in one piece, with no requests: the same data, the same answers (the requests change
    // no negotiation), owed by no more bytes than received.
    Rfc2217::Client whole;
    whole.Start();
    std::string wholeData;
    whole.Receive(stream, length, wholeData);
    Check(wholeData == data);
    const std::string wholeAnswers = whole.TakeOutput();
    Check(wholeAnswers == answers);
    Check(wholeAnswers.size() % 3 == 0);
    Check(whole.Pending() == 0);
    Check(whole.TakeRefusals().empty());
    Check(whole.ComPortState() == client.ComPortState() && whole.Binary() == client.Binary());

    // RFC 1143 from whatever state the stream left: every option turned off, twice, then asked for, twice.
    // Off: an answer only for the (at most five) sides that were on, then silence. On: one answer to each
    // of the 512 requests; asked again, silence for the five accepted (BINARY and SGA both ways, our
    // COM-PORT-OPTION), the same refusal for every other.
    std::string ignored;
    const std::string resync("\x00\xFF\xF0", 3); // from any parse state back to data (may end a negotiation)
    client.Receive(resync.data(), resync.size(), ignored);
    client.TakeOutput();
    ignored.clear();
    const auto all = [](std::uint8_t his, std::uint8_t ours) {
        std::string requests;
        for (int option = 0; option < 256; ++option)
            requests += {'\xFF', static_cast<char>(his), static_cast<char>(option),
                         '\xFF', static_cast<char>(ours), static_cast<char>(option)};
        return requests;
    };
    const std::string off = all(252, 254); // WONT, DONT
    const std::string on = all(251, 253);  // WILL, DO
    client.Receive(off.data(), off.size(), ignored);
    Check(client.TakeOutput().size() <= 5 * 3);
    client.Receive(off.data(), off.size(), ignored);
    Check(client.TakeOutput().empty());
    client.Receive(on.data(), on.size(), ignored);
    Check(client.TakeOutput().size() == 512 * 3);
    Check(client.Binary() && client.ComPortState() == Rfc2217::Client::ComPort::Accepted);
    client.Receive(on.data(), on.size(), ignored);
    Check(client.TakeOutput().size() == (512 - 5) * 3);
    Check(ignored.empty());
    return 0;
}
