/*
 * Runs the registered cases of the chosen kind one after another and turns what each records into
 * an "ok" or "FAIL" line. The checks and the main loop share two lists: the open contexts, which
 * prefix a failure's text, and the failures, whose emptiness decides the case.
 */
#include "tests/windows/Runner.h"

#include <cstdio>
#include <exception>

namespace kelpra::wintest {
namespace {

std::vector<std::string> contexts;
std::vector<std::string> failures;

}  // namespace

// The table is built on the first call, so registrars in other files can add to it during static
// initialisation, whatever the order of the files.
std::vector<TestCase>& testCases() {
    static std::vector<TestCase> cases;
    return cases;
}

void fail(const std::string& message) {
    std::string where;
    for (const std::string& context : contexts) where += context + ": ";
    failures.push_back(where + message);
}

Context::Context(std::string what) { contexts.push_back(std::move(what)); }

Context::~Context() { contexts.pop_back(); }

}  // namespace kelpra::wintest

int main(int argc, char** argv) {
    using namespace kelpra::wintest;
    const bool lab = argc == 2 && std::string(argv[1]) == "--lab";
    if (argc > 2 || (argc == 2 && !lab)) {
        std::fprintf(stderr, "usage: kelpra_windows_test.exe [--lab]\n");
        return 2;
    }
    int passed = 0;
    int failed = 0;
    for (const TestCase& test : testCases()) {
        if (test.lab != lab)
            continue;
        failures.clear();
        contexts.clear();
        try {
            // Nothing to record here: require has noted the failure before it throws.
            test.run();
        } catch (const CaseAborted&) {
        } catch (const std::exception& e) {
            fail(std::string("exception: ") + e.what());
        }
        if (failures.empty()) {
            ++passed;
            std::printf("ok   %s\n", test.name.c_str());
        } else {
            ++failed;
            std::printf("FAIL %s\n", test.name.c_str());
            for (const std::string& failure : failures) std::printf("     %s\n", failure.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // A run that matched no case exits with 1 too.
    return failed == 0 && passed > 0 ? 0 : 1;
}
