#pragma once

#include "DiskFailure.h"

#include <juce_core/juce_core.h>

// What an import of a setup file of the previous major version came to.
enum class SetupImportResult { imported, notRead, declined, notSaved, busy };
struct SetupImport
{
    juce::String from, target;   // the imported file; where it is stored
    unsigned generation = 0;     // the setup swapped in
    enum class Stored { no, written, tooLarge, failed, dropped };
    Stored stored = Stored::no;
    DiskFailure failure;   // what the disk said when it was not written
    SetupImportResult result = SetupImportResult::imported;
};
