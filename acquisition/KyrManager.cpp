#include "acquisition/KyrManager.h"

#include "acquisition/Korvane.h"
#include "link/KyrLink.h"
#include "link/KyrLinkIdent.h"
#include "models/KyrModelID.h"

#include <exception>
#include <iostream>

TKyrManager::TKyrManager(TComponent* Owner) : TComponent(Owner) {
    ConMan.SetFile(KyrProbeFileName);
}

TKyrManager::~TKyrManager() {
    Clear();
}

void TKyrManager::Clear() {
    // Each driver joins its thread before its link is closed; links left without a driver
    // are closed too, so that the next scan opens its own.
    Drivers.clear();
    ConMan.Clear();
}

TKorvane* TKyrManager::GetDevice(int32_t Index) const {
    if (Index < 0 || Index >= GetCount()) return nullptr;
    return Drivers[static_cast<size_t>(Index)].get();
}

namespace {

void ReportFailure(const std::string& Where, const char* What) {
    std::cerr << "Device scan: " << Where << ": " << What << '\n';
}

} // namespace

int32_t TKyrManager::ScanDevices(int32_t Max, const std::string& Text, bool IsText) {
    Clear();
    try {
        // Only a port that is there counts: with none, the multicast group is tried.
        std::string ports;
        ScanUSBSerialPorts(0, ports, USBSerialRoot);
        ConMan.Fallback = ports.empty() ? std::string("UDP:MULTICAST")
                                        : "USB:" + ports.substr(0, ports.find(','));
        if (!Text.empty()) {
            if (IsText)
                ConMan.Load(Text, true);
            else if (!ConMan.Load(Text, false))
                ConMan.Load(Text, true);
        }
        ConMan.Connect(Max);
    } catch (const std::exception& e) {
        ReportFailure("links", e.what());
    } catch (...) {
        ReportFailure("links", "unknown error");
    }
    for (int i = 0; i < ConMan.GetCount(); ++i) {
        TKyrLink* link = ConMan.GetLink(i);
        // A device that fails while it is identified or its driver built costs its own link
        // only; a partly built driver has already been freed.
        try {
            std::unique_ptr<TKorvane> driver = FindModel(*link);
            if (driver) Drivers.push_back(std::move(driver));
        } catch (const std::exception& e) {
            ReportFailure(ConMan.GetText(i), e.what());
        } catch (...) {
            ReportFailure(ConMan.GetText(i), "unknown error");
        }
    }
    return GetCount();
}

std::unique_ptr<TKorvane> FindModel(TKyrLink& Link) {
    std::string id;
    IdentifyDevice(Link, 0, id);
    if (id.empty()) return nullptr;
    return std::make_unique<TKorvane>(&Link, KyrModelIndexOf(id));
}
