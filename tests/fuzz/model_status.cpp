// Device status packets of any shape: the parser must stay inside the packet and the records.
// The first byte picks the zone/output/area counts so that the bounded getters are walked too.
#include "model/Status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CStatus status;
  status.SetNumZ(data[0] * 2);
  status.SetNumOuts(data[0]);
  status.SetNumAreas(data[0] / 2);
  std::vector<unsigned char> packet(data + 1, data + size);  // exact size: overreads show
  status.parseDevStPkt(packet.data(), static_cast<int>(packet.size()));
  int sum = 0;
  for (int i = -1; i <= 512; ++i)
    sum += status.IsAlarm(i) + status.GetOutSt(i) + status.GetAreaSt(i);
  return sum < 0;
}
