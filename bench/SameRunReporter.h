// The console reporter every benchmark with a goal uses: it prints the runs as
// the console does, keeps each run's times, and at the end lets the program
// print its ratios against the reference measured in the same run, so that a
// loaded machine changes both sides alike.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class SameRunReporter : public benchmark::ConsoleReporter {
public:
    SameRunReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            Times& t = mTimes[r.benchmark_name()];
            t.real.push_back(r.GetAdjustedRealTime());
            t.cpu.push_back(r.GetAdjustedCPUTime());
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (same run):\n");
        printRatios();
    }

protected:
    virtual void printRatios() = 0;

    // Mean time per iteration over the repetitions of one benchmark, as the
    // reporter names it ("BM_Name/arg/real_time"); 0 when it did not run.
    double realTime(const std::string& name) const { return mean(name, &Times::real); }
    double cpuTime(const std::string& name) const { return mean(name, &Times::cpu); }
    double medianRealTime(const std::string& name) const {
        auto it = mTimes.find(name);
        if (it == mTimes.end() || it->second.real.empty()) return 0.0;
        std::vector<double> v = it->second.real;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    // ours / reference in real time, or -1 when either did not run.
    double ratio(const std::string& ours, const std::string& reference) const {
        const double a = realTime(ours), b = realTime(reference);
        return a <= 0 || b <= 0 ? -1.0 : a / b;
    }

    // The same in CPU time, for work whose wall time a loaded machine blurs.
    double cpuRatio(const std::string& ours, const std::string& reference) const {
        const double a = cpuTime(ours), b = cpuTime(reference);
        return a <= 0 || b <= 0 ? -1.0 : a / b;
    }

    // One line per ratio: what, the ratio, the goal and whether it was met.
    static void printAtMost(const std::string& what, double value, double goal) {
        printLine(what, value, "<=", goal, value >= 0 && value <= goal);
    }
    static void printAtLeast(const std::string& what, double value, double goal) {
        printLine(what, value, ">=", goal, value >= goal);
    }

    // A ratio reported without a goal.
    static void printReported(const std::string& what, double value) {
        if (value < 0)
            std::printf("  %-56s    (not run)\n", what.c_str());
        else
            std::printf("  %-56s %7.2f  (reported)\n", what.c_str(), value);
    }

private:
    struct Times {
        std::vector<double> real;
        std::vector<double> cpu;
    };

    double mean(const std::string& name, std::vector<double> Times::*which) const {
        auto it = mTimes.find(name);
        if (it == mTimes.end() || (it->second.*which).empty()) return 0.0;
        double sum = 0;
        for (double t : it->second.*which) sum += t;
        return sum / static_cast<double>((it->second.*which).size());
    }

    static void printLine(const std::string& what, double value, const char* relation, double goal, bool met) {
        if (value < 0) {
            std::printf("  %-56s    (not run)\n", what.c_str());
            return;
        }
        std::printf("  %-56s %7.2f  goal %s %.2f  %s\n", what.c_str(), value, relation, goal, met ? "met" : "MISSED");
    }

    std::map<std::string, Times> mTimes;
};
