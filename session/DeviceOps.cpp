/*
 * Does the arithmetic around device transfers without any device access: splitting reads into
 * requests, checksumming and hashing images, locating records in ring buffers and assembling
 * replies. The free functions keep nothing between calls; MemBlockTracker alone remembers which
 * bytes of a block have arrived. Counts and positions are clamped or rejected before they are used
 * as indexes, but callers supply buffers of the stated size.
 */
#include "session/DeviceOps.h"

#include <wolfssl/options.h>
#include <wolfssl/wolfcrypt/sha256.h>

#include <algorithm>
#include <cstring>

namespace devops {

// Reading stops at the first character that is no hex digit, so "1F0G2" gives 0x1F0 and "0x10"
// gives 0. Beyond eight digits only the last eight remain.
uint32_t HexAddress(const std::string& text) {
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

std::vector<GroupPiece> PlanGroup(int keys, int stride, int limit) {
  std::vector<GroupPiece> out;
  if (keys < 1 || stride < 1 || limit < 1) return out;
  // Widened before multiplying, so a huge product is rejected instead of overflowing int.
  if (static_cast<long long>(keys) * stride > kGroupImageMax) return out;
  // As many whole slots as a request holds; a slot wider than a request gets one of its own.
  const int perRequest = std::max(1, limit / stride);
  for (int k = 0; k < keys; k += perRequest) {
    GroupPiece p;
    p.firstKey = k;
    p.keyCount = std::min(perRequest, keys - k);
    p.offset = k * stride;
    // The cut matters only for a slot wider than a request: stride 150 and limit 100 give 100
    // bytes at 0, 150 and so on.
    p.length = std::min(limit, p.keyCount * stride);
    out.push_back(p);
  }
  return out;
}

uint16_t SectorSignature(const unsigned char* bytes, size_t n, bool wordWise) {
  uint32_t sum = 0;
  ImageSignatures(bytes, n, wordWise, nullptr, 0, &sum);
  return static_cast<uint16_t>(sum & 0xFFFF);
}

int ImageSignatures(const unsigned char* bytes, size_t n, bool wordWise, uint16_t* sigs, int maxSigs,
                    uint32_t* sum) {
  uint32_t total = 0;
  int sectors = 0;
  for (size_t start = 0; start < n; start += kSectorBytes) {
    const size_t end = std::min(n, start + static_cast<size_t>(kSectorBytes));
    uint32_t s = 0;
    if (wordWise) {
      for (size_t i = start; i < end; i += 2) {
        // Each pair adds its little-endian word plus both bytes: 01 02 adds 513 + 3 = 516. An odd
        // last byte is paired with 0.
        const uint32_t lo = bytes[i];
        const uint32_t hi = i + 1 < end ? bytes[i + 1] : 0;
        s += lo + 256 * hi + lo + hi;
      }
    } else {
      for (size_t i = start; i < end; ++i) s += bytes[i];
    }
    // The total covers every sector, including those beyond maxSigs whose signatures are not
    // stored.
    total += s;
    if (sigs && sectors < maxSigs) sigs[sectors] = static_cast<uint16_t>(s & 0xFFFF);
    ++sectors;
  }
  if (sum) *sum = total;
  return std::min(sectors, std::max(maxSigs, 0));
}

std::string ImageHash(const unsigned char* bytes, size_t n) {
  wc_Sha256 sha;
  unsigned char digest[WC_SHA256_DIGEST_SIZE] = {};
  bool ok = wc_InitSha256(&sha) == 0;
  // Fed in pieces: the update takes a 32-bit length.
  for (size_t at = 0; ok && at < n; at += 1u << 20) {
    const size_t piece = std::min(n - at, static_cast<size_t>(1u << 20));
    ok = wc_Sha256Update(&sha, bytes + at, static_cast<word32>(piece)) == 0;
  }
  ok = ok && wc_Sha256Final(&sha, digest) == 0;
  wc_Sha256Free(&sha);
  if (!ok) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

RingRuns EventRuns(int r, int w, int capacity) {
  RingRuns runs;
  if (capacity < 1 || r < 0 || w < 0 || r >= capacity || w >= capacity) return runs;
  runs.start = r;
  // Example: capacity 10, r 7 and w 3 give 3 records from 7, then 3 from index 0. Equal indexes
  // mean an empty ring.
  if (r > w) {
    runs.firstCount = capacity - r;
    runs.secondCount = w;
  } else {
    runs.firstCount = w - r;
  }
  return runs;
}

int LastRecordsStart(int h, int w, int capacity) {
  if (capacity < 1) return 0;
  h = std::max(0, std::min(h, capacity));
  // Example: the last 5 records before w 2 in a ring of 10 start at 7. The modulo turns a full
  // ring with w 0 into start 0 rather than capacity.
  if (h > w) return (capacity - (h - w)) % capacity;
  return w - h;
}

int MemBlockTracker::Place(uint32_t address, const unsigned char* data, int n, unsigned char* dest) {
  const uint32_t size = static_cast<uint32_t>(got_.size());
  const uint32_t pos = address - base_;  // below the block wraps far beyond its end
  if (pos >= size || n < 0) return -1;
  if (n == 0) return static_cast<int>(pos);
  // Bytes reaching past the end of the block are dropped.
  const uint32_t count = std::min(static_cast<uint32_t>(n), size - pos);
  for (uint32_t i = 0; i < count; ++i) {
    dest[pos + i] = data[i];
    // A repeated byte overwrites the data but is counted once, so missing_ reaches 0 only when
    // every position has arrived.
    if (!got_[pos + i]) {
      got_[pos + i] = true;
      --missing_;
    }
  }
  return static_cast<int>(pos + count);
}

int MemBlockTracker::Prefix() const {
  if (missing_ == 0) return Size();
  return static_cast<int>(std::find(got_.begin(), got_.end(), false) - got_.begin());
}

int TakeSignatures(const unsigned char* payload, int len, uint16_t* sigs, int have, int want) {
  if (!payload || !sigs || have < 0) return have < 0 ? 0 : have;
  // Low byte first: 34 12 becomes 0x1234. An odd last byte is ignored.
  for (int i = 0; i + 1 < len && have < want; i += 2)
    sigs[have++] = static_cast<uint16_t>(payload[i] | payload[i + 1] << 8);
  return have;
}

int AppendBounded(unsigned char* buffer, int count, int capacity, const unsigned char* payload, int len) {
  if (!buffer || !payload || len <= 0 || count < 0 || count >= capacity) return count;
  // What does not fit is dropped: 20 bytes arriving at count 90 of 100 add 10.
  const int take = std::min(len, capacity - count);
  std::memcpy(buffer + count, payload, static_cast<size_t>(take));
  return count + take;
}

}  // namespace devops
