#pragma once
// Placeholder unit until the styled labels arrive.
namespace qvstyled {
inline constexpr int kLibraryVersion = 1;
}
