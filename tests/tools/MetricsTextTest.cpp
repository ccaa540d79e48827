// The Prometheus text writer: family framing, escapes, values and the names it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tools/monitor/MetricsText.h"

namespace kelpra::tool {
namespace {

// Output follows the order in which families were declared, not the order of the samples, so both
// `kelpra_a` samples print together although one of `kelpra_b_total` came between them. Within a
// family the samples keep their call order.
TEST(MetricsText, FamiliesKeepTheirSamplesTogetherInDeclarationOrder) {
    MetricsText text;
    text.family("kelpra_a", MetricType::kGauge, "First.");
    text.family("kelpra_b_total", MetricType::kCounter, "Second.");
    text.sample("kelpra_a", {{"controller", "0"}}, 1);
    text.sample("kelpra_b_total", {}, 7);
    text.family("kelpra_a", MetricType::kGauge, "First.");  // again: nothing new
    text.sample("kelpra_a", {{"controller", "1"}}, 0);
    EXPECT_EQ(text.render(),
              "# HELP kelpra_a First.\n"
              "# TYPE kelpra_a gauge\n"
              "kelpra_a{controller=\"0\"} 1\n"
              "kelpra_a{controller=\"1\"} 0\n"
              "# HELP kelpra_b_total Second.\n"
              "# TYPE kelpra_b_total counter\n"
              "kelpra_b_total 7\n");
}

// A series is its name together with its labels. The second value for device 1 is dropped without
// an error, while device 2 is a series of its own.
TEST(MetricsText, ASeriesSampledTwiceKeepsItsFirstValue) {
    MetricsText text;
    text.family("m", MetricType::kGauge, "h");
    text.sample("m", {{"device", "1"}}, 1);
    text.sample("m", {{"device", "1"}}, 2);
    text.sample("m", {{"device", "2"}}, 3);
    EXPECT_EQ(text.render(), "# HELP m h\n# TYPE m gauge\nm{device=\"1\"} 1\nm{device=\"2\"} 3\n");
}

TEST(MetricsText, HelpEscapesBackslashAndLineFeedOnly) {
    MetricsText text;
    // Quotes stay as they are in help text, unlike in label values, where `escapeLabelValue`
    // escapes them too.
    text.family("m", MetricType::kGauge, "a \\ b\nc \"d\"");
    EXPECT_EQ(text.render(), "# HELP m a \\\\ b\\nc \"d\"\n# TYPE m gauge\n");
}

struct EscapeCase {
    std::string raw;
    std::string escaped;
};

class LabelEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(LabelEscapes, AreThoseOfTheFormat) { EXPECT_EQ(escapeLabelValue(GetParam().raw), GetParam().escaped); }

// Trailing spaces and valid UTF-8 pass unchanged. Each byte that is not part of a valid sequence
// becomes one U+FFFD: the truncated pair E2 82 gives two, and the encoded surrogate ED A0 80 gives
// three. In "x\xC8y" only C8 is replaced; the y after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Values, LabelEscapes,
    ::testing::Values(EscapeCase{"VEXA    ", "VEXA    "}, EscapeCase{"a\"b", "a\\\"b"}, EscapeCase{"a\\b", "a\\\\b"},
                      EscapeCase{"a\nb", "a\\nb"}, EscapeCase{"caf\xC3\xA9", "caf\xC3\xA9"},
                      // A byte from the driver that is not UTF-8, a truncated sequence, an overlong form.
                      EscapeCase{"x\xC8y", "x\xEF\xBF\xBDy"}, EscapeCase{"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));

TEST(MetricsText, ValuesPrintShortestAndSpecialValuesByName) {
    EXPECT_EQ(metricValue(0), "0");
    // A large whole number must print all its digits and not switch to an exponent.
    EXPECT_EQ(metricValue(36703911936.0), "36703911936");
    EXPECT_EQ(metricValue(0.25), "0.25");
    EXPECT_EQ(metricValue(-1), "-1");
    EXPECT_EQ(metricValue(std::nan("")), "NaN");
    EXPECT_EQ(metricValue(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(metricValue(-std::numeric_limits<double>::infinity()), "-Inf");
}

TEST(MetricsText, RefusesNamesOutsideTheRules) {
    MetricsText text;
    EXPECT_THROW(text.family("0abc", MetricType::kGauge, ""), std::logic_error);
    EXPECT_THROW(text.family("a-b", MetricType::kGauge, ""), std::logic_error);
    EXPECT_THROW(text.family("", MetricType::kGauge, ""), std::logic_error);
    // Colons are allowed in a metric name, but the last check refuses one in a label name.
    text.family("ok:name_1", MetricType::kGauge, "");
    // Declaring a family again is harmless only with the same type; a different type for a known
    // name throws.
    EXPECT_THROW(text.family("ok:name_1", MetricType::kCounter, ""), std::logic_error);
    // A family has to be declared before its first sample, since the sample alone gives no type or
    // help text.
    EXPECT_THROW(text.sample("undeclared", {}, 1), std::logic_error);
    // Label names that begin with two underscores are reserved by Prometheus for its own use.
    EXPECT_THROW(text.sample("ok:name_1", {{"__reserved", "x"}}, 1), std::logic_error);
    EXPECT_THROW(text.sample("ok:name_1", {{"a:b", "x"}}, 1), std::logic_error);
}

}  // namespace
}  // namespace kelpra::tool
