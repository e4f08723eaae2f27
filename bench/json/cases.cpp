/*
 * Joins the generated document, the real ones and the hostile ones, in that order, into the one
 * list the benchmark walks.
 */
#include <fstream>
#include <sstream>

#include "bench_cases.hpp"

namespace windlass::bench {

Case generated_case();
std::vector<Case> real_cases();
std::vector<Case> hostile_cases();

std::vector<Case> cases() {
    std::vector<Case> all;
    all.push_back(generated_case());
    for (Case& c : real_cases())
        all.push_back(std::move(c));
    for (Case& c : hostile_cases())
        all.push_back(std::move(c));
    return all;
}

}  // namespace windlass::bench
