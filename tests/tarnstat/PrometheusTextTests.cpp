/*
 * Checks the Prometheus text exposition built by tarnstat::PrometheusText. A call to gauge writes
 * the HELP and TYPE lines and sets the name that the following sample calls use, so gauge has to
 * come first. Expected outputs are compared whole, which also pins the order of families, samples
 * and labels and the newline at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PrometheusText.h"

namespace {

using tarnstat::PrometheusText;

TEST(PrometheusTextTests, FamiliesWithHelpTypeAndSamples) {
  PrometheusText text;
  text.gauge("tarn_component_healthy", "Whether it is OK.");
  // The int64_t values are printed as plain integers, so a timestamp such as 1700000000 keeps all
  // its digits and gets no exponent.
  text.sample({{"location", "SB3/P1"}, {"type", "processor"}}, int64_t{1});
  text.sample({{"location", "CP0"}, {"type", "centerplane"}}, int64_t{0});
  text.gauge("tarn_scan_duration_seconds", "How long it took.");
  // Without labels the braces are left out as well. 0.125 is exact in binary, so its text does not
  // depend on rounding.
  text.sample({}, 0.125);
  text.gauge("tarn_scan_timestamp_seconds", "When.");
  text.sample({}, int64_t{1700000000});
  EXPECT_EQ(text.text(),
            "# HELP tarn_component_healthy Whether it is OK.\n"
            "# TYPE tarn_component_healthy gauge\n"
            "tarn_component_healthy{location=\"SB3/P1\",type=\"processor\"} 1\n"
            "tarn_component_healthy{location=\"CP0\",type=\"centerplane\"} 0\n"
            "# HELP tarn_scan_duration_seconds How long it took.\n"
            "# TYPE tarn_scan_duration_seconds gauge\n"
            "tarn_scan_duration_seconds 0.125\n"
            "# HELP tarn_scan_timestamp_seconds When.\n"
            "# TYPE tarn_scan_timestamp_seconds gauge\n"
            "tarn_scan_timestamp_seconds 1700000000\n");
}

TEST(PrometheusTextTests, EscapesAsTheFormatSays) {
  // Label values stand in quotes, so their quotes are escaped along with backslash and newline.
  // Help text is not quoted and keeps its quotes. A tab passes through as it is.
  EXPECT_EQ(PrometheusText::escapeLabelValue("a\\b\"c\nd\te"), "a\\\\b\\\"c\\nd\te");
  EXPECT_EQ(PrometheusText::escapeHelp("a\\b\"c\nd"), "a\\\\b\"c\\nd");

  PrometheusText text;
  text.gauge("m", "line one\nline two");
  text.sample({{"l", "say \"hi\"\n"}}, int64_t{-3});
  EXPECT_EQ(text.text(),
            "# HELP m line one\\nline two\n"
            "# TYPE m gauge\n"
            "m{l=\"say \\\"hi\\\"\\n\"} -3\n");
}

TEST(PrometheusTextTests, FloatsAsTheFormatSpellsThem) {
  PrometheusText text;
  text.gauge("m", "h");
  text.sample({}, 1e-7);
  // Printed with 16 digits, enough to read back as the same double; 17 digits would give
  // 0.33333333333333331.
  text.sample({}, 1.0 / 3);
  text.sample({}, NAN);
  text.sample({}, INFINITY);
  text.sample({}, -INFINITY);
  EXPECT_EQ(text.text(),
            "# HELP m h\n# TYPE m gauge\n"
            "m 1e-07\nm 0.3333333333333333\nm NaN\nm +Inf\nm -Inf\n");
}

}  // namespace
