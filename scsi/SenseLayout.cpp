/*
 * Picks a table of field offsets by the response code in the first sense byte, then copies key,
 * code and qualifier through one bounds-checked reader.
 */
#include "scsi/SenseLayout.h"

#include <cstring>

#include "scsi/ScsiIoWire.h"

using namespace scsiio;

namespace {

// Where a sense format keeps the fields the area holds.
struct SenseFields {
    uint32_t key;
    uint32_t asc;
    uint32_t ascq;
};

constexpr SenseFields kFixed{kFixedKey, kFixedAsc, kFixedAscq};
constexpr SenseFields kDescriptor{kDescriptorKey, kDescriptorAsc, kDescriptorAscq};

}  // namespace

void layOutSense(const uint8_t* sense, uint32_t count, uint8_t* area) {
    std::memset(area, 0, kSenseAreaSize);
    // Guards every read of the input: a fixed-format reply of 8 bytes yields its key from byte 2,
    // but 0 for offsets 12 and 13.
    const auto at = [&](uint32_t i) -> uint8_t { return i < count ? sense[i] : 0; };
    area[kSenseErrorCode] = at(0);
    const uint8_t responseCode = at(0) & kResponseCodeMask;
    SenseFields fields{};
    if (responseCode == kResponseFixedCurrent || responseCode == kResponseFixedDeferred)
        fields = kFixed;
    else if (responseCode == kResponseDescriptorCurrent || responseCode == kResponseDescriptorDeferred)
        fields = kDescriptor;
    else
        return;
    area[kSenseKey] = at(fields.key);
    area[kSenseCode] = at(fields.asc);
    area[kSenseExtendedCode] = at(fields.ascq);
}
