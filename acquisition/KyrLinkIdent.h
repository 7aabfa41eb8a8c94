#pragma once
// Identification operations on a link: the model ID query.

#include <cstdint>
#include <string>

class TKyrLink;

// The model ID of the device Level hops down the link's chain, or empty. At level 0 a known
// model ID is returned without asking, and a new one is kept in the link.
void IdentifyDevice(TKyrLink& Link, int32_t Level, std::string& ID);
