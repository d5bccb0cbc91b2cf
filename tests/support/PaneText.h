// The log pane as plain text, for tests that read what the frame logger wrote: every line the
// logger hands over, ended by "\n".
#pragma once

#include <string>
#include <vector>

#include "link/Logger.h"

class PaneText : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override {
    for (const LogLine& l : lines) text += std::string(l.Text().utf8_str()) + "\n";
  }
  void RemoveFront(size_t) override {}
  // How often `what` stands in the text.
  int Count(const std::string& what) const {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  std::string text;
};
