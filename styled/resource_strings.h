#pragma once
// The styled controls' resource strings: the library's own texts (string
// table ids 65143..65150, the last six are the about box's captions) and the
// class library texts its messages reuse. "%s" and "%d" are filled with qv::Format.

// The library's string table
inline constexpr const char* SStyInvalidOwner = "Invalid owner (<>TForm) or second instance on a form"; // 65143
inline constexpr const char* SStyIntervalNotCompatible = "Interval not compatible with MinInterval property!"; // 65144
inline constexpr const char* SStyInfo = "Info ";                                // 65145
inline constexpr const char* SStyAvailableMemory = "Available Memory:";         // 65146
inline constexpr const char* SStySystemResources = "System Resources:";         // 65147
inline constexpr const char* SStyOrCompatible = "or compatible";                // 65148
inline constexpr const char* SStyPlatformCPU = "Platform, CPU:";                // 65149
inline constexpr const char* SStyFree = "free";                                 // 65150

// Component checks
inline constexpr const char* SStyInvalidOwnerOrList = "%s: Invalid Owner or List";
inline constexpr const char* SStyAlreadyOneControl = "%s:\rAlready one %s control in this project!";
inline constexpr const char* SStyBadEncodedText = "Invalid encoded text: %s";

// Class library texts
inline constexpr const char* SStyListIndexError = "Listenindex überschreitet das Maximum (%d)";
inline constexpr const char* SStyOutOfTimers = "Nicht genügend Timer verfügbar";
inline constexpr const char* SStyUnknownUser = "(Unbekannt)";
inline constexpr const char* SStyAssignError = "%s kann nicht zu %s zugewiesen werden";
