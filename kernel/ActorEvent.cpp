/*
 * Turns an event number into its display name by position, so the table must keep the enum's
 * order; 27 and above give "".
 */
#include "kernel/ActorEvent.h"

const char* const ActorEventNames[ActorEventCount] = {
    "Default", "Reset",   "Death",  "Signal", "Trace",  "Error",  "TimeOut", "Activate", "Idle",
    "Change",  "Update",  "Select", "Enable", "Active", "Config", "Mode",    "State",    "Status",
    "Value",   "Refresh", "Scale",  "Source", "Range",  "Point",  "Sign",    "Size",     "Rate"};

const char* ActorEventName(TActorEvent Event) {
    return Event < ActorEventCount ? ActorEventNames[Event] : "";
}
