#include "tools/simdevice/SimEvents.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 3600;
constexpr int64_t kMinute = 60;

void PutU32(Bytes& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The record's first eight bytes; `kind` holds bit 12 (analog) or bit 13 (position).
Bytes Head(const EventSpec& e, uint16_t kind) {
  Bytes r(kEventRecordSize, 0);
  const uint16_t word = static_cast<uint16_t>((e.code & 0x0FFF) | kind | (e.isNew ? 0x8000 : 0));
  r[0] = static_cast<uint8_t>(word);
  r[1] = static_cast<uint8_t>(word >> 8);
  const unsigned zone = e.zone >= 1 && e.zone <= 0xFFF ? static_cast<unsigned>(e.zone - 1) : 0xFFF;
  const unsigned area = e.area >= 1 && e.area <= 16 ? static_cast<unsigned>(e.area - 1) : 0;
  const uint16_t zoneArea = static_cast<uint16_t>(zone | area << 12);
  r[2] = static_cast<uint8_t>(zoneArea);
  r[3] = static_cast<uint8_t>(zoneArea >> 8);
  PutU32(r, 4, static_cast<uint32_t>(e.time));
  return r;
}

// A small deterministic generator (the same log on every machine).
class Dice {
 public:
  explicit Dice(unsigned seed) : s_(seed * 2654435761u + 12345u) {}
  unsigned Next() {
    s_ = s_ * 1103515245u + 12345u;
    return (s_ >> 8) & 0xFFFFFF;
  }
  // 0 .. n-1
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<unsigned>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  unsigned s_;
};

}  // namespace

Bytes EventRecord(const EventSpec& e) {
  Bytes r = Head(e, 0);
  r[8] = static_cast<uint8_t>(e.account >> 8);  // four hex digits, the first pair first
  r[9] = static_cast<uint8_t>(e.account);
  return r;
}

Bytes AnalogRecord(const EventSpec& e, uint32_t raw0, uint32_t raw1) {
  Bytes r = Head(e, 0x1000);
  PutU32(r, 8, raw0);
  PutU32(r, 12, raw1);
  return r;
}

Bytes PositionRecord(const EventSpec& e, float latitude, float longitude) {
  Bytes r = Head(e, 0x2000);
  uint32_t bits = 0;
  std::memcpy(&bits, &latitude, sizeof bits);
  PutU32(r, 8, bits);
  std::memcpy(&bits, &longitude, sizeof bits);
  PutU32(r, 12, bits);
  return r;
}

std::vector<Bytes> SampleLog(int count, int64_t end, uint16_t account, unsigned seed) {
  struct Timed {
    int64_t time;
    Bytes record;
  };
  std::vector<Timed> log;
  Dice dice(seed);
  // Whole days back from the one that holds `end`; events at or after `end` are left out.
  const int64_t lastMidnight = end - ((end % kDay) + kDay) % kDay;
  auto add = [&](bool isNew, uint16_t code, int zone, int area, int64_t at) {
    if (at >= end) return;
    EventSpec e{isNew, code, zone, area, at, account};
    log.push_back({at, EventRecord(e)});
  };
  for (int64_t day = lastMidnight; static_cast<int>(log.size()) < count; day -= kDay) {
    // The daily test report in the small hours.
    add(true, 0x602, 0, 1, day + 2 * kHour + dice.Below(300));
    // Staff open in the morning and close in the evening; the stock room (area 2) on some days.
    const int user = 1 + dice.Below(4);
    const int64_t open = day + 7 * kHour + 20 * kMinute + dice.Below(40 * static_cast<int>(kMinute));
    const int64_t close = day + 18 * kHour + 30 * kMinute + dice.Below(90 * static_cast<int>(kMinute));
    add(true, 0x401, user, 1, open);
    add(false, 0x401, user, 1, close);
    if (dice.OneIn(2)) {
      add(true, 0x401, user, 2, open + 5 * kMinute);
      add(false, 0x401, user, 2, close - 5 * kMinute);
    }
    // A zone left bypassed overnight (a window that does not close well).
    if (dice.OneIn(8)) {
      const int zone = 9 + dice.Below(4);
      add(true, 0x570, zone, 1, close - 2 * kMinute);
      add(false, 0x570, zone, 1, open + kDay - 3 * kMinute);
    }
    // A burglary alarm in the night, restored a few minutes later.
    if (dice.OneIn(3)) {
      const int zone = 1 + dice.Below(8);
      const int64_t at = day + 22 * kHour + dice.Below(6 * static_cast<int>(kHour));
      add(true, 0x130, zone, 1, at);
      add(false, 0x130, zone, 1, at + 2 * kMinute + dice.Below(600));
      // The siren relay follows the alarm.
      add(true, 0x320, 1, 1, at + 1);
      add(false, 0x320, 1, 1, at + 3 * kMinute);
    }
    if (dice.OneIn(12)) {
      const int64_t at = day + 10 * kHour + dice.Below(8 * static_cast<int>(kHour));
      add(true, 0x110, 12, 1, at);
      add(false, 0x110, 12, 1, at + 15 * kMinute);
    }
    if (dice.OneIn(25)) add(true, 0x120, user, 1, day + 11 * kHour + dice.Below(6 * static_cast<int>(kHour)));
    // Mains failures of an hour or more; a battery that runs low after a long one.
    if (dice.OneIn(6)) {
      const int64_t at = day + dice.Below(20 * static_cast<int>(kHour));
      const int64_t back = at + kHour + dice.Below(4 * static_cast<int>(kHour));
      add(true, 0x301, 0, 1, at);
      add(false, 0x301, 0, 1, back);
      if (dice.OneIn(3)) {
        add(true, 0x302, 0, 1, back - 10 * kMinute);
        add(false, 0x302, 0, 1, back + 2 * kHour);
      }
    }
    // The receiver did not acknowledge for a while.
    if (dice.OneIn(7)) {
      const int64_t at = day + dice.Below(22 * static_cast<int>(kHour));
      add(true, 0x350, 0, 1, at);
      add(false, 0x350, 0, 1, at + 10 * kMinute + dice.Below(50 * static_cast<int>(kMinute)));
    }
    if (dice.OneIn(15)) {
      const int64_t at = day + dice.Below(20 * static_cast<int>(kHour));
      add(true, 0x200, 13, 1, at);
      add(false, 0x200, 13, 1, at + 30 * kMinute);
    }
    // The temperature and humidity probe reports at noon; a tracker reports its position.
    const int64_t noon = day + 12 * kHour + dice.Below(60);
    if (noon < end) {
      EventSpec probe{true, 0x60A, 14, 1, noon, account};
      log.push_back({noon, AnalogRecord(probe, 180 + static_cast<uint32_t>(dice.Below(80)),
                                        400 + static_cast<uint32_t>(dice.Below(250)))});
    }
    if (dice.OneIn(10)) {
      const int64_t at = day + 15 * kHour + dice.Below(3600);
      if (at < end) {
        EventSpec fix{true, 0x6E0, 0, 1, at, account};
        log.push_back({at, PositionRecord(fix, 41.3851f + static_cast<float>(dice.Below(100)) / 10000.0f,
                                          2.1734f + static_cast<float>(dice.Below(100)) / 10000.0f)});
      }
    }
  }
  std::stable_sort(log.begin(), log.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
  // The newest `count`, oldest first.
  const size_t skip = log.size() > static_cast<size_t>(std::max(count, 0)) ? log.size() - static_cast<size_t>(count) : 0;
  std::vector<Bytes> out;
  out.reserve(log.size() - skip);
  for (size_t i = skip; i < log.size(); ++i) out.push_back(std::move(log[i].record));
  return out;
}

}  // namespace sim
