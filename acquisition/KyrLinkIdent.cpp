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
    if (Level <= 0) Link.ModelID = ID;
}
