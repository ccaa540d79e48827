// The Prometheus text exposition format (version 0.0.4): metric families with their HELP and
// TYPE lines, samples with labels, the escapes the format asks for.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelpra::tool {

using MetricLabels = std::vector<std::pair<std::string, std::string>>;

enum class MetricType { kGauge, kCounter };

// Collects samples family by family and renders them with every family's samples together,
// as the format requires, in the order the families were first declared.
class MetricsText {
public:
    // Declares a family; declaring it again with the same type adds nothing. Names follow
    // Prometheus' rules ([a-zA-Z_:][a-zA-Z0-9_:]*); a name that does not, or a second
    // declaration with another type, is a fault of the caller (std::logic_error).
    void family(std::string_view name, MetricType type, std::string_view help);

    // One sample of a declared family. Label names follow [a-zA-Z_][a-zA-Z0-9_]* and do not
    // start with "__"; label values may hold any text (escaped, invalid UTF-8 replaced). A
    // series sampled again keeps its first value: a scraper refuses an exposition that holds
    // one series twice.
    void sample(std::string_view name, const MetricLabels& labels, double value);

    std::string render() const;

private:
    struct Family {
        std::string name;
        MetricType type;
        std::string help;
        std::vector<std::string> samples;  // rendered lines without their line end
        std::set<std::string> series;      // name and labels of each sample
    };
    Family& find(std::string_view name);

    std::vector<Family> families_;
};

// A sample value as the format writes it: integers without a fraction, "NaN", "+Inf", "-Inf".
std::string metricValue(double value);

// A label value with backslash, double quote and line feed escaped and every byte sequence
// that is not UTF-8 replaced by U+FFFD.
std::string escapeLabelValue(std::string_view value);

}  // namespace kelpra::tool
