// Small pieces of the session controller's device operations that need no device: how a
// consecutive parameter group is cut into requests, flash sector signatures, the event ring's read
// runs and the bookkeeping of a memory block whose answers arrive in any order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devops {

// The value of a hex address text (as the models and the tree hold them), read up to the first
// character that is not a hex digit.
uint32_t HexAddress(const std::string& text);

// Largest data length of one consecutive-group read.
constexpr int kGroupRequestMax = 128;
// Flash sectors and how many of them are signed at most.
constexpr int kSectorBytes = 4096;
constexpr int kMaxSectors = 256;

// One request of a consecutive group: `length` bytes of the group image from `offset`, holding the
// starts of keys `firstKey` .. firstKey + keyCount - 1.
struct GroupPiece {
  int offset = 0;
  int length = 0;
  int firstKey = 0;
  int keyCount = 0;
};

// The largest group image a model may describe; no device group comes near it.
constexpr long long kGroupImageMax = 1LL << 24;

// Cuts a group image of `keys` slots of `stride` bytes into read requests of at most `limit`
// bytes that each begin at a key slot. Of a slot wider than `limit` only its first piece is read:
// it starts the key and is at least as long as any key value. Empty for a bad stride, limit or
// key count, or an image beyond kGroupImageMax.
std::vector<GroupPiece> PlanGroup(int keys, int stride, int limit);

// 16-bit wrapping sum of one sector: byte-wise, or word-wise where each (lo, hi) pair adds
// lo + 256 hi + lo + hi and a last odd byte pairs with 0.
uint16_t SectorSignature(const unsigned char* bytes, size_t n, bool wordWise);
// Signatures of every sector of an image (the last one partial) into `sigs` (at most `maxSigs`
// entries, the rest of the image is not signed) and the image's sum by the same rule without the
// 16-bit wrap. Returns the number of sectors signed.
int ImageSignatures(const unsigned char* bytes, size_t n, bool wordWise, uint16_t* sigs, int maxSigs,
                    uint32_t* sum);

// Takes the little-endian 16-bit sector signatures of one answer into `sigs`, which holds `have`
// of the `want` expected: a last odd byte and whatever lies beyond `want` are dropped. Returns
// the new count.
int TakeSignatures(const unsigned char* payload, int len, uint16_t* sigs, int have, int want);

// Appends one answer's payload to a caller's buffer holding `count` of `capacity` bytes; what
// does not fit is dropped. Returns the new count.
int AppendBounded(unsigned char* buffer, int count, int capacity, const unsigned char* payload, int len);

// SHA-256 of an image as 64 lower-case hex digits: what an interrupted flash write is resumed by.
std::string ImageHash(const unsigned char* bytes, size_t n);

// The records to read from an event ring: from `start` `firstCount` records, then from slot 0
// `secondCount` records.
struct RingRuns {
  int start = 0;
  int firstCount = 0;
  int secondCount = 0;
  int Total() const { return firstCount + secondCount; }
};
// Runs from the next read index `r` up to the device's write index `w` in a ring of `capacity`.
// Indexes outside the ring give no runs.
RingRuns EventRuns(int r, int w, int capacity);
// The read index that leaves the last `h` records before `w` (h at most the capacity).
int LastRecordsStart(int h, int w, int capacity);

// A memory block read into a caller's buffer by answers that carry their own address and may
// arrive in any order. Bytes outside the block are dropped; the block is complete only when every
// byte arrived.
class MemBlockTracker {
 public:
  MemBlockTracker(uint32_t base, int size) : base_(base), got_(size > 0 ? static_cast<size_t>(size) : 0, false) {}
  // Copies the answer's bytes into dest at (address - base); returns the position after the last
  // byte placed, or -1 when nothing of the answer lies inside the block.
  int Place(uint32_t address, const unsigned char* data, int n, unsigned char* dest);
  bool Complete() const { return !got_.empty() && missing_ == 0; }
  // Bytes from the block's start that arrived without a gap.
  int Prefix() const;
  int Missing() const { return static_cast<int>(missing_); }
  int Size() const { return static_cast<int>(got_.size()); }

 private:
  uint32_t base_;
  std::vector<bool> got_;
  size_t missing_ = got_.size();
};

}  // namespace devops
