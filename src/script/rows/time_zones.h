// The time zones of values WITH TIME ZONE: a zone id names a fixed offset or a region.
#pragma once
#include <cstdint>

namespace script {

// Lowest zone id of a region in the engine's table.
inline constexpr uint16_t kFirstRegionZone = 64899;

// The region's name ("Europe/Berlin"); nullptr for an id below the regions.
const char* RegionZoneName(uint16_t zoneId);

}  // namespace script
