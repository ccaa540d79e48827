// The test runner of the Windows test programs: a table of named cases, each run in turn,
// failures collected with the context they happened in, and one summary line at the end
// ("N passed, N failed"). The program exits with 0 only when every case passed. With --lab it
// runs the lab's cases alone, else every other case.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kelpra::wintest {

struct TestCase {
    std::string name;
    std::function<void()> run;
    // Needs the lab's driver: run only with --lab, in a session that has it loaded.
    bool lab = false;
};

// The cases of the program, added by each test file's registrar.
std::vector<TestCase>& testCases();

struct RegisterTests {
    explicit RegisterTests(std::function<void(std::vector<TestCase>&)> add) { add(testCases()); }
};

// Records a failure of the running case, with the open contexts.
void fail(const std::string& message);

// Names what the checks in its scope are about, in every failure they record.
class Context {
public:
    explicit Context(std::string what);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// Thrown to end a case whose further checks would make no sense.
struct CaseAborted {};

template <typename A, typename B>
bool expectEqual(const A& actual, const B& expected, const std::string& what) {
    if (actual == expected)
        return true;
    std::ostringstream message;
    message << what << ": " << actual << ", expected " << expected;
    fail(message.str());
    return false;
}

inline bool expectTrue(bool condition, const std::string& what) {
    if (!condition)
        fail(what);
    return condition;
}

// Like expectTrue, and ends the case when the condition does not hold.
inline void require(bool condition, const std::string& what) {
    if (!expectTrue(condition, what))
        throw CaseAborted{};
}

}  // namespace kelpra::wintest
