#pragma once
// The Prometheus text exposition format, as the node exporter's textfile collector reads it:
// each metric family once, with its HELP and TYPE lines, then its samples; label values and
// help texts escaped as the format says.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnstat {

class PrometheusText {
 public:
  using Labels = std::vector<std::pair<std::string, std::string>>;

  // Starts a family of gauges; the samples added next belong to it.
  void gauge(const std::string& name, const std::string& help);
  void sample(const Labels& labels, int64_t value);
  void sample(const Labels& labels, double value);

  const std::string& text() const { return text_; }

  // A label value with backslash, double quote and line feed escaped.
  static std::string escapeLabelValue(const std::string& value);
  // A help text with backslash and line feed escaped.
  static std::string escapeHelp(const std::string& help);

 private:
  void append(const Labels& labels, const std::string& value);

  std::string family_;
  std::string text_;
};

}  // namespace tarnstat
