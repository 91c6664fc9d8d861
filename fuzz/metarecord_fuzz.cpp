// Metadata records from hostile project files: any run of bytes loads without a crash or an
// oversized allocation, and what loaded saves back to records that load the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MetaData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMetaData meta(0, 0);
  meta.LoadRecords(data, size);
  meta.GetEstimateMetaSizeInFile(1);
  meta.GetEstimateMetaSizeInFile(2);

  std::vector<uint8_t> records;
  if (!meta.SaveRecords(&records)) __builtin_trap();
  CMetaData again(0, 0);
  again.LoadRecords(records.data(), records.size());
  std::vector<uint8_t> second;
  if (!again.SaveRecords(&second) || second != records) __builtin_trap();
  if (again.m_nEstimateSize != meta.m_nEstimateSize) __builtin_trap();
  return 0;
}
