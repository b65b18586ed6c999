#pragma once
// Multipart boundaries: "___NextPart_%03d_%06d.%06d___", the first field a
// process-wide counter running 001..009 and again from 001.
#include <string>

namespace viv::mime {

// A new boundary; `entity` (the owner's address) varies the seed between
// entities made in the same second.
std::string makeBoundary(const void* entity);

// Restarts the counter (tests).
void resetBoundaryCounter();

}  // namespace viv::mime
