/*
 * Asks a device for its model ID and reads the link's descriptive strings. The first successful
 * query at level 0 stores the ID in the link, then reads all four strings, which can also fill in
 * an empty name.
 */
#include "acquisition/KyrLinkIdent.h"

#include "link/KyrLink.h"

void IdentifyDevice(TKyrLink& Link, int32_t Level, std::string& ID) {
    ID.clear();
    if (!Link.ModelID.empty() && Level <= 0) {
        ID = Link.ModelID;
        return;
    }
    Link.Command("?", Level);
    std::string reply;
    Link.ReadQuiet(10, 0, reply);
    if (reply.size() != 10) return;
    // The reply is a carriage return, the eight characters of the ID and a carriage return.
    ID = reply.substr(1, 8);
    // The link's ModelID stands for the device at level 0, so an ID from further down the chain
    // must not be stored there.
    if (Level > 0) return;
    Link.ModelID = ID;
    std::string text;
    ReadLinkIdent(Link, text);
    ReadLinkName(Link, text);
    ReadLinkSignature(Link, text);
    ReadLinkVendor(Link, text);
}

void ReadLinkIdent(TKyrLink& Link, std::string& Text) {
    Link.IdentString->Read(Text);
}

void ReadLinkVendor(TKyrLink& Link, std::string& Text) {
    Link.VendorString->Read(Text);
}

void ReadLinkSignature(TKyrLink& Link, std::string& Text) {
    Link.SignatureString->Read(Text);
}

void ReadLinkName(TKyrLink& Link, std::string& Text) {
    Link.NameString->Read(Text);
    // Only a name that was read and found empty is replaced by the ident; after a failed read
    // nothing is written.
    if (!Text.empty() || Link.NameString->Failed) return;
    std::string ident;
    ReadLinkIdent(Link, ident);
    Link.NameString->Write(ident);
    // The cache is cleared between the write and the read so that Text does not come from the
    // earlier empty result.
    Link.NameString->ClearCache();
    Link.NameString->Read(Text);
}

void GetLinkSpecText(const TKyrLink& Link, std::string& Text) {
    Text = Link.Spec.GetShortText();
}

int32_t GetLinkByteRate(const TKyrLink& Link) {
    return Link.ByteCount;
}
