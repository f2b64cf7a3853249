#pragma once
// System figures for the styled controls and the about box: operating system
// version items, memory, processors, free resources, the user's name, the
// program's version record, colour depth, caption metrics and the caption
// geometry of a window. Failures give empty texts or 0, never an error.
#include "styled/types.h"

#include <QString>
#include <cstdint>

class QWidget;

// The platform counts as the NT family: free resources are 0 and the about
// box shows processors instead. It is neither of the two old 5.x versions.
bool StyIsNTPlatform();
bool StyIsWin2000();
bool StyIsWinXP();

// Operating-system items from uname: 0 major, 1 minor, 2 platform id (2),
// 3 build (the release's third number), 4 and 5 service pack (0), 6 suite
// mask (0), 7 product type (1, a workstation); 0 for any other item.
uint32_t StyOSVersionItem(int item);
uint32_t StyOSMajor();
uint32_t StyOSMinor();

// Memory in bytes; the load in percent.
struct TStyMemoryStatus {
    uint32_t Length = 64;
    uint32_t MemoryLoad = 0;
    uint64_t TotalPhys = 0;
    uint64_t AvailPhys = 0;
    uint64_t TotalPageFile = 0;  // memory plus swap
    uint64_t AvailPageFile = 0;
    uint64_t TotalVirtual = 0;   // the process's address space
    uint64_t AvailVirtual = 0;
    uint64_t AvailExtendedVirtual = 0;
};
void StyMemoryStatus(TStyMemoryStatus& status);
uint64_t StyTotalPhysMemory();

int StyProcessorCount();
// 586 for 32-bit x86, 8664 for x86-64, 0 for anything else.
int StyProcessorType();
// "Intel Pentium", "Intel 386", ... by type; other types as their number.
QString StyProcessorName();

// Percent of free 16-bit system resources: 0 on the NT family.
int StyFreeResources(int kind);
int StyFreeSystemResources();

// The logged-on user's name, or "(Unbekannt)".
QString StyUserName();

// The program's version record, registered at start-up (the version and
// product texts the about box shows).
struct TStyVersionRecord {
    QString CompanyName, ProductName, ProductVersion, LegalCopyright, LegalTradeMarks, FileDescription, Comments;
    uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
};
void StyRegisterVersionInfo(const TStyVersionRecord& record);
void StyUnregisterVersionInfo();
// Items 0..6: CompanyName, ProductName, ProductVersion, LegalCopyright,
// LegalTradeMarks, FileDescription, Comments; 7 "major.minor", 8
// "major.minor.release.build", 9 "major.minor.release (Build build)".
// Empty without a record or for another item.
QString StyVersionInfo(int item);

// Bits per pixel of the primary screen; 0 without one.
int StyColorDepth();

// Caption and frame measures of the current style, in pixels.
enum TStySysMetric {
    smCaptionButtonWidth, smCaptionHeight, smDlgFrameX, smDlgFrameY, smBorderX, smBorderY, smFrameX, smFrameY,
    smSmallCaptionHeight, smSmallCaptionButtonWidth, smSmallIconWidth
};
int StySystemMetric(TStySysMetric metric);

// Flags of StyCaptionRect.
enum TStyCaptionFlag { cfSmallCaption = 4, cfSystemIcon = 8, cfIconic = 16 };

// The caption strip of `window` (our own, drawn at its top) and the text area
// inside it after the icon and the caption buttons. A tool window uses the
// small caption. `flags` gains the TStyCaptionFlag values that apply.
void StyCaptionRect(const QWidget* window, TRect& barRect, TRect& textRect, int& flags);
// The caption buttons of `window`: 0, 1 (close) or 3 (close, maximize, minimize).
int StyCaptionButtonCount(const QWidget* window);
