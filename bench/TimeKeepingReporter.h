// A console reporter that also keeps each run's CPU time, so a benchmark
// program can print its ratios against the alternative after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TimeKeepingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the run; it
        // comes after the repetitions, so it replaces them.
        for (const Run& run : runs)
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
    }

    // The ratio a / b of two runs' times, or false when either is missing.
    bool Ratio(const std::string& a, const std::string& b, double& ratio, double& timeA, double& timeB) const
    {
        const auto ours = times.find(a);
        const auto theirs = times.find(b);
        if (ours == times.end() || theirs == times.end() || theirs->second <= 0.0)
            return false;
        timeA = ours->second;
        timeB = theirs->second;
        ratio = timeA / timeB;
        return true;
    }

    // One measured pair and its goal, as the program's summary lists them.
    struct GoalPair
    {
        const char* label;
        const char* ours;
        const char* theirs;
        double goal;
    };

    // Prints the title, then a line per pair that ran: ratio, goal, times.
    template <size_t N>
    void PrintPairs(const char* title, const GoalPair (&pairs)[N]) const
    {
        std::printf("\n%s\n", title);
        for (const GoalPair& pair : pairs)
        {
            double ratio = 0.0, ours = 0.0, theirs = 0.0;
            if (Ratio(pair.ours, pair.theirs, ratio, ours, theirs))
                std::printf("  %s: %.2fx (goal %.1fx; %.0f ns vs %.0f ns)\n", pair.label, ratio, pair.goal, ours, theirs);
        }
    }

private:
    std::map<std::string, double> times;
};
