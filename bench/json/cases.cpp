#include <fstream>
#include <sstream>

#include "bench_cases.hpp"

namespace windlass::bench {

Case generated_case();

std::vector<Case> cases() {
    std::vector<Case> all;
    all.push_back(generated_case());
    return all;
}

}  // namespace windlass::bench
