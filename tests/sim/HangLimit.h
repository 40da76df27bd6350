#pragma once

// The limit of a wait for an event that must come: only a hang reaches it,
// never a slow machine. The race-checked suite on two cores beside other work
// runs some steps fifty times slower than a Debug build alone, so a wait's
// limit is never a measure of speed (those live under bench/).
constexpr int kHangLimitMs = 120000;
