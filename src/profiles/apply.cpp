#include <profiles/apply.h>

namespace Profiles {

using namespace Device;

namespace {

// What the switch already holds needs no write; what must be written must be a value it may be sent.
bool FindUnwritable(ApplyReport& report)
{
    for (const PlannedWrite& write : report.plan)
        for (const Change& change : write.changes)
            if (std::string why = Unwritable(SettingOf(change.id), change.to); !why.empty()) {
                report.unwritable = change;
                report.unwritableReason = std::move(why);
                return true;
            }
    return false;
}

// Writes the plan frame by frame; false when a frame failed or a stop request came first.
bool WriteAll(Link& link, ApplyReport& report, const ApplySteps& steps)
{
    if (steps.writing)
        steps.writing();
    for (std::size_t i = 0; i < report.plan.size(); ++i) {
        if (PComm::StopFlagSet(steps.stop)) {
            report.failed = Exchange{};
            report.failed.outcome = Exchange::Outcome::Interrupted;
            return false;
        }
        const Exchange exchange = link.Transact(report.plan[i].request);
        if (exchange.outcome != Exchange::Outcome::Reply) {
            // The frame that failed may have reached the switch without its acknowledgement coming back.
            report.sent = i + 1;
            report.failed = exchange;
            return false;
        }
        report.confirmed = report.sent = i + 1;
        if (steps.written)
            steps.written(report.plan[i]);
    }
    return true;
}

} // namespace

ApplyReport Apply(Link& link, const Config& current, const Config& wanted, std::uint8_t address, const ApplySteps& steps)
{
    ApplyReport report;
    report.plan = PlanApply(current, wanted, address);
    if (FindUnwritable(report)) {
        report.end = ApplyReport::End::Refused;
        return report;
    }
    if (report.plan.empty() || steps.dryRun) {
        report.end = report.plan.empty() ? ApplyReport::End::Unchanged : ApplyReport::End::DryRun;
        return report;
    }
    if (!WriteAll(link, report, steps)) {
        report.end = ApplyReport::End::Stopped;
        return report;
    }
    // Read back: a switch that acknowledges a write it did not keep is found here, not by the next run.
    if (steps.readBack) {
        RegisterImage image{};
        report.readBack = ReadRegisters(link, address, steps.readBack->start, steps.readBack->count, image);
        report.after = DecodeImage(image);
    } else {
        report.readBack = ReadSwitch(link, address, report.after);
    }
    if (!report.readBack.Done()) {
        report.end = ApplyReport::End::NotReadBack;
        return report;
    }
    report.mismatches = Differences(report.after, wanted);
    report.end = report.mismatches.empty() ? ApplyReport::End::Verified : ApplyReport::End::Mismatched;
    return report;
}

ApplyReport ReadAndApply(Link& link, const Config& wanted, std::uint8_t address, const ApplySteps& steps)
{
    Config before;
    const ReadOutcome read = ReadSwitch(link, address, before);
    ApplyReport report;
    if (!read.Done()) {
        report.end = ApplyReport::End::NotRead;
    } else if (steps.proceed && !steps.proceed(before)) {
        report.plan = PlanApply(before, wanted, address);
        report.end = ApplyReport::End::Declined;
    } else {
        report = Apply(link, before, wanted, address, steps);
    }
    report.readBefore = read;
    report.before = std::move(before);
    return report;
}

} // namespace Profiles
