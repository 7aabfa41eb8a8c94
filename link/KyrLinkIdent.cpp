/*
 * Identifies devices and reads their identity strings through the views that the link owns. A
 * device at level 0 has its model ID kept in the link, which also settles the memory size that the
 * views need; devices further down the chain are asked every time.
 */
#include "link/KyrLinkIdent.h"

#include "link/KyrLink.h"

void IdentifyDevice(TKyrLink& Link, int32_t Level, std::string& ID) {
    ID.clear();
    if (!Link.ModelID.empty() && Level <= 0) {
        ID = Link.ModelID;
        return;
    }
    QueryModelID(Link, Level, ID);
    if (Level <= 0 && !ID.empty()) AcceptModelID(Link, ID);
}

// Sends "?" wrapped for Level hops; a failed read leaves ID empty.
void QueryModelID(TKyrLink& Link, int32_t Level, std::string& ID) {
    ID.clear();
    Link.Command("?", Level);
    std::string reply;
    Link.ReadQuiet(10, 0, reply);
    // Only a reply framed as a carriage return, the eight characters of the ID and a carriage
    // return identifies: stray bytes read as ten must not become a model ID.
    if (reply.size() == 10 && reply.front() == '\r' && reply.back() == '\r')
        ID = reply.substr(1, 8);
}

// ModelID is set first, because the reads below need the memory size, which is derived from it.
// Their texts are discarded: they fill the caches and write defaults.
void AcceptModelID(TKyrLink& Link, const std::string& ID) {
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

// An empty ident is not written, since it lacks the name's eight bytes. The cache is dropped so
// that the name returned comes from the memory.
void ReadLinkName(TKyrLink& Link, std::string& Text) {
    Link.NameString->Read(Text);
    if (!Text.empty() || Link.NameString->Failed) return;
    std::string ident;
    ReadLinkIdent(Link, ident);
    Link.NameString->Write(ident);
    Link.NameString->ClearCache();
    Link.NameString->Read(Text);
}

void GetLinkSpecText(const TKyrLink& Link, std::string& Text) {
    Text = Link.Spec.GetShortText();
}

int32_t GetLinkByteRate(const TKyrLink& Link) {
    return Link.ByteCount;
}
