#pragma once
// One apply: the read of what the switch holds, the frames that make it hold a configuration, the values
// it may not be sent (then nothing is sent), the writes frame by frame (what was confirmed, what went out
// without its acknowledgement, what was not written when they stop), and the read back that verifies
// them. kt540ctl's apply and set, the whole-switch window's write and the site window's write all carry it
// out and only say what it came to.

#include <profiles/link.h>
#include <profiles/plan.h>
#include <profiles/readback.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Profiles {

struct ApplyReport
{
    enum class End {
        NotRead,     // the read before the writes failed: nothing was sent
        Declined,    // the caller's proceed step said no once the switch was read: nothing was sent
        Refused,     // a planned value may not be sent to the switch: nothing was sent
        Unchanged,   // the switch holds every value already: nothing to write
        DryRun,      // planned only, as asked
        Stopped,     // a frame failed or a stop request came before one: the writes ended there
        NotReadBack, // everything was written, but the read back failed
        Mismatched,  // read back, and the switch holds other values than were written
        Verified,    // written, read back and found as written
    };
    End end = End::Unchanged;
    ReadOutcome readBefore;           // with ReadAndApply: the read of what the switch held
    Device::Config before;            // ... and what it found (as far as it came)
    std::vector<PlannedWrite> plan;
    std::optional<Change> unwritable; // with Refused: the first planned change the switch may not be sent
    std::string unwritableReason;     // ... and why (kt540ctl's English)
    std::size_t confirmed = 0;        // frames written and acknowledged, in plan order
    std::size_t sent = 0;             // ... and the one after them that went out without its acknowledgement
    Exchange failed;                  // with Stopped: the exchange that ended the writes (Interrupted before a frame)
    ReadOutcome readBack;             // after every frame was confirmed
    Device::Config after;             // what the read back found (as far as it came; with a span, only its registers mean anything)
    std::vector<Change> mismatches;   // with Mismatched: what the switch holds instead (from) of what was written

    bool ReadBack() const { return end == End::NotReadBack || end == End::Mismatched || end == End::Verified; }
    // Stopped by a stop request that came before a frame was sent.
    bool StoppedBeforeFrame() const { return end == End::Stopped && sent == confirmed; }
};

struct ApplySteps
{
    bool dryRun = false;                                // plan and check only
    const volatile std::sig_atomic_t* stop = nullptr;   // asked before each frame
    std::function<void()> writing;                      // before the first frame goes out
    std::function<void(const PlannedWrite&)> written;   // as each frame is acknowledged
    // What the read back reads: the whole switch, or these registers only (a write of one setting).
    std::optional<RegisterSpan> readBack;
    // ReadAndApply: asked once the switch is read, before anything is planned or sent (a check of what the
    // switch will hold, say); false ends the apply there with nothing sent (Declined).
    std::function<bool(const Device::Config& current)> proceed;
};

// Makes the switch behind `link` hold `wanted`, given what it holds now (`current`).
ApplyReport Apply(Link& link, const Device::Config& current, const Device::Config& wanted, std::uint8_t address,
                  const ApplySteps& steps = {});

// Reads the switch behind `link` and makes it hold `wanted`: what it holds decides what is written.
// NotRead when that read failed (then nothing was sent), else what Apply came to.
ApplyReport ReadAndApply(Link& link, const Device::Config& wanted, std::uint8_t address, const ApplySteps& steps = {});

// The names of the frames [from, to) of a plan, joined by `separator`; `none` when there are none.
template <typename Text, typename Name>
Text FamilyList(const std::vector<PlannedWrite>& plan, std::size_t from, std::size_t to, const Name& name, const Text& none,
                const Text& separator)
{
    if (from >= to)
        return none;
    Text text;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            text += separator;
        text += name(plan[i]);
    }
    return text;
}

} // namespace Profiles
