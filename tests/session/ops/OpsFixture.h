// A session controller online with the simulated device (loopback TCP or a pty standing for a COM
// port), a hand-built device model registered in the tree, and the scripted GUI seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/Group.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "session/SessionFixture.h"

// The scripted seam with a scripted flash compare dialog.
class OpsUi : public RealTimeUi {
 public:
  bool CompareFlash(unsigned int base, const uint16_t* fileSigs, const uint16_t* deviceSigs, int count) override {
    compareBase = base;
    compareCount = count;
    compareFile.assign(fileSigs, fileSigs + count);
    compareDevice.assign(deviceSigs, deviceSigs + count);
    ++compares;
    return acceptCompare;
  }
  bool acceptCompare = true;
  int compares = 0;
  unsigned int compareBase = 0;
  int compareCount = -1;
  std::vector<uint16_t> compareFile, compareDevice;
};

inline sim::Bytes Pattern(size_t n, int mul = 7, int add = 3) {
  sim::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * static_cast<size_t>(mul) + static_cast<size_t>(add));
  return b;
}

inline std::string HexText(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "%X", v);
  return t;
}

// The status blocks of the test devices' RAM: zones at 0x400, outputs at 0x480, areas at 0x500 and
// the 176-byte system block at kSystemBlock (whose word at +0x20 is the event ring's write index).
constexpr int kSystemBlock = 0x600;
inline void PlaceStatusBlocks(CStatus* st) {
  st->SetStEeprom(CStatus::StBlockZones, "400");
  st->SetStMemLen(CStatus::StBlockZones, 64);
  st->SetStEeprom(CStatus::StBlockOutputs, "480");
  st->SetStMemLen(CStatus::StBlockOutputs, 8);
  st->SetStEeprom(CStatus::StBlockAreas, "500");
  st->SetStMemLen(CStatus::StBlockAreas, 8);
  st->SetStEeprom(CStatus::StBlockSystem, HexText(kSystemBlock));
  st->SetStMemLen(CStatus::StBlockSystem, 176);
}

// An event ring whose record i is a valid event of zone i (burglary, Contact ID 130), so that
// every record read back says which slot it came from.
inline sim::Bytes NumberedRing(int capacity) {
  sim::Bytes ring;
  for (int i = 0; i < capacity; ++i) {
    const sim::Bytes rec = {0x30, 0x01, uint8_t(i), uint8_t((i >> 8) & 0x0F), 0, 0, 0, 0x60, 0, 0, 0, 0, 0, 0, 0, 0};
    ring.insert(ring.end(), rec.begin(), rec.end());
  }
  return ring;
}

// Little-endian u32 from four bytes of a payload.
inline uint32_t U32At(const sim::Bytes& p, size_t at) {
  return p.size() < at + 4 ? 0 : (p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24);
}

class OpsSession {
 public:
  OpsSession() : s(nullptr) {}
  ~OpsSession() {
    s.online = false;  // no goodbye: the tests end their sessions by dropping the link
  }

  // Device up, controller initialised and online at `level`, the model as control panel.
  bool Open(int type, int level = 4) {
    if (!dev.Open(type)) return false;
    s.helloTimer = &timer;
    s.treeView = &tree;
    if (!s.Init()) return false;
    dev.Configure(s.link, type);
    if (!s.engine->OpenLink()) return false;
    s.engine->SetSN(kWireSN);
    s.engine->Start(level, type);
    s.privLevel = level;
    s.online = true;
    s.controlPanel = &model;
    modelItem = tree.NewItem(TreeItemId());
    s.treeReg.Add(modelItem, &model);
    return true;
  }

  // A key of `type` at a hex address in RAM (or flash), owned by the model, added to `group`.
  CProfileKey* Key(CGroup* group, int type, uint32_t address, const std::string& id = "", bool ram = true) {
    auto* k = new CProfileKey;
    k->SetTypeData(type);
    k->SetTypeAdd(ram ? CProfileKey::ADDR_RAM : CProfileKey::ADDR_FLASH);
    k->SetAddress(HexText(address));
    k->SetId(id.empty() ? "K" + HexText(address) : id);
    model.AddpKey(k);
    group->AddChild(k);
    return k;
  }

  // A group under `father` (the model's father group by default), registered in the tree.
  CGroup* Group(const std::string& id, CGroup* father = nullptr, TreeItemId* item = nullptr) {
    if (!father) father = model.GetFatherGroup();
    auto* g = new CGroup(father, id);
    g->SetId(id);
    model.AddGr(g);
    father->AddChild(g);
    const TreeItemId it = tree.NewItem(modelItem);
    s.treeReg.Add(it, g);
    if (item) *item = it;
    return g;
  }

  // Payloads of the requests of one frame type (high nibble) the device received.
  std::vector<sim::Bytes> Requests(uint8_t type) const {
    std::vector<sim::Bytes> out;
    for (const sim::Frame& f : dev.device.Received())
      if (f.head.Type() == type) out.push_back(f.payload);
    return out;
  }

  OpsUi ui;
  DeviceLink dev;
  RecordingTimer timer;
  FakeTreeView tree;
  CModel model;
  Cpelmora s;
  TreeItemId modelItem;
};

inline const Carrier kCarriers[] = {{"Tcp", CON_TCPIP}, {"Pty", CON_RS485}};

// Answers to memory reads that do not come as asked: each must be placed by its own address or
// dropped, never stored where the next byte would go.
struct AnswerFault {
  const char* name;
  void (*inject)(DeviceLink&);
};
inline void PrintTo(const AnswerFault& f, std::ostream* os) { *os << f.name; }

inline const AnswerFault kAnswerFaults[] = {
    {"Reversed", [](DeviceLink& d) { d.commands.SetReadShape(sim::SimCommands::ReadShape::Reversed); }},
    {"ForeignFirst", [](DeviceLink& d) { d.commands.SetReadShape(sim::SimCommands::ReadShape::ForeignFirst); }},
    {"BadCrcOnce", [](DeviceLink& d) { d.device.FlipCrcNext(1); }},
};
