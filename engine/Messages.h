#pragma once
// The texts of the operations' message boxes and of the progress window's status line.

#include "Version.h"

namespace msg {

inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kFileNotFound[] = "File Not Found.  Please Select Another.";
inline constexpr char kInvalidCustomSize[] = "Invalid Characters Entered For Custom Size.";
inline constexpr char kSizeOutOfRange[] = "Size Out of Range.  Must between 100000 and 999999999.";

inline constexpr char kProgramCaption[] = "Parvolo Version " PARVOLO_VERSION;
inline constexpr char kNoNeedToSeparate[] =
    "File Size is Less than Disk Size.  There is no need to Separate file.";

inline constexpr char kCreatingFile[] = "Creating File: ";
inline constexpr char kSeparatedCaption[] = "Separation Sucessfull !";

inline constexpr char kReadingFile[] = "Reading File: ";
// Ends "Could not open "NAME": " when the united file's name leads to one of the pieces.
inline constexpr char kUnitedIsAPiece[] = "it is one of the pieces";
inline constexpr char kUnitedCaption[] = "Uniting Successfull !";

}  // namespace msg

// Printf formats, kept as macros so that the compiler checks their arguments.
#define PARVOLO_STATUS_FORMAT "%s %lld"
#define PARVOLO_CREATED_FORMAT "%lld Files Created Successfully !"
#define PARVOLO_UNITED_FORMAT "%lld Files United Successfully !"
