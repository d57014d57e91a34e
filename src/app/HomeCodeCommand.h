#pragma once

// `vantaline --set-home-code`: reads a new four-digit home code from standard input (asking twice,
// without echo, when that is a terminal), stores its salted hash and returns the exit status.
namespace homeCodeCommand {

inline constexpr const char* option = "set-home-code";

int run();

} // namespace homeCodeCommand
