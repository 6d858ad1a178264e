// Drive letters defined through Wine's mount manager, to stand for the disks of a set.
//
// The volume label of such a drive is the text of ".windows-label" in its directory. The
// mount manager reads it when the drive is defined, so changing the disk means defining the
// drive again.
#pragma once

#include <windows.h>

#include <string>

// Points letter at directory (a Windows path) as a drive of driveType (DRIVE_REMOVABLE,
// DRIVE_FIXED ...) whose label is label (no label file when label is null).
bool DefineTestDrive(char letter, UINT driveType, const std::string& directory, const char* label);
// Takes the letter away again.
bool RemoveTestDrive(char letter);

// The setup's question for the next disk of a set: "Insert disk number N".
bool IsDiskPrompt(const std::string& text);
// Answers that question as a user does: drive A: becomes disk N of diskSet (its DISKn folder,
// under the label the builder gave that disk). IDOK, or IDCANCEL when the drive could not be
// defined.
int InsertPromptedDisk(const std::string& text, const std::string& diskSet);
