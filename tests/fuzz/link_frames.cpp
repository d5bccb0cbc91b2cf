// Random bytes through the receive path of the device link: frame assembly, the codec's check
// (deciphering, CRC, lengths), relay envelopes, the ACK built from what was accepted and the
// frame logger at its most verbose level. A frame built from the same bytes must read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "link/FrameAssembler.h"
#include "link/Logger.h"
#include "link/QLAP.h"

namespace {

class NullSink : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override { count += lines.size(); }
  void RemoveFront(size_t) override {}
  size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  ++data;
  --size;

  static NullSink sink;
  CLogger logger;
  logger.SetSink(&sink);
  logger.SetLevel(options & 0x80 ? 4 : 3);

  CQLAP codec;
  codec.SetAesKey(options & 0x40 ? "0123456789ABCDEF" : "");
  CFrameAssembler assembler(options & 0x20);
  const size_t step = (options & 0x0F) + 1;
  for (size_t off = 0; off < size; off += step) {
    const size_t n = size - off < step ? size - off : step;
    assembler.Feed(data + off, static_cast<int>(n), [&](CFrameAssembler::Piece kind, unsigned char* p, int len) {
      if (kind != CFrameAssembler::Piece::Frame) {
        logger.MostraChar('?');
        logger.MostraTrama(p, len);
        return;
      }
      const int r = codec.ProcessQLAPRx(p, len);
      logger.MostraChar(r < 0 ? 'c' : '<');
      logger.MostraTrama(p, len);
      if (r < 0) return;
      if (r > len - 16) __builtin_trap();  // a payload must lie inside the frame
      if (CQLAP::GetTQLAPFr(p) == FT_RELAY && len > 16) codec.ProcessQLAPRx(p + 16, len - 16);
      if (codec.NeedAck()) {
        if (codec.QLAPAck(6) != qlap::kAckLen) __builtin_trap();
        logger.MostraTrama(codec.GetAckBuff(), qlap::kAckLen);
      }
    });
  }
  logger.Flush();

  // Build a frame from the input and read it back with the same key.
  if (size >= 2) {
    const unsigned char flags = data[0];
    const int len = static_cast<int>(size - 1) > 600 ? 600 : static_cast<int>(size - 1);
    CQLAP tx, rx;
    tx.SetAesKey("k");
    rx.SetAesKey("k");
    tx.FormatHeader(flags, data[1] & 0x0F, 0, "");
    const bool fits = tx.AddBlock(0xFF, data + 1, len);
    unsigned char frame[qlap::kMaxFrame];
    const int total = tx.CloseFr(frame);
    if (fits != (len <= qlap::kMaxPayload)) __builtin_trap();
    if (!fits) {
      if (total != 0) __builtin_trap();
    } else {
      if (total > qlap::kMaxFrame) __builtin_trap();
      tx.UpdateTry(2, total, frame);
      if (rx.ProcessQLAPRx(frame, total) != len) __builtin_trap();
    }
  }
  return 0;
}
