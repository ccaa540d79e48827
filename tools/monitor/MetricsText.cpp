/*
 * Builds a Prometheus text exposition in memory, checking names and escaping texts on the way. A
 * family has to be declared before it is sampled; each sample is then looked up by name, rendered
 * to a finished line at once and stored with its family. Rendering only joins those lines under
 * their HELP and TYPE headers, so samples may arrive interleaved and still come out grouped.
 * Misuse by the caller throws std::logic_error, while odd label values and repeated series are
 * absorbed.
 */
#include "tools/monitor/MetricsText.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "lib/Utf8.h"

namespace kelpra::tool {
namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool validMetricName(std::string_view name) {
    if (name.empty() || !(isNameStart(name[0]) || name[0] == ':'))
        return false;
    for (char c : name) {
        if (!isNameStart(c) && !isDigit(c) && c != ':')
            return false;
    }
    return true;
}

bool validLabelName(std::string_view name) {
    // Prometheus reserves label names that begin with two underscores for its own use.
    if (name.empty() || !isNameStart(name[0]) || name.starts_with("__"))
        return false;
    for (char c : name) {
        if (!isNameStart(c) && !isDigit(c))
            return false;
    }
    return true;
}

// HELP texts escape backslash and line feed only.
std::string escapeHelp(std::string_view help) {
    std::string out;
    for (char c : help) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

const char* typeName(MetricType type) { return type == MetricType::kCounter ? "counter" : "gauge"; }

}  // namespace

std::string escapeLabelValue(std::string_view value) {
    std::string out;
    while (!value.empty()) {
        const size_t length = utf8::sequenceLength(reinterpret_cast<const unsigned char*>(value.data()), value.size());
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            value.remove_prefix(1);
            continue;
        }
        if (value[0] == '\\')
            out += "\\\\";
        else if (value[0] == '"')
            out += "\\\"";
        else if (value[0] == '\n')
            out += "\\n";
        else
            out.append(value.substr(0, length));
        value.remove_prefix(length);
    }
    return out;
}

std::string metricValue(double value) {
    // to_chars would spell these "nan" and "inf", so they are handled before it.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the conversion cannot run out of room.
    char text[32];
    // The shortest text that reads back as the same double; whole numbers print as such.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void MetricsText::family(std::string_view name, MetricType type, std::string_view help) {
    if (!validMetricName(name))
        throw std::logic_error("not a metric name: " + std::string(name));
    for (const Family& known : families_) {
        if (known.name != name)
            continue;
        // With the same type the first declaration stands, and a different help text given later
        // is ignored.
        if (known.type != type)
            throw std::logic_error("metric declared with two types: " + std::string(name));
        return;
    }
    families_.push_back(Family{std::string(name), type, std::string(help), {}, {}});
}

// The reference points into `families_`, so it must not be kept across a call to family(), which
// may move the elements.
MetricsText::Family& MetricsText::find(std::string_view name) {
    for (Family& known : families_) {
        if (known.name == name)
            return known;
    }
    throw std::logic_error("sample of an undeclared metric: " + std::string(name));
}

void MetricsText::sample(std::string_view name, const MetricLabels& labels, double value) {
    Family& family = find(name);
    std::string line = family.name;
    if (!labels.empty()) {
        line += '{';
        for (size_t i = 0; i < labels.size(); ++i) {
            if (!validLabelName(labels[i].first))
                throw std::logic_error("not a label name: " + labels[i].first);
            if (i > 0)
                line += ',';
            line += labels[i].first + "=\"" + escapeLabelValue(labels[i].second) + '"';
        }
        line += '}';
    }
    // At this point the line holds name and labels but no value, which makes it the key of the
    // series: x{disk="1"} sampled with 3 and then 5 keeps 3. Label order is part of the key, so
    // the same labels in another order count as a second series.
    if (!family.series.insert(line).second)
        return;
    line += ' ' + metricValue(value);
    family.samples.push_back(std::move(line));
}

std::string MetricsText::render() const {
    std::string out;
    // A family without samples still prints its two header lines.
    for (const Family& family : families_) {
        out += "# HELP " + family.name + ' ' + escapeHelp(family.help) + '\n';
        out += "# TYPE " + family.name + ' ' + typeName(family.type) + '\n';
        for (const std::string& line : family.samples) out += line + '\n';
    }
    return out;
}

}  // namespace kelpra::tool
