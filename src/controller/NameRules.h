#pragma once

#include <juce_core/juce_core.h>

// The rule for names that the user types and that become file or folder
// names: setup names, group-preset names and calibration names.
//
// A valid name is not empty, is well-formed UTF-8 in its raw bytes
// (OutsideText::isStrictUtf8: no overlong form, no cut sequence), has no white space at either end, holds none of
// \ / : * ? | < > " # % & { } $ ! ' @ + = ` and no control character, is not
// made of full stops only ("." and ".." would name the folder itself or its
// parent) and is at most maxNameBytes long in UTF-8 (one folder-name element).
bool isValidName (const juce::String& name);

// The refused characters as the user is shown them, each followed by a blank.
constexpr const char* refusedNameCharacters = "\\ / : * ? | < > \" # % & { } $ ! ' @ + = ` ";

constexpr int maxNameBytes = 128;
