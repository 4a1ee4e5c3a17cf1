// Builders of APEv2 tags with real items, for the tests and the fuzz seeds.
#pragma once

#include <string>
#include <utility>
#include <vector>

// An APEv2 tag (version 2000) with a header, the UTF-8 text items `items`
// as (key, value) in order, and a footer: what stands at the end of a
// file, in front of an ID3v1 trailer where there is one. Several values of
// one item are separated by a zero byte in its value.
std::string apev2Tag(const std::vector<std::pair<std::string, std::string>>& items);
