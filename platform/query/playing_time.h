// Playing times as texts: what the Audio:Length attribute stores and what
// a query writes for one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace query {

// The attribute whose terms compare playing times when their value is
// one (parser.h).
inline constexpr std::string_view kPlayingTimeAttribute = "Audio:Length";

// Returns the seconds of a playing time written as
//   blanks? MINUTES ':' SS            (" 5:00", "09:59", "100:00")
//   blanks? HOURS ':' MM ':' SS       ("1:02:03")
// with MINUTES or HOURS one to twelve decimal digits (leading zeros
// count as digits) and MM and SS two digits below 60. Nothing for any
// other text: no other blank, sign or byte, which is how a stored text
// that is not a playing time, or a pattern, is told apart.
std::optional<int64_t> playingTimeSeconds(std::string_view text);

}  // namespace query
