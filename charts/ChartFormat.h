#pragma once
#include <string>

namespace spoolar {

// A value as the chart shows it on its axis and in marks, in the Italian way: "," before the
// decimals (at most three, trailing zeros dropped) and "." between thousands, so "1.500" is
// fifteen hundred and "1,5" one and a half.
std::string formatChartValue(double value);

} // namespace spoolar
