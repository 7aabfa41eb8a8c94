#pragma once
// Identification operations on a link: the model ID query and the device's identity strings.

#include <cstdint>
#include <string>

class TKyrLink;

// The model ID of the device Level hops down the link's chain, or empty. At level 0 a known
// model ID is returned without asking; a new one is kept in the link, and the identity strings
// are then read once (which writes the defaults into an erased memory).
void IdentifyDevice(TKyrLink& Link, int32_t Level, std::string& ID);
// Asks the device Level hops down for its model ID and keeps nothing; empty for a reply that
// is not a carriage return, eight bytes and a carriage return.
void QueryModelID(TKyrLink& Link, int32_t Level, std::string& ID);
// Keeps ID as the link's model ID and reads the identity strings once (which writes the
// defaults into an erased memory): only for a device that the link accepts.
void AcceptModelID(TKyrLink& Link, const std::string& ID);
void ReadLinkIdent(TKyrLink& Link, std::string& Text);
void ReadLinkVendor(TKyrLink& Link, std::string& Text);
void ReadLinkSignature(TKyrLink& Link, std::string& Text);
// The name; an empty name first gets the ident.
void ReadLinkName(TKyrLink& Link, std::string& Text);
// The link specification's short text, without the transport prefix.
void GetLinkSpecText(const TKyrLink& Link, std::string& Text);
// Bytes per second after the link's last rate update (shown on the status line).
int32_t GetLinkByteRate(const TKyrLink& Link);
