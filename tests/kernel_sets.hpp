// Every kernel set this build has that this processor runs, for the tests that
// hold each against the definitions a byte at a time, in one binary.
#pragma once

#include "kernels/kernels.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The sets that run here, narrowest first. The first call says on standard
// output which sets of the processor family are not run, and why.
inline const std::vector<const Kernels*>& runnable_kernels()
{
    static const std::vector<const Kernels*> runnable = [] {
        std::vector<const Kernels*> sets;
        std::string run, not_run;
        for (std::string_view name : family_kernels()) {
            const Kernels* built = nullptr;
            for (const Kernels* set : built_kernels())
                if (set->name == name)
                    built = set;
            if (built != nullptr && built->runs_here()) {
                sets.push_back(built);
                run += " " + std::string(name);
            } else {
                not_run += " " + std::string(name) + (built ? " (this processor lacks it)" : " (not built)");
            }
        }
        std::printf("kernel sets run:%s; not run:%s\n", run.c_str(), not_run.empty() ? " none" : not_run.c_str());
        return sets;
    }();
    return runnable;
}

// Runs `check` once with each runnable set in use, its failures naming the
// set; the set chosen at start is in use again after.
template <class Check>
void for_each_kernel_set(Check check)
{
    const Kernels* const chosen = running_kernels;
    for (const Kernels* set : runnable_kernels()) {
        use_kernels(*set);
        SCOPED_TRACE("kernel set " + std::string(set->name));
        check();
    }
    use_kernels(*chosen);
}
