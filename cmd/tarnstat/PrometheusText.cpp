/*
 * Builds one growing text: gauge() writes a family's header lines and remembers its name, and each
 * sample() writes a line under that name through append(), so a gauge() call has to come before
 * the first sample.
 */
#include "PrometheusText.h"

#include <charconv>
#include <cmath>

namespace tarnstat {

std::string PrometheusText::escapeLabelValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string PrometheusText::escapeHelp(const std::string& help) {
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

void PrometheusText::gauge(const std::string& name, const std::string& help) {
  family_ = name;
  text_ += "# HELP " + name + " " + escapeHelp(help) + "\n";
  text_ += "# TYPE " + name + " gauge\n";
}

void PrometheusText::sample(const Labels& labels, int64_t value) {
  append(labels, std::to_string(value));
}

void PrometheusText::sample(const Labels& labels, double value) {
  // to_chars would spell these "nan" and "inf", which are not the format's own spellings.
  if (std::isnan(value)) return append(labels, "NaN");
  if (std::isinf(value)) return append(labels, value > 0 ? "+Inf" : "-Inf");
  char number[32];
  // Gives the shortest digits that read back as the same double, whatever the locale: 2.5 gives
  // "2.5". A double needs at most 24 characters this way.
  const auto result = std::to_chars(number, number + sizeof number, value);
  append(labels, std::string(number, result.ptr));
}

void PrometheusText::append(const Labels& labels, const std::string& value) {
  text_ += family_;
  if (!labels.empty()) {
    text_ += "{";
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) text_ += ",";
      text_ += labels[i].first + "=\"" + escapeLabelValue(labels[i].second) + "\"";
    }
    text_ += "}";
  }
  text_ += " " + value + "\n";
}

}  // namespace tarnstat
