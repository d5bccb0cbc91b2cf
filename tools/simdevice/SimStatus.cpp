#include "tools/simdevice/SimStatus.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "tools/simdevice/SimEvents.h"

namespace sim {

namespace {

constexpr int kZoneRecord = 12;
constexpr int kOutputRecord = 8;
constexpr int kAreaRecord = 4;

}  // namespace

SimStatus::SimStatus(SimDevice& device, SimCommands& commands, const StatusLayout& layout)
    : device_(device), commands_(commands), layout_(layout) {
  sys_[kEthernet] = 2;  // no Ethernet indication until one is set
  // The records take the command set's present state at once, and follow it from then on.
  device_.Locked([this] {
    WriteSystem();
    OnState();
  });
  commands_.SetStateListener([this] { device_.Locked([this] { OnState(); }); });
  device_.SetCommandExtension([this](const std::string& line) {
    std::string reply = Command(line);
    return reply.empty() ? commands_.Command(line) : reply;
  });
}

SimStatus::~SimStatus() {
  // Under the device's lock: a request being answered may be about to call the listener.
  device_.Locked([this] { commands_.SetStateListener(nullptr); });
  SimCommands* c = &commands_;
  device_.SetCommandExtension([c](const std::string& line) { return c->Command(line); });
}

std::string SimStatus::Command(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  auto num = [&](long& v, int base) { return NextNumber(in, v, base); };
  long a = 0, b = 0;
  if (cmd == "panel" && num(a, 16) && a >= 0 && a <= 0xFF) {
    SetPanelState(static_cast<uint8_t>(a));
    return "OK";
  }
  if (cmd == "coverage" && num(a, 10) && a >= 0 && a <= 0xFF) {
    SetCoverage(static_cast<uint8_t>(a));
    return "OK";
  }
  if (cmd == "comm" && num(a, 16) && a >= 0 && a <= 0xFF) {
    SetCommPaths(static_cast<uint8_t>(a));
    return "OK";
  }
  if (cmd == "eth" && num(a, 10) && a >= 0 && a <= 0xFF) {
    SetEthernet(static_cast<uint8_t>(a));
    return "OK";
  }
  if ((cmd == "area" || cmd == "zone" || cmd == "output") && num(a, 10) && num(b, 16) && b >= 0 && b <= 0xFF) {
    if (cmd == "area") commands_.SetArea(static_cast<int>(a), static_cast<uint8_t>(b));
    else if (cmd == "zone") commands_.SetZone(static_cast<int>(a), static_cast<uint8_t>(b));
    else commands_.SetOutput(static_cast<int>(a), static_cast<uint8_t>(b));
    return "OK";
  }
  if (cmd == "events" && num(a, 10) && a >= 0 && a <= 100000) {
    for (const Bytes& r : SampleLog(static_cast<int>(a), Now(), 0x1234))
      if (!AppendEvent(r)) return "ERR outside the flash image";
    return "OK " + std::to_string(WriteIndex());
  }
  if (cmd == "event") {
    std::string hex;
    std::getline(in, hex);
    Bytes r;
    if (!FromHex(hex, r) || r.size() != static_cast<size_t>(kEventRecordSize)) return "ERR 16 record bytes";
    return AppendEvent(r) ? "OK " + std::to_string(WriteIndex()) : "ERR outside the flash image";
  }
  return "";
}

void SimStatus::WriteSystem() {
  sys_[kWriteIndex] = static_cast<uint8_t>(writeIndex_);
  sys_[kWriteIndex + 1] = static_cast<uint8_t>(writeIndex_ >> 8);
  sys_[kWriteIndex + 2] = static_cast<uint8_t>(writeIndex_ >> 16);
  sys_[kWriteIndex + 3] = static_cast<uint8_t>(writeIndex_ >> 24);
  device_.WriteRam(layout_.system, Bytes(sys_, sys_ + kSysSize));
}

void SimStatus::SetSys(int offset, uint8_t value) {
  device_.Locked([&] {
    sys_[offset] = value;
    WriteSystem();
  });
}

void SimStatus::SetPanelState(uint8_t bits) { SetSys(kPanel, bits); }
void SimStatus::SetCoverage(uint8_t percent) { SetSys(kCoverage, percent); }
void SimStatus::SetCommPaths(uint8_t bits) { SetSys(kComm, bits); }
void SimStatus::SetEthernet(uint8_t state) { SetSys(kEthernet, state); }

void SimStatus::SetClock(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  device_.Locked([&] {
    sys_[kClock] = static_cast<uint8_t>(local.tm_hour);
    sys_[kClock + 1] = static_cast<uint8_t>(local.tm_min);
    sys_[kClock + 2] = static_cast<uint8_t>(local.tm_sec);
    sys_[kClock + 3] = static_cast<uint8_t>(local.tm_mday);
    sys_[kClock + 4] = static_cast<uint8_t>(local.tm_mon + 1);
    sys_[kClock + 5] = static_cast<uint8_t>(local.tm_year % 100);
    WriteSystem();
  });
}

Bytes SimStatus::SystemBlock() const {
  Bytes out;
  device_.Locked([&] { out.assign(sys_, sys_ + kSysSize); });
  return out;
}

bool SimStatus::AppendEvent(const Bytes& record) {
  bool ok = false;
  device_.Locked([&] { ok = Append(record); });
  return ok;
}

bool SimStatus::Append(const Bytes& record) {
  if (record.size() != static_cast<size_t>(kEventRecordSize) || layout_.ringCapacity < 1) return false;
  const uint32_t at = layout_.ring + static_cast<uint32_t>(writeIndex_) * kEventRecordSize;
  if (!device_.WriteFlash(at, record)) return false;
  writeIndex_ = (writeIndex_ + 1) % layout_.ringCapacity;
  WriteSystem();
  return true;
}

int SimStatus::WriteIndex() const {
  int index = 0;
  device_.Locked([&] { index = writeIndex_; });
  return index;
}

void SimStatus::SetEventClock(int64_t time) {
  device_.Locked([&] { eventClock_ = time; });
}

int64_t SimStatus::Now() const {
  return eventClock_ >= 0 ? eventClock_ : static_cast<int64_t>(std::time(nullptr));
}

void SimStatus::OnState() {
  // The command set's state now (a listener call may come after a later change: the newest
  // state is what counts, and what changed since the last call is logged once).
  State s;
  for (int i = 0; i < SimCommands::kAreas; ++i) s.areas[i] = commands_.Area(i);
  for (int i = 0; i < SimCommands::kOutputs; ++i) s.outputs[i] = commands_.Output(i);
  for (int i = 0; i < SimCommands::kZones; ++i) s.zones[i] = commands_.Zone(i);

  // The records in RAM, as many as the model keeps.
  const int zones = std::min(layout_.zoneCount, static_cast<int>(SimCommands::kZones));
  Bytes z(static_cast<size_t>(zones) * kZoneRecord, 0);
  for (int i = 0; i < zones; ++i) z[static_cast<size_t>(i) * kZoneRecord] = s.zones[i];
  const int outputs = std::min(layout_.outputCount, static_cast<int>(SimCommands::kOutputs));
  Bytes o(static_cast<size_t>(outputs) * kOutputRecord, 0);
  for (int i = 0; i < outputs; ++i) o[static_cast<size_t>(i) * kOutputRecord] = s.outputs[i];
  const int areas = std::min(layout_.areaCount, static_cast<int>(SimCommands::kAreas));
  Bytes a(static_cast<size_t>(areas) * kAreaRecord, 0);
  for (int i = 0; i < areas; ++i) a[static_cast<size_t>(i) * kAreaRecord] = s.areas[i];
  device_.WriteRam(layout_.zones, z);
  device_.WriteRam(layout_.outputs, o);
  device_.WriteRam(layout_.areas, a);

  // What changed is logged as the device logs it: closings and openings per area, bypasses and
  // their restores per zone, outputs switched.
  const State before = previous_;
  const bool first = !havePrevious_;
  previous_ = s;
  havePrevious_ = true;
  if (first) return;
  const int64_t now = Now();
  for (int i = 0; i < areas; ++i) {
    const bool wasArmed = (before.areas[i] & 0x03) == 0x03, armed = (s.areas[i] & 0x03) == 0x03;
    if (wasArmed != armed) Append(EventRecord({!armed, 0x401, 0, i + 1, now, 0x1234}));
  }
  for (int i = 0; i < zones; ++i) {
    const bool was = before.zones[i] & 0x10, bypassed = s.zones[i] & 0x10;
    if (was != bypassed) Append(EventRecord({bypassed, 0x570, i + 1, 1, now, 0x1234}));
  }
  for (int i = 0; i < outputs; ++i) {
    const bool was = before.outputs[i] & 0x01, on = s.outputs[i] & 0x01;
    if (was != on) Append(EventRecord({on, 0x320, i + 1, 1, now, 0x1234}));
  }
}

StatusLayout DemoLayout() {
  StatusLayout l;  // the defaults are the demo model's status memory
  l.ringCapacity = 0x1F000;
  return l;
}

void FillDemoStatus(SimStatus& status, SimCommands& commands, int events, int64_t now) {
  // The sample log first; setting the state below then logs its own closings, bypass and output,
  // as the device would.
  for (const Bytes& r : SampleLog(events, now, 0x1234)) status.AppendEvent(r);
  // Area 1 armed, area 2 disarmed, area 3 armed for the night, area 4 in its exit time.
  const uint8_t areas[] = {0x03, 0x01, 0x07, 0x23};
  for (int i = 0; i < 4; ++i) commands.SetArea(i, areas[i]);
  // Zone 3 detecting, zone 6 bypassed, zone 8 in trouble, zone 11 in alarm, zone 14 tampered.
  commands.SetZone(2, 0x01);
  commands.SetZone(5, 0x10);
  commands.SetZone(7, 0x20);
  commands.SetZone(10, 0x03);
  commands.SetZone(13, 0x21);
  commands.SetOutput(0, 0x01);
  status.SetPanelState(0x41);  // alarm memory, mains failure
  status.SetCoverage(kDemoCoverage);
  status.SetCommPaths(0x11);   // cellular IP and Wi-Fi
  status.SetEthernet(1);
  status.SetClock(now);
}

}  // namespace sim
