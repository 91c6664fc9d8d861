// Metadata records from hostile project files: any run of bytes loads without a crash or an
// oversized allocation, and what loaded saves back to records that load the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MetaData.h"
#include "RecordStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMetaData meta(0, 0);
  CRecordReader input(data, size);
  meta.LoadRecords(&input);
  meta.GetEstimateMetaSizeInFile(1);
  meta.GetEstimateMetaSizeInFile(2);

  std::vector<uint8_t> records;
  CRecordWriter writer(&records);
  if (!meta.SaveRecords(&writer)) __builtin_trap();
  CMetaData again(0, 0);
  CRecordReader reader(records.data(), records.size());
  again.LoadRecords(&reader);
  std::vector<uint8_t> second;
  CRecordWriter secondWriter(&second);
  if (!again.SaveRecords(&secondWriter) || second != records) __builtin_trap();
  if (again.m_nEstimateSize != meta.m_nEstimateSize) __builtin_trap();
  return 0;
}
