// The virtual switch's request handling over any line traffic: bytes cut into frames by the frame
// assembler on a hand-driven clock, line settings and power cycles changed on the way, faults chosen by
// the input. Every reply must be a sane Modbus RTU answer: at most 256 bytes, addressed as the request
// was, with a valid CRC (an invalid one when the bad-CRC fault is on), sent only on a matching line and in
// setup mode; the register file keeps only values its map allows.
//
// Input: three header bytes (faults, address, fault size), then operations until the input ends:
//   0 n bytes...        raw bytes onto the line
//   1 n bytes...        bytes with their CRC appended onto the line
//   2 t                 time passes (t ms, or (t & 0x7F) * 64 ms when the top bit is set); frames are taken
//   3 l i               line settings (rate, data bits, parity, echo; input rate)
//   4                   power cycle
//   5 n bytes... d      a frame handed over directly, with d bytes counted as dropped
//   6 f r q v...        a well-formed request with its CRC: f % 3 picks read, write one, write several,
//                       f's top bit the switch's own address instead of 0
#include <sim/frameassembler.h>
#include <sim/registermap.h>
#include <sim/virtualswitch.h>

#include <protocol/framecodec.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Module1::ByteArray;

constexpr std::size_t MaxModbusFrame = 256;
constexpr std::size_t ShortestReply = 5; // an exception: address, function, code, CRC
constexpr std::uint32_t Rates[] = {9600, 19200, 1200, 115200, 300, 4800, 38400, 57600};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Expect(bool condition, const char* what)
{
    if (!condition)
        Fail(what);
}

class ManualClock final : public Sim::Clock
{
public:
    std::uint64_t NowMs() const override { return now; }
    std::uint64_t now = 100000;
};

class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Done() const { return m_at >= m_size; }
    std::uint8_t Next() { return Done() ? 0 : m_data[m_at++]; }
    ByteArray Take(std::size_t count)
    {
        ByteArray bytes;
        while (bytes.size() < count && !Done())
            bytes.push_back(Next());
        return bytes;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

Sim::SwitchConfig ConfigOf(Input& in)
{
    const std::uint8_t flags = in.Next();
    const std::uint8_t address = in.Next();
    const std::uint8_t size = in.Next();
    Sim::SwitchConfig config;
    config.startInSetup = flags & 0x01;
    config.faults.badCrc = flags & 0x02;
    config.faults.silent = flags & 0x04;
    config.faults.splitMs = flags & 0x08 ? 400 : 0;
    config.faults.delayMs = flags & 0x10 ? 50 : 0;
    config.faults.noise = flags & 0x20 ? 1u + size % 64 : 0;
    config.faults.flood = flags & 0x40 ? 1u + size * 16u : 0;
    config.rate = flags & 0x80 ? 19200 : 9600;
    config.address = static_cast<std::uint8_t>(1 + address % 247);
    config.seed = size;
    return config;
}

bool LineMatches(const Sim::LineSettings& line, const Sim::SwitchConfig& config)
{
    return !line.echo && (line.inputRate == 0 || line.inputRate == line.rate) && line.rate == config.rate
        && line.dataBits == 8 && line.parity == Sim::LineSettings::Parity::None;
}

// The register file holds only what a write may store there, besides the power-up values.
void CheckRegisters(const Sim::Registers& registers, const Sim::Registers& powerUp)
{
    for (std::size_t reg = 0; reg < registers.size(); ++reg) {
        const auto slot = Sim::SlotAt(static_cast<std::uint16_t>(reg));
        if (!slot || slot->field->write != Sim::WriteRule::Stored) {
            Expect(registers[reg] == powerUp[reg], "a reserved, read-only or enter-setup register changed");
            continue;
        }
        if (slot->field->kind == Sim::ValueKind::Index)
            Expect(registers[reg] < slot->field->texts.size() || registers[reg] == powerUp[reg],
                   "a list register holds a value outside its list");
    }
}

class Harness
{
public:
    explicit Harness(const Sim::SwitchConfig& config)
        : m_config(config)
        , m_switch(config, m_clock, Sim::PowerUpRegisters())
        , m_assembler(Sim::FrameAssembler::SilenceForRate(config.rate))
        , m_floodPending(config.faults.flood > 0)
    {
        m_line.rate = config.rate;
        PowerUp();
    }

    void Run(Input& in)
    {
        while (!in.Done()) {
            switch (in.Next() % 7) {
            case 0:
                Feed(in.Take(in.Next()));
                break;
            case 1:
                Feed(WithCrc(in.Take(in.Next() % 64)));
                break;
            case 2:
                Elapse(in.Next());
                break;
            case 3:
                SetLine(in.Next(), in.Next());
                break;
            case 4:
                PowerUp();
                break;
            case 5: {
                ByteArray bytes = in.Take(in.Next());
                Handle({std::move(bytes), in.Next()});
                break;
            }
            case 6:
                Feed(Request(in));
                break;
            }
        }
        Elapse(0xFF);
    }

private:
    static ByteArray WithCrc(ByteArray bytes)
    {
        Module1::AppendCRC(bytes);
        return bytes;
    }

    ByteArray Request(Input& in)
    {
        const std::uint8_t pick = in.Next();
        const std::uint8_t address = pick & 0x80 ? m_config.address : 0;
        const std::uint8_t reg = in.Next();
        const std::uint8_t quantity = in.Next(); // the value's high byte for a write of one register
        switch (pick % 3) {
        case 0:
            return WithCrc({address, 0x03, 0x00, reg, 0x00, quantity});
        case 1:
            return WithCrc({address, 0x06, 0x00, reg, quantity, in.Next()});
        default: {
            ByteArray bytes{address, 0x10, 0x00, reg, 0x00, quantity, static_cast<std::uint8_t>(2 * quantity)};
            const ByteArray values = in.Take(2u * quantity);
            bytes.insert(bytes.end(), values.begin(), values.end());
            return WithCrc(bytes);
        }
        }
    }

    void Feed(const ByteArray& bytes)
    {
        m_fedSinceTake += bytes.size();
        m_assembler.Feed(bytes.data(), bytes.size(), m_clock.now);
    }

    void Elapse(std::uint8_t code)
    {
        m_clock.now += code & 0x80 ? (code & 0x7Fu) * 64u : code;
        while (auto frame = m_assembler.Take(m_clock.now)) {
            Expect(frame->bytes.size() <= Sim::FrameAssembler::MaxFrameBytes, "the assembler kept too many bytes");
            Expect(frame->bytes.size() + frame->dropped == m_fedSinceTake, "the assembler lost count of bytes");
            m_fedSinceTake = 0;
            Handle(*frame);
        }
        Expect(!m_assembler.DueAtMs() || *m_assembler.DueAtMs() > m_clock.now, "a due frame was not taken");
        for (const Sim::LogEntry& entry : m_switch.Tick())
            Expect(!entry.text.empty(), "an empty log line");
    }

    void SetLine(std::uint8_t settings, std::uint8_t input)
    {
        m_line.rate = Rates[settings & 7];
        m_line.dataBits = 5 + ((settings >> 3) & 3);
        m_line.parity = static_cast<Sim::LineSettings::Parity>((settings >> 5) % 3);
        m_line.echo = settings & 0x80;
        m_line.inputRate = input & 1 ? Rates[(input >> 1) & 7] : 0;
        m_line.stopBits = input & 0x10 ? 1 : 2;
    }

    void PowerUp()
    {
        for (const Sim::LogEntry& entry : m_switch.PowerUp())
            Expect(!entry.text.empty(), "an empty log line");
    }

    void Handle(const Sim::ReceivedFrame& frame)
    {
        const Sim::Outcome outcome = m_switch.HandleReceived(frame, m_line);
        for (const Sim::LogEntry& entry : outcome.log)
            Expect(!entry.text.empty(), "an empty log line");
        CheckReplies(outcome.replies);
        CheckRegisters(m_switch.RegisterFile(), m_powerUp);
    }

    void CheckReplies(const std::vector<Sim::Transmission>& replies)
    {
        const Sim::Faults& faults = m_config.faults;
        if (replies.empty())
            return;
        Expect(!faults.silent, "a silent switch answered");
        Expect(LineMatches(m_line, m_config), "an answer on a line whose settings differ from the switch's");
        Expect(m_switch.InSetupMode(), "an answer outside setup mode");

        std::size_t i = 0;
        while (i < replies.size()) {
            if (m_floodPending) {
                Expect(replies[i].bytes.size() == faults.flood, "the flood has the wrong size");
                Expect(replies[i].afterMs == faults.delayMs, "the flood came at the wrong time");
                m_floodPending = false;
                ++i;
                continue;
            }
            ByteArray reply = replies[i].bytes;
            Expect(replies[i].afterMs == faults.delayMs, "a reply came at the wrong time");
            ++i;
            if (faults.splitMs > 0) {
                Expect(i < replies.size(), "a split reply lost its second part");
                Expect(replies[i].afterMs == faults.splitMs, "the second part came at the wrong time");
                reply.insert(reply.end(), replies[i].bytes.begin(), replies[i].bytes.end());
                ++i;
            }
            CheckReply(reply);
            if (faults.noise > 0) {
                Expect(i < replies.size(), "the noise after a reply is missing");
                Expect(replies[i].bytes.size() == faults.noise && replies[i].afterMs == 0, "the noise is wrong");
                ++i;
            }
        }
    }

    void CheckReply(const ByteArray& reply)
    {
        Expect(reply.size() >= ShortestReply && reply.size() <= MaxModbusFrame, "a reply of impossible length");
        const bool crcValid = Module1::CheckCRC(reply, static_cast<int>(reply.size()));
        Expect(crcValid != m_config.faults.badCrc, m_config.faults.badCrc ? "a corrupted CRC checks" : "a bad CRC");
        Expect(reply[0] == 0 || reply[0] == m_config.address, "a reply to another address");
        const std::uint8_t function = reply[1];
        if (function & 0x80) {
            Expect(reply.size() == ShortestReply, "an exception reply of the wrong length");
            Expect(reply[2] >= 1 && reply[2] <= 3, "an unknown exception code");
        } else if (function == 0x03) {
            Expect(reply[2] > 0 && reply.size() == 5u + reply[2], "a read reply whose byte count is wrong");
        } else {
            Expect((function == 0x06 || function == 0x10) && reply.size() == 8, "a write reply of the wrong form");
        }
    }

    Sim::SwitchConfig m_config;
    ManualClock m_clock;
    Sim::VirtualSwitch m_switch;
    Sim::FrameAssembler m_assembler;
    Sim::LineSettings m_line;
    const Sim::Registers m_powerUp = Sim::PowerUpRegisters();
    std::size_t m_fedSinceTake = 0;
    bool m_floodPending;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const Sim::SwitchConfig config = ConfigOf(in);
    Harness harness(config);
    harness.Run(in);

    // Requests back to back are cut into pieces that together are the whole frame again.
    const ByteArray whole(data, data + size);
    std::size_t total = 0;
    for (const ByteArray& piece : Sim::SplitRequests(whole)) {
        Expect(!piece.empty(), "an empty piece of a frame");
        total += piece.size();
    }
    Expect(total == whole.size(), "cutting a frame lost or added bytes");
    return 0;
}
