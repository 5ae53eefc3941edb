// An independent reference for the document's number format, for tests, the fuzz target and
// the differential run: the C library prints a double's exact decimal expansion when asked for
// enough digits (1074 fraction digits hold any double), and the two roundings, to 17
// significant digits and then to five decimals, halves away from zero, are done on that text.
// Slow (a thousand digits a value) but built on nothing the converter uses.
#pragma once

#include <string>

namespace lurvo::test {

// The text the document holds for the finite double `value`.
std::string reference_coordinate_text(double value);

// "0x" and the 16 hex digits of the double's bits, to name a value in a failure message.
std::string hex_bits(double value);

}  // namespace lurvo::test
