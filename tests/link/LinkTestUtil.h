// Helpers shared by the transport tests.
#pragma once

#include <unistd.h>

#include <string>

#include "link/Connection.h"

// Reads what the link has received, giving the far end a moment (real time, not a timed check).
inline std::string Drain(CConnection& c, size_t want) {
  std::string got;
  unsigned char buf[256];
  for (int i = 0; i < 400 && got.size() < want; ++i) {
    int n = c.ReceiveData(buf, sizeof buf);
    if (n > 0)
      got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    else
      ::usleep(5000);
  }
  return got;
}

// Reads once bytes come or the link reports itself broken (real time, bounded): the last result of
// ReceiveData, 0 when nothing came at all.
inline int ReadOrBreak(CConnection& c, unsigned char* buf, int max) {
  int n = 0;
  for (int i = 0; i < 400 && (n = c.ReceiveData(buf, max)) == 0; ++i) ::usleep(5000);
  return n;
}
