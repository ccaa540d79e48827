/*
 * Collects metrics and writes them in the Prometheus text format. A family must be declared before
 * samples can be added to it, and each sample is formatted at once and stored with its family.
 * Rendering therefore keeps a family's lines together, in order of declaration, however the calls
 * were mixed. Malformed names throw, being mistakes in the calling code, while label values are
 * data and are escaped or repaired instead.
 */
#include "tools/MetricsText.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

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

// Stricter than a metric name: no colon, and no leading double underscore, which Prometheus
// reserves for internal labels.
bool validLabelName(std::string_view name) {
    if (name.empty() || !isNameStart(name[0]) || name.starts_with("__"))
        return false;
    for (char c : name) {
        if (!isNameStart(c) && !isDigit(c))
            return false;
    }
    return true;
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8Length(std::string_view text) {
    // The text must not be empty, as the first byte is read unconditionally. The cast matters
    // where char is signed: 0xC3 would otherwise compare as negative.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80)
        return 1;
    size_t length = 0;
    // These limits apply to the second byte only, which is where overlong forms and surrogates
    // show. E0 80 80 fails because low is A0; ED A0 80, which would be U+D800, fails because high
    // is 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0)
            low = 0xA0;
        if (first == 0xED)
            high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0)
            low = 0x90;
        if (first == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the later bytes are read, since the sequence may be cut off at the end of
    // the text.
    if (text.size() < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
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
        const size_t length = utf8Length(value);
        if (length == 0) {
            // Puts U+FFFD in place of one byte and tries again at the next, so good text after a
            // bad byte survives: 61 FF 62 becomes a, U+FFFD, b.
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
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // Room enough for any double: the shortest form needs at most 24 characters, as in
    // -2.2250738585072014e-308.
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
        // Declaring a family again with the same type changes nothing, and the first help text
        // stays.
        if (known.type != type)
            throw std::logic_error("metric declared with two types: " + std::string(name));
        return;
    }
    families_.push_back(Family{std::string(name), type, std::string(help), {}, {}});
}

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
    // The key is the name with its labels but without the value, so the first sample of a series
    // wins and later ones are dropped. Labels in another order count as another series.
    if (!family.series.insert(line).second)
        return;
    line += ' ' + metricValue(value);
    family.samples.push_back(std::move(line));
}

// A family without samples still gets its HELP and TYPE lines.
std::string MetricsText::render() const {
    std::string out;
    for (const Family& family : families_) {
        out += "# HELP " + family.name + ' ' + escapeHelp(family.help) + '\n';
        out += "# TYPE " + family.name + ' ' + typeName(family.type) + '\n';
        for (const std::string& line : family.samples) out += line + '\n';
    }
    return out;
}

}  // namespace kelpra::tool
