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

// The same rule for a setup's name (the setup file's name without ".kvo"),
// with the setup names' own limit, maxSetupNameBytes.
bool isValidSetupName (const juce::String& name);

// The one limit of a setup's name, wherever it goes: Save As, the cloud's
// list, upload and download (CloudSetupArchive::isSafeName). The cloud has
// setups saved under names up to this length, and every file name made of a
// setup name must fit one file-name element of 255 bytes: the download
// "#N.zip" is the longest (five bytes more), then "N.kvo" and "_N".
constexpr int maxSetupNameBytes = 200;
static_assert (1 + maxSetupNameBytes + 4 <= 255, "the download \"#N.zip\" must fit a file name");

// The user's words for a setup name beyond maxSetupNameBytes: the limit in
// bytes and in letters A-Z.
juce::String setupNameTooLongText();

// Whether a raw name in a folder is the program's own `name` or one of the
// numbered names that juce::File::getNonexistentChildFile gives after it
// when that name is taken ("name2", "name3", ...): how the program finds
// the folders it made and an earlier run left behind.
bool isOwnNumberedName (const std::string& raw, const char* name);

// The refused characters as the user is shown them, each followed by a blank.
constexpr const char* refusedNameCharacters = "\\ / : * ? | < > \" # % & { } $ ! ' @ + = ` ";

constexpr int maxNameBytes = 128;
