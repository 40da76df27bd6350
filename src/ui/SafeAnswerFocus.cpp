/*
 * Counts living instances, so nested scopes keep active() true until the last ends.
 */
#include "SafeAnswerFocus.h"

namespace
{
int scopes = 0;   // message thread only
}

SafeAnswerFocus::SafeAnswerFocus() { ++scopes; }
SafeAnswerFocus::~SafeAnswerFocus() { --scopes; }
bool SafeAnswerFocus::active() { return scopes > 0; }
